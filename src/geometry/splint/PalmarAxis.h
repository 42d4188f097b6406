#pragma once

#include <vtkSmartPointer.h>

#include <array>

class vtkPolyData;

namespace fendral::geometry::splint {

// Which side of a thin, curved splint shell is the palm: the direction across which the
// points vary least is the palmar-dorsal axis, and the palm faces the way more of the
// surface (by area) faces along it.
struct PalmarAxisEstimate {
    std::array<double, 3> axis{0.0, 0.0, 1.0}; // unit, least principal variance
    double sign = 1.0; // the palm faces axis x sign
    double ratio = 1.0; // smallest / middle principal variance; near 1 the axis is ill defined
    bool found = false;
};

// Reads the polydata only; any thread. Fewer than 3 points: the default estimate (not
// found). Costs one pass over the points and one normals filter run.
PalmarAxisEstimate estimatePalmarAxis(vtkPolyData* polyData);

// The polygons reoriented consistently outwards with cell normals (VTK's normals filter, no
// point normals, no splitting, so the cells are those of the input); null when the filter
// gives no cell normals.
vtkSmartPointer<vtkPolyData> withOrientedCellNormals(vtkPolyData* polyData);

// The palm direction: axis x sign, reversed when flip.
std::array<double, 3> palmarDirection(const PalmarAxisEstimate& estimate, bool flip);

} // namespace fendral::geometry::splint
