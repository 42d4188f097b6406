#include "geometry/shellfeatures/PredictedSymmetricTarget.h"

#include "ScanCorpus.h"
#include "geometry/head/DistanceInputSetup.h"
#include "tools/shellfeatures/symmetry/SymmetryTestHeads.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkImplicitPolyDataDistance.h>
#include <vtkNew.h>
#include <vtkPolyData.h>

#include <cmath>

using namespace fendral;
using namespace fendral::geometry::shellfeatures;

namespace {

constexpr double kTargetTestPi = 3.14159265358979323846;

ContourPoints2D targetTestCircle(double cx, double cy, double r, int count)
{
    ContourPoints2D points;
    for (int i = 0; i < count; ++i) {
        const double t = 2.0 * kTargetTestPi * i / count + 0.01;
        points.push_back({cx + r * std::sin(t), cy + r * std::cos(t)});
    }
    return points;
}

// Radius across (angle 90 degrees) over radius along (angle 0) of the target's lowest ring,
// around the bottom centre: the rings' points come first, ring by ring, then the two centres.
double targetTestLowestRingIndex(vtkPolyData* target, int angleCount)
{
    const vtkIdType rings = (target->GetNumberOfPoints() - 2) / angleCount;
    double centre[3], along[3], across[3];
    target->GetPoint(rings * angleCount, centre);
    target->GetPoint(0, along);
    target->GetPoint(angleCount / 4, across);
    return std::hypot(across[0] - centre[0], across[1] - centre[1]) /
           std::hypot(along[0] - centre[0], along[1] - centre[1]);
}

vtkSmartPointer<vtkImplicitPolyDataDistance> targetTestDistance(vtkPolyData* surface)
{
    auto distance = vtkSmartPointer<vtkImplicitPolyDataDistance>::New();
    geometry::head::setDistanceInputSingleThreaded(distance, surface);
    return distance;
}

} // namespace

