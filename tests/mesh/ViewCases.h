#pragma once

#include <vtkCamera.h>

#include <array>
#include <string>
#include <vector>

namespace meshtest {

// Windows, viewports and projections for tests of view conversions and picks.
struct ViewCase {
    std::string name;
    int width;
    int height;
    std::array<double, 4> viewport;
    bool parallel;
};

inline const std::vector<ViewCase> kViewCases = {
    {"perspective, whole window", 640, 480, {0.0, 0.0, 1.0, 1.0}, false},
    {"perspective, part of an odd-sized window", 643, 517, {0.13, 0.21, 0.77, 0.94}, false},
    {"parallel, whole window", 800, 300, {0.0, 0.0, 1.0, 1.0}, true},
    {"parallel, part of an odd-sized window", 333, 721, {0.35, 0.0, 1.0, 0.62}, true},
};

// The cases' camera: looking at the origin from an oblique side, clipped from 40 to 900 mm.
inline void lookObliquely(vtkCamera* camera, bool parallel)
{
    camera->SetPosition(120.0, -340.0, 210.0);
    camera->SetFocalPoint(4.0, 9.0, -15.0);
    camera->SetViewUp(0.1, 0.2, 1.0);
    camera->SetViewAngle(27.0);
    camera->SetParallelProjection(parallel);
    camera->SetParallelScale(85.0);
    camera->SetClippingRange(40.0, 900.0);
}

} // namespace meshtest
