#pragma once

#include "core/geometry/Vec3.h"
#include "geometry/insoles/ArchRegion.h"
#include "geometry/insoles/FootGeometry.h"

#include <optional>
#include <vector>

class vtkAbstractCellLocator;
class vtkPolyData;

namespace fendral::geometry::insoles {

// The suggested outline of the medial (0) or lateral (1) arch region from the metatarsal
// heads, with its apex at the navicular or the fifth metatarsal styloid when those are
// marked, laid onto the plantar surface. Free functions without state; no Qt.

using Outline2 = std::vector<Point2>; // (forward, medial) in the foot frame, closed, in order

// Eight points, or empty without both metatarsal heads or with a degenerate forefoot (< 1 mm).
Outline2 archBoundaryTemplate(int regionId, const FootLandmarkSet& landmarks, const FootFrame& frame);
Outline2 archOutlinePoints(double rear, double front, double apex, double innerRear, double innerApex,
                           double innerFront, double outer, double extension);
// Centripetal Catmull-Rom through every point, `samplesPerSegment` per point.
Outline2 sampleClosedCentripetalSpline(const Outline2& outline, int samplesPerSegment);
Point2 centripetalCatmullRomPoint(const Point2& p0, const Point2& p1, const Point2& p2, const Point2& p3, double t);
// The closest point of the locator's surface, or none when it finds no cell.
std::optional<core::Vec3> closestSurfacePoint(vtkAbstractCellLocator* locator, const core::Vec3& p);
// A closed centripetal Catmull-Rom loop through the 3D points, each sample laid onto the
// locator's surface by its closest point (left where it is when none is found).
std::vector<core::Vec3> sampleLoopOnSurface(vtkAbstractCellLocator* locator, const std::vector<core::Vec3>& control,
                                            int samplesPerSegment);
bool pointInPolygon(const Point2& point, const Outline2& outline);
PointMask maskInsideOutline(vtkPolyData* mesh, const FootFrame& frame, const Outline2& outline);

struct FootRayHit {
    core::Vec3 point{};
    long long cellId = -1;
};
// The crossing nearest to 60 mm below the plantar plane of the vertical segment up to `top`.
std::optional<FootRayHit> castFootRay(vtkAbstractCellLocator* locator, const FootFrame& frame, const Point2& at,
                                      double topMm);
// The surface under the point; beside the scan, slides toward the foot axis to its edge.
std::optional<core::Vec3> surfacePointUnder(vtkAbstractCellLocator* locator, const FootFrame& frame, const Point2& at,
                                            double topMm);
// One world point per outline point (on the surface where possible, else on the plantar plane).
std::vector<core::Vec3> suggestArchBoundary(vtkPolyData* mesh, vtkAbstractCellLocator* locator, const FootFrame& frame,
                                            const Outline2& outline, double amountMm, double blendMm);

} // namespace fendral::geometry::insoles
