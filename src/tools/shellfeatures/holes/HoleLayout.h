#pragma once

// Ventilation-hole layouts on a helmet shell: where the holes go and how large they are.
// Holes shrink towards open edges and obstacles (cells outside the allowed region, lock-seat
// sample points), keep a bridge of material between each other and sit on the surface with
// the surface normal as their axis. Two patterns: a hexagonal lattice grown from the clearest
// seeds (patternMode 0) and golden-angle spirals on a sphere fitted to the shell
// (patternMode 1, HoleSpiralLayout.cpp).
//
// Every function here is pure: it reads the mesh and writes nothing but its result, so it may
// run on any thread on a mesh no other thread modifies; the same inputs always give the same
// holes in the same order, whatever VTK's thread count. A layout builds two cell locators
// (surface and open edges) once and draws its seeds from every k-th cell,
// k = max(1, cells / 4000), so it never looks at more than 8000 seed cells; spacing and
// obstacle questions go through hash grids in constant time per query. Cells outside an
// allowed set all become obstacle points, so a small region on a dense mesh costs one
// centroid per cell of the mesh.

#include "core/geometry/Vec3.h"
#include "tools/cutting/PatternCuttingService.h"
#include "geometry/shellfeatures/HoleParams.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <optional>
#include <unordered_set>
#include <vector>

class vtkPolyData;

namespace fendral::tools::shellfeatures {

// The working mesh as the layouts and the cut expect it: triangles only, with point and cell
// normals, consistently wound and oriented outwards, not split at sharp edges. Null for a null
// input. Cell ids are those of the triangulated input.
vtkSmartPointer<vtkPolyData> triangulateWithNormals(vtkPolyData* polydata);

// The holes of params.patternMode on a mesh from triangulateWithNormals.
// - Lattice (any mode but 1): layoutLatticeHoles(mesh, params, allowedCells).
// - Spiral (mode 1): one layoutSpiralHoles per non-empty set of regionCells, in list order,
//   the results appended; a hole of a later region that would come closer to a hole of an
//   earlier one than the bridge gap is left out (regions may touch or overlap). Without
//   region sets, one layout over allowedCells (null: the whole object).
// allowedCells null means no restriction; an empty set allows no cell. Empty for a null mesh
// or one without cells.
std::vector<PatternPoint> computeHoleLayout(vtkPolyData* mesh, const HsdHoleParams& params,
                                            const std::unordered_set<vtkIdType>* allowedCells,
                                            const std::vector<std::unordered_set<vtkIdType>>& regionCells);

// Hexagonal lattice: seeds from every k-th allowed cell with enough clearance, clearest
// first; each placed hole grows six neighbours at the distance two holes of its size need,
// which the spacing test with the neighbours' own radii accepts or refuses. Holes in placement
// order. No two holes closer than r1 + r2 + gap (centre to centre); every centre at least
// border + rMin from every open edge and obstacle point.
std::vector<PatternPoint> layoutLatticeHoles(vtkPolyData* mesh, const HsdHoleParams& params,
                                             const std::unordered_set<vtkIdType>* allowedCells);

// Golden-angle spirals on a sphere fitted to the cell centroids: over the whole object a
// Fibonacci lattice across the band of the sphere the shell covers; inside allowedCells up
// to four Vogel spirals starting at the region's clearest point. Empty with fewer than 8
// sample cells or a degenerate fit. Same spacing and clearance guarantees as the lattice.
std::vector<PatternPoint> layoutSpiralHoles(vtkPolyData* mesh, const HsdHoleParams& params,
                                            const std::unordered_set<vtkIdType>* allowedCells);

// The mean of the points of a cell; nothing for a null mesh, an id out of range or a cell
// without points.
std::optional<core::Vec3> cellCentroid(vtkPolyData* mesh, vtkIdType cellId);

// The unit vector along reference with its component along the unit normal removed; when
// reference is (nearly) parallel to the normal, a unit vector perpendicular to the normal
// built from the x or y axis; (1, 0, 0) when even that fails (zero normal).
core::Vec3 tangentFrom(const core::Vec3& reference, const core::Vec3& normal);

} // namespace fendral::tools::shellfeatures
