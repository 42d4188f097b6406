#include "geometry/helmet/GrowthShell.h"

#include "support/ScanCorpus.h"
#include "geometry/helmet/BumpFlattening.h"
#include "geometry/helmet/HarmonicProfileModel.h"
#include "geometry/helmet/RadialHeadField.h"

#include <gtest/gtest.h>

#include <vtkDoubleArray.h>
#include <vtkImplicitPolyDataDistance.h>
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

constexpr double kGrowthTestPi = 3.14159265358979323846;

// An aligned head (width 140, length 170, height 150) whose centre sits 40 mm above z = 0,
// so the growth floor at z = 0 cuts through its lower part.
vtkSmartPointer<vtkPolyData> growthTestHead(double plagioFlattening, bool scanLike)
{
    auto head = corpus::ellipsoid(70.0, 85.0, 75.0, 100, 200);
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
        double p[3];
        head->GetPoint(i, p);
        const double w = std::max(0.0, std::cos(std::atan2(p[0], p[1]) - 0.75 * kGrowthTestPi));
        const double scale = 1.0 - plagioFlattening * w * w;
        head->GetPoints()->SetPoint(i, p[0] * scale, p[1] * scale, p[2] + 40.0);
    }
    if (scanLike)
        corpus::addScanNoise(head, 0.3, 0.15, 51);
    return head;
}

GrowthShellParams growthTestParams()
{
    GrowthShellParams params;
    params.angularSamples = 128;
    params.sliceStepMm = 4.0;
    params.domeIterations = 10;
    return params;
}

// How far the scan points above z = aboveZ lie outside the shell at most (signed distance to
// the shell's surface, positive outside; negative when every such point lies inside).
double growthTestFarthestScanPointOutside(vtkPolyData* scan, vtkPolyData* shell, double aboveZ)
{
    vtkNew<vtkImplicitPolyDataDistance> distance;
    distance->SetInput(shell);
    double farthest = -1e300;
    for (vtkIdType i = 0; i < scan->GetNumberOfPoints(); ++i) {
        double s[3];
        scan->GetPoint(i, s);
        if (s[2] > aboveZ)
            farthest = std::max(farthest, distance->EvaluateFunction(s));
    }
    return farthest;
}

RadialField growthTestField(const std::vector<std::vector<double>>& rows, double spacing)
{
    RadialField field;
    field.angularSamples = static_cast<int>(rows.front().size());
    for (std::size_t j = 0; j < rows.size(); ++j) {
        field.sliceZ.push_back(spacing * static_cast<double>(j));
        field.radii.insert(field.radii.end(), rows[j].begin(), rows[j].end());
        field.spine.push_back({0.0, 0.0});
        field.invalidRays.push_back(0);
    }
    field.zLow = 0.0;
    field.zHigh = field.sliceZ.back();
    field.valid = true;
    field.Q_sec = 1.0;
    return field;
}

} // namespace

TEST(GrowthShell, MirrorStepGrowsTheFlatterSideOnly)
{
    const int n = 8;
    const std::vector<double> symmetric{80, 70, 60, 65, 90, 65, 60, 70};
    std::vector<double> row(n, -1.0);
    mirrorGrowRow(symmetric.data(), row.data(), n, 1.0, 18.0);
    EXPECT_EQ(row, symmetric);

    // Ray 2 is 10 mm short of its partner, ray 6.
    const std::vector<double> flat{80, 70, 60, 65, 90, 65, 70, -3};
    for (double tau : {0.0, 0.3, 1.0}) {
        mirrorGrowRow(flat.data(), row.data(), n, tau, 18.0);
        EXPECT_DOUBLE_EQ(row[2], 60.0 + 10.0 * tau) << tau;
        EXPECT_DOUBLE_EQ(row[6], 70.0) << "the fuller side keeps the scan radius";
        EXPECT_DOUBLE_EQ(row[7], std::min(70.0 * tau, 18.0)) << "a negative radius counts as 0";
    }
    mirrorGrowRow(flat.data(), row.data(), n, 1.0, 4.0);
    EXPECT_DOUBLE_EQ(row[2], 64.0) << "never more than the limit";
    mirrorGrowRow(flat.data(), row.data(), n, 2.0, -1.0);
    EXPECT_DOUBLE_EQ(row[2], 60.0) << "a negative limit counts as 0";

    std::vector<double> untouched{1, 2, 3};
    mirrorGrowRow(std::vector<double>{5, 6, 7}.data(), untouched.data(), 3, 1.0, 18.0);
    EXPECT_EQ(untouched, (std::vector<double>{1, 2, 3}));
}