TEST(RadialProfile, ResamplesAndRefusesDegenerateContours)
{
    std::vector<double> radii;
    ASSERT_TRUE(resampleRadialProfile(targetTestCircle(5.0, -3.0, 40.0, 90), 5.0, -3.0, 120, radii));
    ASSERT_EQ(radii.size(), 120u);
    for (double r : radii) {
        EXPECT_NEAR(r, 40.0, 0.15);
    }

    // A square of side 2 around the centre: radius 1 towards +y (angle 0) and sqrt 2 at 45 degrees.
    ContourPoints2D square;
    for (int i = -2; i <= 2; ++i) {
        square.push_back({i * 0.5, 1.0});
        square.push_back({1.0, i * 0.5});
        square.push_back({i * 0.5, -1.0});
        square.push_back({-1.0, i * 0.5});
    }
    ASSERT_TRUE(resampleRadialProfile(square, 0.0, 0.0, 8, radii));
    EXPECT_NEAR(radii[0], 1.0, 1e-12);
    EXPECT_NEAR(radii[1], std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(radii[2], 1.0, 1e-12);

    EXPECT_FALSE(resampleRadialProfile(targetTestCircle(0.0, 0.0, 10.0, 7), 0.0, 0.0, 24, radii));
    ContourPoints2D atCentre(20, {{2.0, 3.0}});
    atCentre.resize(27, {2.0 + 1e-10, 3.0});
    EXPECT_FALSE(resampleRadialProfile(atCentre, 2.0, 3.0, 24, radii));
}

TEST(SliceContours, OneLongestContourPerHeight)
{
    // A big sphere and a small one beside it: at z = 0 the longer cut (the big sphere) wins.
    vtkSmartPointer<vtkPolyData> big = corpus::sphere(50.0, 60, 120);
    vtkSmartPointer<vtkPolyData> both = corpus::twoShells(big, test::makeSphereAt(10.0, 20, 40, 80.0));
    const std::vector<double> heights{-30.0, 0.0, 30.0, 70.0};
    const std::vector<ContourPoints2D> contours = sliceContoursAtLevels(both, heights);
    ASSERT_EQ(contours.size(), 4u);
    for (std::size_t k = 0; k < 3; ++k) {
        ASSERT_GT(contours[k].size(), 20u) << k;
        const double expected = std::sqrt(50.0 * 50.0 - heights[k] * heights[k]);
        for (const auto& p : contours[k]) {
            EXPECT_NEAR(std::hypot(p[0], p[1]), expected, 0.5);
        }
    }
    EXPECT_TRUE(contours[3].empty());
    EXPECT_TRUE(sliceContoursAtLevels(nullptr, heights)[1].empty());
    EXPECT_TRUE(sliceContoursAtLevels(both, {}).empty());

    // A scan with many small holes: a cut through holes still gives the whole ring.
    test::EllipsoidShape holed;
    holed.a = holed.b = holed.c = 50.0;
    holed.rings = 60;
    holed.segments = 120;
    holed.holeShare = 0.03;
    holed.noiseMm = 0.2;
    const std::vector<double> many{-20.0, -10.0, 0.5, 10.0, 20.0, 30.0};
    const std::vector<ContourPoints2D> cuts = sliceContoursAtLevels(test::makeEllipsoid(holed), many);
    for (std::size_t k = 0; k < many.size(); ++k) {
        std::vector<double> radii;
        ASSERT_TRUE(resampleRadialProfile(cuts[k], 0.0, 0.0, 120, radii)) << many[k];
        const double expected = std::sqrt(50.0 * 50.0 - many[k] * many[k]);
        for (double r : radii) {
            EXPECT_NEAR(r, expected, 1.0) << many[k];
        }
    }
}

TEST(SliceContours, OnlyThePolygonsNearTheLevelsAreCutAndTheRingsAreTheWholeSurfacesRings)
{
    // A noisy holed head with a second shell; the levels include the heights of vertices. The
    // same surface with one vertex cell is cut whole: the rings must not differ in any digit.
    test::EllipsoidShape shape;
    shape.a = 70.0;
    shape.b = 85.0;
    shape.c = 75.0;
    shape.rings = 50;
    shape.segments = 90;
    shape.holeShare = 0.03;
    shape.noiseMm = 0.3;
    vtkSmartPointer<vtkPolyData> head = corpus::twoShells(test::makeEllipsoid(shape), corpus::sphere(30.0, 16, 30));
    std::vector<double> levels;
    for (int k = 0; k < 40; ++k)
        levels.push_back(-60.0 + 3.1 * k);
    for (vtkIdType id : {vtkIdType(5), head->GetNumberOfPoints() / 3, head->GetNumberOfPoints() / 2})
        levels.push_back(head->GetPoint(id)[2]);
    auto wholeCut = vtkSmartPointer<vtkPolyData>::New();
    wholeCut->DeepCopy(head);
    vtkNew<vtkCellArray> vertex;
    const vtkIdType first = 0;
    vertex->InsertNextCell(1, &first);
    wholeCut->SetVerts(vertex);

    const std::vector<ContourPoints2D> near = sliceContoursAtLevels(head, levels);
    const std::vector<ContourPoints2D> whole = sliceContoursAtLevels(wholeCut, levels);
    ASSERT_EQ(near.size(), whole.size());
    std::size_t rings = 0;
    for (std::size_t k = 0; k < near.size(); ++k) {
        EXPECT_EQ(near[k], whole[k]) << "level " << levels[k];
        rings += near[k].empty() ? 0 : 1;
    }
    EXPECT_GT(rings, 40u);
}

TEST(SymmetricTargetShape, SymmetricAndNeverInsideTheScan)
{
    test::FlatHeadShape shape;
    shape.centreX = 7.0;
    shape.noiseMm = 0.4;
    shape.holeShare = 0.004;
    vtkSmartPointer<vtkPolyData> head = test::makeFlatHead(shape);
    SymmetryTargetParams params;
    params.baseZ = 50.0;
    vtkSmartPointer<vtkPolyData> target = buildSymmetricTargetShape(head, 7.0, params);
    ASSERT_TRUE(target);
    EXPECT_LE(target->GetNumberOfPoints(), 40 * 120 + 2);

    // Mirror images of the target's points lie on the target (the filtered rings are symmetric
    // about x = 7; only the smooth maximum with the measured ring may add up to 0.75 mm).
    auto targetDistance = targetTestDistance(target);
    double worstAsymmetry = 0.0;
    for (vtkIdType i = 0; i < target->GetNumberOfPoints(); i += 7) {
        double p[3];
        target->GetPoint(i, p);
        p[0] = 14.0 - p[0];
        worstAsymmetry = std::max(worstAsymmetry, std::abs(targetDistance->EvaluateFunction(p)));
    }
    EXPECT_LT(worstAsymmetry, 1.0);

    // The scan between the lowest and highest ring lies inside the target; the flattened
    // quarter is filled out by about the depth of the flattening.
    double bounds[6];
    target->GetBounds(bounds);
    double worstOutside = -1e9;
    double deepestFill = 0.0;
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
        double p[3];
        head->GetPoint(i, p);
        if (p[2] < bounds[4] + 0.5 || p[2] > bounds[5] - 3.0) {
            continue;
        }
        const double d = targetDistance->EvaluateFunction(p);
        worstOutside = std::max(worstOutside, d);
        if (p[0] > 27.0 && p[1] < -20.0) {
            deepestFill = std::min(deepestFill, d);
        }
    }
    EXPECT_LT(worstOutside, 0.3);
    EXPECT_LT(deepestFill, -5.0);
}

