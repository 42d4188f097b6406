#include "geometry/measure/RingConstriction.h"

#include "support/ScanCorpus.h"
#include "support/SectionGirth.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::geometry::measure;

namespace {

using geometry::measure::RingConstrictionEntry;
using geometry::measure::RingConstrictionInput;
namespace RingFalloff = geometry::measure::RingFalloff;

constexpr double kTubeRadius = 10.0;
constexpr double kAxisX = 3.0;
constexpr double kAxisY = -2.0;
constexpr int kSides = 24;
constexpr int kTopZ = 30;

// An open tube of radius 10 around the vertical axis through (3, -2), one ring of 24 points at
// every whole millimetre from z = 0 to z = 30, closed at the bottom by a fan whose centre point
// lies exactly on the axis (the last point).
vtkSmartPointer<vtkPolyData> makeCappedTube()
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (int z = 0; z <= kTopZ; ++z) {
        for (int side = 0; side < kSides; ++side) {
            const double angle = 2.0 * M_PI * side / kSides;
            points->InsertNextPoint(kAxisX + kTubeRadius * std::cos(angle), kAxisY + kTubeRadius * std::sin(angle), z);
        }
    }
    corpus::stitchRings(polys, 0, kTopZ, kSides);
    const vtkIdType centre = points->InsertNextPoint(kAxisX, kAxisY, 0.0);
    for (int side = 0; side < kSides; ++side) {
        const vtkIdType fan[3] = {centre, (side + 1) % kSides, side};
        polys->InsertNextCell(3, fan);
    }
    auto tube = vtkSmartPointer<vtkPolyData>::New();
    tube->SetPoints(points);
    tube->SetPolys(polys);
    return tube;
}

vtkSmartPointer<vtkPolyData> copyOf(vtkPolyData* source)
{
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(source);
    return copy;
}

std::array<double, 3> pointOf(vtkPolyData* mesh, vtkIdType id)
{
    std::array<double, 3> p;
    mesh->GetPoint(id, p.data());
    return p;
}

double radiusOf(const std::array<double, 3>& p)
{
    return std::hypot(p[0] - kAxisX, p[1] - kAxisY);
}

vtkIdType tubePoint(int z, int side)
{
    return static_cast<vtkIdType>(z) * kSides + side;
}

// Rings centred either side of the tube's axis, so the pull only lands on the axis when the
// centres are averaged: 0.5 at z = 20 and 0.2 at z = 10, with a 5 mm entry zone above.
RingConstrictionInput twoRingsOn(vtkPolyData* target, int falloffType = RingFalloff::Linear)
{
    RingConstrictionInput input;
    input.active = true;
    input.targetSurface = target;
    input.constrictionProfile = {{kAxisX - 1.0, kAxisY + 0.5, 20.0, 0.5}, {kAxisX + 1.0, kAxisY - 0.5, 10.0, 0.2}};
    input.entryTransitionDistance = 5.0;
    input.falloffType = falloffType;
    input.falloffSoftness = 1.0;
    return input;
}

void expectSamePoints(vtkPolyData* actual, vtkPolyData* expected)
{
    ASSERT_EQ(actual->GetNumberOfPoints(), expected->GetNumberOfPoints());
    for (vtkIdType id = 0; id < actual->GetNumberOfPoints(); ++id) {
        const auto a = pointOf(actual, id);
        const auto e = pointOf(expected, id);
        for (int axis = 0; axis < 3; ++axis) {
            ASSERT_NEAR(a[axis], e[axis], 1e-12) << "point " << id << " axis " << axis;
        }
    }
}

struct WeightCase {
    int type;
    double softness;
    double t;
    double expected;
};