// The rays from centre (cx, cy) to a circle of radius r about (ox, 0), at angle 2 pi i / n
// from +y toward +x.
std::vector<double> growthTestCircleRow(int n, double cx, double cy, double ox, double r)
{
    std::vector<double> row(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double theta = 2.0 * kGrowthTestPi * i / n;
        const double dx = std::sin(theta);
        const double dy = std::cos(theta);
        const double fx = cx - ox;
        const double b = fx * dx + cy * dy;
        row[static_cast<std::size_t>(i)] = -b + std::sqrt(b * b - (fx * fx + cy * cy - r * r));
    }
    return row;
}

// The partner of each ray is the outline mirrored across the plane, seen from the slice's
// centre: a circle about a point of the plane is its own mirror image wherever the centre
// sits; a circle off the plane has its mirror image as far on the other side; a centre on the
// plane pairs ray i with ray n - i.
TEST(GrowthShell, MirrorPartnersAreTheOutlineMirroredAcrossThePlane)
{
    const int n = 192;
    std::vector<double> partner(n, -1.0);
    const std::vector<double> centred = growthTestCircleRow(n, 6.0, -4.0, 0.0, 70.0);
    mirrorPartnerRow(centred.data(), n, 6.0, partner.data());
    double farthest = 0.0;
    double indexMirrorFarthest = 0.0;
    for (int i = 0; i < n; ++i) {
        farthest = std::max(farthest, std::abs(partner[i] - centred[i]));
        indexMirrorFarthest = std::max(indexMirrorFarthest, std::abs(centred[i == 0 ? 0 : n - i] - centred[i]));
    }
    EXPECT_LT(farthest, 0.02) << "a symmetric outline has no shortfall";
    EXPECT_GT(indexMirrorFarthest, 10.0) << "about its own centre it would look lopsided";

    // A circle about (4, 0) seen from (9, 2): its mirror image lies about (-4, 0).
    const std::vector<double> shifted = growthTestCircleRow(n, 9.0, 2.0, 4.0, 70.0);
    const std::vector<double> mirrored = growthTestCircleRow(n, 9.0, 2.0, -4.0, 70.0);
    mirrorPartnerRow(shifted.data(), n, 9.0, partner.data());
    for (int i = 0; i < n; i += 7)
        EXPECT_NEAR(partner[i], mirrored[i], 0.02) << i;

    const std::vector<double> onPlane{80, 70, 60, 65, 90, 65, 70, 75};
    std::vector<double> paired(8, -1.0);
    for (double offset : {0.0, 1e3}) {
        mirrorPartnerRow(onPlane.data(), 8, offset, paired.data());
        EXPECT_EQ(paired, (std::vector<double>{80, 75, 70, 65, 90, 65, 60, 70})) << offset;
    }
}

