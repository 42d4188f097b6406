#include "tools/region/RegionMarkerActors.h"

#include "mesh/Marker.h"
#include "mesh/MarkerHandler.h"
#include "mesh/Mesh.h"

#include <vtkActor.h>
#include <vtkCellPicker.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

namespace fendral::tools {

vtkActor* regionMarkerActor(const mesh::MarkerHandler& markers, std::int32_t id)
{
    const mesh::Marker* marker = markers.getMarker(id);
    return marker && marker->mesh ? marker->mesh->actor.GetPointer() : nullptr;
}

std::int32_t pickRegionMarker(vtkSmartPointer<vtkCellPicker>& picker, const mesh::MarkerHandler& markers, double x,
                              double y, vtkRenderer* renderer)
{
    if (!renderer) {
        return -1;
    }
    if (!picker) {
        picker = vtkSmartPointer<vtkCellPicker>::New();
    }
    picker->InitializePickList();
    picker->PickFromListOn();
    bool any = false;
    for (const auto& [id, marker] : markers.markers) {
        if (vtkActor* actor = regionMarkerActor(markers, id)) {
            picker->AddPickList(actor);
            any = true;
        }
    }
    if (!any || !picker->Pick(x, y, 0.0, renderer) || !picker->GetViewProp()) {
        return -1;
    }
    for (const auto& [id, marker] : markers.markers) {
        if (regionMarkerActor(markers, id) == picker->GetViewProp()) {
            return id;
        }
    }
    return -1;
}

bool placeRegionMarkerAt(const mesh::MarkerHandler& markers, std::int32_t id, const core::Vec3& point)
{
    const mesh::Marker* marker = markers.getMarker(id);
    if (!marker || !marker->mesh || !marker->mesh->polyData || !marker->mesh->actor) {
        return false;
    }
    const double* source = marker->mesh->polyData->GetCenter();
    marker->mesh->actor->SetPosition(point[0] - source[0], point[1] - source[1], point[2] - source[2]);
    return true;
}

void removeRegionMarkers(mesh::MarkerHandler& markers, vtkRenderer* renderer)
{
    if (renderer) {
        for (const auto& [id, marker] : markers.markers) {
            if (vtkActor* actor = regionMarkerActor(markers, id)) {
                renderer->RemoveActor(actor);
            }
        }
    }
    const std::int32_t largest = markers.markers.empty() ? 0 : markers.markers.rbegin()->first;
    for (std::int32_t id = 0; id <= largest; ++id) {
        markers.removeMarker(id);
    }
}

} // namespace fendral::tools
