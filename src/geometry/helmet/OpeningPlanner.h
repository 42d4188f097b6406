#pragma once

// Where the openings of a helmet liner go before it is cut: strap slots moved onto the liner,
// oriented along its outward normal and kept off its open edges, and circular vents spread
// over a spherical cap of the liner, kept away from open edges, forbidden zones, a mirror
// plane and the slots, sized by clearance and curvature, and thinned to the vent pitch.
// Reasons go as Turkish lines into the caller's log. Stateless, on the calling thread.

#include "geometry/helmet/AssemblyLiner.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class vtkPolyData;

namespace fendral::tools::helmet::shell {

struct StrapSlotPlan {
    Vec3 centre{0.0, 0.0, 0.0}; // on the liner surface
    Vec3 axis{0.0, 0.0, 1.0}; // unit cutting direction
    Vec3 up{0.0, 1.0, 0.0}; // unit long direction, perpendicular to axis
    double lengthMm = 0.0;
    double widthMm = 0.0;
    double depthMm = 0.0;
    double openedAreaMm2 = 0.0; // the measured hole area, filled by the assembly
};

struct StrapSlotPlanResult {
    // Accepted, in request order. Not called "slots": that is a keyword of the Qt headers.
    std::vector<StrapSlotPlan> slotList;
    std::int32_t requestedCount = 0;
    std::int32_t rejectedCount = 0; // invalid size or off the surface
    std::int32_t nearEdgeCount = 0;
    std::int32_t lostInCutCount = 0; // counted by the assembly
    bool sitesGenerated = false; // set by the assembly
};

struct VentPlan {
    Vec3 centre{0.0, 0.0, 0.0};
    Vec3 normal{0.0, 0.0, 1.0}; // outward normal of the hit triangle
    double radiusMm = 0.0;
    double clearanceWeight = 0.0;
    double curvature = 0.0;
    double edgeDistanceMm = 0.0; // infinite without open edges
    double forbiddenDistanceMm = 0.0; // infinite without forbidden points
    double slotDistanceMm = 0.0; // infinite without slots
    double mirrorDistanceMm = 0.0; // infinite without a mirror plane
    std::int32_t candidateIndex = 0;
    double openedAreaMm2 = 0.0; // the measured hole area, filled by the assembly
};

struct VentPlanResult {
    std::vector<VentPlan> vents; // accepted, in candidate order
    Vec3 capCentre{0.0, 0.0, 0.0};
    double capRadiusMm = 0.0;
    Vec3 capAxis{0.0, 0.0, 1.0};
    double capHalfAngleRad = 0.0;
    double capAreaMm2 = 0.0;
    double pitchMm = 0.0;
    std::int32_t capacity = 0;
    std::int32_t targetCount = 0;
    std::int32_t missedCount = 0;
    std::int32_t blockedCount = 0;
    std::int32_t smallRadiusCount = 0;
    std::int32_t dedupCount = 0;
    std::int32_t notCutCount = 0; // counted by the assembly
    double openAreaRatio = 0.0;
};

// log may be null.
StrapSlotPlanResult planStrapSlots(const LinerContext& context, const std::vector<SlotSiteRequest>& requests,
                                   const HelmetAssemblyParams& params, std::vector<std::string>* log);

// slots and log may be null.
VentPlanResult planVents(const LinerContext& context, const HelmetAssemblyParams& params,
                         const std::vector<StrapSlotPlan>* slotList, std::vector<std::string>* log);

std::string ventShortfallReport(const HelmetAssemblyParams& params, const VentPlanResult& plan, int placed);

// The cap fields of a vent plan (cap, area, pitch, capacity) from the liner sphere.
void fillVentCap(VentPlanResult& plan, const LinerContext& context, const HelmetAssemblyParams& params);

double sphericalCapArea(double radius, double halfAngle);
int hexCellCapacity(double area, double pitch);
// Evenly spread unit directions from the pole (+z) to the half angle.
std::vector<Vec3> fibonacciCapDirections(int n, double halfAngle);

struct ClearanceGate {
    bool blocked = false;
    double weight = 1.0; // 0 at a clearance, 1 a full band beyond every clearance
};
ClearanceGate clearanceGate(const std::vector<double>& distances, const std::vector<double>& clearances,
                            const std::vector<double>& bands);

double ventRadius(double weight, double curvature, double minRadius, double maxRadius, double sag);
// The larger principal curvature magnitude at the cell corner nearest x ("curvatureK1",
// "curvatureK2"); the fallback without those arrays.
double maxAbsCurvatureAt(vtkPolyData* liner, vtkIdType cellId, const Vec3& x, double fallback);
// The cell's normal turned away from centre.
Vec3 outwardCellNormal(vtkPolyData* mesh, vtkIdType cellId, const Vec3& p, const Vec3& centre);
// The liner points of forbidden zones followed by the explicit forbidden points; null when
// there are none.
vtkSmartPointer<vtkPolyData> buildForbiddenPoints(vtkPolyData* liner, const HelmetAssemblyParams& params);
// Distance to the nearest edge segment of any hole; infinite without edges.
double distanceToHoleEdges(const Vec3& p, const std::vector<BoundaryHole>& holes);

} // namespace fendral::tools::helmet::shell
