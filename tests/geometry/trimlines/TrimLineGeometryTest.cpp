#include "geometry/trimlines/HelmetLines.h"
#include "geometry/trimlines/InsoleOutline.h"
#include "geometry/trimlines/LegTrimLine.h"
#include "support/ScanCorpus.h"
#include "tools/trimlines/TrimLineTestMeshes.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <algorithm>
#include <cmath>

using namespace fendral;
using namespace fendral::geometry::trimlines;
using trimline_test::distanceToSurface;

namespace {

// A noisy lower leg: an open tube of radius 45 from z = 0 to 400 with small holes.
vtkSmartPointer<vtkPolyData> scanLikeLeg()
{
    vtkSmartPointer<vtkPolyData> tube = corpus::openCylinder(45.0, 400.0, 160, 96);
    corpus::addScanNoise(tube, 0.2, 0.4, 11);
    corpus::HoleLayout holes;
    holes.holeCount = 12;
    holes.ringSteps = 1;
    return corpus::punchHoles(tube, holes, 3).mesh;
}

// A noisy head: ellipsoid 75 (x, ear to ear) by 95 (y, front-back) by 90 (z), centred at
// the origin, with a few holes and a stray second shell below it.
vtkSmartPointer<vtkPolyData> scanLikeHead()
{
    vtkSmartPointer<vtkPolyData> head = corpus::ellipsoid(75.0, 95.0, 90.0, 80, 160);
    corpus::addScanNoise(head, 0.2, 0.3, 5);
    corpus::HoleLayout holes;
    holes.holeCount = 6;
    holes.ringSteps = 1;
    vtkSmartPointer<vtkPolyData> punched = corpus::punchHoles(head, holes, 9).mesh;
    vtkSmartPointer<vtkPolyData> stray = corpus::sphere(8.0, 10, 20);
    auto shift = vtkSmartPointer<vtkTransform>::New();
    shift->Translate(0.0, 0.0, -200.0);
    auto moved = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    moved->SetInputData(stray);
    moved->SetTransform(shift);
    moved->Update();
    return corpus::twoShells(punched, moved->GetOutput());
}

// Ears on the head's sides 30 mm below its centre, as on a real head; no front marker.
TrimLandmarks ears()
{
    const double x = 75.0 * std::sqrt(1.0 - (30.0 / 90.0) * (30.0 / 90.0));
    TrimLandmarks landmarks;
    landmarks.leftEar = {-x, 0.0, -30.0};
    landmarks.hasLeftEar = true;
    landmarks.rightEar = {x, 0.0, -30.0};
    landmarks.hasRightEar = true;
    return landmarks;
}

double azimuthDeg(const core::Vec3& p)
{
    double a = std::atan2(p[0], p[1]) * 180.0 / trimline_test::kPi;
    return a < 0.0 ? a + 360.0 : a;
}

} // namespace

TEST(LegTrimLine, FlatProfileLiesAtTheReferenceHeightOnTheScan)
{
    vtkSmartPointer<vtkPolyData> leg = scanLikeLeg();
    LegTrimParams params;
    params.upOffset = 0.0;
    params.front = params.side = params.back = params.backDip = 0.0;
    params.smoothing = 0;
    const core::Vec3 reference{45.0, 0.0, 300.0};
    const LegTrimLine line = LegTrimLineService::generate(leg, reference, params);
    ASSERT_TRUE(line.ok);
    ASSERT_EQ(line.points.size(), 12u);
    for (const core::Vec3& p : line.points) {
        EXPECT_NEAR(p[2], 300.0, 1e-6);
        EXPECT_NEAR(std::hypot(p[0], p[1]), 45.0, 1.5);
    }
    // The first point lies towards the reference (front = +x from the axis).
    EXPECT_GT(line.points.front()[0], 40.0);
}

TEST(LegTrimLine, ProfileIsRaisedByTheOffsetAndHeldInsideTheMesh)
{
    vtkSmartPointer<vtkPolyData> leg = scanLikeLeg();
    LegTrimParams params;
    params.smoothing = 0;
    params.front = params.side = params.back = params.backDip = 0.0;
    params.upOffset = 10.0; // 10 % of 400 mm
    const LegTrimLine raised = LegTrimLineService::generate(leg, {45.0, 0.0, 200.0}, params);
    ASSERT_TRUE(raised.ok);
    for (const core::Vec3& p : raised.points) {
        EXPECT_NEAR(p[2], 240.0, 0.5);
    }
    params.upOffset = 40.0; // 200 + 160 > 400 - 6: held 6 mm below the top
    const LegTrimLine held = LegTrimLineService::generate(leg, {45.0, 0.0, 200.0}, params);
    ASSERT_TRUE(held.ok);
    double top = -1e9;
    for (vtkIdType i = 0; i < leg->GetNumberOfPoints(); ++i) {
        top = std::max(top, leg->GetPoint(i)[2]);
    }
    for (const core::Vec3& p : held.points) {
        EXPECT_LE(p[2], top - 6.0 + 0.5);
    }
}

