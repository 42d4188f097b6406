#pragma once

#include <vtkSmartPointer.h>

#include <array>
#include <functional>
#include <vector>

class vtkPolyData;

namespace fendral::geometry::measure {

using DisplayPoint2 = std::array<double, 2>;

// Even-odd test of a point against the closed lasso polygon (last vertex back to the first).
bool insideLasso(const std::vector<DisplayPoint2>& lasso, double x, double y);

// Maps a world point to display pixels (x, y); depth is not used.
using WorldToDisplay = std::function<DisplayPoint2(const double world[3])>;

// The surface without every cell that has a point inside the lasso, points left without
// cells dropped. Null when nothing is removed or the lasso has fewer than 3 points (the
// caller keeps its surface). Points behind the model project into the lasso too.
vtkSmartPointer<vtkPolyData> removeCellsInsideLasso(vtkPolyData* surface, const std::vector<DisplayPoint2>& lasso,
                                                    const WorldToDisplay& project);

} // namespace fendral::geometry::measure
