#pragma once

// The two offset surfaces of the foam liner, from the clearance on the helmet target: the
// foam contact surface (target moved out by the clearance) and the shell's inner surface
// (moved out a further foam thickness), both along the target's normals averaged over up to
// 10 mm around each point, so a scan's noise does not turn the offset over. The clearance is capped on concave points,
// where a large offset would fold the surface, and raised wherever the contact surface would come closer to the head
// scan than a floor; then smoothed over 2 mm without going below any point's own distance, so neighbours on a
// scan's noise do not move apart by the noise's caps and floors. The distances to the scan spread over vtkSMPTools
// threads, the rest runs on the calling thread; the target is only read.

#include <vtkSmartPointer.h>

#include <cstdint>
#include <string>
#include <vector>

class vtkFloatArray;
class vtkPolyData;

namespace fendral::tools::helmet {

struct LinerOffsetParams {
    double foamThicknessMm = 0.0;
    double concaveFactor = 0.8; // clearance cap on a concave point: concaveFactor / |K2|
    double minClearanceMm = 1.0;
    double contactFloorMm = 0.5; // least distance of the contact surface outside the scan
};

struct LinerOffsetResult {
    vtkSmartPointer<vtkPolyData> contactSurface;
    vtkSmartPointer<vtkPolyData> shellInnerSurface;
    std::int32_t concaveClampedCount = 0;
    std::int32_t floorRaisedCount = 0;
    bool scanFloorUsed = false;
    bool ok = false; // both surfaces built
    std::vector<std::string> messages; // Turkish diagnostics, in the order they arose
};

// Needs a float "helmetClearanceMm" on the target; reads a float "curvatureK2" when present
// and keeps the contact surface at least contactFloorMm outside `scan` when one with points is
// given. Without target points the result is empty and silent; other missing inputs are
// reported in `messages`.
LinerOffsetResult applyLinerContactFloor(vtkPolyData* target, const LinerOffsetParams& params, vtkPolyData* scan);

// A deep copy of the surface with point i moved to p(i) + normal(i) * distance(i). Null when
// the surface, the normals or a distance per point are missing.
vtkSmartPointer<vtkPolyData> offsetPointsAlongNormals(vtkPolyData* surface, vtkFloatArray* unitNormals,
                                                      const std::vector<double>& distances);

} // namespace fendral::tools::helmet
