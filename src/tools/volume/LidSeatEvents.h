#pragma once

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <array>
#include <vector>

// What the helmet's lid tool tells the volume step about the cut between the front and back
// parts of the helmet, on the workspace bus.

namespace fendral::tools {

namespace volume {

using SeamPolyline = std::vector<std::array<double, 3>>;

struct LidSeat {
    // Which of the two lock meshes receives this seat's lock parts.
    bool sideFlag = false;
    std::array<double, 3> point{};
    // Normal of the cut plane.
    std::array<double, 3> normal{0.0, 0.0, 1.0};
    // Width of the cut, mm.
    double width = 0.0;
    // Placement of the lock parts, passed to the lock builder unchanged.
    std::array<double, 12> placement{};
    // What the lid tool shows; never used by the volume step.
    vtkSmartPointer<vtkPolyData> preview;
};

// defined false with empty lists when the lid plan was cleared.
struct HsdLidSeatDefinedEvent {
    bool defined = false;
    std::vector<LidSeat> seats;
    std::vector<SeamPolyline> seamPolylines;
};

} // namespace volume

} // namespace fendral::tools
