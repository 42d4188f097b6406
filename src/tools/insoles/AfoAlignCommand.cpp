/*
 * Installs an aligned surface as the working mesh and keeps deep copies of the mesh and the body
 * preview, so that the step can be undone and redone. execute takes the copies undo needs, undo
 * takes the mesh copy redo needs, and redo does nothing until that copy exists. Each install goes
 * through one method that also records a fingerprint of the surface, which undo compares with the
 * present surface to see whether other work came in between.
 */
#include "tools/insoles/AfoAlignCommand.h"

#include "mesh/BodyPreview.h"
#include "mesh/DeepCopyPolyData.h"
#include "mesh/Mesh.h"
#include "tools/WorkingMeshExchange.h"

#include <vtkCellArray.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <cstring>
#include <utility>

namespace fendral::tools::insoles {

namespace {

vtkSmartPointer<vtkPolyData> alignTransformedCopy(vtkPolyData* source, vtkAbstractTransform* transform)
{
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetInputData(source);
    filter->SetTransform(transform);
    filter->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    // The deep copy detaches the result from the filter, which is released on return.
    out->DeepCopy(filter->GetOutput());
    return out;
}

// A hash of the surface's points and polygons: equal for a copy, different after any edit.
std::uint64_t surfaceFingerprint(vtkPolyData* poly)
{
    std::uint64_t h = 1469598103934665603ULL;
    const auto mix = [&h](std::uint64_t v) {
        h ^= v;
        h *= 1099511628211ULL;
    };
    if (!poly) {
        return 0;
    }
    mix(static_cast<std::uint64_t>(poly->GetNumberOfPoints()));
    mix(static_cast<std::uint64_t>(poly->GetNumberOfCells()));
    for (vtkIdType i = 0; i < poly->GetNumberOfPoints(); ++i) {
        double p[3];
        poly->GetPoint(i, p);
        for (const double c : p) {
            std::uint64_t bits = 0;
            std::memcpy(&bits, &c, sizeof bits);
            mix(bits);
        }
    }
    if (vtkCellArray* polys = poly->GetPolys()) {
        const vtkIdType* ids = nullptr;
        vtkIdType count = 0;
        for (polys->InitTraversal(); polys->GetNextCell(count, ids);) {
            // The corner count goes in before the ids, so the same ids split into other polygons,
            // such as two triangles instead of one hexagon, are mixed differently.
            mix(static_cast<std::uint64_t>(count));
            for (vtkIdType k = 0; k < count; ++k) {
                mix(static_cast<std::uint64_t>(ids[k]));
            }
        }
    }
    return h;
}

bool alignPreviewUsable(const mesh::BodyPreview* preview)
{
    return preview && preview->shown && preview->polyData;
}

} // namespace

AfoAlignCommand::AfoAlignCommand(mesh::IMeshModule* meshModule, mesh::ISceneView* sceneView,
                                 mesh::BodyPreview* bodyPreview, vtkSmartPointer<vtkPolyData> result,
                                 vtkSmartPointer<vtkTransform> transform, core::EventBus* bus)
    : meshModule_(meshModule)
    , sceneView_(sceneView)
    , bodyPreview_(bodyPreview)
    , result_(std::move(result))
    , transform_(std::move(transform))
    , bus_(bus)
{ }

AfoAlignCommand::~AfoAlignCommand() = default;

void AfoAlignCommand::applyPolyData(vtkSmartPointer<vtkPolyData> poly)
{
    mesh::Mesh* working = findWorkingMesh(meshModule_);
    if (!working || !poly) {
        return;
    }
    installWorkingSurface(*working, poly, sceneView_, bus_);
    // Hashed after the install and from the mesh itself, so it describes what the mesh really
    // holds. An undo overwrites it as well, but redo installs again and so renews it before the
    // next undo reads it.
    installedFingerprint_ = surfaceFingerprint(working->polyData);
}

void AfoAlignCommand::applyPolyDataCopy(vtkPolyData* poly)
{
    // A kept copy must not become the live surface: an edit made in place would then change what a
    // later undo or redo puts back.
    if (poly) {
        applyPolyData(mesh::deepCopyPolyData(poly));
    }
}

// Overwrites the contents of the preview's polyData and keeps the object itself, so pointers to it
// stay valid. A null source is a normal case: execute takes no preview copies when the preview is
// not shown or there is no transform.
void AfoAlignCommand::setPreview(vtkPolyData* source)
{
    if (!alignPreviewUsable(bodyPreview_) || !source) {
        return;
    }
    bodyPreview_->polyData->DeepCopy(source);
    bodyPreview_->polyData->Modified();
    if (bodyPreview_->mapper) {
        bodyPreview_->mapper->Modified();
    }
}

void AfoAlignCommand::execute()
{
    // Cleared first, so that an early return below leaves succeeded() false.
    executed_ = false;
    mesh::Mesh* working = findWorkingMesh(meshModule_);
    if (!working || !working->polyData || !result_) {
        return;
    }
    meshBefore_ = mesh::deepCopyPolyData(working->polyData);
    if (alignPreviewUsable(bodyPreview_) && transform_) {
        // Both copies have to be made before setPreview, which overwrites the very object they are
        // read from.
        previewBefore_ = mesh::deepCopyPolyData(bodyPreview_->polyData);
        previewAfter_ = alignTransformedCopy(bodyPreview_->polyData, transform_);
        setPreview(previewAfter_);
    }
    applyPolyData(result_);
    // The mesh holds it now and undo copies what is shown; kept here it would outlive the
    // next edit's replacement of it.
    result_ = nullptr;
    executed_ = true;
}

void AfoAlignCommand::undo()
{
    mesh::Mesh* working = findWorkingMesh(meshModule_);
    if (!meshBefore_ || !working || !working->polyData) {
        return;
    }
    // Keeps the surface as it is now, later edits included, so that redo brings back exactly this
    // one instead of aligning again.
    meshAfter_ = mesh::deepCopyPolyData(working->polyData);
    setPreview(previewBefore_);
    // This has to be decided before anything is installed, because an install overwrites the
    // fingerprint. Without a transform there is nothing to invert, and undo puts meshBefore_ back.
    const bool keepLaterWork = transform_ && surfaceFingerprint(working->polyData) != installedFingerprint_;
    if (undoNotice_) {
        undoNotice_(keepLaterWork);
    }
    if (!keepLaterWork) {
        applyPolyDataCopy(meshBefore_);
        return;
    }
    // A later step changed the aligned surface: turn that surface back instead of putting
    // the pre-alignment one over it.
    applyPolyData(alignTransformedCopy(working->polyData, transform_->GetInverse()));
}

void AfoAlignCommand::redo()
{
    if (!meshAfter_) {
        return;
    }
    if (undoNotice_) {
        undoNotice_(false);
    }
    setPreview(previewAfter_);
    applyPolyDataCopy(meshAfter_);
}

std::size_t AfoAlignCommand::historyBytes() const
{
    // result_ is left out of the sum, since a successful execute has already let go of it.
    return mesh::keptBytes({meshBefore_.Get(), meshAfter_.Get(), previewBefore_.Get(), previewAfter_.Get()});
}

} // namespace fendral::tools::insoles
