/*
 * Checks the step from a head mesh to a corrected target mesh: a radial field is sampled, a
 * spectral model is fitted to each slice, the models are smoothed and corrected, and the mesh
 * points are moved outward. Some tests drive the slice functions on small synthetic fields, where
 * the expected numbers are simple. Others run buildSpectralTarget on a noisy, one-sidedly
 * flattened ellipsoid and check displacement, symmetry, messages and the refusal path. The rule
 * running through them is that the corrected radii may not fall below the head by more than tau.
 */
#include "geometry/helmet/HarmonicProfileTarget.h"

#include "support/ScanCorpus.h"

#include <gtest/gtest.h>

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::tools::helmet;

namespace {

constexpr double kSpectralTestPi = 3.14159265358979323846;

SpectralTargetParams spectralTestParams()
{
    SpectralTargetParams params;
    params.radialField = headScanFieldParams(128, 4.0, 0.15, 0.85, 1.5, 6);
    // tauMm and growthMode keep their defaults. The growth message test expects tau=0.0 from that,
    // and the majority test expects the mode to be chosen from the slices, so setting either here
    // would change what those tests check.
    SpectralShapeParams& shape = params.shape;
    shape.symmetry = 1.0;
    shape.targetCiPct = 85.0;
    shape.ciStrength = 0.5;
    shape.highHarmonicDamping = 0.5;
    shape.thirdHarmonicRatio = 0.036;
    shape.maxHarmonics = 12;
    shape.autoModeThresholdMm = 0.35;
    shape.maxDisplacementMm = 15.0;
    shape.ciTolerancePct = 0.5;
    shape.maxCiIterations = 3;
    shape.ciSampleCount = 256;
    params.sliceSmoothing = {14, 0.0001, 6};
    params.blendBandFraction = 0.2;
    params.smoothAcrossSlices = true;
    params.qSecThreshold = 0.7;
    return params;
}

// An aligned, noisy head (width 140, length 170) flattened by up to 10 % at the back right.
vtkSmartPointer<vtkPolyData> spectralTestPlagioHead()
{
    auto head = corpus::ellipsoid(70.0, 85.0, 75.0, 120, 240);
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
        double p[3];
        head->GetPoint(i, p);
        const double angle = std::atan2(p[0], p[1]); // the rays' convention: 0 along +y
        // The flattening is centred at 135 degrees from +y toward +x. There w is 1 and the scale
        // 0.9; 45 degrees away w squared is 0.5 and the scale 0.95; from 90 degrees on, w is 0 and
        // the point stays. Squaring lets the dent fade out without a crease at its edge.
        const double w = std::max(0.0, std::cos(angle - 0.75 * kSpectralTestPi));
        const double scale = 1.0 - 0.1 * w * w;
        head->GetPoints()->SetPoint(i, p[0] * scale, p[1] * scale, p[2]);
    }
    // Noise goes on after the flattening, so it is not scaled with the dent, and the fixed seed
    // gives the tests the same head.
    corpus::addScanNoise(head, 0.3, 0.15, 41);
    return head;
}

// A field of the given rows (N radii each) at heights 0, 5, 10, ...
RadialField spectralTestField(const std::vector<std::vector<double>>& rows)
{
    RadialField field;
    field.angularSamples = static_cast<int>(rows.front().size());
    for (std::size_t j = 0; j < rows.size(); ++j) {
        field.sliceZ.push_back(5.0 * static_cast<double>(j));
        field.radii.insert(field.radii.end(), rows[j].begin(), rows[j].end());
        field.spine.push_back({0.0, 0.0});
        field.invalidRays.push_back(0);
    }
    field.zLow = 0.0;
    // The band ends one step above the last slice: three rows sit at 0, 5 and 10 with zHigh at 15.
    field.zHigh = 5.0 * static_cast<double>(rows.size());
    field.valid = true;
    field.Q_sec = 1.0;
    return field;
}

// a0 + a2 cos 2 theta + b1 sin theta, sampled at n rays.
std::vector<double> spectralTestProfile(int n, double a0, double a2, double b1)
{
    std::vector<double> row(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        const double theta = 2.0 * kSpectralTestPi * k / n;
        row[static_cast<std::size_t>(k)] = a0 + a2 * std::cos(2.0 * theta) + b1 * std::sin(theta);
    }
    return row;
}

