/*
 * Paints a per-point mask onto a mesh through its mapper and undoes that later. show captures the
 * current colouring and redirects the mapper to the mask, setValues fills the mask and falls back
 * on show when the array is missing or has another size, and restore ends the cycle. saved_ ties
 * the three together: it is true from the first successful show until the next restore. There is
 * one set of saved fields, so restore needs the same mesh that show was given.
 */
#include "tools/splint/PalmarMaskOverlay.h"

#include "mesh/Mesh.h"

#include <vtkDataArray.h>
#include <vtkFloatArray.h>
#include <vtkLookupTable.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>

namespace fendral::tools::splint {

void PalmarMaskOverlay::show(mesh::Mesh* mesh)
{
    if (!mesh || !mesh->polyData || !mesh->mapper || mesh->polyData->GetNumberOfPoints() == 0) {
        return;
    }
    vtkPolyData* polyData = mesh->polyData;
    vtkPolyDataMapper* mapper = mesh->mapper;
    const vtkIdType n = polyData->GetNumberOfPoints();
    // The capture must come before the changes below and only once per cycle. On a second show the
    // mapper already points at the mask, so capturing again would make restore bring back the
    // mask's own colouring.
    if (!saved_) {
        savedScalarVisibility_ = mapper->GetScalarVisibility();
        savedScalarMode_ = mapper->GetScalarMode();
        savedColorMode_ = mapper->GetColorMode();
        savedInterpolate_ = mapper->GetInterpolateScalarsBeforeMapping();
        mapper->GetScalarRange(savedRange_);
        savedTable_ = mapper->GetLookupTable();
        const char* colorArray = mapper->GetArrayName();
        savedColorArray_ = colorArray ? colorArray : "";
        savedArrayAccessMode_ = mapper->GetArrayAccessMode();
        savedArrayId_ = mapper->GetArrayId();
        vtkDataArray* active = polyData->GetPointData()->GetScalars();
        savedActiveScalars_ = active && active->GetName() ? active->GetName() : "";
        saved_ = true;
    }
    vtkDataArray* existing = polyData->GetPointData()->GetArray(kArrayName);
    if (!existing || existing->GetNumberOfTuples() != n) {
        auto mask = vtkSmartPointer<vtkFloatArray>::New();
        mask->SetName(kArrayName);
        mask->SetNumberOfComponents(1);
        mask->SetNumberOfTuples(n);
        mask->FillValue(0.0F);
        polyData->GetPointData()->AddArray(mask);
    }
    polyData->GetPointData()->SetActiveScalars(kArrayName);
    if (!maskTable_) {
        maskTable_ = vtkSmartPointer<vtkLookupTable>::New();
        // Two entries over the range 0 to 1 put the colour switch at 0.5: a value of 0.49 falls in
        // entry 0, and 0.5 falls in entry 1.
        maskTable_->SetNumberOfTableValues(2);
        maskTable_->SetTableRange(0.0, 1.0);
        maskTable_->SetTableValue(0, 0.2, 0.55, 1.0, 1.0);
        maskTable_->SetTableValue(1, 1.0, 0.3, 0.25, 1.0);
        maskTable_->Build();
    }
    mapper->SetLookupTable(maskTable_);
    mapper->SetScalarModeToUsePointFieldData();
    mapper->SetColorModeToMapScalars();
    // Interpolates the mask value across a triangle and looks the colour up afterwards. Between
    // corners of 0 and 1 the colour then switches halfway, where interpolating colours would smear
    // blue into red.
    mapper->InterpolateScalarsBeforeMappingOn();
    if (!mapper->GetArrayName()) {
        mapper->SetArrayName("");
    }
    mapper->SelectColorArray(kArrayName);
    mapper->SetScalarRange(0.0, 1.0);
    mapper->ScalarVisibilityOn();
    mapper->Modified();
}

void PalmarMaskOverlay::setValues(mesh::Mesh* mesh, const std::vector<double>& values)
{
    if (!mesh || !mesh->polyData || static_cast<vtkIdType>(values.size()) != mesh->polyData->GetNumberOfPoints()) {
        return;
    }
    vtkPointData* pointData = mesh->polyData->GetPointData();
    vtkDataArray* mask = pointData->GetArray(kArrayName);
    if (!mask || mask->GetNumberOfTuples() != static_cast<vtkIdType>(values.size())) {
        // show returns early on a mesh without a mapper or without points, so the array is fetched
        // again and may still be null.
        show(mesh);
        mask = pointData->GetArray(kArrayName);
        if (!mask) {
            return;
        }
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        mask->SetComponent(static_cast<vtkIdType>(i), 0, static_cast<float>(values[i]));
    }
    // SetComponent writes values without marking the array as changed. Without these Modified
    // calls the next render could keep drawing the old mask.
    mask->Modified();
    pointData->Modified();
    if (mesh->mapper) {
        mesh->mapper->Modified();
    }
}

void PalmarMaskOverlay::restore(mesh::Mesh* mesh)
{
    if (!saved_) {
        return;
    }
    if (mesh && mesh->polyData && mesh->mapper) {
        vtkPointData* pointData = mesh->polyData->GetPointData();
        pointData->RemoveArray(kArrayName);
        if (savedActiveScalars_.empty()) {
            pointData->SetActiveScalars(nullptr);
        } else {
            pointData->SetActiveScalars(savedActiveScalars_.c_str());
        }
        vtkPolyDataMapper* mapper = mesh->mapper;
        if (savedTable_) {
            mapper->SetLookupTable(savedTable_);
        }
        mapper->SetScalarVisibility(savedScalarVisibility_);
        mapper->SetScalarMode(savedScalarMode_);
        mapper->SetColorMode(savedColorMode_);
        mapper->SetInterpolateScalarsBeforeMapping(savedInterpolate_);
        mapper->SetScalarRange(savedRange_);
        mapper->SetArrayName(savedColorArray_.c_str());
        mapper->SetArrayId(savedArrayId_);
        mapper->SetArrayAccessMode(savedArrayAccessMode_);
        mapper->Modified();
    }
    // The capture is dropped even when the mesh is null or incomplete, so the next show captures
    // afresh. maskTable_ stays for reuse.
    saved_ = false;
    savedTable_ = nullptr;
    savedActiveScalars_.clear();
}

} // namespace fendral::tools::splint
