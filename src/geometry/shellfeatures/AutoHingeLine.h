#pragma once

// Where the hinge goes on a helmet cropped to a band: an open shell with a top edge and a
// bottom edge that arches over each ear. Coordinates of the aligned head in millimetres:
// x from the patient's left (-x) to the right (+x), y from back to front, z upwards.
// Pure functions of their inputs: the mesh is only read, any thread (callers on a worker
// pass a mesh no other thread modifies meanwhile). Cost: one boundary extraction and one
// plane section of the mesh, linear in its size.

#include <array>
#include <string>
#include <vector>

class vtkPolyData;

namespace fendral::geometry::shellfeatures {

struct AutoHingeLine {
    std::array<double, 3> start{}; // behind the end (smaller y) for tilts under 90 degrees
    std::array<double, 3> end{};
    double archTopZ = 0.0; // z of the chosen ear-arch point
    bool ok = false;
    // "hsd_hinge_status_line_ready" when found, otherwise "hsd_hinge_status_auto_failed",
    // "hsd_hinge_status_auto_need_band" or "hsd_hinge_status_auto_no_room".
    std::string statusKey = "hsd_hinge_status_auto_failed";
};

// The boundary loops of the mesh with at least 8 points, each as its points in loop order;
// loops that share points (a pinch vertex) count as one.
std::vector<std::vector<std::array<double, 3>>> rimLoops(vtkPolyData* mesh);

// The two-point hinge line on the chosen side: centred on the top of the ear arch of the
// bottom edge (shifted forwards by shiftMm), lengthMm apart along the section of the band with
// the plane half way between the arch top and the top edge, tilted by angleDeg about x.
// Without an ear landmark (earFound false) the arch is looked for around the middle of the
// mesh's y extent. start, end and archTopZ are zero unless ok.
AutoHingeLine computeAutoHingeLine(vtkPolyData* mesh, bool rightSide, double earY, bool earFound, double lengthMm,
                                   double shiftMm, double angleDeg);

} // namespace fendral::geometry::shellfeatures
