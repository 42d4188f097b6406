#pragma once

#include <vtkSmartPointer.h>

#include <cstdint>
#include <functional>
#include <vector>

class vtkPolyData;

namespace fendral::mesh {

struct SinglePrecisionSnapResult {
    // The surface with every corner at a single-precision position, corners at one position
    // welded and triangles left without area by the welding dropped; null for a surface
    // without points or triangles.
    vtkSmartPointer<vtkPolyData> mesh;
    // Triangles that the rounding collapsed onto an edge or a point.
    std::int64_t collapsedTriangles = 0;
    // Crossing pairs (mesh::detectSelfIntersections) just after the rounding, and in mesh.
    std::int64_t crossingPairsRounded = 0;
    std::int64_t crossingPairsAfter = 0;
};

// The surface as a file of single-precision corners (STL) holds it and a reader that welds
// coincident corners reads it back: rounding a fine solid to floats collapses its slivers
// and can fold a few triangles through their neighbours (slivers left where an exact boolean
// rounded its cut corners, needles of a refilled patch). Where the rounded surface crosses
// itself, those patches are repaired (mesh::repairSelfIntersections) and rounded again, at
// most a few rounds; the result that crosses itself least is kept, so a surface that was
// clean stays exactly as rounded. Triangles only (other cells are dropped); the input is
// only read; point and cell data are not kept.
// repair (when given) mends the crossings of a rounded surface in place of the whole-surface
// repair, given the surface and its crossing pairs (as mesh::detectSelfIntersections lists
// them), returning the mended surface or its input when it mended nothing: a caller that
// knows its folds lie in patches repairs only those.
// Cost: one rounding and weld pass (a hash of the points) and one crossing test; a repair
// only where the rounded surface crosses itself. A surface moved in is let go once rounded, so
// it is not held through the crossing test. Runs on the caller's thread (the crossing test on
// the VTK SMP pool).
using CrossingRepair =
    std::function<vtkSmartPointer<vtkPolyData>(vtkPolyData* surface, const std::vector<std::int64_t>& crossingPairs)>;
SinglePrecisionSnapResult snapToSinglePrecision(vtkSmartPointer<vtkPolyData> surface,
                                                const CrossingRepair& repair = {});

} // namespace fendral::mesh
