#pragma once

#include "geometry/head/HeadSliceGeometry.h"

#include <vector>

class vtkDataSet;

// Horizontal cuts of a head surface at several heights in one pass, each reduced to the
// closed contour of largest enclosed area, and the resampling of a closed contour at an even
// arc-length spacing. Pure functions: the mesh is only read; safe on any thread that no other
// thread writes the mesh on. The cut is one vtkCutter pass over all cells for all heights.

namespace fendral::geometry::head {

struct LineLoopRecord {
    bool found = false;
    double height = 0.0;
    double perimeter = 0.0; // length of the loop resampled at 1 mm
    double area = 0.0; // absolute shoelace area, mm2
    Loop2 loop; // (x, y), closed implicitly
};

// One record per height, in the order given. A cut polyline of more than two points goes to
// the height nearest the z of its first point (ties to the earlier height); per height the
// polyline of largest area is kept when it has at least 3 points and encloses at least
// 100 mm2. A mesh of 2 points or fewer, or a cut without lines, gives records with only the
// height filled.
std::vector<LineLoopRecord> extractLineLoops(vtkDataSet* mesh, const std::vector<double>& heights);

// The contour densified along a centripetal Catmull-Rom curve and resampled at equal
// arc-length steps of about `spacing`, starting at its first point (at least 3 points). A
// contour of fewer than 4 points or a spacing of 0 or less comes back unchanged.
Loop2 resampleClosedContour2D(const Loop2& contour, double spacing);

} // namespace fendral::geometry::head