TEST(RingFalloffWeight, CurvesAtSeveralParameters)
{
    const WeightCase cases[] = {
        // Linear ignores the softness.
        {RingFalloff::Linear, 1.0, 0.25, 0.25},
        {RingFalloff::Linear, 0.0, 0.8, 0.8},
        // Smooth: t^2 (3 - 2t), blended with t by the softness.
        {RingFalloff::Smooth, 1.0, 0.25, 0.15625},
        {RingFalloff::Smooth, 0.5, 0.25, 0.203125},
        {RingFalloff::Smooth, 0.0, 0.25, 0.25},
        {RingFalloff::Smooth, 1.0, 0.75, 0.84375},
        // Very smooth: t^3 (6t^2 - 15t + 10), blended with t.
        {RingFalloff::VerySmooth, 1.0, 0.25, 0.103515625},
        {RingFalloff::VerySmooth, 0.5, 0.25, 0.1767578125},
        {RingFalloff::VerySmooth, 0.0, 0.25, 0.25},
        // Sharp: the softness sets the exponent (2 at softness 1, 6 at 0), no blend with t.
        {RingFalloff::Sharp, 1.0, 0.25, 0.125},
        {RingFalloff::Sharp, 1.0, 0.75, 0.875},
        {RingFalloff::Sharp, 0.5, 0.25, 0.03125},
        {RingFalloff::Sharp, 0.0, 0.25, 0.0078125},
        {RingFalloff::Sharp, 0.0, 0.75, 0.9921875},
        // Unknown types fall back to Smooth.
        {7, 1.0, 0.25, 0.15625},
        {-1, 0.5, 0.25, 0.203125},
    };
    for (const WeightCase& c : cases) {
        EXPECT_NEAR(geometry::measure::falloffWeight(c.t, c.type, c.softness), c.expected, 1e-12)
            << "type " << c.type << " softness " << c.softness << " t " << c.t;
    }
}

TEST(RingFalloffWeight, EveryCurveRisesFromZeroThroughHalfToOne)
{
    for (int type = -1; type <= 4; ++type) {
        for (double softness : {0.0, 0.3, 1.0}) {
            SCOPED_TRACE(testing::Message() << "type " << type << " softness " << softness);
            EXPECT_NEAR(geometry::measure::falloffWeight(0.0, type, softness), 0.0, 1e-12);
            EXPECT_NEAR(geometry::measure::falloffWeight(0.5, type, softness), 0.5, 1e-12);
            EXPECT_NEAR(geometry::measure::falloffWeight(1.0, type, softness), 1.0, 1e-12);
            double previous = 0.0;
            for (int step = 1; step <= 100; ++step) {
                const double weight = geometry::measure::falloffWeight(step / 100.0, type, softness);
                EXPECT_GE(weight, previous - 1e-12) << "at t " << step / 100.0;
                previous = weight;
            }
        }
    }
}

struct HeightCase {
    double z;
    double expected;
};

TEST(RingConstrictionAt, TwoRingsWithAnEntryZone)
{
    const RingConstrictionInput linear = twoRingsOn(nullptr, RingFalloff::Linear);
    const HeightCase linearCases[] = {
        {40.0, 0.0}, // far above
        {25.5, 0.0}, // just above the entry zone
        {25.0, 0.0}, // top of the entry zone
        {24.0, 0.1}, // 1/5 into the zone: 0.2 x 0.5
        {22.5, 0.25}, // half way into the zone
        {20.0, 0.5}, // upper ring
        {15.0, 0.35}, // half way between the rings
        {12.0, 0.26}, // 4/5 of the way down
        {10.0, 0.2}, // lower ring
        {3.0, 0.2}, // below the lowest ring
        {-50.0, 0.2},
    };
    for (const HeightCase& c : linearCases) {
        EXPECT_NEAR(geometry::measure::constrictionAt(c.z, linear), c.expected, 1e-12) << "linear, z " << c.z;
    }

    // The chosen curve shapes both the entry zone and the run between rings.
    const RingConstrictionInput smooth = twoRingsOn(nullptr, RingFalloff::Smooth);
    const HeightCase smoothCases[] = {
        {24.0, 0.104 * 0.5}, // t = 0.2: 0.04 x 2.6
        {22.5, 0.25}, // t = 0.5 is 0.5 on every curve
        {12.5, 0.5 + (0.2 - 0.5) * 0.84375}, // t = 0.75
        {17.5, 0.5 + (0.2 - 0.5) * 0.15625}, // t = 0.25
    };
    for (const HeightCase& c : smoothCases) {
        EXPECT_NEAR(geometry::measure::constrictionAt(c.z, smooth), c.expected, 1e-12) << "smooth, z " << c.z;
    }
}