// A head flattened at its right back by 20 % of its radius there, grown without smoothing by
// half its asymmetry: the middle of the flat quarter grows by half its shortfall behind the
// full left back, measured across the head's mid-plane x = 0 (its slices' centres lie 4 mm
// toward the full side, and about them the growth there was 4.3 mm instead of 7.6), and the
// full quarter does not move.
TEST(GrowthShell, TheFlatSideGrowsTowardItsMirrorAcrossTheMidPlane)
{
    auto head = growthTestHead(0.2, false);
    GrowthShellParams params = growthTestParams();
    params.smoothing = false;
    params.shellOffsetMm = 0.0;
    params.currentCvaiPct = 10.0;
    params.targetCvaiPct = 5.0;
    params.midSagittalX = 0.0;
    const GrowthShellResult result = buildGrowthShell(head, params);
    ASSERT_TRUE(result.ok);
    ASSERT_DOUBLE_EQ(result.tau, 0.5);
    // At the equator (z = 40) the full ellipse's radius at 135 degrees is 76.4 mm, so the
    // flattening takes 15.3 mm there; its mirror at 225 degrees is not flattened.
    const double full = 1.0 / std::sqrt(0.5 / (70.0 * 70.0) + 0.5 / (85.0 * 85.0));
    double flatGrowth = 0.0;
    double fullGrowth = 0.0;
    int flatPoints = 0;
    int fullPoints = 0;
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
        double p[3];
        head->GetPoint(i, p);
        if (std::abs(p[2] - 40.0) > 4.0)
            continue;
        const double azimuth = std::atan2(p[0], p[1]) * 180.0 / kGrowthTestPi;
        if (std::abs(azimuth - 135.0) < 5.0) {
            flatGrowth += result.pointGrowthMm[i];
            ++flatPoints;
        } else if (std::abs(azimuth + 135.0) < 5.0) {
            fullGrowth += result.pointGrowthMm[i];
            ++fullPoints;
        }
    }
    ASSERT_GT(flatPoints, 10);
    ASSERT_GT(fullPoints, 10);
    EXPECT_NEAR(flatGrowth / flatPoints, 0.5 * 0.2 * full, 0.1 * 0.5 * 0.2 * full);
    EXPECT_LT(fullGrowth / fullPoints, 0.05);
}

TEST(GrowthShell, LocalLinearSmoothingKeepsEndsAndStraightSequences)
{
    std::vector<SpectralModel> models(9);
    for (int j = 0; j < 9; ++j) {
        models[j].meanRadiusMm = 60.0 + 2.0 * j; // straight: a local linear fit keeps it
        models[j].cosineCoefficients = {0.0, 0.0, (j % 2 == 0 ? 4.0 : 2.0)};
        models[j].sineCoefficients = {0.0, 1.0, 0.0};
    }
    smoothSpectrumAlongSlices(models, SpectrumTerm::MeanRadius, 0, 2.0);
    smoothSpectrumAlongSlices(models, SpectrumTerm::Cosine, 2, 2.0);
    for (int j = 0; j < 9; ++j)
        EXPECT_NEAR(models[j].meanRadiusMm, 60.0 + 2.0 * j, 1e-9) << j;
    EXPECT_EQ(models[0].cosineCoefficients[2], 4.0) << "end slices never change";
    EXPECT_EQ(models[8].cosineCoefficients[2], 4.0);
    for (int j = 3; j <= 5; ++j)
        EXPECT_NEAR(models[j].cosineCoefficients[2], 3.0, 0.3) << j;

    // A term a model does not have is left alone.
    smoothSpectrumAlongSlices(models, SpectrumTerm::Sine, 5, 2.0);
    EXPECT_EQ(models[4].sineCoefficients.size(), 3u);
}

TEST(GrowthShell, SpectralSmoothingStartsAboveItsHeight)
{
    const int n = 32;
    std::vector<std::vector<double>> rows;
    for (int j = 0; j < 6; ++j) {
        std::vector<double> row(n);
        for (int k = 0; k < n; ++k)
            row[k] = 70.0 + 5.0 * std::cos(2.0 * kGrowthTestPi * k / n * 2.0) + ((k * 7 + j) % 5) * 0.4;
        rows.push_back(row);
    }
    const RadialField original = growthTestField(rows, 5.0);

    RadialField everywhere = original;
    smoothRadialSpectrum(everywhere, 2, 0.0, std::numeric_limits<double>::quiet_NaN(), 15.0);
    for (std::size_t j = 0; j < 6; ++j) {
        std::vector<double> expected(n);
        evaluateSpectralModel(fitSpectralModel(original.radii.data() + j * n, n, 2), expected.data(), n);
        for (int k = 0; k < n; ++k)
            EXPECT_NEAR(everywhere.radii[j * n + k], expected[k], 1e-9);
    }

    RadialField above = original;
    smoothRadialSpectrum(above, 2, 2.0, 10.0, 5.0); // slices at 0, 5, 10 untouched; 15 and up full
    for (std::size_t i = 0; i < 3 * static_cast<std::size_t>(n); ++i)
        EXPECT_EQ(above.radii[i], original.radii[i]);
    EXPECT_NE(above.radii[4 * n], original.radii[4 * n]);

    RadialField tooFewRays = growthTestField({std::vector<double>(6, 50.0), std::vector<double>(6, 55.0)}, 5.0);
    const auto before = tooFewRays.radii;
    smoothRadialSpectrum(tooFewRays, 2, 2.0, std::numeric_limits<double>::quiet_NaN(), 15.0);
    EXPECT_EQ(tooFewRays.radii, before);
}

