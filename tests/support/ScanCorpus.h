#pragma once

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <array>
#include <cstdint>
#include <vector>

class vtkCellArray;
class vtkPoints;
class vtkPolyData;

// Scan-like triangle surfaces generated in code, shared by the geometry tests and the
// benchmarks: noise, irregular sampling, open rims, many small holes, pinch vertices,
// slivers and needles, several shells and a million triangles. Every generator is
// deterministic for its seed and returns a new polydata of triangles with double points.

namespace fendral {

namespace corpus {

// A closed latitude-longitude sphere: rings x segments quads split into triangles plus the
// two polar fans; 2 x segments x (rings - 1) triangles.
vtkSmartPointer<vtkPolyData> sphere(double radius, int rings, int segments);

// An open dome, the upper half (z >= 0) of sphere(radius, 2 x rings, segments): a fan at the
// pole and `rings` rings down to the equator, whose ring (at z = 0) is its only boundary;
// segments x (2 x rings - 1) triangles.
vtkSmartPointer<vtkPolyData> openDome(double radius, int rings, int segments);

// A closed helmet-like shell: openDome(outerRadius) facing outwards, openDome(innerRadius)
// facing its cavity (towards the centre) and a flat rim band at z = 0 joining their rims;
// the inner dome's 1 + rings x segments points come after the outer dome's. Consistently
// oriented; 2 x segments x (2 x rings - 1) + 2 x segments triangles.
vtkSmartPointer<vtkPolyData> helmetShell(double outerRadius, double innerRadius, int rings, int segments);

// helmetShell(outerRadius, outerRadius - wallMm, 48, 128) whose inner skin is pushed outwards in
// a cap of capDeg around the direction (1, 0, 1), leaving a wall of patchWallMm there.
vtkSmartPointer<vtkPolyData> helmetShellWithThinPatch(double outerRadius, double wallMm, double patchWallMm,
                                                      double capDeg);

// Joins rows + 1 rings of `sides` points, stored ring after ring from point `first`, into a band
// of triangles: for each row from the first ring and each point a of it, with b the next point
// round the ring, (a, b, b + sides) then (a, b + sides, a + sides). Rings whose points turn
// anticlockwise seen from the last ring give triangles facing away from the axis.
void stitchRings(vtkCellArray* polys, vtkIdType first, int rows, int sides);

// The points (whole rings of `sides`, ring after ring) stitched as stitchRings does into an open
// tube, the points shared.
vtkSmartPointer<vtkPolyData> stitchedTube(vtkPoints* rings, int sides);

// An open tube around z from 0 to height: its two rims are boundary loops.
vtkSmartPointer<vtkPolyData> openCylinder(double radius, double height, int rings, int segments);

// openCylinder with scanner noise (addScanNoise with tangentialFraction and normalAmplitude),
// whose strip of points within 0.3 rad of azimuth 0 and between a quarter and three quarters
// of its height a scanner threw 2.25 radii across, through the far side: one shell whose
// triangles cross there.
vtkSmartPointer<vtkPolyData> tubeThrownThroughItself(double radius, double height, int rings, int segments,
                                                     double tangentialFraction, double normalAmplitude,
                                                     std::uint32_t seed);

// openCylinder with a V notch in its top rim around azimuth 0: the triangles whose centre lies
// within notchHalfDeg x (z - (height - notchDepth)) / notchDepth degrees of it are gone.
vtkSmartPointer<vtkPolyData> notchedTube(double radius, double height, double notchDepth, double notchHalfDeg,
                                         int rings, int segments);

// A closed ellipsoid with semi-axes (a, b, c), sampled like sphere().
vtkSmartPointer<vtkPolyData> ellipsoid(double a, double b, double c, int rings, int segments);

// Moves every point by up to tangentialFraction of its mean edge length within the surface
// and by up to normalAmplitude along its normal: irregular sampling and scanner noise.
// Boundary points move along the normal only, so open rims keep their shape.
void addScanNoise(vtkPolyData* mesh, double tangentialFraction, double normalAmplitude, std::uint32_t seed);

struct HoleLayout {
    int holeCount = 0; // separate holes; each removes the triangles around one seed
    int ringSteps = 2; // how far each hole grows from its seed triangle (edge-adjacency steps)
    int pinchCount = 0; // extra pairs of holes that touch in exactly one vertex
};

struct PunchedHoles {
    vtkSmartPointer<vtkPolyData> mesh;
    int holes = 0; // separate holes made, a pinched pair counting as two
    int pinchVertices = 0; // vertices where two holes touch
};

// Removes triangles of a manifold surface: holeCount disk-like holes around seeds spread over
// the surface, kept apart from each other, and pinchCount pairs of holes on two opposite
// sides of one vertex (the boundary passes that vertex twice). Unused points are dropped.
PunchedHoles punchHoles(vtkPolyData* mesh, const HoleLayout& layout, std::uint32_t seed);

// A leg scan as a scanner hands it over when the skin is hard to reach: an open tube (radius
// 45 mm, 300 mm long, 121 rings of 96 points) with a deep skin fold round it at mid-height (the
// middle ring 8 mm in, its neighbours not), scanner noise, its two open ends, and 20 small holes
// of the shapes that are hard to close: 12 plain ones; a pair touching at one point; a pair
// touching along a sawtooth of points (a one-triangle bridge between them); a hole round an
// island of two quads that hangs on at one point of its rim; a hole across the fold with a
// folded (wrongly wound) triangle on its rim; a long slit round the leg and one along it.
struct AwkwardHoles {
    vtkSmartPointer<vtkPolyData> mesh;
    int holes = 0; // as a person counts them: the island's ring is one
    int rimSegments = 0; // points on each open end
};
AwkwardHoles legWithAwkwardHoles(std::uint32_t seed);

// Adds count slivers (a triangle whose third corner lies a hair off the middle of its
// longest edge) and count needles (two triangles with an edge of 1e-4 of the mesh's edge
// length) by splitting interior edges; the surface stays closed and manifold.
vtkSmartPointer<vtkPolyData> withSliversAndNeedles(vtkPolyData* mesh, int count, std::uint32_t seed);

// A soup of count triangles, each on three points of its own, all lying on one another (as
// files of repeated faces or of identical points hold them): copies of one triangle with
// corners (0, 0, 0), (10, 0, 0), (0, 10, 0), triangle t on points 3t to 3t + 2 in that order,
// or triangles shrunk to the point (7, 7, 7).
vtkSmartPointer<vtkPolyData> coincidentSoup(int count, bool shrunkToAPoint);

// The mesh's points and cells, then `copies` more copies of its first polygon on the same point
// ids, every third one wound the other way (as files of repeated faces hold them).
vtkSmartPointer<vtkPolyData> withCopiesOfFirstFace(vtkPolyData* mesh, int copies);

// One row of `squares` unit squares in z = 0, two triangles each, facing +z: one border loop
// of 2 x squares + 2 edges round a surface of no other hole.
vtkSmartPointer<vtkPolyData> squareStrip(int squares);

// Both surfaces in one polydata (point ids of the second shifted), without merging.
vtkSmartPointer<vtkPolyData> twoShells(vtkPolyData* first, vtkPolyData* second);

// The mesh with its points converted to the given VTK type (VTK_FLOAT as read from a scan
// file, VTK_DOUBLE), values rounded where the type is narrower.
vtkSmartPointer<vtkPolyData> withPointType(vtkSmartPointer<vtkPolyData> mesh, int type);

// A noisy closed torso-sized ellipsoid (semi-axes 420, 330, 300 mm) of about one million
// triangles with a mean edge of about 2 mm: what a trunk scan looks like.
vtkSmartPointer<vtkPolyData> millionTriangleScan();

// A foot print seen from above, heel at y = 0, toes towards +y, 250 mm long: a rounded heel
// 60 mm wide widening to a 95 mm forefoot and a rounded toe; counter-clockwise, with
// samplesPerSide points along each side.
std::vector<std::array<double, 2>> footOutline(int samplesPerSide);

// The half-width of footOutline's foot at y (0 at the heel's back and the toe's tip, 250 mm
// apart): a round heel 60 mm wide, widening to 95 mm at y = 170, a half ellipse to the toe.
double footHalfWidth(double y);

// A closed prism over a counter-clockwise outline in the xy plane, from z = 0 to height:
// side walls in wallRows rows, top and bottom as fans around the outline's centroid. With
// footOutline() it is a foot-like slab whose sole lies at z = 0.
vtkSmartPointer<vtkPolyData> closedPrism(const std::vector<std::array<double, 2>>& outline, double height,
                                         int wallRows);

// A closed hand-splint-like trough: a plate `thickness` thick bent about the x axis with its
// mid-surface on a circle of bendRadius around (0, 0, bendRadius), spanning -spanDeg to
// +spanDeg from its lowest line (z = 0, opening towards +z) and `length` along x, centred
// on x = 0. Outer and inner faces have rows x segments quads each, joined by rim strips;
// consistently oriented outwards; 4 x rows x segments + 4 x (rows + segments) triangles.
vtkSmartPointer<vtkPolyData> curvedPalmPlate(double length, double bendRadius, double spanDeg, double thickness,
                                             int rows, int segments);

// curvedPalmPlate(160, 40, 100, 3, rows, segments) as a scanner hands it over: 20 slivers and
// 20 needles, 100 small holes, scanner noise of 0.1 mm and a second small shell (a sphere of
// radius 6 floating 30 mm above the trough's lowest line, inside it). About 4 x rows x
// segments triangles.
vtkSmartPointer<vtkPolyData> scanLikePalmPlate(int rows, int segments, std::uint32_t seed);

// A forearm and hand as a scanner gives them for a splint: an open tube along +z, 260 mm long,
// its elliptic section (semi-axes x, y) the forearm's 30 x 26 mm up to z = 120, narrowing to
// the wrist's 27 x 19 mm at z = 160 and widening to the palm's 42 x 13 mm from z = 190 (the
// palm faces -y); rings x segments quads split in two, scanner noise of 0.25 mm along the
// normal, 12 small holes and a loose pebble beside it. Both ends are open.
vtkSmartPointer<vtkPolyData> scanLikeForearmAndHand(int rings, int segments, std::uint32_t seed);

// Counts of a surface's edges by the number of triangles using them.
// A flat square of (cells + 1)^2 points in the plane z = 0, `spacing` apart, centred on the
// origin, each square split into two counter-clockwise triangles (normals +Z).
vtkSmartPointer<vtkPolyData> flatGrid(int cells, double spacing = 1.0);

// The volume a closed, outward-facing surface encloses: the sum of the signed tetrahedra of its
// polygons against the origin (negative when the surface faces inwards).
double enclosedVolume(vtkPolyData* mesh);

struct EdgeCounts {
    std::int64_t boundary = 0; // used once
    std::int64_t manifold = 0; // used twice
    std::int64_t nonManifold = 0; // used three times or more
};
EdgeCounts countEdges(vtkPolyData* mesh);
// The points on the surface's open edges (edges of one triangle), each once.
std::vector<std::array<double, 3>> boundaryPoints(vtkPolyData* mesh);

// Euler characteristic V - E + F of the points the triangles use; (2 - it) / 2 is the number
// of handles of a closed connected surface.
std::int64_t eulerCharacteristic(vtkPolyData* mesh);

// Boundary vertices with more than two boundary edges (where a boundary passes twice).
std::int64_t countPinchVertices(vtkPolyData* mesh);

// Connected pieces of the surface over shared points.
int countShells(vtkPolyData* mesh);

} // namespace corpus

} // namespace fendral