TEST(LegTrimLine, DefaultProfileDipsAtTheBackAndStaysOnTheSurfaceWhenSmoothed)
{
    vtkSmartPointer<vtkPolyData> leg = scanLikeLeg();
    const LegTrimParams params; // front 0, side 44, back -38, smoothing 6
    const LegTrimLine line = LegTrimLineService::generate(leg, {0.0, -45.0, 250.0}, params);
    ASSERT_TRUE(line.ok);
    ASSERT_EQ(line.points.size(), 12u);
    // Snapped points resampled along their chords: within a chord's sag of the scan.
    for (const core::Vec3& p : line.points) {
        EXPECT_LT(distanceToSurface(leg, p), 0.5);
    }
    // Reference towards -y: the front of the line lies there, the sides 44 mm higher.
    const core::Vec3 front = line.points.front();
    EXPECT_LT(front[1], -40.0);
    double highest = -1e9;
    for (const core::Vec3& p : line.points) {
        highest = std::max(highest, p[2]);
    }
    EXPECT_GT(highest, front[2] + 20.0);

    vtkSmartPointer<vtkPolyData> tiny = vtkSmartPointer<vtkPolyData>::New();
    tiny->DeepCopy(corpus::sphere(10.0, 2, 3)); // 2 poles + 1 ring of 3 = 5 points
    EXPECT_FALSE(LegTrimLineService::generate(tiny, {10, 0, 0}, params).ok);
    EXPECT_FALSE(LegTrimLineService::generate(nullptr, {10, 0, 0}, params).ok);
}

TEST(HelmetLines, LineFromGeneratedLandmarksLiesOnTheScanAndRisesOverTheEars)
{
    vtkSmartPointer<vtkPolyData> head = scanLikeHead();
    TrimParams params;
    params.frontTab = 0.0; // no tabs: a plain profile
    const HelmetLines lines = HelmetLinesService::generateFromLandmarks(head, ears(), params);
    ASSERT_TRUE(lines.ok);
    ASSERT_GT(lines.points.size(), 200u);
    EXPECT_EQ(lines.points.front(), lines.points.back());
    double maxDistance = 0.0;
    for (const core::Vec3& p : lines.points) {
        maxDistance = std::max(maxDistance, distanceToSurface(head, p));
        EXPECT_GT(p[2], -150.0); // never on the stray shell
    }
    EXPECT_LT(maxDistance, 1e-6);
    // Over the right ear (azimuth 90) the pocket rises earDip above ear level (z = -30); the
    // forehead and the nape sit their rise above it, scaled by the head's height above the
    // ears (about 120 mm, so by the largest scale, 1.2).
    const auto heightNear = [&lines](double azimuth) {
        const core::Vec3* best = nullptr;
        double bestGap = 1e9;
        for (const core::Vec3& p : lines.points) {
            const double gap = std::abs(std::remainder(azimuthDeg(p) - azimuth, 360.0));
            if (gap < bestGap) {
                bestGap = gap;
                best = &p;
            }
        }
        return (*best)[2];
    };
    EXPECT_NEAR(heightNear(90.0), -30.0 + 32.0, 3.0);
    EXPECT_NEAR(heightNear(270.0), -30.0 + 32.0, 3.0);
    EXPECT_NEAR(heightNear(0.0), -30.0 + 1.2 * 20.0, 3.0);
    EXPECT_NEAR(heightNear(180.0), -30.0 + 1.2 * 10.0, 3.0);
}

