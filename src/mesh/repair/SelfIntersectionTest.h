#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class vtkPolyData;

namespace fendral::mesh {

struct SelfIntersectionReport {
    bool hasIntersections = false;
    // Pairs whose common part has positive length or area.
    std::int64_t intersectingPairs = 0;
    // Pairs with overlapping bounding boxes (the first one widened by 1e-6) and no common
    // corner position that reached the exact test; in a crowded grid cube, pairs whose
    // corners' projections on a diagonal stand apart (which cannot meet) do not reach it.
    std::int64_t testedPairs = 0;
    // Triangle cells whose candidates were examined; other cells are not counted.
    std::int64_t processedCells = 0;
    // Wall time of the whole test.
    double elapsedMs = 0.0;
};

// Counts the pairs of triangles of the mesh that cross each other.
//
// Corners are compared by position, not by point id, so triangles that share a corner
// or an edge through duplicated points count as neighbours, and neighbours are never
// tested (a fold across a shared edge is not reported). Pairs that only touch in one
// point are not counted. Cells without exactly three point ids are ignored, and so are
// triangles whose three corners are at one place (they can only touch in a point).
//
// Cost: a uniform grid over the triangles' bounding boxes limits candidates to nearby
// triangles, so the work grows about linearly with the triangle count; triangles at the
// same corner positions are examined once and counted for all their copies, so a pile of
// copies (a file of identical points) stays linear as well. Memory: one 40-byte record per
// triangle (its box in floats rounded outward, its welded corners), a copy of the points in
// doubles and the grid, about 80 MB at the peak for a million triangles. Every pass runs on
// the VTK SMP thread pool: the pairs cube by cube, each cube's from one small array, and the
// few crowded cubes (a fan of slivers round one corner) afterwards with their pairs shared out
// between the threads. progress (may be empty) receives rising percentages from worker threads, each at least 2 above the previous one, then 100 once more on the
// calling thread. The input is only read, so several tests may share one mesh.
// crossingPairs (may be null) receives each crossing pair as two entries in a row: the
// positions among the mesh's triangle cells of its two triangles (of a pile of copies, the
// first); pairs in no particular order. Once cancel (may be null) is set, the test stops
// after reading the triangles, after filing them, or within a few hundred triangles per
// thread of its scan, and its counts and pairs are partial: a caller that passes a flag looks
// at it before it uses them.
SelfIntersectionReport detectSelfIntersections(vtkPolyData* polyData, const std::function<void(int)>& progress,
                                               std::vector<std::int64_t>* crossingPairs = nullptr,
                                               const std::atomic<bool>* cancel = nullptr);

// As detectSelfIntersections, counting only the pairs in which a triangle marked in touching
// takes part (one flag per triangle cell, in the order crossingPairs numbers them; a copy
// counts as marked when any triangle at its corner positions is). After an edit that replaced
// some triangles and kept the others as they were, the marked new ones and the pairs of the
// kept ones counted before give every pair of the edited surface. A touching of another size
// than the triangle count tests every pair. Cost: the reading of every triangle's corners; where
// the marked triangles and those whose boxes reach a cube a marked one's box reaches (cubes as
// wide as the widest marked box) are under half of them, the filing of those alone, otherwise
// of every triangle; then the pairs of the grid cubes that hold a marked one.
// progress and cancel as for detectSelfIntersections.
SelfIntersectionReport detectSelfIntersectionsTouching(vtkPolyData* polyData, const std::vector<char>& touching,
                                                       std::vector<std::int64_t>* crossingPairs = nullptr,
                                                       const std::function<void(int)>& progress = {},
                                                       const std::atomic<bool>* cancel = nullptr);

} // namespace fendral::mesh
