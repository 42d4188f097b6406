/*
 * Stores the named meshes and answers picks on them in two ways. pickPointOnMesh casts a ray at
 * one surface in that surface's own coordinates and carries the hit back to the world, while
 * pickPoint lets a VTK picker search the whole scene and then checks whose actor it met. Each way
 * keeps its own locator, which is refreshed before the query so that it fits the surface as it is
 * now.
 */
#include "mesh/MeshHandler.h"

#include "mesh/Mesh.h"
#include "mesh/ViewCellPicker.h"
#include "mesh/ViewCoordinates.h"

#include <vtkActor.h>
#include <vtkCellPicker.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>
#include <vtkStaticCellLocator.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace fendral::mesh {

namespace {

// Prints only when the environment variable is set, even to an empty value.
void traceLocatorBuilt(vtkPolyData* polyData)
{
    if (!std::getenv("FENDRAL_FRAME_TRACE")) {
        return;
    }
    std::fprintf(stderr, "[FrameTrace] pick lokatoru kuruldu: %lld hucre\n",
                 static_cast<long long>(polyData->GetNumberOfCells()));
    std::fflush(stderr);
}

// The view ray through display point (x, y), from the near to the far clipping plane, in the
// actor's own coordinates; false when the view cannot unproject the point.
bool viewRayThrough(vtkRenderer* renderer, vtkActor* actor, double x, double y, double ends[2][3])
{
    vtkMatrix4x4* placement = actor->GetMatrix();
    vtkNew<vtkMatrix4x4> toModel;
    // With an identity placement the world point is already the model point, so the inversion and
    // both multiplications are skipped.
    const bool placed = placement && !placement->IsIdentity();
    if (placed) {
        vtkMatrix4x4::Invert(placement, toModel);
    }
    for (int end = 0; end < 2; ++end) {
        const core::Vec3 world = displayToWorld(renderer, x, y, end);
        double model[4] = {world[0], world[1], world[2], 1.0};
        if (placed) {
            const double in[4] = {model[0], model[1], model[2], 1.0};
            toModel->MultiplyPoint(in, model);
        }
        for (int c = 0; c < 3; ++c) {
            // Without a placement the fourth component is still 1.0, so the division changes
            // nothing.
            ends[end][c] = model[c] / model[3];
        }
    }
    return true;
}

// The way back from viewRayThrough's model coordinates: an actor moved by 10 along x turns the
// model point (1, 2, 3) into (11, 2, 3).
void placeInWorld(vtkActor* actor, const double model[3], double world[3])
{
    vtkMatrix4x4* placement = actor->GetMatrix();
    if (!placement || placement->IsIdentity()) {
        std::copy(model, model + 3, world);
        return;
    }
    const double in[4] = {model[0], model[1], model[2], 1.0};
    double out[4];
    placement->MultiplyPoint(in, out);
    for (int c = 0; c < 3; ++c) {
        world[c] = out[c] / out[3];
    }
}

} // namespace

MeshHandler::MeshHandler() = default;
MeshHandler::~MeshHandler() = default;

Mesh* MeshHandler::getMesh(const std::string& name) const
{
    const auto it = meshes_.find(name);
    return it == meshes_.end() ? nullptr : it->second.get();
}

void MeshHandler::setMesh(const std::string& name, const Mesh& mesh)
{
    // The map drops its reference to the mesh stored under this name before, so a raw pointer got
    // from getMesh earlier may dangle afterwards.
    meshes_[name] = std::make_shared<Mesh>(mesh);
}

Mesh* MeshHandler::shareMesh(const std::string& name, vtkSmartPointer<vtkPolyData> surface)
{
    auto stored = std::make_shared<Mesh>(std::move(surface));
    meshes_[name] = stored;
    return stored.get();
}

std::size_t MeshHandler::removeMesh(const std::string& name)
{
    return meshes_.erase(name);
}

MeshPickResult MeshHandler::pickPointOnMesh(const Mesh* mesh, double x, double y, vtkRenderer* renderer)
{
    MeshPickResult result;
    if (!mesh || !mesh->polyData || !mesh->actor || !renderer || mesh->polyData->GetNumberOfPoints() == 0 ||
        !mesh->actor->GetVisibility() || !mesh->actor->GetPickable()) {
        return result;
    }
    // Has to run before firstHit, which would otherwise query a locator of another or an older
    // surface. The trace is written only when refresh reports a new locator.
    if (rayLocator_.refresh(mesh->polyData)) {
        traceLocatorBuilt(mesh->polyData);
    }
    double ends[2][3];
    if (!viewRayThrough(renderer, mesh->actor, x, y, ends)) {
        return result;
    }
    double hit[3];
    if (!rayLocator_.firstHit(ends[0], ends[1], hit)) {
        return result;
    }
    // The ray was in the actor's coordinates, so the hit is too; callers get world coordinates.
    placeInWorld(mesh->actor, hit, result.position);
    result.hit = true;
    return result;
}

bool MeshHandler::hasPickLocatorFor(vtkPolyData* polyData) const
{
    return rayLocator_.isCurrentFor(polyData);
}

void MeshHandler::adoptPickLocator(vtkPolyData* polyData, vtkSmartPointer<vtkStaticCellLocator> locator)
{
    if (!polyData || polyData->GetNumberOfPoints() == 0 || !locator) {
        return;
    }
    rayLocator_.adopt(polyData, std::move(locator));
}

MeshPickResult MeshHandler::pickPoint(const Mesh* mesh, double x, double y, vtkRenderer* renderer)
{
    MeshPickResult result;
    if (!mesh || !mesh->polyData || !renderer) {
        return result;
    }
    if (!freePicker_) {
        freePicker_ = mesh::newViewCellPicker();
    }
    if (mesh->polyData->GetNumberOfPoints() > 0) {
        freeLocator_.refresh(freePicker_, mesh->polyData);
    }
    freePicker_->Pick(x, y, 0.0, renderer);
    // The picker reports what it met anywhere in the scene, so another actor in front of this mesh
    // means no hit. The cell id test also rules out a pick that met nothing, where a null actor
    // would equal a mesh without one.
    if (freePicker_->GetActor() == mesh->actor.GetPointer() && freePicker_->GetCellId() != -1) {
        freePicker_->GetPickPosition(result.position);
        result.hit = true;
    }
    return result;
}

} // namespace fendral::mesh
