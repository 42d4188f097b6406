#include "viewport/CameraFraming.h"

#include <gtest/gtest.h>

#include <vtkCamera.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>

#include <algorithm>
#include <cmath>

using fendral::viewport::framingDistance;

namespace {

// The largest normalised device coordinate (|x| or |y|, 1 at the view's edge) of the eight
// corners of the box, seen by a perspective camera of that view angle at the framing
// distance from the box centre along direction (looking back at the centre), up +Z.
double outermostCorner(const double b[6], double viewAngle, double aspect, const double direction[3])
{
    const double centre[3] = {(b[0] + b[1]) / 2, (b[2] + b[3]) / 2, (b[4] + b[5]) / 2};
    const double distance = framingDistance(b, viewAngle, aspect);
    vtkNew<vtkCamera> camera;
    camera->SetViewAngle(viewAngle);
    camera->SetFocalPoint(centre);
    camera->SetPosition(centre[0] + distance * direction[0], centre[1] + distance * direction[1],
                        centre[2] + distance * direction[2]);
    camera->SetViewUp(0.0, 0.0, 1.0);
    camera->OrthogonalizeViewUp();
    camera->SetClippingRange(distance / 100.0, distance * 100.0);
    vtkMatrix4x4* projection = camera->GetCompositeProjectionTransformMatrix(aspect, -1.0, 1.0);
    double outermost = 0.0;
    for (int corner = 0; corner < 8; ++corner) {
        const double world[4] = {b[corner & 1], b[2 + ((corner >> 1) & 1)], b[4 + ((corner >> 2) & 1)], 1.0};
        double clip[4];
        projection->MultiplyPoint(world, clip);
        outermost = std::max({outermost, std::abs(clip[0] / clip[3]), std::abs(clip[1] / clip[3])});
    }
    return outermost;
}

} // namespace

TEST(CameraFraming, EveryCornerOfTheBoxShowsFromAnyDirectionAndTheBoxReachesTowardsTheEdge)
{
    const struct {
        const char* what;
        double bounds[6];
        double aspect;
    } cases[] = {
        {"an upright leg in a wide view", {-60, 60, -50, 50, -200, 200}, 16.0 / 9.0},
        {"an upright leg in a view taller than wide", {-60, 60, -50, 50, -200, 200}, 0.6},
        {"a flat insole", {-140, 140, -50, 50, -8, 8}, 1.5},
        {"a head off the origin", {100, 280, -20, 200, 900, 1130}, 4.0 / 3.0},
        {"a long bar along x in a square view", {-500, 500, -10, 10, -10, 10}, 1.0},
    };
    const double directions[][3] = {{0, 1, 0}, {1, 0, 0}, {0.6, 0.64, 0.48}, {0, -0.8, 0.6}};
    for (const auto& c : cases) {
        for (double angle : {30.0, 45.0}) {
            double widest = 0.0;
            for (const auto& direction : directions) {
                const double outermost = outermostCorner(c.bounds, angle, c.aspect, direction);
                EXPECT_LE(outermost, 1.0) << c.what << ", view angle " << angle << ": a corner falls outside";
                widest = std::max(widest, outermost);
            }
            // Seen across its longest side the box reaches well towards the view's edge.
            EXPECT_GE(widest, 0.5) << c.what << ", view angle " << angle << ": the box is needlessly small";
        }
    }
}

TEST(CameraFraming, AnUprightLegStandsFartherThanOneAndAHalfDiagonals)
{
    // One and a half diagonals from the front cut off the top and bottom of an upright leg
    // in a 30 degree view.
    const double leg[6] = {-50, 50, -50, 50, -200, 200};
    const double diagonal = std::sqrt(100.0 * 100.0 * 2 + 400.0 * 400.0);
    EXPECT_GT(framingDistance(leg, 30.0, 16.0 / 9.0), 1.5 * diagonal);
    EXPECT_NEAR(framingDistance(leg, 30.0, 16.0 / 9.0), 0.5 * diagonal / std::sin(15.0 * M_PI / 180.0), 1e-9);
    EXPECT_GT(framingDistance(leg, 30.0, 0.5), framingDistance(leg, 30.0, 2.0)) << "a narrow view stands farther back";
}

TEST(CameraFraming, EmptyOrTinyBoxesAndBadAspectsStayUsable)
{
    const double point[6] = {5, 5, 5, 5, 5, 5};
    EXPECT_DOUBLE_EQ(framingDistance(point, 30.0, 1.0), 1.0);
    const double tiny[6] = {0, 0.01, 0, 0.01, 0, 0.01};
    EXPECT_DOUBLE_EQ(framingDistance(tiny, 30.0, 1.0), 1.0);
    const double box[6] = {-10, 10, -10, 10, -10, 10};
    EXPECT_DOUBLE_EQ(framingDistance(box, 30.0, 0.0), framingDistance(box, 30.0, 1.0));
    EXPECT_DOUBLE_EQ(framingDistance(box, 30.0, -2.0), framingDistance(box, 30.0, 1.0));
    EXPECT_TRUE(std::isfinite(framingDistance(box, 0.0, 1.0)));
}