TEST(RingConstrictionAt, DegenerateProfiles)
{
    RingConstrictionInput input;
    input.entryTransitionDistance = 5.0;
    EXPECT_EQ(geometry::measure::constrictionAt(0.0, input), 0.0) << "empty profile";

    input.constrictionProfile = {{0.0, 0.0, 10.0, 0.4}};
    EXPECT_NEAR(geometry::measure::constrictionAt(10.0, input), 0.4, 1e-12) << "single ring, at its height";
    EXPECT_NEAR(geometry::measure::constrictionAt(-3.0, input), 0.4, 1e-12) << "single ring, below";
    EXPECT_NEAR(geometry::measure::constrictionAt(12.5, input), 0.2, 1e-12) << "single ring, in the entry zone";
    EXPECT_EQ(geometry::measure::constrictionAt(16.0, input), 0.0) << "single ring, above the zone";

    input.entryTransitionDistance = 0.0;
    EXPECT_EQ(geometry::measure::constrictionAt(10.0 + 1e-9, input), 0.0) << "no entry zone: nothing above the ring";
    EXPECT_NEAR(geometry::measure::constrictionAt(10.0, input), 0.4, 1e-12) << "no entry zone, at the ring";

    // Two rings at one height: that height takes the upper (earlier) ring's fraction.
    input.constrictionProfile = {{0.0, 0.0, 10.0, 0.3}, {0.0, 0.0, 10.0, 0.7}, {0.0, 0.0, 0.0, 0.1}};
    input.falloffType = RingFalloff::Linear;
    EXPECT_NEAR(geometry::measure::constrictionAt(10.0, input), 0.3, 1e-12);
    EXPECT_NEAR(geometry::measure::constrictionAt(5.0, input), 0.4, 1e-12)
        << "below them the lower ring of the pair leads";
}

TEST(RingPull, MovesTowardsTheAxisByTheFraction)
{
    const std::array<double, 3> point{kAxisX + 8.0, kAxisY - 6.0, 7.0}; // 10 from the axis
    struct Case {
        double fraction;
        std::array<double, 3> expected;
    };
    const Case cases[] = {
        {0.25, {kAxisX + 6.0, kAxisY - 4.5, 7.0}},
        {1.0, {kAxisX, kAxisY, 7.0}},
        {0.0, point},
        {-0.5, point},
    };
    for (const Case& c : cases) {
        const auto pulled = geometry::measure::pullTowardsAxis(point, kAxisX, kAxisY, c.fraction);
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(pulled[axis], c.expected[axis], 1e-12) << "fraction " << c.fraction << " axis " << axis;
        }
    }

    const std::array<double, 3> onAxis{kAxisX, kAxisY, 1.0};
    const std::array<double, 3> nearlyOnAxis{kAxisX + 5e-11, kAxisY, 1.0};
    EXPECT_EQ(geometry::measure::pullTowardsAxis(onAxis, kAxisX, kAxisY, 0.9), onAxis);
    EXPECT_EQ(geometry::measure::pullTowardsAxis(nearlyOnAxis, kAxisX, kAxisY, 0.9), nearlyOnAxis);
}

