/*
 * Runs generateHelmetTarget from scan to finished target and checks which strategy won, what was
 * logged and what relief came with it. The chain tries the growth shell first, then the spectral
 * path, and takes the mirror target when both decline. A synthetic flattened head serves the
 * successful case, and the same head squashed flat forces the fallback. The last test checks
 * pipelineSpectralParams alone, which turns user settings into solver parameters.
 */
#include "geometry/helmet/HelmetTargetChain.h"

#include "support/PlagiocephalicHead.h"
#include "geometry/helmet/HarmonicProfileTarget.h"

#include <gtest/gtest.h>

#include <vtkDataArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::tools::helmet;

namespace {

std::ptrdiff_t firstLineWith(const std::vector<std::string>& log, const std::string& text)
{
    const auto found = std::find_if(log.begin(), log.end(),
                                    [&](const std::string& line) { return line.find(text) != std::string::npos; });
    // Returns -1 when no line matches, so callers must check for a negative result before using it
    // as an offset.
    return found == log.end() ? -1 : found - log.begin();
}

std::ptrdiff_t linesWith(const std::vector<std::string>& log, const std::string& text)
{
    return std::count_if(log.begin(), log.end(),
                         [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// The flattened head squashed to 9 mm: too low for the slices either radial field needs.
vtkSmartPointer<vtkPolyData> flatHeadDisc()
{
    vtkSmartPointer<vtkPolyData> disc = test::plagiocephalicHead(40, 80, 0.1, 5);
    for (vtkIdType i = 0; i < disc->GetNumberOfPoints(); ++i) {
        double p[3];
        disc->GetPoint(i, p);
        // Only z is scaled, so the outline seen from above keeps its asymmetry while the height
        // shrinks to 6 %.
        disc->GetPoints()->SetPoint(i, p[0], p[1], 0.06 * p[2]);
    }
    return disc;
}

} // namespace

TEST(HelmetTargetChain, AFlattenedHeadGetsTheGrowthShellWithItsClearanceArray)
{
    vtkSmartPointer<vtkPolyData> head = test::plagiocephalicHead(60, 120, 0.1, 17);
    HelmetTargetSettings settings;
    settings.targetCvaiPct = 3.5;
    const HelmetTargetOutcome outcome = generateHelmetTarget(head, settings);
    ASSERT_TRUE(outcome.target);
    EXPECT_EQ(outcome.strategy, "GrowthShell");
    EXPECT_EQ(outcome.target->GetNumberOfPoints(), head->GetNumberOfPoints());
    // The relief: one growth value per target point, coloured up to its 98th percentile.
    vtkDataArray* relief = outcome.target->GetPointData()->GetArray("HelmetReliefMm");
    ASSERT_NE(relief, nullptr);
    EXPECT_EQ(relief->GetNumberOfTuples(), outcome.target->GetNumberOfPoints());
    EXPECT_TRUE(outcome.relief);
    EXPECT_GT(outcome.gapMm, 1.0);
    // The top of the colour range is the reported gap itself. As that is a percentile, the largest
    // relief value checked below may lie above it.
    EXPECT_DOUBLE_EQ(outcome.reliefRangeMaxMm, outcome.gapMm);
    double range[2];
    relief->GetRange(range);
    EXPECT_GE(range[1], outcome.gapMm);
    // The remaining asymmetry may exceed the requested 3.5 % by half a point.
    EXPECT_LE(outcome.cvaiAfter, 3.5 + 0.5);
    EXPECT_EQ(linesWith(outcome.log, "growth shell uretilemedi"), 0);
}

TEST(HelmetTargetChain, TheReliefIsHowFarTheTargetStandsOffTheScanAtEachPoint)
{
    // Without a lift the target is the scan with each point moved out across its slice by the
    // growth: the relief the clearance map colours must be that move.
    vtkSmartPointer<vtkPolyData> head = test::plagiocephalicHead(60, 120, 0.1, 17);
    HelmetTargetSettings settings;
    settings.targetCvaiPct = 3.5;
    settings.shellOffsetMm = 0.0;
    const HelmetTargetOutcome outcome = generateHelmetTarget(head, settings);
    ASSERT_TRUE(outcome.target);
    ASSERT_EQ(outcome.strategy, "GrowthShell");
    vtkDataArray* relief = outcome.target->GetPointData()->GetArray("HelmetReliefMm");
    ASSERT_NE(relief, nullptr);
    ASSERT_EQ(outcome.target->GetNumberOfPoints(), head->GetNumberOfPoints());
    double bounds[6];
    head->GetBounds(bounds);
    std::vector<double> errors;
    std::vector<double> flatSide;
    std::vector<double> front;
    double lowest = 1e9;
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
        double s[3];
        double t[3];
        head->GetPoint(i, s);
        outcome.target->GetPoint(i, t);
        const double height = (s[2] - bounds[4]) / (bounds[5] - bounds[4]);
        // Keeps the middle 40 % of the head's height. With z running from 0 to 150, for example,
        // points from 45 to 105 are compared; crown and base are left out.
        if (height < 0.3 || height > 0.7) {
            continue;
        }
        const double across = std::hypot(s[0], s[1]);
        // Movement is measured as the change in distance from the z axis, which matches a shift
        // outward within a horizontal slice. It relies on target and scan sharing point indices,
        // asserted above.
        const double moved = std::hypot(t[0], t[1]) - across;
        const double value = relief->GetComponent(i, 0);
        errors.push_back(std::abs(moved - value));
        lowest = std::min(lowest, value);
        // With x as the first argument, azimuth 0 points along +y and grows towards +x. The flat
        // quarter at 0.75 pi, or 135 degrees, therefore lies at +x, -y.
        const double azimuth = std::atan2(s[0], s[1]);
        if (std::abs(azimuth - 0.75 * M_PI) < 0.3) {
            flatSide.push_back(value);
        } else if (std::abs(azimuth) < 0.5) {
            front.push_back(value);
        }
    }
    // Besides asking for a meaningful sample, this keeps errors.back() and the percentile index
    // valid.
    ASSERT_GT(errors.size(), 1000u);
    std::sort(errors.begin(), errors.end());
    std::sort(flatSide.begin(), flatSide.end());
    std::sort(front.begin(), front.end());
    // Integer arithmetic picks the 95th percentile: of 2000 sorted errors, index 1900. Most points
    // must agree within 0.02 mm, while the worst may be off by up to 0.1 mm.
    EXPECT_LT(errors[errors.size() * 95 / 100], 0.02);
    EXPECT_LT(errors.back(), 0.1);
    // Room to grow behind the flat quarter, none in front, nowhere a press into the scan.
    EXPECT_GT(flatSide[flatSide.size() / 2], 0.5);
    EXPECT_LT(front[front.size() / 2], 0.05);
    EXPECT_GE(lowest, 0.0);
}

TEST(HelmetTargetChain, WhenNeitherRadialFieldDescribesTheHeadTheMirrorTargetIsTakenAfterBothTried)
{
    vtkSmartPointer<vtkPolyData> disc = flatHeadDisc();
    HelmetTargetSettings settings;
    // The scan's asymmetry is supplied by the caller here, and the outcome must report it back
    // unchanged as the value before treatment.
    settings.currentCvaiPct = 8.0;
    const HelmetTargetOutcome outcome = generateHelmetTarget(disc, settings);
    ASSERT_TRUE(outcome.target);
    EXPECT_EQ(outcome.strategy, "Mirror");
    EXPECT_GT(outcome.target->GetNumberOfPoints(), 0);
    EXPECT_DOUBLE_EQ(outcome.cvaiBefore, 8.0);
    // The growth shell declined first, then the spectral path on a field of its own.
    const std::ptrdiff_t growthDeclined = firstLineWith(outcome.log, "growth shell uretilemedi");
    // A fatal check, because the index is used below to cut the log; -1 would start the slice at
    // the wrong line.
    ASSERT_GE(growthDeclined, 0);
    // Each radial field logs this line once when it finds too few slices. One must come before the
    // growth shell's refusal and one after it, which shows that the second path made its own
    // attempt.
    EXPECT_EQ(linesWith(outcome.log, "Yeterli gecerli eksenel kesit yok"), 2);
    EXPECT_LT(firstLineWith(outcome.log, "Yeterli gecerli eksenel kesit yok"), growthDeclined);
    const std::vector<std::string> afterGrowth(outcome.log.begin() + growthDeclined + 1, outcome.log.end());
    EXPECT_EQ(linesWith(afterGrowth, "Yeterli gecerli eksenel kesit yok"), 1);
}

TEST(HelmetTargetChain, AnEmptyScanGivesNoTargetAndNoStrategy)
{
    vtkNew<vtkPolyData> empty;
    const HelmetTargetOutcome outcome = generateHelmetTarget(empty, {});
    EXPECT_FALSE(outcome.target);
    EXPECT_TRUE(outcome.strategy.empty());
    EXPECT_FALSE(generateHelmetTarget(nullptr, {}).target);
}

TEST(HelmetTargetChain, SpectralSettingsFollowThePreviewAndClampTheSliders)
{
    HelmetTargetSettings settings;
    // Values outside 0 to 1 are given on purpose: 1.7 must come out as 1.0 and -0.2 as 0.0.
    settings.symmetry = 1.7;
    settings.ciStrength = 0.4;
    settings.highHarmonicDamping = -0.2;
    settings.targetCiPct = 0.0;
    const SpectralTargetParams full = pipelineSpectralParams(settings);
    EXPECT_EQ(full.radialField.angularSamples, 256);
    EXPECT_DOUBLE_EQ(full.radialField.sliceSpacingMm, 2.0);
    EXPECT_EQ(full.shape.maxHarmonics, 12);
    EXPECT_DOUBLE_EQ(full.shape.symmetry, 1.0);
    EXPECT_DOUBLE_EQ(full.shape.highHarmonicDamping, 0.0);
    // Without a requested cephalic index the solver is not asked to steer toward 0 %.
    EXPECT_DOUBLE_EQ(full.shape.ciStrength, 0.0);
    settings.targetCiPct = 82.0;
    // The same settings object is reused, so only live mode and the requested index differ. Live
    // mode halves the angular samples from 256 to 128 and doubles the slice spacing from 2 to 4
    // mm.
    settings.live = true;
    const SpectralTargetParams preview = pipelineSpectralParams(settings);
    EXPECT_EQ(preview.radialField.angularSamples, 128);
    EXPECT_DOUBLE_EQ(preview.radialField.sliceSpacingMm, 4.0);
    EXPECT_EQ(preview.shape.maxHarmonics, 8);
    EXPECT_EQ(preview.shape.maxCiIterations, 2);
    // With a target index of 82 set, the strength of 0.4 passes through; the same strength gave 0
    // above while the target was 0.
    EXPECT_DOUBLE_EQ(preview.shape.ciStrength, 0.4);
}
