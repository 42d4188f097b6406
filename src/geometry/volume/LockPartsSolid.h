#pragma once

#include <vtkSmartPointer.h>

#include <array>

class vtkPolyData;

// A lid lock as its file holds it: the parts the lock builder makes (frame, key, keeper and
// the two fills under the plates, any of them null) as closed, outward solids that do not
// cross themselves or each other. Pure VTK over the exact booleans, no Qt; the parts are only
// read; any thread.

namespace fendral::tools::volume {

// The printed parts of one lock: the frame with its fill, the keeper with its fill, the key.
inline constexpr int kLockPrintedParts = 3;

// The parts united by the exact boolean (each fill fused with its plate, every part turned
// outwards), the corners rounded to floats as the file keeps them and the folds that
// rounding leaves refilled patch by patch. Where a part is not closed or the union is
// refused, the parts are appended as they came (the export check then names what is wrong).
// Null when no part has a cell. Cost: one small corefinement per part.
vtkSmartPointer<vtkPolyData> lockPartsSolid(const std::array<vtkSmartPointer<vtkPolyData>, 5>& parts);

} // namespace fendral::tools::volume