TEST(HelmetLines, FrontTabsDropBelowEarLevelAndSwappedEarsFail)
{
    vtkSmartPointer<vtkPolyData> head = scanLikeHead();
    const TrimParams params; // front tab 28 mm below ear level
    const HelmetLines lines = HelmetLinesService::generateFromLandmarks(head, ears(), params);
    ASSERT_TRUE(lines.ok);
    double lowest = 1e9;
    for (const core::Vec3& p : lines.points) {
        lowest = std::min(lowest, p[2]);
        EXPECT_LT(distanceToSurface(head, p), 1e-6);
    }
    EXPECT_LT(lowest, -30.0 - 20.0); // the tabs reach towards 28 mm below ear level

    // A nasion marker 40 degrees off to the right: the head is not aligned, the ears fall
    // outside their windows.
    TrimLandmarks turned = ears();
    turned.front = {70.0, 60.0, -30.0};
    turned.hasFront = true;
    EXPECT_FALSE(HelmetLinesService::generateFromLandmarks(head, turned, params).ok);
    TrimLandmarks oneEar = ears();
    oneEar.hasRightEar = false;
    EXPECT_FALSE(HelmetLinesService::generateFromLandmarks(head, oneEar, params).ok);
}

TEST(HelmetLines, CrownCircleSitsOnTheLoopNormalAtTheClampedFraction)
{
    vtkSmartPointer<vtkPolyData> head = corpus::sphere(50.0, 40, 80);
    std::vector<core::Vec3> loop;
    for (int i = 0; i < 26; ++i) {
        const double a = 2.0 * trimline_test::kPi * i / 26.0;
        loop.push_back({50.0 * std::cos(a), 50.0 * std::sin(a), 0.0});
    }
    const CrownCircle circle = computeCrownCircle(head, loop, 0.65);
    ASSERT_TRUE(circle.valid);
    EXPECT_NEAR(circle.normal[2], 1.0, 1e-9);
    EXPECT_NEAR(circle.centre[2], 0.65 * 50.0, 0.1);
    EXPECT_NEAR(computeCrownCircle(head, loop, 0.3).centre[2], 0.4 * 50.0, 0.1);
    EXPECT_NEAR(computeCrownCircle(head, loop, 0.95).centre[2], 0.9 * 50.0, 0.1);
    std::reverse(loop.begin(), loop.end()); // clockwise from above: still turned up
    EXPECT_NEAR(computeCrownCircle(head, loop, 0.65).normal[2], 1.0, 1e-9);

    // A flat patch has nothing 1 mm above the loop plane.
    vtkSmartPointer<vtkPolyData> flat = corpus::closedPrism({{-60, -60}, {60, -60}, {60, 60}, {-60, 60}}, 0.5, 1);
    for (auto& p : loop) {
        p[2] = 0.5;
    }
    EXPECT_FALSE(computeCrownCircle(flat, loop, 0.65).valid);
}

TEST(InsoleOutline, FootLikeSlabGivesAnOutlineOnTheSoleInsideTheFoot)
{
    const auto outline = corpus::footOutline(100);
    vtkSmartPointer<vtkPolyData> foot = corpus::closedPrism(outline, 25.0, 25);
    corpus::addScanNoise(foot, 0.3, 0.0, 1); // irregular sampling, the sole stays flat
    TrimLineResult out;
    const InsoleOutlineParams params; // full length, allowance -2, 24 points
    buildInsoleOutline(out, foot, params, std::nullopt, FootPoint{}, FootPoint{});
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(out.status, "insole_outline_status_ready_no_landmarks");
    ASSERT_EQ(out.points.size(), 24u);
    double minY = 1e9;
    double maxY = -1e9;
    for (const core::Vec3& p : out.points) {
        EXPECT_NEAR(p[2], 0.0, 0.02); // on the plantar face (the noise tilts the rim a hair)
        EXPECT_TRUE(trimline_test::insidePolygon(outline, p[0], p[1])) << p[0] << " " << p[1];
        minY = std::min(minY, p[1]);
        maxY = std::max(maxY, p[1]);
    }
    // Full length, 2 mm inside the heel and short of the toe tip.
    EXPECT_NEAR(minY, 2.0, 2.5);
    EXPECT_GT(maxY, 225.0);
    EXPECT_LT(maxY, 250.0);
}

