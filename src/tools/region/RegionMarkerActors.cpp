/*
 * Picks, moves, recolours and removes the actors of loop markers. In a drag, pickRegionMarker
 * gives the id, beginPaintedMarkerDrag saves the actor's look and position, placeRegionMarkerAt
 * moves it, and endPaintedMarkerDrag restores the look and reports the new position.
 * PaintedMarkerDrag carries the state between these calls, so each begin needs its end before the
 * next one. updateClosingHint stands apart and only shows or hides the closing segment.
 */
#include "tools/region/RegionMarkerActors.h"

#include "mesh/Marker.h"
#include "mesh/MarkerHandler.h"
#include "mesh/Mesh.h"
#include "mesh/ViewCellPicker.h"
#include "tools/region/RegionLoopVisual.h"
#include "tools/region/RegionMarkerLoop.h"

#include <vtkActor.h>
#include <vtkCellPicker.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include <cmath>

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
        picker = mesh::newViewCellPicker();
    }
    // The picker is reused between calls, so its list is emptied and filled with the current
    // markers. Only they can be hit, even where another surface lies in front.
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
    // The actor's position is added to the mesh's own coordinates, so the mesh centre is
    // subtracted. For a centre of (10, 0, 5) and a target of (12, 1, 5) the position becomes (2,
    // 1, 0). This holds for an actor without rotation or scale.
    marker->mesh->actor->SetPosition(point[0] - source[0], point[1] - source[1], point[2] - source[2]);
    return true;
}

void removeRegionMarkers(mesh::MarkerHandler& markers, vtkRenderer* renderer)
{
    // Actors go first, while the markers still lead to them.
    if (renderer) {
        for (const auto& [id, marker] : markers.markers) {
            if (vtkActor* actor = regionMarkerActor(markers, id)) {
                renderer->RemoveActor(actor);
            }
        }
    }
    // The largest id is read before anything is removed, and counting up to it avoids iterating a
    // map that is being changed. Ids 1, 2 and 5 give calls for 0 to 5, gaps included.
    const std::int32_t largest = markers.markers.empty() ? 0 : markers.markers.rbegin()->first;
    for (std::int32_t id = 0; id <= largest; ++id) {
        markers.removeMarker(id);
    }
}

void beginPaintedMarkerDrag(const mesh::MarkerHandler& markers, std::int32_t id, PaintedMarkerDrag& drag)
{
    static constexpr double kDraggedColour[3] = {1.0, 0.55, 0.15};
    drag.id = id;
    vtkActor* actor = regionMarkerActor(markers, id);
    if (!actor) {
        return;
    }
    const double* position = actor->GetPosition();
    // The values are copied because GetPosition() points into the actor, which moves during the
    // drag. A second begin on the same marker would save the drag colour as its own.
    drag.pressPosition = {position[0], position[1], position[2]};
    actor->GetProperty()->GetColor(drag.savedColour);
    drag.savedOpacity = actor->GetProperty()->GetOpacity();
    actor->GetProperty()->SetColor(kDraggedColour[0], kDraggedColour[1], kDraggedColour[2]);
    actor->GetProperty()->SetOpacity(1.0);
}

std::optional<core::Vec3> endPaintedMarkerDrag(const mesh::MarkerHandler& markers, PaintedMarkerDrag& drag)
{
    vtkActor* actor = regionMarkerActor(markers, drag.id);
    // Cleared before the check, so the drag is over even if the marker has gone.
    drag.id = -1;
    if (!actor) {
        return std::nullopt;
    }
    actor->GetProperty()->SetColor(drag.savedColour);
    actor->GetProperty()->SetOpacity(drag.savedOpacity);
    const double* now = actor->GetPosition();
    const core::Vec3 to{now[0], now[1], now[2]};
    for (int k = 0; k < 3; ++k) {
        // One axis moved by more than 1e-9 makes it a drag; a press released in place returns
        // nothing. The result is an actor position, comparable with pressPosition but not with a
        // marker centre.
        if (std::abs(to[k] - drag.pressPosition[k]) > 1e-9) {
            return to;
        }
    }
    return std::nullopt;
}

bool updateClosingHint(RegionLoopVisual& visual, const std::vector<core::Vec3>& centres,
                       const std::optional<core::Vec3>& point)
{
    // back() and front() need at least one centre, so withinClosingReach has to refuse an empty
    // list. With no point the hint is hidden.
    if (point && withinClosingReach(centres, *point, kLoopHintReach)) {
        return visual.showClosingHint(centres.back().data(), centres.front().data());
    }
    return visual.hideClosingHint();
}

} // namespace fendral::tools
