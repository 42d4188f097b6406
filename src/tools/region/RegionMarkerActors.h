#pragma once

#include "core/geometry/Vec3.h"

#include <vtkSmartPointer.h>

#include <cstdint>

class vtkActor;
class vtkCellPicker;
class vtkRenderer;

namespace fendral::mesh {
class MarkerHandler;
} // namespace fendral::mesh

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

} // namespace fendral::tools