double spectralTestRadial(const double* p, const Point2& centre)
{
    return std::hypot(p[0] - centre[0], p[1] - centre[1]);
}

// Checks that every target point moved within its plane, outward from the field's axis, and
// not at all outside the slice band; returns the largest move.
double spectralTestCheckedLargestMove(vtkPolyData* head, vtkPolyData* target, const RadialField& field)
{
    double largestMove = 0.0;
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
        double before[3];
        double after[3];
        head->GetPoint(i, before);
        target->GetPoint(i, after);
        const double move = std::hypot(after[0] - before[0], after[1] - before[1]);
        EXPECT_EQ(after[2], before[2]) << i;
        // Points exactly on a band limit count as outside and must not move at all, hence the
        // exact comparison with 0.
        if (before[2] <= field.zLow || before[2] >= field.zHigh) {
            EXPECT_EQ(move, 0.0) << i;
            continue;
        }
        // The axis can shift with height, so the centre is looked up for each point's own z.
        // Measuring from a fixed centre could report an outward move as an inward one.
        const Point2 centre = field.centreAt(before[2]);
        EXPECT_GE(spectralTestRadial(after, centre), spectralTestRadial(before, centre) - 1e-9) << i;
        largestMove = std::max(largestMove, move);
    }
    return largestMove;
}

} // namespace

TEST(SpectralTarget, FormatsTenthsWithHalvesAwayFromZero)
{
    struct Case {
        double value;
        const char* text;
    };
    // 2.25 and -1.25 are exact in binary, so they are true ties and show the rounding direction.
    // -0.04 must lose its minus sign, and 199.96 must carry into the whole part.
    for (const Case& c : {Case{-0.5, "-0.5"}, Case{2.25, "2.3"}, Case{0.0, "0.0"}, Case{3.43, "3.4"},
                          Case{-1.25, "-1.3"}, Case{12.0, "12.0"}, Case{-0.04, "0.0"}, Case{199.96, "200.0"}})
        EXPECT_EQ(formatTenths(c.value), c.text) << c.value;
}

TEST(SpectralTarget, CorrectionNeverPressesIntoTheHead)
{
    const int n = 64;
    const RadialField head =
        spectralTestField({spectralTestProfile(n, 70.0, -8.0, 4.0), spectralTestProfile(n, 72.0, -6.0, -3.0),
                           spectralTestProfile(n, 68.0, 5.0, 2.0)});
    const auto models = fitSpectralSlices(head, 12);
    ASSERT_EQ(models.size(), 3u);
    SpectralShapeParams shape = spectralTestParams().shape;
    struct Case {
        double symmetry;
        double tau;
    };
    // The cases are no symmetry, full symmetry, and half symmetry with 1.5 mm of permitted
    // compression. In the last one the corrected radius may be up to 1.5 below the head.
    for (const Case& c : {Case{0.0, 0.0}, Case{1.0, 0.0}, Case{0.5, 1.5}}) {
        shape.symmetry = c.symmetry;
        shape.tauMm = c.tau;
        int mode = -1;
        std::vector<double> bases;
        const RadialField corrected = correctSpectralSlices(head, models, shape, &mode, &bases);
        ASSERT_EQ(bases.size(), 3u);
        ASSERT_EQ(corrected.radii.size(), head.radii.size());
        EXPECT_TRUE(mode == kGrowthModeAreaPreserving || mode == kGrowthModeWidthKeeping);
        for (std::size_t j = 0; j < 3; ++j) {
            const double* o = head.radii.data() + j * n;
            const double* g = corrected.radii.data() + j * n;
            double leastClearance = 1e300;
            for (int k = 0; k < n; ++k) {
                leastClearance = std::min(leastClearance, g[k] - o[k]);
                // The mirror of ray k is n - k: ray 1 pairs with 63, ray 32 with itself. Ray 0 is
                // its own mirror and needs the special case, since n - 0 would index past the row.
                if (c.symmetry == 1.0) {
                    // Filled to at least the fuller of each mirror pair.
                    EXPECT_GE(g[k], std::max(o[k], o[k == 0 ? 0 : n - k]) - c.tau - 1e-9) << k;
                    EXPECT_NEAR(g[k], g[k == 0 ? 0 : n - k], 1e-6) << k;
                }
            }
            EXPECT_GE(bases[j], 0.0);
            EXPECT_GE(leastClearance, -c.tau - 1e-9) << "symmetry " << c.symmetry << " slice " << j;
            // A positive base means the slice had to be lifted. With tau 0 and no symmetry demand
            // the lift should be the smallest that works, so the closest ray ends up exactly on
            // the head.
            if (c.symmetry == 0.0 && bases[j] > 0.0) {
                EXPECT_NEAR(leastClearance, 0.0, 1e-9) << "the lift just touches the head";
            }
        }
    }

    // Mismatched counts leave the radii as they are.
    std::vector<double> bases{7.0};
    const RadialField unchanged = correctSpectralSlices(head, {models[0]}, shape, nullptr, &bases);
    EXPECT_EQ(unchanged.radii, head.radii);
    EXPECT_EQ(bases, std::vector<double>(3, 0.0));
}