TEST(GrowthShell, TransferFollowsTheFieldInTheBandAndPushesTheDome)
{
    auto sphere = corpus::sphere(60.0, 90, 180);
    const RadialField scan = buildRadialField(sphere, headScanFieldParams(128, 5.0, 0.1, 0.8, 1.0, 6));
    ASSERT_TRUE(scan.valid);
    RadialField grown = scan;
    for (double& r : grown.radii)
        r += 3.0;
    const double bandStart = scan.zLow + 10.0;
    std::vector<float> growth;
    auto moved = transferRadialGrowth(sphere, scan, grown, bandStart, 20.0, &growth);
    ASSERT_EQ(moved->GetNumberOfPoints(), sphere->GetNumberOfPoints());
    ASSERT_EQ(growth.size(), static_cast<std::size_t>(sphere->GetNumberOfPoints()));

    int above = 0;
    for (vtkIdType i = 0; i < sphere->GetNumberOfPoints(); ++i) {
        double p[3];
        double q[3];
        sphere->GetPoint(i, p);
        moved->GetPoint(i, q);
        const double shift =
            std::sqrt((q[0] - p[0]) * (q[0] - p[0]) + (q[1] - p[1]) * (q[1] - p[1]) + (q[2] - p[2]) * (q[2] - p[2]));
        if (p[2] <= bandStart) {
            ASSERT_EQ(shift, 0.0) << i;
            ASSERT_EQ(growth[i], 0.0f);
        } else if (p[2] >= bandStart + 20.0 && p[2] <= scan.zHigh) {
            ASSERT_EQ(q[2], p[2]);
            ASSERT_NEAR(shift, 3.0, 1e-9) << i;
            ASSERT_NEAR(growth[i], 3.0f, 1e-5);
        } else if (p[2] > scan.zHigh && std::hypot(p[0], p[1]) > 1e-6) {
            // Above the band: pushed from the top centre by 3 x (distance / top radius).
            const double e[3] = {p[0], p[1], p[2] - scan.zHigh};
            const double reach = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
            const double topRadius = scan.radiusAt(std::atan2(p[0], p[1]), scan.zHigh);
            ASSERT_NEAR(shift, 3.0 * reach / topRadius, 0.05) << i;
            ++above;
        }
    }
    EXPECT_GT(above, 100);
}

TEST(GrowthShell, ReliefAndClearanceMoveOnlyWhatTheyShould)
{
    auto grid = corpus::flatGrid(2, 10.0); // 9 points at z = 0
    auto normals = vtkSmartPointer<vtkDoubleArray>::New();
    normals->SetNumberOfComponents(3);
    for (int i = 0; i < 9; ++i)
        normals->InsertNextTuple3(0.0, 0.0, 1.0);

    auto shell = vtkSmartPointer<vtkPolyData>::New();
    shell->DeepCopy(grid);
    std::vector<double> relief(9, 0.0);
    relief[1] = 1.5;
    relief[2] = 0.75;
    EXPECT_EQ(applyBumpRelief(shell, normals, relief, 2.0), 2);
    EXPECT_NEAR(shell->GetPoint(1)[2], 1.5 + 2.0, 1e-12);
    EXPECT_NEAR(shell->GetPoint(2)[2], 0.75 + 2.0 * 0.5, 1e-12);
    EXPECT_EQ(shell->GetPoint(0)[2], 0.0);
    EXPECT_EQ(applyBumpRelief(shell, normals, std::vector<double>(8, 1.0), 0.0), 0) << "counts differ";
    EXPECT_EQ(applyBumpRelief(shell, nullptr, relief, 0.0), 0);
    auto fresh = vtkSmartPointer<vtkPolyData>::New();
    fresh->DeepCopy(grid);
    EXPECT_EQ(applyBumpRelief(fresh, normals, relief, -4.0), 2);
    EXPECT_NEAR(fresh->GetPoint(1)[2], 1.5, 1e-12) << "a negative extra counts as 0";

    // Clearance: a point sunk behind the scan's tangent plane comes back onto it.
    auto scan = vtkSmartPointer<vtkPolyData>::New();
    scan->DeepCopy(grid);
    for (vtkIdType i = 0; i < 9; ++i) {
        double p[3];
        scan->GetPoint(i, p);
        scan->GetPoints()->SetPoint(i, p[0], p[1], i < 3 ? -5.0 : 5.0); // three points below the band
    }
    auto sunk = vtkSmartPointer<vtkPolyData>::New();
    sunk->DeepCopy(scan);
    sunk->GetPoints()->SetPoint(4, 1.0, 2.0, 3.0); // 2 mm behind, off to the side
    sunk->GetPoints()->SetPoint(5, 0.0, 0.0, 7.0); // in front
    sunk->GetPoints()->SetPoint(0, 0.0, 0.0, -9.0); // behind, but below the band start
    enforceScanClearance(scan, normals, sunk, 0.0);
    EXPECT_NEAR(sunk->GetPoint(4)[2], 5.0, 1e-12);
    EXPECT_EQ(sunk->GetPoint(4)[0], 1.0);
    EXPECT_EQ(sunk->GetPoint(5)[2], 7.0);
    EXPECT_EQ(sunk->GetPoint(0)[2], -9.0);
}

