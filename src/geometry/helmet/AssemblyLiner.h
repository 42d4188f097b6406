#pragma once

// The common ground of the helmet assembly and its slot and vent planners: the parameter
// record of the whole assembly, the prepared (cleaned, triangulated) liner, and the liner
// context built once from it (cell locator, the openings the liner already has, a sphere
// approximating the dome), with the small surface measures the assembly reports. Stateless
// functions on the calling thread; inputs are only read.

#include "geometry/helmet/SolidHelmetBuilder.h"

#include <vtkCellLocator.h>
#include <vtkSmartPointer.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class vtkDataSet;
class vtkPolyData;

namespace fendral::tools::helmet::shell {

using Vec3 = std::array<double, 3>;

struct SlotSiteRequest {
    Vec3 centre{0.0, 0.0, 0.0}; // moved to the nearest liner point
    Vec3 upHint{0.0, 1.0, 0.0}; // preferred long direction
    Vec3 axis{0.0, 0.0, 0.0}; // cutting direction; length <= 1e-9: the outward liner normal
    double lengthMm = 0.0; // including the semicircular ends
    double widthMm = 0.0; // diameter of the ends
    double depthMm = 0.0; // extent of the cutting prism along the axis
};

// Filled in full by the shell step; lengths in millimetres, angles in radians.
struct HelmetAssemblyParams {
    std::vector<SlotSiteRequest> siteRequests;
    bool autoSites = true; // generate sites when siteRequests is empty
    std::vector<Vec3> anchorPoints; // one generated site per point
    Vec3 slotUpHint{0.0, 1.0, 0.0};
    bool ventsEnabled = true;
    std::int32_t requestedVents = 16;
    double minVentRadiusMm = 2.5;
    double maxVentRadiusMm = 6.0;
    double webMm = 4.0; // material kept between openings and between an opening and an edge
    double maxSagMm = 0.35; // largest sag of a flat vent disc on the curved liner
    double edgeClearanceMm = 10.0;
    double edgeFalloffMm = 20.0;
    double forbiddenClearanceMm = 6.0;
    double forbiddenFalloffMm = 16.0;
    double mirrorClearanceMm = 8.0;
    double mirrorFalloffMm = 12.0;
    double capHalfAngleRad = 0.85; // clamped to [0.05, pi/2 - 0.001] when used
    Vec3 capAxis{0.0, 0.0, 1.0}; // shorter than 1e-12: (0, 0, 1)
    std::string zoneTypeArrayName = "helmetZoneType"; // empty: no zone-type test
    std::int32_t forbiddenZoneType = 0;
    std::string zoneIdArrayName = "helmetZoneId"; // empty: no zone-id test
    std::vector<std::int32_t> forbiddenZoneIds; // empty: no zone-id test
    std::vector<Vec3> forbiddenPoints;
    bool mirrorEnabled = false;
    Vec3 mirrorNormal{0.0, 0.0, 1.0}; // shorter than 1e-12: no mirror plane
    double mirrorOffsetMm = 0.0; // d in n.x + d = 0
    double slotClearanceMm = 8.0;
    double slotFalloffMm = 12.0;
    bool buildSolid = true;
    SolidHelmetParams solidParams{};
    double materialDensity = 1.01; // g/cm3; <= 0 gives a mass of 0
};

// One opening of a surface: boundary loops that share at least one point.
struct BoundaryHole {
    std::vector<Vec3> points; // distinct boundary points, ascending point id
    std::vector<std::pair<std::int32_t, std::int32_t>> edges; // indices into points, loop by loop
    double perimeterMm = 0.0;
    Vec3 centroid{0.0, 0.0, 0.0}; // mean of points
    double areaMm2 = 0.0; // Newell area; only for a single closed loop
    bool hasArea = false;
};

struct LinerContext {
    vtkPolyData* liner = nullptr; // not owned
    vtkSmartPointer<vtkCellLocator> locator;
    std::vector<BoundaryHole> holes; // largest perimeter first
    Vec3 sphereCentre{0.0, 0.0, 0.0};
    double sphereRadiusMm = 0.0;
};

// Cleaned (points merged within 1e-6 of the bounds), triangulated copy with built cells;
// null for a null or point-less surface or when no cell survives.
vtkSmartPointer<vtkPolyData> prepareAssemblyLiner(vtkPolyData* surface);

LinerContext buildLinerContext(vtkPolyData* liner);

// Least-squares sphere through the points; keeps the bounds sphere (bounds centre, half the
// largest extent) for fewer than 10 points, a singular system or an implausible radius.
void fitBoundingSphere(vtkDataSet* mesh, Vec3& centre, double& radius);

// Gaussian elimination with partial pivoting of the row-major A x = b; A and b are
// overwritten. False when a pivot is below 1e-12.
bool solveLinear4(double A[16], double b[4], double x[4]);

// Openings sorted by perimeter, largest first (ties by centroid x, y, z ascending).
std::vector<BoundaryHole> collectBoundaryHoles(vtkPolyData* mesh);

// Vertices whose incident cells fall apart into more than one edge-connected fan; -1 for a
// null or point-less mesh.
std::int32_t countPinchVertices(vtkPolyData* mesh);

// Summed area of the triangles among the polygons (other polygons count 0).
double surfaceArea(vtkPolyData* mesh);

// A unit vector perpendicular to the unit axis, as close to the hint as possible; the fallbacks
// are (0, 1, 0), (1, 0, 0), (0, 0, 1), and (0, 1, 0) when none qualifies.
Vec3 perpendicularUnit(const Vec3& axis, const Vec3& hint);

} // namespace fendral::tools::helmet::shell