TEST(InsoleOutline, LengthModesCutAtTheMetatarsalLineOrItsEstimate)
{
    const auto outline = corpus::footOutline(100);
    vtkSmartPointer<vtkPolyData> foot = corpus::closedPrism(outline, 25.0, 25);
    InsoleOutlineParams params;
    params.allowance = 0.0;
    params.lengthMode = 0; // 3/4: setback 5 behind the line
    TrimLineResult estimated;
    buildInsoleOutline(estimated, foot, params, std::nullopt, FootPoint{}, FootPoint{});
    ASSERT_TRUE(estimated.ok);
    double maxY = -1e9;
    for (const core::Vec3& p : estimated.points) {
        maxY = std::max(maxY, p[1]);
    }
    // 68 % of the outline's length (about 0..249) less the 5 mm setback.
    EXPECT_NEAR(maxY, 0.68 * 249.0 - 5.0, 3.0);

    geometry::insoles::FootFrame frame;
    frame.origin = {0.0, 0.0, 0.0};
    frame.forward = {0.0, 1.0, 0.0};
    frame.up = {0.0, 0.0, 1.0};
    frame.medial = {-1.0, 0.0, 0.0};
    TrimLineResult withoutHeads;
    buildInsoleOutline(withoutHeads, foot, params, frame, FootPoint{}, FootPoint{});
    EXPECT_EQ(withoutHeads.status, "insole_outline_status_ready_estimated");

    params.lengthMode = 1; // sulcus: 15 mm ahead of the metatarsal line y = 170
    TrimLineResult sulcus;
    buildInsoleOutline(sulcus, foot, params, frame, FootPoint{{-45.0, 170.0, 0.0}, true},
                       FootPoint{{45.0, 170.0, 0.0}, true});
    ASSERT_TRUE(sulcus.ok);
    EXPECT_EQ(sulcus.status, "insole_outline_status_ready");
    maxY = -1e9;
    for (const core::Vec3& p : sulcus.points) {
        maxY = std::max(maxY, p[1]);
    }
    EXPECT_NEAR(maxY, 185.0, 1e-6);

    params.lengthMode = 2;
    TrimLineResult full;
    buildInsoleOutline(full, foot, params, frame, FootPoint{}, FootPoint{});
    EXPECT_EQ(full.status, "insole_outline_status_ready");
}

TEST(InsoleOutline, DegenerateInputsReportTheirKeys)
{
    TrimLineResult out;
    buildInsoleOutline(out, nullptr, InsoleOutlineParams{}, std::nullopt, FootPoint{}, FootPoint{});
    EXPECT_EQ(out.status, "insole_outline_status_no_mesh");
    vtkSmartPointer<vtkPolyData> pointsOnly = vtkSmartPointer<vtkPolyData>::New();
    pointsOnly->SetPoints(corpus::sphere(10.0, 4, 8)->GetPoints());
    buildInsoleOutline(out, pointsOnly, InsoleOutlineParams{}, std::nullopt, FootPoint{}, FootPoint{});
    EXPECT_EQ(out.status, "insole_outline_status_no_mesh");
    // A foot only 5 mm long along the forward axis has no footprint.
    vtkSmartPointer<vtkPolyData> stub = corpus::closedPrism({{-20, 0}, {20, 0}, {20, 5}, {-20, 5}}, 10.0, 10);
    buildInsoleOutline(out, stub, InsoleOutlineParams{}, std::nullopt, FootPoint{}, FootPoint{});
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.status, "insole_outline_status_failed");
}

TEST(InsoleOutline, FootprintSlicesAndForefootShaping)
{
    std::vector<core::Vec3> band;
    for (int u = 0; u <= 200; ++u) {
        band.push_back({static_cast<double>(u), -30.0, 0.0});
        band.push_back({static_cast<double>(u), 30.0, 0.0});
    }
    Footprint fp = buildFootprint(band, 0.5, 2.0);
    ASSERT_EQ(fp.vMin.size(), 100u);
    EXPECT_DOUBLE_EQ(fp.sliceWidth, 2.0);
    EXPECT_DOUBLE_EQ(fp.vMin[50], -30.0);
    EXPECT_TRUE(shapeForefoot(fp, 150.0, 140.0, ToeShapeSettings{}));
    // The toe rounds off: the last slice is narrower than the middle of the foot.
    const std::size_t last = fp.vMin.size() - 1;
    EXPECT_LT(fp.vMax[last - 1] - fp.vMin[last - 1], 60.0 - 10.0);
    Footprint narrow = buildFootprint({{0, -4, 0}, {100, 4, 0}, {50, 0, 0}, {20, 1, 0}, {80, -1, 0}}, 1.0, 2.0);
    EXPECT_FALSE(shapeForefoot(narrow, 70.0, 64.0, ToeShapeSettings{}));
    EXPECT_DOUBLE_EQ(superellipse(0.0, 2.0), 1.0);
    EXPECT_DOUBLE_EQ(superellipse(1.0, 2.0), 0.0);
    EXPECT_NEAR(superellipse(0.6, 2.0), 0.8, 1e-12);
    const MetatarsalLine line = metatarsalLine({100.0, 40.0}, {90.0, -40.0});
    ASSERT_TRUE(line.valid);
    EXPECT_GT(line.normal[0], 0.0);
    EXPECT_FALSE(metatarsalLine({1, 1}, {1, 1}).valid);
}