TEST(GrowthShell, ShareOfAsymmetryFollowsCurrentAndTargetCvai)
{
    auto head = growthTestHead(0.1, false);
    GrowthShellParams params = growthTestParams();
    const GrowthShellResult measured = buildGrowthShell(head, params); // current -1: the reference slice's CVAI
    ASSERT_TRUE(measured.ok);
    ASSERT_GT(measured.cvaiBefore, 3.5);
    EXPECT_NEAR(measured.tau, 1.0 - 3.5 / measured.cvaiBefore, 1e-12);

    struct Case {
        double current;
        double target;
        double tau;
    };
    for (const Case& c : {Case{7.0, 3.5, 0.5}, Case{3.0, 3.5, 0.0}, Case{3.0, -1.0, 1.0}, Case{0.0, 1.0, 0.0}}) {
        params.currentCvaiPct = c.current;
        params.targetCvaiPct = c.target;
        EXPECT_DOUBLE_EQ(buildGrowthShell(head, params).tau, c.tau) << c.current << " -> " << c.target;
    }
}

TEST(GrowthShell, GrowsTheFlatSideWithoutPressingIntoTheScan)
{
    auto head = growthTestHead(0.1, true);
    GrowthShellParams params = growthTestParams();
    params.targetCvaiPct = -1.0; // remove all asymmetry
    params.shellOffsetMm = 0.0; // the lift would raise the flat side only
    const GrowthShellResult result = buildGrowthShell(head, params);

    ASSERT_TRUE(result.ok);
    ASSERT_TRUE(result.shell);
    ASSERT_EQ(result.shell->GetNumberOfPoints(), head->GetNumberOfPoints());
    EXPECT_DOUBLE_EQ(result.tau, 1.0);
    EXPECT_GT(result.cvaiBefore, 3.0);
    // Two harmonics cannot follow every scan detail; where they dip inside, the scan radius
    // stays, which leaves a little asymmetry.
    EXPECT_LT(result.cvaiAfter, 0.25 * result.cvaiBefore);
    EXPECT_GT(result.maxGrowthMm, 3.0);
    EXPECT_TRUE(result.volumeProfile.valid);
    EXPECT_DOUBLE_EQ(result.confidence, 1.0); // (0.55 + 0.45) x Q_sec 1, + 0.05 capped
    EXPECT_GT(result.growthP98Mm, 1.0);

    // No scan point above z = 0 lies outside the shell (a noise peak's shell point stays on its
    // tangent plane, the faces around it a few hundredths of a millimetre lower; without the
    // clearance step the peaks stand 0.17 mm out), and nothing below the fade-in band (which
    // ends at the growth floor z = 0) moved; their growth is not a number.
    EXPECT_LE(growthTestFarthestScanPointOutside(head, result.shell, 0.0), 0.05);
    std::size_t notANumber = 0;
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
        double s[3];
        double p[3];
        head->GetPoint(i, s);
        result.shell->GetPoint(i, p);
        if (s[2] < 0.0) {
            ASSERT_TRUE(std::isnan(result.pointGrowthMm[i])) << i;
            ++notANumber;
        }
        if (s[2] <= -25.0) {
            ASSERT_TRUE(p[0] == s[0] && p[1] == s[1] && p[2] == s[2]) << i;
        }
    }
    EXPECT_GT(notANumber, 0u);
}

