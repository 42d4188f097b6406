#pragma once

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <array>

namespace fendral::tools::helmet {

// The head frame the zones step builds from the ear and front landmarks, with the head scan
// the target's growth is measured against.
struct HelmetZoneFrame {
    std::array<double, 3> origin{0.0, 0.0, 0.0}; // midpoint of the ears
    std::array<double, 3> lateralAxis{1.0, 0.0, 0.0}; // frontAxis x upAxis
    std::array<double, 3> frontAxis{0.0, 1.0, 0.0};
    std::array<double, 3> upAxis{0.0, 0.0, 1.0};
    vtkSmartPointer<vtkPolyData> headScan; // a deep copy of the working mesh
};

} // namespace fendral::tools::helmet