TEST(RingConstriction, PullsEveryTubePointByTheFractionAtItsHeight)
{
    auto tube = makeCappedTube();
    auto original = copyOf(tube);
    geometry::measure::applyRingConstriction(twoRingsOn(tube));

    // Expected fractions at the tube's heights, worked out by hand for the linear curve.
    const HeightCase rows[] = {{30, 0.0},  {25, 0.0},  {24, 0.1}, {22, 0.3}, {20, 0.5},
                               {15, 0.35}, {12, 0.26}, {10, 0.2}, {3, 0.2},  {0, 0.2}};
    for (const HeightCase& row : rows) {
        for (int side = 0; side < kSides; ++side) {
            const auto p = pointOf(tube, tubePoint(static_cast<int>(row.z), side));
            ASSERT_NEAR(radiusOf(p), (1.0 - row.expected) * kTubeRadius, 1e-9) << "z " << row.z << " side " << side;
        }
    }
    // Only the distance from the axis changes: heights and directions are kept.
    for (vtkIdType id = 0; id + 1 < tube->GetNumberOfPoints(); ++id) {
        const auto before = pointOf(original, id);
        const auto after = pointOf(tube, id);
        ASSERT_EQ(after[2], before[2]);
        const double cross = (before[0] - kAxisX) * (after[1] - kAxisY) - (before[1] - kAxisY) * (after[0] - kAxisX);
        const double dot = (before[0] - kAxisX) * (after[0] - kAxisX) + (before[1] - kAxisY) * (after[1] - kAxisY);
        ASSERT_NEAR(cross, 0.0, 1e-9) << "point " << id;
        ASSERT_GT(dot, 0.0) << "point " << id;
    }
    // The cap's centre lies on the axis and stays exactly there.
    EXPECT_EQ(pointOf(tube, tube->GetNumberOfPoints() - 1), pointOf(original, original->GetNumberOfPoints() - 1));
    EXPECT_EQ(tube->GetNumberOfCells(), original->GetNumberOfCells());
}

TEST(RingConstriction, FullFractionClosesOntoTheAxisAndZeroLeavesPointsInPlace)
{
    auto tube = makeCappedTube();
    RingConstrictionInput input;
    input.active = true;
    input.targetSurface = tube;
    input.constrictionProfile = {{kAxisX, kAxisY, 15.0, 1.0}, {kAxisX, kAxisY, 5.0, 0.0}};
    input.falloffType = RingFalloff::Linear;
    geometry::measure::applyRingConstriction(input);

    const HeightCase rows[] = {{16, 1.0}, {15, 0.0}, {10, 0.5}, {5, 1.0}, {0, 1.0}}; // remaining share of the radius
    for (const HeightCase& row : rows) {
        for (int side = 0; side < kSides; ++side) {
            const auto p = pointOf(tube, tubePoint(static_cast<int>(row.z), side));
            ASSERT_NEAR(radiusOf(p), row.expected * kTubeRadius, 1e-9) << "z " << row.z;
        }
    }
}

TEST(RingConstriction, EveryRunStartsFromTheBaseCopy)
{
    auto tube = makeCappedTube();
    RingConstrictionInput input = twoRingsOn(tube, RingFalloff::Smooth);
    input.baseCopy = copyOf(tube);

    geometry::measure::applyRingConstriction(input);
    auto once = copyOf(tube);
    geometry::measure::applyRingConstriction(input);
    expectSamePoints(tube, once);

    // New rings replace the old constriction rather than adding to it.
    input.constrictionProfile = {{kAxisX, kAxisY, 8.0, 0.3}};
    geometry::measure::applyRingConstriction(input);
    auto fresh = makeCappedTube();
    RingConstrictionInput freshInput = input;
    freshInput.targetSurface = fresh;
    freshInput.baseCopy = nullptr;
    geometry::measure::applyRingConstriction(freshInput);
    expectSamePoints(tube, fresh);
    EXPECT_NEAR(radiusOf(pointOf(tube, tubePoint(20, 0))), kTubeRadius, 1e-9);
}

TEST(RingConstriction, EmptyBaseCopyDoesNotWipeTheSurface)
{
    auto tube = makeCappedTube();
    RingConstrictionInput input = twoRingsOn(tube);
    input.baseCopy = vtkSmartPointer<vtkPolyData>::New();
    geometry::measure::applyRingConstriction(input);

    auto expected = makeCappedTube();
    geometry::measure::applyRingConstriction(twoRingsOn(expected));
    EXPECT_EQ(tube->GetNumberOfCells(), expected->GetNumberOfCells());
    expectSamePoints(tube, expected);
}

