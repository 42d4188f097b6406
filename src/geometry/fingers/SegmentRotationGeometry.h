#pragma once

#include "core/geometry/Vec3.h"

#include <vtkType.h>

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

class vtkFloatArray;
class vtkPoints;
class vtkPolyData;

namespace fendral::mesh {
struct BodyPreview;
} // namespace fendral::mesh

namespace fendral::geometry::fingers {

// A point outside a segment that follows its rotation partly (0 < weight <= 0.5).
struct BlendPoint {
    vtkIdType pointId = -1;
    core::Vec3 restPosition{};
    double weight = 0.0;
};

// What the finger rotation keeps per rotatable segment: its points at rest, the pivot it
// turns about, the angles about the world X, Y and Z axes on top of the rest shape, and a
// smooth blend zone across its border. Plain values: whole tables are copied for undo.
struct SegmentRotationState {
    core::Vec3 pivot{0.0, 0.0, 0.0};
    std::array<core::Vec3, 3> axes{{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}};
    std::vector<vtkIdType> pointIds;
    std::vector<core::Vec3> restPositions;
    core::Vec3 angles{0.0, 0.0, 0.0}; // radians, applied X then Y then Z
    core::Vec3 gizmoAngles{0.0, 0.0, 0.0}; // radians shown to the user since the last apply
    std::vector<BlendPoint> blendPoints;
    std::vector<double> weights; // one per point id, 0.5 at the border to 1 inside
    std::vector<vtkIdType> previewPointIds;
    std::vector<core::Vec3> previewRestPositions;
    std::vector<core::Vec3> previewRestNormals;
    std::vector<double> previewWeights;
};

using SegmentRotationTable = std::unordered_map<std::int32_t, SegmentRotationState>;

// For each body-preview point the nearest working-mesh point; rebuilt when the preview or
// either point count changes.
struct BodyPreviewPointMap {
    std::vector<vtkIdType> meshPointIds;
    const vtkPolyData* preview = nullptr;
    std::int64_t meshPointCount = 0;
};

// Rodrigues' formula: turns the point about the unit axis through the pivot by the angle
// whose cosine and sine are given (counter-clockwise seen from the axis tip).
void rotateAboutAxis(const core::Vec3& axis, double cosine, double sine, const core::Vec3& pivot, core::Vec3& point);

// The record of a segment (rotation point ids R) on the mesh: pivot at its attachment,
// rest positions, and the blend zone of width 0.14 x the diagonal of R's box on each side
// of its border (Dijkstra over cell edges, smoothstep weights: 0.5 on the border). Builds
// the mesh's cell links. Cost follows the segment and its blend zone, not the whole mesh.
// No body-preview part (buildBodyPreviewPart adds it).
SegmentRotationState buildSegmentRotationState(vtkPolyData* mesh, const std::vector<vtkIdType>& ids);

// Writes the posed positions of the segment and its blend points; nothing when an angle is
// not finite. The caller marks the points modified.
void poseSegmentPoints(const SegmentRotationState& state, vtkPoints* points, vtkIdType pointCount);

// The polydata's float point normals, computed (consistent, not split) when missing; null
// when they cannot be had one per point (the polydata then stays as it was).
vtkFloatArray* ensurePointNormals(vtkPolyData* polyData);

// Recomputes the normals of the changed points and their one-ring from the area-weighted
// face normals around them; a point whose sum is degenerate keeps its normal. Needs the
// polydata's cell links (CellLinksCache). Cost: the ring's cells, plus one byte per point.
void recomputePointNormals(vtkPolyData* polyData, vtkFloatArray* normals, const std::vector<vtkIdType>& changed);

// Builds a polydata's cell links only when they may be stale: another polydata, or its cells
// or point count changed since. One per tool; GUI thread only.
class CellLinksCache {
public:
    void ensure(vtkPolyData* polyData);

private:
    const vtkPolyData* mesh_ = nullptr;
    unsigned long polysTime_ = 0;
    vtkIdType pointCount_ = -1;
};

// Current shape becomes the rest shape; angles 0 (gizmo angles kept), pivot recomputed.
// The body-preview rest is not touched (captureBodyPreviewRest does it).
void rebaseSegmentRotationState(vtkPolyData* mesh, SegmentRotationState& state);

// The changed ids of a pose: the segment's points, then its blend points.
std::vector<vtkIdType> changedPointIds(const SegmentRotationState& state);

// Body preview (the view's translucent copy of the scan); absent when not available or
// without polydata. All of these do nothing when it is absent.
bool updateBodyPreviewMap(BodyPreviewPointMap& map, mesh::BodyPreview* preview, vtkPolyData* mesh);
void buildBodyPreviewPart(BodyPreviewPointMap& map, mesh::BodyPreview* preview, vtkPolyData* mesh,
                          SegmentRotationState& state);
void poseBodyPreview(const SegmentRotationState& state, mesh::BodyPreview* preview);
void captureBodyPreviewRest(SegmentRotationState& state, mesh::BodyPreview* preview);
void restoreBodyPreview(const SegmentRotationTable& table, mesh::BodyPreview* preview);

} // namespace fendral::geometry::fingers
