/*
 * Places the camera 500 from an off-origin scan centre for five landmarks and checks its position,
 * focal point and up vector.
 */
#include "torso/brace/LandmarkCamera.h"

#include <gtest/gtest.h>

#include <cstddef>

using namespace fendral::scoliosis;
using fendral::geometry::scoliosis::CameraPose;
using fendral::geometry::scoliosis::landmarkCameraPose;

TEST(LandmarkCamera, LooksFromBehindForC7FromTheSidesForSidePairsAndFromTheFrontOtherwise)
{
    TorsoFrame frame;
    frame.stage = 2;
    ScanFrame scan;
    scan.centre = {10, 20, 30};
    const struct {
        int index;
        Vec3 direction;
    } table[] = {{c7, {0, -1, 0}}, {asisL, {0, 1, 0}}, {pubis, {0, 1, 0}}, {axillaL, {-1, 0, 0}}, {trochR, {1, 0, 0}}};
    for (const auto& row : table) {
        const CameraPose pose = landmarkCameraPose(frame, scan, row.index, 500, {0, 1, 0});
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(pose.position[std::size_t(k)],
                        scan.centre[std::size_t(k)] + 500 * row.direction[std::size_t(k)], 1e-9)
                << landmarkName(row.index);
        EXPECT_EQ(pose.focalPoint, scan.centre);
        EXPECT_EQ(pose.viewUp, frame.zAxis);
    }
    // At stage 2 C7 put the camera at y = 20 - 500 = -480 although the direction passed in was +y.
    // At stage 1 the same call gives 520, so there the passed direction decides.
    frame.stage = 1;
    const CameraPose flipped = landmarkCameraPose(frame, scan, c7, 500, {0, 1, 0});
    EXPECT_NEAR(flipped.position[1], 20 + 500, 1e-9) << "without a known back the side facing the view is kept";
}