TEST(SpectralTarget, AutomaticModeKeepsTheWidthOnlyForMostSlices)
{
    const int n = 64;
    SpectralShapeParams shape = spectralTestParams().shape;
    shape.targetCiPct = 100.0;
    shape.ciStrength = 1.0;
    // At a target of 100 the wanted a2 is 0. The round slice needs no change, while the oval one
    // needs -8, far above the 0.35 threshold.
    const auto round = spectralTestProfile(n, 70.0, 0.0, 0.0); // already at the requested CI
    const auto oval = spectralTestProfile(n, 70.0, 8.0, 0.0);

    int mode = -1;
    // One slice of two is not more than half, so the tie goes to area-preserving. Below, two of
    // three tip it to width-keeping for the whole field, since one mode is reported for all
    // slices.
    const RadialField half = spectralTestField({round, oval});
    correctSpectralSlices(half, fitSpectralSlices(half, 12), shape, &mode, nullptr);
    EXPECT_EQ(mode, kGrowthModeAreaPreserving);

    const RadialField most = spectralTestField({round, oval, oval});
    correctSpectralSlices(most, fitSpectralSlices(most, 12), shape, &mode, nullptr);
    EXPECT_EQ(mode, kGrowthModeWidthKeeping);

    // An explicit mode wins over the vote, on the same field that just chose width-keeping.
    shape.growthMode = kGrowthModeAreaPreserving;
    correctSpectralSlices(most, fitSpectralSlices(most, 12), shape, &mode, nullptr);
    EXPECT_EQ(mode, kGrowthModeAreaPreserving);
}

TEST(SpectralTarget, SmoothsCoefficientsAcrossSlices)
{
    const SequenceSmoothParams smoothing{6, 0.0001, 6};
    // A single slice has no neighbours to smooth against, so its coefficients must come back bit
    // for bit.
    std::vector<SpectralModel> single{fitSpectralModel(spectralTestProfile(32, 70.0, 3.0, 1.0).data(), 32, 8)};
    const auto before = single;
    smoothSpectralAcrossSlices(single, smoothing);
    EXPECT_EQ(single[0].meanRadiusMm, before[0].meanRadiusMm);
    EXPECT_EQ(single[0].cosineCoefficients, before[0].cosineCoefficients);

    // Ten slices: a mean radius growing linearly (a spline keeps it) and a cos 2 theta term
    // alternating around 3 (smoothed toward 3).
    std::vector<SpectralModel> models;
    for (int j = 0; j < 10; ++j) {
        // The cos 2 theta term alternates between 4 and 2, a deviation of 1 from the middle on
        // each slice. The check below asks for less than half of that on average.
        const auto row = spectralTestProfile(32, 60.0 + 1.5 * j, 3.0 + (j % 2 == 0 ? 1.0 : -1.0), 0.0);
        models.push_back(fitSpectralModel(row.data(), 32, 8));
    }
    smoothSpectralAcrossSlices(models, {4, 0.0, 6});
    double meanDeviation = 0.0;
    for (int j = 0; j < 10; ++j) {
        EXPECT_NEAR(models[j].meanRadiusMm, 60.0 + 1.5 * j, 1e-6) << j;
        meanDeviation += std::abs(models[j].cosineCoefficients[2] - 3.0) / 10.0;
    }
    EXPECT_LT(meanDeviation, 0.5);

    // A slice fitted with fewer harmonics counts as 0 there and is not given the others.
    models[4] = fitSpectralModel(spectralTestProfile(32, 66.0, 0.0, 0.0).data(), 32, 1);
    smoothSpectralAcrossSlices(models, smoothing);
    EXPECT_EQ(models[4].cosineCoefficients.size(), 2u);
    EXPECT_EQ(models[3].cosineCoefficients.size(), 9u);
}

