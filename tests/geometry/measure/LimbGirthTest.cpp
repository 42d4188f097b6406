#include "geometry/measure/RingSection.h"
#include "mesh/Ring.h"
#include "mesh/RingHandler.h"
#include "mesh/commands/RingSeating.h"
#include "support/ScanCorpus.h"

#include <gtest/gtest.h>

#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::geometry::measure;

namespace limbgirth {

constexpr double kPi = 3.14159265358979323846;
constexpr int kSides = 540; // about 0.7 mm apart around a calf, as a fine scan samples it
constexpr int kRows = 151;
constexpr double kRowStep = 0.8;
constexpr double kNoiseMm = 0.2;

using Outline = std::function<std::array<double, 2>(double)>;

// A limb's outline around its axis: the same section at every height, sampled at kSides
// azimuths, each point moved along its azimuth by uniform noise of +-kNoiseMm, as a scanner's
// depth noise moves it.
vtkSmartPointer<vtkPolyData> noisyLimb(const Outline& outline, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> noise(-kNoiseMm, kNoiseMm);
    vtkNew<vtkPoints> points;
    points->SetDataTypeToDouble();
    for (int row = 0; row < kRows; ++row) {
        for (int side = 0; side < kSides; ++side) {
            const double azimuth = 2.0 * kPi * side / kSides;
            const std::array<double, 2> p = outline(azimuth);
            const double r = std::hypot(p[0], p[1]);
            const double moved = (r + noise(random)) / r;
            points->InsertNextPoint(p[0] * moved, p[1] * moved, row * kRowStep);
        }
    }
    return corpus::stitchedTube(points, kSides);
}

double ramanujanEllipse(double a, double b)
{
    const double h = (a - b) * (a - b) / ((a + b) * (a + b));
    return kPi * (a + b) * (1.0 + 3.0 * h / (10.0 + std::sqrt(4.0 - 3.0 * h)));
}

// The length of the section's outline itself, the way a ring measured it before.
double outlineLength(const std::vector<std::array<double, 3>>& loop)
{
    double length = 0.0;
    for (std::size_t i = 1; i < loop.size(); ++i)
        length += std::sqrt((loop[i][0] - loop[i - 1][0]) * (loop[i][0] - loop[i - 1][0]) +
                            (loop[i][1] - loop[i - 1][1]) * (loop[i][1] - loop[i - 1][1]) +
                            (loop[i][2] - loop[i - 1][2]) * (loop[i][2] - loop[i - 1][2]));
    return length;
}

struct LimbCase {
    std::string name;
    Outline outline;
    double convexPerimeter; // of the construction, noise-free
    double tiltDeg = 0.0; // the side tool's ring tilted front-back
};

std::vector<LimbCase> limbCases()
{
    constexpr double calf = 60.0;
    // A V-shaped groove 8 mm deep and 30 degrees wide (a tendon's furrow, a strap's dent): a
    // tape bridges it with its chord.
    constexpr double notchHalf = 15.0 * kPi / 180.0;
    constexpr double notchDepth = 8.0;
    const Outline circle = [](double a) { return std::array<double, 2>{calf * std::cos(a), calf * std::sin(a)}; };
    const Outline ellipse = [](double a) { return std::array<double, 2>{62.0 * std::cos(a), 45.0 * std::sin(a)}; };
    const Outline notched = [](double a) {
        const double from = std::abs(std::remainder(a, 2.0 * kPi));
        const double r = calf - notchDepth * std::max(0.0, 1.0 - from / notchHalf);
        return std::array<double, 2>{r * std::cos(a), r * std::sin(a)};
    };
    const double tilt = 20.0 * kPi / 180.0;
    return {
        {"circle of a 377 mm calf", circle, 2.0 * kPi * calf},
        {"ellipse 124 x 90 mm", ellipse, ramanujanEllipse(62.0, 45.0)},
        {"circle with a notch", notched, 2.0 * kPi * calf - 2.0 * notchHalf * calf + 2.0 * calf * std::sin(notchHalf)},
        {"circle cut at 20 degrees", circle, ramanujanEllipse(calf, calf / std::cos(tilt)), 20.0},
    };
}

} // namespace limbgirth

using namespace limbgirth;

// Every limb girth reads as a tape laid round the limb does: the perimeter of the section's
// convex envelope. The outline itself zig-zags with the scan's noise and reads several per
// cent long; the side tool's ring, the constriction's section and the ring placed on the limb
// all read the tape.
TEST(LimbGirth, NoisyLimbsReadTheirConvexPerimeterOnEveryRing)
{
    std::uint32_t seed = 11;
    for (const LimbCase& c : limbCases()) {
        SCOPED_TRACE(c.name);
        const auto limb = noisyLimb(c.outline, seed++);
        const double expected = c.convexPerimeter;
        const double height = 60.3; // between two rows of points
        const std::array<double, 3> origin{0.0, 0.0, height};
        const std::array<double, 3> normal = ringPlaneNormal(c.tiltDeg, 0.0);
        const std::array<double, 2> seedXY = c.outline(kPi / 2.0);
        const std::array<double, 3> seedPoint{seedXY[0], seedXY[1] / std::cos(c.tiltDeg * kPi / 180.0), height};

        const RingSection section = extractRingSection(limb, origin, normal, seedPoint);
        ASSERT_TRUE(section.ok);
        EXPECT_NEAR(section.girth, expected, 0.005 * expected);
        EXPECT_GT(outlineLength(section.loop), 1.015 * expected) << "the fixture's noise lengthens the outline";

        const RingCut cut = computeRingCut(limb, origin, normal, seedPoint);
        ASSERT_TRUE(cut.ok);
        EXPECT_NEAR(cut.perimeter, expected, 0.005 * expected);

        if (c.tiltDeg == 0.0) {
            mesh::RingHandler store;
            const double onSurface[3] = {seedPoint[0], seedPoint[1], height};
            const mesh::Ring* ring = mesh::addRingOnSurface(store, 1, onSurface, 2.0, limb);
            ASSERT_NE(ring, nullptr);
            EXPECT_NEAR(ring->initialPerimeter, expected, 0.005 * expected);
        }
    }
}