TEST(GrowthShell, CephalicIndexStepWidensOrLengthensAllSlices)
{
    auto head = growthTestHead(0.0, false); // symmetric: no mirror growth
    GrowthShellParams params = growthTestParams();
    params.smoothing = false;
    params.shellOffsetMm = 0.0;
    const GrowthShellResult plain = buildGrowthShell(head, params);
    ASSERT_TRUE(plain.ok);
    EXPECT_EQ(plain.tau, 0.0);
    EXPECT_NEAR(plain.ciBefore, 70.0 / 85.0 * 100.0, 0.5);
    EXPECT_LT(plain.maxGrowthMm, 1e-9) << "nothing to grow";
    EXPECT_NEAR(plain.confidence, 0.55 + 0.05, 1e-12); // tau 0, Q_sec 1, a valid volume profile
    // Without smoothing and growth the shell is the scan, dome included.
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); i += 7)
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(plain.shell->GetPoint(i)[c], head->GetPoint(i)[c]);

    struct Case {
        double targetCi;
        double ciAfter;
    };
    for (const Case& c : {Case{plain.ciBefore + 0.05, plain.ciBefore}, Case{90.0, 90.0}, Case{75.0, 75.0}}) {
        params.targetCiPct = c.targetCi;
        const GrowthShellResult result = buildGrowthShell(head, params);
        ASSERT_TRUE(result.ok);
        EXPECT_NEAR(result.ciAfter, c.ciAfter, 0.05) << c.targetCi;
    }

    // The lift over the 1..4 mm ramp: none for 0.5 mm of widening, half for 2.5 mm, all of the
    // 10 mm offset for 6 mm. The length of the reference slice is about 170 mm.
    for (double widening : {0.5, 2.5, 6.0}) {
        params.targetCiPct = plain.ciBefore + 200.0 * widening / 170.0;
        params.shellOffsetMm = 0.0;
        const double grown = buildGrowthShell(head, params).maxGrowthMm;
        EXPECT_NEAR(grown, widening, 0.1);
        params.shellOffsetMm = 10.0;
        EXPECT_NEAR(buildGrowthShell(head, params).maxGrowthMm, grown + 10.0 * smootherstep((grown - 1.0) / 3.0), 1e-9)
            << widening;
    }
    params.shellOffsetMm = 0.0;

    // Smoothing changes the dome above the slice band.
    params.targetCiPct = 0.0;
    params.shellOffsetMm = 0.0;
    params.smoothing = true;
    const GrowthShellResult smoothed = buildGrowthShell(head, params);
    double domeShift = 0.0;
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i)
        domeShift = std::max(domeShift, std::abs(smoothed.shell->GetPoint(i)[2] - head->GetPoint(i)[2]));
    EXPECT_GT(domeShift, 1e-3);
}

// The CI request is on the scale of the caller's figure for the scan (the cranial page's),
// which reads this head about 2.4 points below the rows' rays: asking for the caller's figure
// changes nothing, asking for 5 % more widens the rows by 5 %, and without a figure of the
// caller's the request is read on the rows' own scale.
TEST(GrowthShell, CephalicIndexRequestIsReadOnTheCallersScale)
{
    auto head = growthTestHead(0.0, false);
    GrowthShellParams params = growthTestParams();
    params.smoothing = false;
    params.shellOffsetMm = 0.0;
    const GrowthShellResult plain = buildGrowthShell(head, params);
    ASSERT_TRUE(plain.ok);
    const double callersFigure = plain.ciBefore - 2.4;
    struct Case {
        double currentCi;
        double targetCi;
        double ciAfter;
    };
    const Case cases[] = {
        {callersFigure, callersFigure, plain.ciBefore},
        {callersFigure, callersFigure * 1.05, plain.ciBefore * 1.05},
        {callersFigure, callersFigure / 1.05, plain.ciBefore / 1.05},
        {0.0, callersFigure, callersFigure},
    };
    for (const Case& c : cases) {
        params.currentCiPct = c.currentCi;
        params.targetCiPct = c.targetCi;
        const GrowthShellResult result = buildGrowthShell(head, params);
        ASSERT_TRUE(result.ok);
        EXPECT_NEAR(result.ciAfter, c.ciAfter, 0.1) << c.currentCi << " -> " << c.targetCi;
        if (c.ciAfter == plain.ciBefore) {
            EXPECT_LT(result.maxGrowthMm, 1e-9) << "the scan's own CI asks for no growth";
        }
    }
}

