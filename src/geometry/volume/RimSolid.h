#pragma once

// Closing the two skins of a wall (VolumeBuilder::build) into one solid, for the helmet, the
// volume step and the brace alike: every closed boundary loop gets a rounded rim strip (rounded
// mode) or, in tapered mode, the two skins are first drawn together near their rims; boundary
// edges no rim covers get straight walls. Pure VTK; the inputs are never changed (the steps
// that move points work on copies).

#include "mesh/geom/BoundaryLoops.h"

#include <vtkSmartPointer.h>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

class vtkPoints;
class vtkPolyData;

namespace fendral::geometry::volume {

using RimLoop = std::vector<mesh::geom::PointId>;
using RimPoint = std::array<double, 3>;

// What happens to the closed solid last: the whole of it lightly smoothed (windowed sinc), which
// also draws a thin wall in by a tenth or more of a millimetre and a noisy skin under the
// surface it was grown from; or nothing, so the skins stay where they were built and their
// last rows faired.
enum class RimSmoothing { wholeSolid, skinsAsBuilt };

// base and offset: partner skins with the same point count (point i of one is the partner of
// point i of the other) and the same cells; only base's cells are read for the boundary.
// rimBulge <= 0 acts as 0 (in tapered mode it is the taper depth factor), rimResolution < 1
// as 1. In rounded mode the skins' rows within 3 mm of their rims are faired (fairRimBands)
// once the rims are built, and each rim's bulge keeps to a quarter of the gap to a rim facing
// it. In tapered mode the rim triangles folded against their straight wall (under 45 degrees,
// trimFoldedRimTriangles) are dropped from the copies of both skins before the rim is found.
// The result holds points, triangles and the point normals of the final orientation pass.
// Null when either skin is null or empty, their point counts or their cells differ, or once
// cancel (may be null) is set: it is looked at between the steps and inside the final filters
// (the point merge among them). progress (may be empty) hears rising percentages of the build
// (0..100), also from inside the point merge and the orientation pass, which take most of it
// on large skins.
// Cost: a few passes over the skins plus resolution + 1 rings per rim loop; the windowed sinc
// over the whole solid dominates on large skins. Calling thread only.
vtkSmartPointer<vtkPolyData> buildRimSolid(vtkPolyData* baseSurface, vtkPolyData* offsetSurface, double rimBulge,
                                           int rimResolution, bool taperedRim,
                                           const std::atomic<bool>* cancel = nullptr,
                                           RimSmoothing smoothing = RimSmoothing::wholeSolid,
                                           const std::function<void(int)>& progress = {});

// Closed loops of at least 3 points chained from the edges, in the order chaining returns them.
std::vector<RimLoop> boundaryEdgeLoops(const std::vector<mesh::geom::Edge>& edges, mesh::geom::PointId pointCount);

// Rim strips of rimResolution + 1 rings per loop along a cubic Hermite profile from the base
// loop to the offset loop, bulging by rimBulge x the local wall along the rim direction (reduced
// at corners of loops of perimeter 60 and more, and across a narrow inlet to under a third of
// its neck per side). On loops of perimeter 60 and more the rim direction is square to the
// loop's tangent over 2 mm and to the wall, so a scan's noise on the skins' last rows does not
// tilt it. Where two rims face each other across a gap (the two sides of a seam cut, other
// loops included), each bulges by at most a quarter of the gap between the walls' middles.
// Smooths the loops of base and offset in place. Null when no loop gave a strip; ring j of a
// strip holds its loop's points in order after ring j - 1, ring 0 on base and the last on
// offset. ringsOut (may be null) hears where each strip's rings lie among the piece's points.
struct RimRings {
    vtkIdType firstPoint = 0; // ring j, point k: firstPoint + j * loopPoints + k
    vtkIdType loopPoints = 0;
    int rings = 0; // rings + 1 rings, 0 on the base loop, rings on the offset loop
};
vtkSmartPointer<vtkPolyData> buildRoundedRim(vtkPolyData* base, vtkPolyData* offset, const std::vector<RimLoop>& loops,
                                             double toleranceSquared, int loopSmoothingIterations,
                                             double loopSmoothingFactor, int rimResolution, double rimBulge,
                                             std::vector<RimRings>* ringsOut = nullptr);

struct RimLoopSelection {
    std::vector<RimLoop> main; // at most one per connected piece: its longest accepted loop
    std::vector<RimLoop> other;
};

// The loops of tapered mode, both lists in loop order. A loop with one edge longer than 5 x its
// median edge and 15 % of its perimeter is dropped from both.
RimLoopSelection selectTaperLoops(vtkPolyData* base, const std::vector<RimLoop>& loops);

// Draws base and offset toward each other near the loops (wider fall-off around main loops),
// keeping at least 10 % of the local wall; boundary points of no loop stay fixed.
void taperTowardRim(vtkPolyData* base, vtkPolyData* offset, const std::vector<RimLoop>& otherLoops,
                    const std::vector<RimLoop>& mainLoops, const std::vector<mesh::geom::Edge>& boundaryEdges,
                    double depth, double mainSpread);

// Laplacian passes over the points of base and offset within bandMm of an open rim (along the
// edges of base), at half weight next to the rim falling smoothly to none at bandMm; the rim
// points stay. A scan's noise left on the last rows pokes through a rim strip that leaves and
// meets the skins almost tangentially. Nothing happens unless the point counts agree.
void fairRimBands(vtkPolyData* base, vtkPolyData* offset, double bandMm, int iterations);

// Drops, from both skins alike, the rim triangles that fold against the straight wall: those
// across whose open edge either skin and the wall to its partner edge span less than
// leastWedgeDegrees (square to the edge), so the wall would close on the skin in a knife edge
// that reads a few hundredths of a millimetre thick. Up to passes rounds, each on the rim the
// round before left; a triangle whose removal would pinch the rim at a corner waits for a
// later round or stays. The rim is the one the solid gets once it merges its points: points
// within two millionths of the skins' diagonal count as one, a triangle two of whose corners
// merge never goes, and an edge is open only when it is open both as given and merged. Only
// triangles go (other polygons and the points stay); nothing happens to skins with strips or
// that are no partners. Returns the count dropped.
// Cost: a point locator over base once, a sort of the edges per round.
int trimFoldedRimTriangles(vtkPolyData* base, vtkPolyData* offset, double leastWedgeDegrees, int passes);

// All base points, then all offset points, and two triangles per edge joining the partners.
vtkSmartPointer<vtkPolyData> buildStraightWalls(vtkPolyData* base, vtkPolyData* offset,
                                                const std::vector<mesh::geom::Edge>& edges);

// Spike removal, then Laplacian iterations along the loop, written back into the point set.
void smoothBoundaryLoop(vtkPoints* points, const RimLoop& loop, int iterations, double factor);

// Per loop point, the shortest chord within radius that crosses the loop to a point at least
// 4/3 of the chord away along it; the largest finite double where there is none (and for
// loops of fewer than 8 points or radius <= 0).
std::vector<double> loopNeckWidths(const std::vector<RimPoint>& positions, double radius);

// A label per point, equal for points connected through cells; labels count from 0 in id order.
std::vector<int> labelPointComponents(vtkPolyData* mesh);

// A new mesh on a copy of the points with only the polygons whose first three corners span
// 0.25 |cross|^2 > tolerance; vertices, lines, strips and data arrays are dropped.
vtkSmartPointer<vtkPolyData> dropDegeneratePolygons(vtkPolyData* mesh, double tolerance);

} // namespace fendral::geometry::volume