TEST(SpectralTarget, MakesAPlagiocephalicHeadSymmetricWithoutCompression)
{
    auto head = spectralTestPlagioHead();
    const SpectralTargetParams params = spectralTestParams();
    const SpectralTargetResult result = buildSpectralTarget(head, params);

    ASSERT_TRUE(result.ok);
    ASSERT_TRUE(result.target);
    ASSERT_EQ(result.target->GetNumberOfPoints(), head->GetNumberOfPoints());
    EXPECT_FALSE(result.fallbackToMirror);
    EXPECT_DOUBLE_EQ(result.qSec, 1.0);
    // Asymmetry has to be clearly present before the correction, otherwise the small value
    // afterwards would prove nothing.
    EXPECT_GT(result.cvaiBefore, 3.0);
    EXPECT_LT(result.cvaiAfter, 0.5);
    // At strength 0.5 the request is met partway, so the index is required to come closer to 85,
    // not to reach it.
    EXPECT_LT(std::abs(result.ciAfter - 85.0), std::abs(result.ciBefore - 85.0));
    EXPECT_GE(result.minRadialChangeMm, -1e-9);
    EXPECT_GE(result.maxRadialChangeMm, result.minRadialChangeMm);
    EXPECT_GE(result.maxNoCompressionBaseMm, result.meanNoCompressionBaseMm);
    EXPECT_GE(result.meanNoCompressionBaseMm, 0.0);
    EXPECT_TRUE(result.growthMode == kGrowthModeAreaPreserving || result.growthMode == kGrowthModeWidthKeeping);
    EXPECT_GT(result.confidence, 0.9);
    EXPECT_LE(result.confidence, 1.0);

    // Every point moves radially outward from the axis, by at most the displacement limit;
    // outside the slice band nothing moves.
    const double largestMove =
        spectralTestCheckedLargestMove(head, result.target, buildRadialField(head, params.radialField));
    EXPECT_LE(largestMove, params.shape.maxDisplacementMm + 1e-9);
    EXPECT_GT(largestMove, 1.0);
}

TEST(SpectralTarget, LimitsThePointDisplacement)
{
    auto head = spectralTestPlagioHead();
    SpectralTargetParams params = spectralTestParams();
    params.shape.targetCiPct = 100.0;
    params.shape.ciStrength = 1.0;
    params.shape.maxDisplacementMm = 0.5;
    const SpectralTargetResult result = buildSpectralTarget(head, params);
    ASSERT_TRUE(result.ok);
    // The reported radial change describes the corrected slices before the limit is applied to
    // points. It can therefore exceed 2 mm while the mesh points below move at most 0.5 mm.
    EXPECT_GT(result.maxRadialChangeMm, 2.0);
    const double largestMove =
        spectralTestCheckedLargestMove(head, result.target, buildRadialField(head, params.radialField));
    EXPECT_LE(largestMove, 0.5 + 1e-9);
    EXPECT_GT(largestMove, 0.49); // mid-band, where the fade weight is 1
}

TEST(SpectralTarget, ReportsGlobalGrowthWithItsNoCompressionShare)
{
    // Keeping the width while pulling the length in to a round head: the no-compression lift
    // brings the length back, so the section area grows.
    auto head = spectralTestPlagioHead();
    SpectralTargetParams params = spectralTestParams();
    params.shape.targetCiPct = 100.0;
    params.shape.ciStrength = 1.0;
    params.shape.growthMode = kGrowthModeWidthKeeping;
    const SpectralTargetResult result = buildSpectralTarget(head, params);
    ASSERT_TRUE(result.ok);
    // This must stop the test when it fails: without enough growth the line may be missing, and
    // messages.back() on an empty list would be undefined.
    ASSERT_GT(result.areaGrowthPct, 2.0);
    EXPECT_EQ(result.growthMode, kGrowthModeWidthKeeping);
    // The growth line is expected last, and its numbers go through formatTenths, so the test
    // follows whatever values the run produced. The text is compared literally, so a change of
    // wording must be made in both places.
    EXPECT_EQ(result.messages.back(), "Global buyume: kesit alani +" + formatTenths(result.areaGrowthPct) +
                                          "%; bunun " + formatTenths(result.maxNoCompressionBaseMm) +
                                          " mm'si NoCompression tabanindan (tau=0.0 mm). Terapotik tutus "
                                          "isteniyorsa tau yukseltilmeli.");

    // A mild correction grows the head by less than 2 %: no line.
    params.shape.symmetry = 0.0;
    params.shape.ciStrength = 0.0;
    params.shape.growthMode = kGrowthModeAreaPreserving;
    const SpectralTargetResult mild = buildSpectralTarget(head, params);
    ASSERT_TRUE(mild.ok);
    EXPECT_LE(mild.areaGrowthPct, 2.0);
    for (const std::string& line : mild.messages)
        EXPECT_EQ(line.find("Global buyume"), std::string::npos);
}

