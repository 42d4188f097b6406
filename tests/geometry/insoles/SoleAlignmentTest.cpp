/*
 * Aligns generated feet by three sole landmarks and a centroid, then checks the resulting matrix
 * by moving those same points through it. Each left or right foot and seed runs with and without
 * inversion, and the moved points are aligned once more to show the result is stable.
 */
#include "geometry/insoles/SoleAlignment.h"

#include "support/FootTestMeshes.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>
#include <vtkTransform.h>

using namespace fendral;
using namespace fendral::geometry::insoles;
using core::Vec3;
using insoletest::centroid;
using insoletest::placedFoot;
using insoletest::PlacedFoot;

TEST(SoleAlignmentTest, LeftAndRightFeetComeOutTheSameWayUp)
{
    for (const bool left : {false, true}) {
        for (unsigned seed = 1; seed <= 4; ++seed) {
            for (const bool invert : {false, true}) {
                SCOPED_TRACE(std::string(left ? "left " : "right ") + std::to_string(seed) + (invert ? " invert" : ""));
                const PlacedFoot foot = placedFoot(left, seed);
                const Vec3 c = centroid(foot.mesh);
                const std::optional<Matrix4> m = soleAlignmentMatrix(foot.heel, foot.first, foot.fifth, c, c, invert);
                ASSERT_TRUE(m);
                const Vec3 h = transformPoint(*m, foot.heel);
                const Vec3 f = transformPoint(*m, foot.first);
                const Vec3 l = transformPoint(*m, foot.fifth);
                EXPECT_NEAR(h[2], 0.0, 1e-9);
                EXPECT_NEAR(f[2], 0.0, 1e-9);
                EXPECT_NEAR(l[2], 0.0, 1e-9);
                // One sign drives both checks: without invert s is -1, so the centroid belongs
                // near z = +30 and the forefoot towards -y; invert flips both.
                const double s = invert ? 1.0 : -1.0;
                // The foot (60 mm tall) lies above the plane after apply, below after invert.
                EXPECT_NEAR(transformPoint(*m, c)[2], -s * 30.0, 10.0);
                // At unit length, a y component of s leaves no room for sideways tilt, so x needs
                // no check.
                Vec3 d = (f + l) * 0.5 - h;
                core::normalizeInPlace(d);
                EXPECT_NEAR(d[1], s, 1e-9) << "heel to forefoot along " << s << " y";
                // Identity here also pins the x and y shift, which the checks above leave free.
                const std::optional<Matrix4> again =
                    soleAlignmentMatrix(h, f, l, transformPoint(*m, c), transformPoint(*m, c), invert);
                ASSERT_TRUE(again);
                const Matrix4 id = identityMatrix4();
                for (int k = 0; k < 16; ++k) {
                    EXPECT_NEAR((*again)[k], id[k], 1e-9) << "aligning again changes nothing";
                }
            }
        }
    }
    // These landmarks are collinear and span no plane, so no matrix is returned.
    EXPECT_FALSE(soleAlignmentMatrix({0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {0, 0, 5}, {0, 0, 5}, false));
}
