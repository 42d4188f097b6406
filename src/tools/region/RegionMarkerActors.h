#pragma once

#include "core/geometry/Vec3.h"

#include <vtkSmartPointer.h>

#include <cstdint>
#include <optional>
#include <vector>

class vtkActor;
class vtkCellPicker;
class vtkRenderer;

namespace fendral::mesh {
class MarkerHandler;
} // namespace fendral::mesh

namespace fendral::tools {
class RegionLoopVisual;
} // namespace fendral::tools

namespace fendral::tools {

// How the region tools reach the actors of their marker loops. GUI thread only.

// The actor of marker `id`, or null.
vtkActor* regionMarkerActor(const mesh::MarkerHandler& markers, std::int32_t id);

// Id of the marker drawn under the display position (VTK pixels) in `renderer`, or -1. The
// picker is created on first use and kept by the caller.
std::int32_t pickRegionMarker(vtkSmartPointer<vtkCellPicker>& picker, const mesh::MarkerHandler& markers, double x,
                              double y, vtkRenderer* renderer);

// Places marker `id` so that its centre lies on `point`; false without such a marker.
bool placeRegionMarkerAt(const mesh::MarkerHandler& markers, std::int32_t id, const core::Vec3& point);

// Takes every marker's actor out of the renderer (may be null) and removes the markers.
void removeRegionMarkers(mesh::MarkerHandler& markers, vtkRenderer* renderer);

// A marker being dragged, painted orange from the press to the release.
struct PaintedMarkerDrag {
    std::int32_t id = -1; // below 1: no drag
    core::Vec3 pressPosition{0.0, 0.0, 0.0}; // the actor's position at the press
    double savedColour[3] = {1.0, 1.0, 1.0};
    double savedOpacity = 1.0;
};

// Starts dragging marker `id`: its position and look are kept and it is painted orange.
void beginPaintedMarkerDrag(const mesh::MarkerHandler& markers, std::int32_t id, PaintedMarkerDrag& drag);

// Ends the drag: the marker gets its look back, and the answer is its actor's position when it
// moved more than 1e-9 on an axis since the press (nothing otherwise, or without the marker).
// The drag's id is -1 afterwards.
std::optional<core::Vec3> endPaintedMarkerDrag(const mesh::MarkerHandler& markers, PaintedMarkerDrag& drag);

// Shows the loop's closing hint from the last centre to the first when `point` (a hover's
// pick of the surface, if any) lies within the hint's reach of an open loop of at least 3
// centres; hides it otherwise. True when the hint on the screen changed.
bool updateClosingHint(RegionLoopVisual& visual, const std::vector<core::Vec3>& centres,
                       const std::optional<core::Vec3>& point);

} // namespace fendral::tools