TEST(GrowthShell, ReportsMissingScansAndUnusableFields)
{
    GrowthShellParams params = growthTestParams();
    params.shellOffsetMm = 7.0;
    const GrowthShellResult none = buildGrowthShell(nullptr, params);
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.diagnostics, std::vector<std::string>{"Tarama mesh yok."});
    EXPECT_EQ(none.shellOffsetMm, 7.0);
    EXPECT_FALSE(none.shell);

    // Rings at whole millimetres 0..60; a band 24..30 at 1.5 mm gives 5 slices.
    auto tube = corpus::openCylinder(60.0, 60.0, 61, 120);
    params.zLowFraction = 0.4;
    params.zHighFraction = 0.5;
    params.sliceStepMm = 1.0;
    const GrowthShellResult few = buildGrowthShell(tube, params);
    EXPECT_FALSE(few.ok);
    EXPECT_EQ(few.diagnostics, (std::vector<std::string>{"Yeterli gecerli eksenel kesit yok (J=5).",
                                                         "RadialField yetersiz — growth shell uretilemedi."}));
}

TEST(GrowthShell, PercentileNeedsSixteenFiniteGrowths)
{
    auto head = growthTestHead(0.1, false);
    GrowthShellParams params = growthTestParams();
    params.growthFloorZ = 1000.0; // every point lies below it
    const GrowthShellResult result = buildGrowthShell(head, params);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.growthP98Mm, 0.0);
    EXPECT_TRUE(
        std::all_of(result.pointGrowthMm.begin(), result.pointGrowthMm.end(), [](float g) { return std::isnan(g); }));
}

TEST(GrowthShell, ScanWithBumpHolesAndSliversGivesAShellOutsideIt)
{
    auto head = growthTestHead(0.1, true);
    // A 4 mm bump on the right side at mid height, marked by the clinician.
    std::vector<vtkIdType> region;
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
        double p[3];
        head->GetPoint(i, p);
        const double d = std::hypot(p[1], p[2] - 60.0);
        if (p[0] > 0.0 && d < 15.0) {
            const double lift = 4.0 * std::cos(d / 15.0 * kGrowthTestPi / 2.0);
            head->GetPoints()->SetPoint(i, p[0] + lift, p[1], p[2]);
            if (d < 10.0)
                region.push_back(i);
        }
    }
    head = corpus::withSliversAndNeedles(head, 150, 52);
    corpus::HoleLayout layout;
    layout.holeCount = 4;
    layout.ringSteps = 1;
    head = corpus::punchHoles(head, layout, 53).mesh;
    ASSERT_GT(region.size(), 20u);
    // Point ids shift when holes drop points: mark the bump again on the final mesh.
    region.clear();
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
        double p[3];
        head->GetPoint(i, p);
        if (p[0] > 0.0 && std::hypot(p[1], p[2] - 60.0) < 10.0)
            region.push_back(i);
    }

    GrowthShellParams params = growthTestParams();
    params.bumpRegions = {region};
    const GrowthShellResult result = buildGrowthShell(head, params);
    ASSERT_TRUE(result.ok);
    ASSERT_EQ(result.shell->GetNumberOfPoints(), head->GetNumberOfPoints());
    EXPECT_LT(result.cvaiAfter, result.cvaiBefore);
    EXPECT_LE(growthTestFarthestScanPointOutside(head, result.shell, 0.0), 0.05);
}
