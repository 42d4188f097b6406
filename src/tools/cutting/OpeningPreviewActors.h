#pragma once

#include "tools/cutting/PatternCuttingService.h"

#include <vtkSmartPointer.h>

#include <vector>

class vtkActor;

namespace fendral::tools {

// One actor per opening showing the outline it will be cut with, in the plane of its normal
// around its centre: a regular polygon for a shape of 3 or more sides, a circle within
// 0.15 mm for shape 1, 128 sides otherwise. Openings without a positive radius use
// fallbackRadius. The caller adds the actors to the scene and owns them. Any thread.
std::vector<vtkSmartPointer<vtkActor>> buildOpeningPreviewActors(const std::vector<PatternPoint>& openings,
                                                                 double fallbackRadius, PatternShape shape);

// The same with the pattern's half sizes along the opening's u and v axes for openings without
// a positive radius; the side count follows the larger half size.
std::vector<vtkSmartPointer<vtkActor>> buildOpeningPreviewActors(const std::vector<PatternPoint>& openings,
                                                                 double halfWidth, double halfHeight,
                                                                 PatternShape shape);

} // namespace fendral::tools