TEST(SpectralTarget, DeclinesToTheMirrorPathOnAnUnusableOrUnreliableField)
{
    // A null mesh is answered with a result that asks for the mirror path and explains why, not
    // with a crash or an exception.
    const SpectralTargetResult none = buildSpectralTarget(nullptr, spectralTestParams());
    EXPECT_TRUE(none.fallbackToMirror);
    EXPECT_FALSE(none.ok);
    EXPECT_FALSE(none.target);
    EXPECT_EQ(none.growthMode, 0);
    EXPECT_EQ(none.messages, std::vector<std::string>{"Bos veya gecersiz mesh — radyal alan kurulamadi."});

    // A band reaching above the head: part of the planes find no contour.
    auto head = spectralTestPlagioHead();
    SpectralTargetParams params = spectralTestParams();
    params.radialField.zHighFraction = 1.3;
    const RadialField field = buildRadialField(head, params.radialField);
    // These two checks secure the setup: the field has to be usable but imperfect, or the
    // threshold comparison below would not be tested at all.
    ASSERT_TRUE(field.valid);
    ASSERT_LT(field.Q_sec, 1.0);

    // A quality equal to the threshold is still accepted; the field is refused when it lies
    // strictly below.
    params.qSecThreshold = field.Q_sec;
    const SpectralTargetResult atThreshold = buildSpectralTarget(head, params);
    EXPECT_TRUE(atThreshold.ok);
    EXPECT_FALSE(atThreshold.fallbackToMirror);

    // The next double above the quality is the smallest threshold that refuses it, so this call
    // and the one before pin the comparison from both sides.
    params.qSecThreshold = std::nextafter(field.Q_sec, 2.0);
    const SpectralTargetResult below = buildSpectralTarget(head, params);
    EXPECT_FALSE(below.ok);
    EXPECT_TRUE(below.fallbackToMirror);
    EXPECT_FALSE(below.target);
    EXPECT_DOUBLE_EQ(below.qSec, field.Q_sec);
    // The field's own diagnostics come first and the reason for declining is added at the end, so
    // the cause of the low quality is not lost.
    auto expected = field.diagnostics;
    expected.emplace_back("Q_sec esigin altinda — spektral hedef uretilmedi, geometrik yola (MirrorStrategy) dus.");
    EXPECT_EQ(below.messages, expected);
}

TEST(SpectralTarget, ScanWithHolesAndSliversStillGivesATarget)
{
    auto head = spectralTestPlagioHead();
    // Slivers are added before the holes are cut, so holes can also run through degenerate
    // triangles. The fixed seeds keep the damage repeatable.
    head = corpus::withSliversAndNeedles(head, 200, 42);
    corpus::HoleLayout layout;
    layout.holeCount = 5;
    layout.ringSteps = 1;
    layout.pinchCount = 1;
    head = corpus::punchHoles(head, layout, 43).mesh;
    const SpectralTargetResult result = buildSpectralTarget(head, spectralTestParams());
    ASSERT_TRUE(result.ok);
    // Building the target moves points but keeps the mesh structure. Equal counts show that holes
    // are not filled and slivers not removed, so point i of the target still belongs to point i of
    // the head.
    EXPECT_EQ(result.target->GetNumberOfPoints(), head->GetNumberOfPoints());
    EXPECT_EQ(result.target->GetNumberOfPolys(), head->GetNumberOfPolys());
    // The limits are looser than for the undamaged head, 1.0 instead of 0.5 for the asymmetry and
    // 0.5 instead of 0.9 for the confidence, while the no-compression limit stays as strict.
    EXPECT_LT(result.cvaiAfter, 1.0);
    EXPECT_GE(result.minRadialChangeMm, -1e-9);
    EXPECT_GT(result.confidence, 0.5);
}
