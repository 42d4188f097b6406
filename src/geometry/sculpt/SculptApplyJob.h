#pragma once

#include <vtkSmartPointer.h>

class vtkPolyData;

namespace fendral::geometry::sculpt {

struct Brush;

// The passes of the light smoothing that follows every sculpt apply, and its pass band.
constexpr int kAfterSculptSmoothingIterations = 40;
constexpr double kAfterSculptSmoothingPassBand = 0.3;

// Reshapes the brush's regions of `input` with the sculpting strategy of the product kind
// (1 insoles, 2 splint, else standard) and smooths the result lightly
// (afterSculptSmoothingParams with the constants above), so that the one recorded result
// holds both. Never changes `input`; null for a null input or an empty result. Pure: runs on
// any thread. Costs one strategy pass and 40 windowed-sinc iterations over the whole surface.
vtkSmartPointer<vtkPolyData> sculptAndSmooth(vtkPolyData* input, const Brush& brush, int productKind);

} // namespace fendral::geometry::sculpt
