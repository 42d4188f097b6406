#pragma once

#include "torso/analysis/TorsoFrames.h"

namespace fendral::geometry::scoliosis {

using fendral::scoliosis::ScanFrame;
using fendral::scoliosis::TorsoFrame;
using fendral::scoliosis::Vec3;

struct CameraPose {
    Vec3 focalPoint{0, 0, 0};
    Vec3 position{0, 0, 1};
    Vec3 viewUp{0, 0, 1};
};

// Where the camera looks from to pick a landmark: from behind for C7, from the patient's left
// or right for the optional side landmarks, from the front for the ASIS and the pubis, at the
// given distance from the scan's centre. While the frame only knows the scan's axes (stage 1)
// the side is the one facing the current view direction. Pure.
CameraPose landmarkCameraPose(const TorsoFrame& frame, const ScanFrame& scan, int index, double distance,
                              const Vec3& currentDirection);

} // namespace fendral::geometry::scoliosis