TEST(SymmetricTargetShape, RatioSteersTheCephalicIndex)
{
    // A round head (index 100): steering fully to the target index gives rings of about that index.
    test::EllipsoidShape round;
    round.a = round.b = round.c = 75.0;
    round.rings = 80;
    round.segments = 160;
    vtkSmartPointer<vtkPolyData> head = test::makeEllipsoid(round);
    struct Case {
        double targetCiPct;
        double expectedIndex;
    };
    // 0 means no prediction yet: the rings keep the head's own index instead of being squeezed
    // to the lowest index the steering allows (0.5).
    for (const Case c : {Case{80.0, 0.80}, Case{0.0, 1.0}, Case{-5.0, 1.0}, Case{95.0, 0.95}, Case{40.0, 0.50}}) {
        SymmetryTargetParams params;
        params.ratio = 1.0;
        params.targetCiPct = c.targetCiPct;
        params.baseZ = 1.0;
        vtkSmartPointer<vtkPolyData> target = buildSymmetricTargetShape(head, 0.0, params);
        ASSERT_TRUE(target);
        // The smooth maximum with the measured ring adds up to 0.75 mm across.
        EXPECT_NEAR(targetTestLowestRingIndex(target, 120), c.expectedIndex, 0.015) << c.targetCiPct;
    }
}

TEST(SymmetricTargetShape, RingEqualToItsFilterLiesThreeQuartersOfAMillimetreOutside)
{
    // A round head: the filtered ring equals the measured one, so every ring point lies 0.75 mm
    // outside the head (the smooth maximum of two equal radii).
    const vtkSmartPointer<vtkPolyData> head = test::makeSphereAt(75.0, 120, 240, 0.0);
    SymmetryTargetParams params;
    params.baseZ = 1.0;
    const vtkSmartPointer<vtkPolyData> target = buildSymmetricTargetShape(head, 0.0, params);
    ASSERT_TRUE(target);
    const vtkIdType ringPoints = target->GetNumberOfPoints() - 2;
    for (vtkIdType i = 0; i < ringPoints; i += 13) {
        double p[3];
        target->GetPoint(i, p);
        const double expected = std::sqrt(75.0 * 75.0 - p[2] * p[2]) + 0.75;
        EXPECT_NEAR(std::hypot(p[0], p[1]), expected, 0.06) << p[2];
    }
}

TEST(SymmetricTargetShape, RefusesTooSmallInputs)
{
    SymmetryTargetParams params;
    EXPECT_FALSE(buildSymmetricTargetShape(nullptr, 0.0, params));
    vtkSmartPointer<vtkPolyData> sparse = corpus::sphere(50.0, 6, 12);
    ASSERT_LT(sparse->GetNumberOfPoints(), 100);
    EXPECT_FALSE(buildSymmetricTargetShape(sparse, 0.0, params));
    vtkSmartPointer<vtkPolyData> head = test::makeFlatHead({});
    params.baseZ = 131.0; // 4 mm below the top of the head
    EXPECT_FALSE(buildSymmetricTargetShape(head, 0.0, params));
    // A band only 3 mm tall.
    params.baseZ = 0.0;
    vtkSmartPointer<vtkPolyData> thin = corpus::openCylinder(30.0, 3.0, 4, 60);
    EXPECT_FALSE(buildSymmetricTargetShape(thin, 0.0, params));
}

TEST(PredictedTarget, TurnedPlaneGivesTheTurnedTarget)
{
    test::FlatHeadShape shape;
    shape.noiseMm = 0.3;
    vtkSmartPointer<vtkPolyData> head = test::makeFlatHead(shape);
    SymmetryTargetParams params;
    params.local = 0.5;
    params.baseZ = 50.0;
    const core::Vec3 origin{0.0, 0.0, 60.0};

    // A normal within 0.2 degrees of +x is used as it is: the same surface as the plain build.
    const double small = 0.1 * kTargetTestPi / 180.0;
    vtkSmartPointer<vtkPolyData> near =
        buildPredictedTarget(head, params, origin, {std::cos(small), std::sin(small), 0.0});
    vtkSmartPointer<vtkPolyData> plain = buildSymmetricTargetShape(head, 0.0, params);
    ASSERT_TRUE(near && plain);
    EXPECT_LT(test::largestPointDistance(near, plain), 1e-12);

    // The head turned 12 degrees about the vertical through the plane origin, with the plane
    // turned alike: the target is the plain one turned the same way.
    // The vertical through the plane origin is the z axis.
    const std::array<double, 16> turn = test::rigidMotion(12.0, 0.0, 0.0, 0.0, 0.0, 0.0);
    vtkSmartPointer<vtkPolyData> turnedHead = test::transformedCopy(head, turn);
    const double a = 12.0 * kTargetTestPi / 180.0;
    vtkSmartPointer<vtkPolyData> turnedTarget =
        buildPredictedTarget(turnedHead, params, origin, {std::cos(a), std::sin(a), 0.0});
    ASSERT_TRUE(turnedTarget);
    vtkSmartPointer<vtkPolyData> expected = test::transformedCopy(plain, turn);
    auto expectedDistance = targetTestDistance(expected);
    double worst = 0.0;
    for (vtkIdType i = 0; i < turnedTarget->GetNumberOfPoints(); i += 5) {
        double p[3];
        turnedTarget->GetPoint(i, p);
        worst = std::max(worst, std::abs(expectedDistance->EvaluateFunction(p)));
    }
    EXPECT_LT(worst, 0.6);
}
