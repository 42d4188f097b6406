#pragma once

// Cutting strap slots and vents out of a helmet liner: each opening is a stadium prism, the
// union of the prisms is the zero level of one cut field, the liner is refined around the
// tools where its triangles are too coarse to follow them, clipped along that level and
// reduced to its largest piece. Then the holes of the cut liner are matched back to the
// openings that were planned. Pure functions on the calling thread; inputs are only read.

#include "geometry/crop/vtkStadiumPrism.h"
#include "geometry/helmet/OpeningPlanner.h"

#include <vtkSmartPointer.h>

#include <cstdint>
#include <vector>

class vtkPolyData;

namespace fendral::tools::helmet::shell {

struct Tool {
    vtkSmartPointer<vtkStadiumPrism> shape; // negative inside
    Vec3 centre{0.0, 0.0, 0.0};
    double reach = 0.0; // half the length + 1: the region refined around the tool
    double halfWidth = 0.0;
    double boundRadius = 0.0; // the whole prism lies within this distance of centre
};

Tool makeSlotTool(const Vec3& centre, const Vec3& axis, const Vec3& up, double length, double width, double depth);
// A cylinder of the vent's radius along its normal, 15 mm deep.
Tool makeVentTool(const VentPlan& vent);

// The minimum over the tools of the prism value, or of the distance beyond the bounding
// sphere where a point lies more than 2 mm outside it (always positive there).
double assemblyCutField(const std::vector<Tool>& tools, const double point[3]);

// The liner with every tool cut out, reduced to its largest connected piece. regionCount
// (may be null) receives the number of pieces after the cut: 1 when nothing was cut, 0 when
// the cut left nothing. Null for a null or cell-less liner; the liner itself without tools.
vtkSmartPointer<vtkPolyData> cutPrepared(vtkPolyData* liner, const std::vector<Tool>& tools, int* regionCount);

struct HoleSiteMatch {
    std::vector<std::int32_t> slotHoleCounts;
    std::vector<double> slotHoleAreas;
    std::vector<std::int32_t> ventHoleCounts;
    std::vector<double> ventHoleAreas;
    std::int32_t unmatchedCount = 0; // the trim line and old or merged openings
};

// Each hole goes to the nearest slot centre within half its length + 1 of the hole's
// centroid, or to a vent within its radius + 1 when that vent is strictly nearer.
HoleSiteMatch matchHolesToSites(const std::vector<BoundaryHole>& holes, const std::vector<StrapSlotPlan>& slotList,
                                const std::vector<VentPlan>& vents);

} // namespace fendral::tools::helmet::shell
