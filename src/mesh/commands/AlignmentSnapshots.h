#pragma once

#include "mesh/BodyPreview.h"

#include <vtkSmartPointer.h>

#include <cstdint>
#include <map>
#include <vector>

class vtkLinearTransform;
class vtkPolyData;

namespace fendral::mesh {

class HeadMarkerHandler;

// Snapshots of the head markers and the body preview taken by the commands that move a
// head scan. GUI thread only.

// One entry per head marker with sphere polydata, in the handler's list order.
struct HeadMarkerSnapshotEntry {
    std::int32_t type = 6;
    vtkSmartPointer<vtkPolyData> shape;
    double actorPosition[3] = {0.0, 0.0, 0.0};
};
using HeadMarkerSnapshot = std::vector<HeadMarkerSnapshotEntry>;

HeadMarkerSnapshot takeHeadMarkerSnapshot(const HeadMarkerHandler* handler);

// Puts each entry's shape back into the marker of its type (never creating or removing
// markers); the actor loses its user transform and returns to the stored position.
void restoreHeadMarkerSnapshot(HeadMarkerHandler* handler, const HeadMarkerSnapshot& snapshot);

// A copy of the sphere polydata of each marker type 0 to 5 that has one.
using HeadMarkerShapes = std::map<std::int32_t, vtkSmartPointer<vtkPolyData>>;
HeadMarkerShapes takeHeadMarkerShapes(const HeadMarkerHandler& handler);

// The body preview moves with the scan only while it is available and holds polydata.
bool bodyPreviewMovable(const BodyPreview* preview);

// Bakes the transform into the body preview when movable, keeping copies of its polydata
// before and after; both stay null otherwise.
void moveBodyPreview(BodyPreview* preview, vtkLinearTransform* transform, vtkSmartPointer<vtkPolyData>& before,
                     vtkSmartPointer<vtkPolyData>& after);

// Deep-copies the snapshot back into the body preview when movable and the snapshot exists.
void restoreBodyPreview(BodyPreview* preview, vtkPolyData* snapshot);

} // namespace fendral::mesh