TEST(RingConstriction, BaseCopyThatIsTheTargetItselfKeepsTheSurface)
{
    auto tube = makeCappedTube();
    RingConstrictionInput input = twoRingsOn(tube);
    input.baseCopy = tube;
    geometry::measure::applyRingConstriction(input);

    auto expected = makeCappedTube();
    geometry::measure::applyRingConstriction(twoRingsOn(expected));
    EXPECT_EQ(tube->GetNumberOfCells(), expected->GetNumberOfCells());
    expectSamePoints(tube, expected);
}

TEST(RingConstriction, ChangesNothingWhenInactiveOrWithoutRings)
{
    struct Case {
        const char* name;
        bool active;
        bool withRings;
    };
    const Case cases[] = {{"inactive", false, true}, {"no rings", true, false}, {"inactive, no rings", false, false}};
    for (const Case& c : cases) {
        auto tube = makeCappedTube();
        auto original = copyOf(tube);
        RingConstrictionInput input = twoRingsOn(tube);
        input.active = c.active;
        if (!c.withRings) {
            input.constrictionProfile.clear();
        }
        input.smoothingIterations = 5;
        // A base copy of another shape shows that nothing was restored either.
        input.baseCopy = copyOf(tube);
        for (vtkIdType id = 0; id < input.baseCopy->GetNumberOfPoints(); ++id) {
            auto p = pointOf(input.baseCopy, id);
            input.baseCopy->GetPoints()->SetPoint(id, p[0] + 1.0, p[1], p[2]);
        }
        geometry::measure::applyRingConstriction(input);
        SCOPED_TRACE(c.name);
        expectSamePoints(tube, original);
    }

    RingConstrictionInput noTarget = twoRingsOn(nullptr);
    noTarget.baseCopy = makeCappedTube();
    geometry::measure::applyRingConstriction(noTarget);
    SCOPED_TRACE("no target surface");
    expectSamePoints(noTarget.baseCopy, makeCappedTube());
}

TEST(RingConstriction, SmoothingSoftensTheStepAtARing)
{
    // One ring halving the radius with no entry zone: a hard step between z = 15 and z = 16.
    auto makeInput = [](vtkPolyData* tube, int iterations) {
        RingConstrictionInput input;
        input.active = true;
        input.targetSurface = tube;
        input.constrictionProfile = {{kAxisX, kAxisY, 15.0, 0.5}};
        input.smoothingIterations = iterations;
        return input;
    };
    auto sharp = makeCappedTube();
    geometry::measure::applyRingConstriction(makeInput(sharp, 0));
    auto smoothed = makeCappedTube();
    geometry::measure::applyRingConstriction(makeInput(smoothed, 20));

    EXPECT_NEAR(radiusOf(pointOf(sharp, tubePoint(16, 0))), kTubeRadius, 1e-9);
    EXPECT_NEAR(radiusOf(pointOf(sharp, tubePoint(15, 0))), 0.5 * kTubeRadius, 1e-9);
    EXPECT_GT(radiusOf(pointOf(smoothed, tubePoint(15, 0))), 0.5 * kTubeRadius + 0.05)
        << "the step is softened from below";
    EXPECT_LT(radiusOf(pointOf(smoothed, tubePoint(5, 0))), 0.5 * kTubeRadius + 1e-6);
    // Above the ring (no entry zone here) nothing is narrowed, so smoothing leaves the scan
    // exactly as it was, up to the open rim.
    for (int z = 16; z <= kTopZ; ++z) {
        for (int side = 0; side < kSides; side += 5) {
            const auto p = pointOf(smoothed, tubePoint(z, side));
            const auto original = pointOf(makeCappedTube(), tubePoint(z, side));
            ASSERT_EQ(p, original) << "z " << z << " side " << side;
        }
    }
    EXPECT_EQ(smoothed->GetNumberOfPoints(), sharp->GetNumberOfPoints());
    EXPECT_EQ(smoothed->GetNumberOfCells(), sharp->GetNumberOfCells());
}

TEST(RingConstriction, SmoothingLeavesAPointCloudConstricted)
{
    auto cloud = makeCappedTube();
    cloud->SetPolys(vtkSmartPointer<vtkCellArray>::New());
    RingConstrictionInput input = twoRingsOn(cloud);
    input.smoothingIterations = 10;
    geometry::measure::applyRingConstriction(input);

    ASSERT_EQ(cloud->GetNumberOfPoints(), makeCappedTube()->GetNumberOfPoints());
    EXPECT_NEAR(radiusOf(pointOf(cloud, tubePoint(20, 0))), 0.5 * kTubeRadius, 1e-9);
}

// A lower leg as a scanner gives it: 400 mm long, tapering from 41 mm to 35 mm radius,
// rippled and jittered, about 100,000 triangles.
vtkSmartPointer<vtkPolyData> noisyLeg()
{
    auto leg = corpus::openCylinder(41.0, 400.0, 200, 250);
    for (vtkIdType i = 0; i < leg->GetNumberOfPoints(); ++i) {
        double p[3];
        leg->GetPoint(i, p);
        const double taper = 1.0 - 0.15 * p[2] / 400.0;
        leg->GetPoints()->SetPoint(i, p[0] * taper, p[1] * taper, p[2]);
    }
    corpus::addScanNoise(leg, 0.2, 0.3, 9u);
    return leg;
}

// On a noisy leg each ring's girth (as a tape reads it) narrows by the percentage it asks, within half a
// percent, and a ring at 0 % keeps its circumference within 0.2 mm, whatever the smoothing
// and the curve: smoothing evens out the pull, not the scan's own ripples.
TEST(RingConstriction, EveryRingOfANoisyLegReachesItsPercentageAndAZeroRingKeepsItsCircumference)
{
    struct Case {
        const char* name;
        std::vector<double> percents; // from the highest ring down, 60 mm apart
        int smoothing;
        int falloff;
    };
    const Case cases[] = {
        {"7 % over 0 %, default smoothing", {7.0, 0.0}, 3, RingFalloff::Smooth},
        {"7 % over 0 %, no smoothing", {7.0, 0.0}, 0, RingFalloff::Smooth},
        {"three rings, strong smoothing", {12.0, 0.0, 5.0}, 10, RingFalloff::Smooth},
        {"three rings, linear curve", {3.0, 15.0, 0.0}, 3, RingFalloff::Linear},
        {"three rings, sharp curve", {10.0, 4.0, 8.0}, 3, RingFalloff::Sharp},
    };
    const vtkSmartPointer<vtkPolyData> scan = noisyLeg();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto leg = copyOf(scan);
        RingConstrictionInput input;
        input.active = true;
        input.targetSurface = leg;
        input.baseCopy = copyOf(scan);
        input.entryTransitionDistance = 20.0;
        input.smoothingIterations = c.smoothing;
        input.falloffType = c.falloff;
        input.falloffSoftness = 0.5;
        for (std::size_t i = 0; i < c.percents.size(); ++i) {
            input.constrictionProfile.push_back(
                {0.3, -0.2, 300.0 - 60.0 * static_cast<double>(i), c.percents[i] / 100.0});
        }
        geometry::measure::applyRingConstriction(input);
        for (const RingConstrictionEntry& ring : input.constrictionProfile) {
            const double before = test::sectionGirth(scan, ring.height);
            const double after = test::sectionGirth(leg, ring.height);
            const double percent = 100.0 * ring.constrictionFraction;
            if (percent == 0.0) {
                EXPECT_NEAR(after, before, 0.2) << "ring at " << ring.height;
            } else {
                EXPECT_NEAR(100.0 * (before - after) / before, percent, 0.5) << "ring at " << ring.height;
            }
        }
    }
}

} // namespace
