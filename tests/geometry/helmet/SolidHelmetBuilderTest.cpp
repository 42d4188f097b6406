/*
 * Runs SolidHelmetBuilder::build on simple liners and heads and checks the result it returns: the
 * solid, its wall figures, the volume gate and the log. Domes and balls of known radius let wall
 * and volume be compared with closed formulas. Log lines are matched as exact text or by their
 * beginning, so the builder's wording and the position of some lines are part of what is tested.
 * Inputs that cannot be built, or gates that cannot be judged, must be reported in the log rather
 * than guessed at.
 */
#include "geometry/helmet/SolidHelmetBuilder.h"

#include "ScanCorpus.h"
#include "SolidHelmetTestParams.h"
#include "WallTestSupport.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace fendral;
using namespace fendral::tools::helmet::shell;

namespace {

vtkSmartPointer<vtkPolyData> solidTestLiner()
{
    return corpus::openDome(80.0, 30, 96);
}

vtkSmartPointer<vtkPolyData> solidTestHead(double radius)
{
    return corpus::sphere(radius, 40, 80);
}

bool solidTestLogHas(const SolidHelmetResult& r, const std::string& line)
{
    // Matches a whole line, so numbers inside it have to be formatted exactly as the builder does.
    return std::find(r.log.begin(), r.log.end(), line) != r.log.end();
}

} // namespace

TEST(SolidHelmetBuilder, NothingToOffsetStopsWithOneLine)
{
    auto lines = vtkSmartPointer<vtkPolyData>::New();
    vtkNew<vtkPoints> points;
    vtkNew<vtkCellArray> cells;
    // A polyline through (0,0), (1,1), (2,4), (3,9): the mesh has points and a cell but no
    // triangle, which is a different refusal from a null liner.
    for (int i = 0; i < 4; ++i) {
        points->InsertNextPoint(i, i * i, 0.0);
    }
    const vtkIdType polyline[4] = {0, 1, 2, 3};
    cells->InsertNextCell(4, polyline);
    lines->SetPoints(points);
    lines->SetLines(cells);
    struct Case {
        vtkPolyData* liner;
        const char* line;
    };
    for (const Case c : {Case{nullptr, "Boş innerLinerMesh"}, Case{lines, "innerLinerMesh üçgen içermiyor"}}) {
        const SolidHelmetResult r = SolidHelmetBuilder::build(c.liner, nullptr, test::solidHelmetTestParams());
        EXPECT_EQ(r.log, std::vector<std::string>{c.line});
        EXPECT_EQ(r.solid, nullptr);
        EXPECT_EQ(r.linerSurface, nullptr);
        // -1 means not measured, which keeps it apart from a measured count of 0.
        EXPECT_EQ(r.boundaryEdgeCount, -1);
        EXPECT_EQ(r.selfIntersectionPairs, -1);
        EXPECT_FALSE(r.valid);
    }
}

TEST(SolidHelmetBuilder, FlaredDomeBecomesAValidShellGradedFromTheTrimLine)
{
    auto head = solidTestHead(70.0);
    const SolidHelmetResult r = SolidHelmetBuilder::build(solidTestLiner(), head, test::solidHelmetTestParams());
    ASSERT_NE(r.solid, nullptr);
    EXPECT_TRUE(r.flareApplied);
    EXPECT_EQ(r.flareAngleDeg, 15.0);
    EXPECT_NEAR(r.flareBandMm, 11.0, 1e-9);
    EXPECT_GT(r.flareRimOffsetMm, 0.0);
    EXPECT_EQ(r.boundaryLoopCount, 1);
    // The trim line is the rim circle of the 80 mm dome, 2 pi 80 = 502.7 mm, with 1 percent
    // allowed for its straight edges.
    EXPECT_NEAR(r.trimlinePerimeterMm, 2.0 * M_PI * 80.0, 0.01 * 2.0 * M_PI * 80.0);
    EXPECT_TRUE(r.watertight);
    EXPECT_TRUE(r.manifold);
    EXPECT_EQ(r.partCount, 1);
    EXPECT_TRUE(r.valid);
    EXPECT_NEAR(r.trimWallMm, 3.0, 0.05);
    EXPECT_NEAR(r.peakWallMm, 4.0, 0.05);
    EXPECT_NEAR(r.minWallMm, 3.0, 0.1);
    EXPECT_NEAR(r.maxWallMm, 4.0, 0.1);
    EXPECT_TRUE(r.wallOk);
    // The self-intersection check was not asked for, so the count stays at -1 even though the
    // solid is valid.
    EXPECT_EQ(r.selfIntersectionPairs, -1);
    // The gate: the plane 2 mm above the trim line, the cavity holds the head there plus 10 cc.
    EXPECT_TRUE(r.volumeGateChecked);
    EXPECT_TRUE(r.volumeGatePassed);
    EXPECT_NEAR(r.referencePlaneNormal[2], 1.0, 1e-6);
    // Volume in cc of a ball's cap of height h, pi h^2 (3R - h) / 3. The height is the head's top
    // at 70 minus the plane's z: a plane at z = 2 gives h = 68 and about 687.6 cc.
    const double cap = [](double radius, double h) {
        return M_PI * h * h * (3.0 * radius - h) / 3.0 / 1000.0;
    }(70.0, 68.0 - r.referencePlaneOrigin[2] + 2.0);
    EXPECT_NEAR(r.headVolumeCc, cap, 0.03 * cap);
    EXPECT_EQ(r.growthAllowanceCc, 10.0);
    EXPECT_FALSE(r.growthEstimated);
    EXPECT_NEAR(r.requiredVolumeCc, r.headVolumeCc + 10.0, 1e-9);
    EXPECT_GT(r.cavityVolumeCc, r.requiredVolumeCc);
    for (const std::string& line : r.log) {
        // The only remark allowed: the ray measure across the rounded rim of the final solid.
        EXPECT_EQ(line.rfind("Trimline duvarı hedefin altında (nihai katıda ölçüldü): ", 0), 0u) << line;
    }
}

TEST(SolidHelmetBuilder, NoisyDomeWithSmallHolesStaysOneClosedShell)
{
    auto liner = solidTestLiner();
    corpus::addScanNoise(liner, 0.2, 0.15, 31);
    corpus::HoleLayout layout;
    layout.holeCount = 4;
    layout.ringSteps = 1;
    auto holed = corpus::punchHoles(liner, layout, 5).mesh;
    SolidHelmetParams params = test::solidHelmetTestParams();
    params.checkSelfIntersections = true;
    const SolidHelmetResult r = SolidHelmetBuilder::build(holed, solidTestHead(70.0), params);
    ASSERT_NE(r.solid, nullptr);
    // The trim line and the small holes are counted as loops of the input liner, though the
    // finished solid is closed.
    EXPECT_GT(r.boundaryLoopCount, 1);
    EXPECT_TRUE(r.watertight);
    EXPECT_EQ(r.partCount, 1);
    // Zero or more shows that the check ran; it does not demand that no pairs were found.
    EXPECT_GE(r.selfIntersectionPairs, 0);
    // The small holes are filled for the cavity, the trim line stays its opening.
    EXPECT_TRUE(r.volumeGateChecked);
}

TEST(SolidHelmetBuilder, WallFollowsTheTrimAndPeakSettings)
{
    struct Case {
        const char* name;
        double flareAngle;
        double trim;
        double peak;
        double expectedTrimWall;
        double expectedPeakWall;
    };
    // A flare angle of 0 turns the flare off but keeps the wall graded from 3 to 4. With trim 5
    // above peak 4 the larger value is used throughout, so the peak is 5 as well.
    for (const Case c : {Case{"no flare, still graded", 0.0, 3.0, 4.0, 3.0, 4.0},
                         Case{"trim above peak: uniform", 15.0, 5.0, 4.0, 5.0, 5.0}}) {
        SolidHelmetParams params = test::solidHelmetTestParams();
        params.flareAngleDeg = c.flareAngle;
        params.trimThicknessMm = c.trim;
        params.peakThicknessMm = c.peak;
        const SolidHelmetResult r = SolidHelmetBuilder::build(solidTestLiner(), solidTestHead(70.0), params);
        ASSERT_NE(r.solid, nullptr) << c.name;
        EXPECT_EQ(r.flareApplied, c.flareAngle > 0.0) << c.name;
        EXPECT_NEAR(r.trimWallMm, c.expectedTrimWall, 0.05) << c.name;
        EXPECT_NEAR(r.peakWallMm, c.expectedPeakWall, 0.05) << c.name;
        // Switching the flare off is a setting and must not be logged as a flare that failed.
        EXPECT_FALSE(solidTestLogHas(r, "Flare uygulanamadı")) << c.name;
        EXPECT_TRUE(r.wallOk) << c.name;
        EXPECT_TRUE(r.valid) << c.name;
    }
}

TEST(SolidHelmetBuilder, ClosedLinerGetsAUniformPeakWallAndNoGate)
{
    const SolidHelmetResult r =
        SolidHelmetBuilder::build(corpus::sphere(80.0, 30, 60), solidTestHead(70.0), test::solidHelmetTestParams());
    ASSERT_NE(r.solid, nullptr);
    EXPECT_FALSE(r.flareApplied);
    EXPECT_NEAR(r.minWallMm, 4.0, 0.01);
    EXPECT_NEAR(r.maxWallMm, 4.0, 0.01);
    // Without a trim line there is nowhere to measure the trim wall, so it equals the smallest
    // wall exactly.
    EXPECT_EQ(r.trimWallMm, r.minWallMm);
    // Two lines are needed before front and back can be different remarks.
    ASSERT_GE(r.log.size(), 2u);
    EXPECT_EQ(r.log.front(), "Trimline döngüsü bulunamadı (kapalı ya da bozuk giriş): flare atlandı, kalınlık sabit "
                             "tepe değeri");
    EXPECT_EQ(r.log.back(), "Hacim kapısı denetlenmedi: trimline yok");
    EXPECT_FALSE(r.volumeGateChecked);
    // Two closed skins without a rim: two parts, still valid.
    EXPECT_TRUE(solidTestLogHas(r, "Katı kabuk 2 bağlı parçadan oluşuyor (beklenen 1)"));
    EXPECT_TRUE(r.valid);
}

TEST(SolidHelmetBuilder, VolumeGateOutcomes)
{
    auto liner = solidTestLiner();
    {
        SolidHelmetParams params = test::solidHelmetTestParams();
        params.threeWeekGrowthCc = -1.0;
        params.headCircumferenceCm = 45.0;
        const SolidHelmetResult r = SolidHelmetBuilder::build(liner, solidTestHead(70.0), params);
        EXPECT_TRUE(r.growthEstimated);
        // A negative growth asks for an estimate from the head's volume and circumference. With 45
        // cm the factor is about 0.046, so a head of 687.6 cc is allowed about 31.6 cc.
        EXPECT_NEAR(r.growthAllowanceCc, 21.0 / 30.4375 / 45.0 * r.headVolumeCc * 3.0, 1e-9);
        EXPECT_TRUE(r.volumeGateChecked);
    }
    {
        SolidHelmetParams params = test::solidHelmetTestParams();
        // Zero is a growth that was given, not a missing one, so nothing is estimated and the
        // cavity has to hold just the head.
        params.threeWeekGrowthCc = 0.0;
        const SolidHelmetResult r = SolidHelmetBuilder::build(liner, solidTestHead(70.0), params);
        EXPECT_EQ(r.growthAllowanceCc, 0.0);
        EXPECT_FALSE(r.growthEstimated);
        EXPECT_TRUE(r.volumeGatePassed);
    }
    {
        SolidHelmetParams params = test::solidHelmetTestParams();
        // With no growth given and a circumference of 0 there is nothing to estimate from, so the
        // gate is left unjudged and the last log line says why.
        params.threeWeekGrowthCc = -1.0;
        const SolidHelmetResult r = SolidHelmetBuilder::build(liner, solidTestHead(70.0), params);
        EXPECT_FALSE(r.volumeGateChecked);
        EXPECT_EQ(r.log.back(),
                  "Hacim kapısı denetlenmedi: ΔV_3hafta verilmedi (threeWeekGrowthCc < 0, headCircumferenceCm = 0)");
    }
    {
        // Without a head the shell is still built and its cavity measured; just the comparison is
        // left out.
        const SolidHelmetResult r = SolidHelmetBuilder::build(liner, nullptr, test::solidHelmetTestParams());
        EXPECT_TRUE(r.valid);
        EXPECT_GT(r.cavityVolumeCc, 0.0);
        EXPECT_EQ(r.log.back(), "Hacim kapısı denetlenmedi: kafa taraması yok");
    }
    {
        // A head that nearly fills the liner leaves no room for 50 cc of growth.
        SolidHelmetParams params = test::solidHelmetTestParams();
        params.threeWeekGrowthCc = 50.0;
        // Above a plane at z = 2 the 80 mm liner holds about 1032 cc and the 79.5 mm head takes
        // about 1013, which leaves some 19 cc against the 50 required.
        const SolidHelmetResult r = SolidHelmetBuilder::build(liner, solidTestHead(79.5), params);
        EXPECT_TRUE(r.volumeGateChecked);
        EXPECT_FALSE(r.volumeGatePassed);
        ASSERT_FALSE(r.log.empty());
        EXPECT_EQ(r.log.back().rfind("İç hacim kuralı ihlali: V_kask_iç ", 0), 0u) << r.log.back();
    }
}

// The cavity the gate weighs is the room the head has: inside the foam where the shell is lined.
// An 80 mm liner lined by foam whose head side is a 75 mm dome holds a 74.5 mm head but not its
// growth, though the liner alone would hold both with room to spare; and a head scan with the small
// holes a scanner leaves is still weighed (its holes closed, its neck left open).
TEST(SolidHelmetBuilder, TheVolumeGateWeighsTheRoomInsideTheFoamAndAHeadScanWithHoles)
{
    auto liner = solidTestLiner();
    const vtkSmartPointer<vtkPolyData> foam = corpus::openDome(75.0, 30, 96);
    // Head scans stop at the neck.
    const vtkSmartPointer<vtkPolyData> head = corpus::openDome(74.5, 30, 96);
    const corpus::PunchedHoles holed = corpus::punchHoles(head, {12, 1, 0}, 3u);
    // Makes sure the third case really has its holes; a head left whole would repeat the second
    // case.
    ASSERT_EQ(holed.holes, 12);
    SolidHelmetParams params = test::solidHelmetTestParams();
    params.threeWeekGrowthCc = -1.0;
    // The head's radius of 74.5 mm is 7.45 cm, so the circumference is about 46.8 cm, the unit
    // this setting takes.
    params.headCircumferenceCm = 2.0 * M_PI * 7.45;
    const struct {
        const char* name;
        vtkSmartPointer<vtkPolyData> head;
        vtkSmartPointer<vtkPolyData> foam;
        double cavityRadiusMm;
        bool passes;
    } cases[] = {
        {"unlined", head, nullptr, 80.0, true},
        {"lined", head, foam, 75.0, false},
        {"lined, the scan with holes", holed.mesh, foam, 75.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SolidHelmetResult r = SolidHelmetBuilder::build(liner, c.head, params, nullptr, c.foam);
        ASSERT_TRUE(r.volumeGateChecked) << r.log.back();
        EXPECT_EQ(r.volumeGatePassed, c.passes) << r.cavityVolumeCc << " cc < " << r.requiredVolumeCc << " cc";
        // The half ball above the plane 2 mm beyond the rim: a cap of height radius - 2.
        const auto cap = [](double radius) {
            const double h = radius - 2.0;
            return M_PI * h * h * (3.0 * radius - h) / 3.0 / 1000.0;
        };
        EXPECT_NEAR(r.cavityVolumeCc, cap(c.cavityRadiusMm), 0.02 * cap(c.cavityRadiusMm));
        // The same head volume is expected with and without holes, so closing them must not shift
        // it by more than 2 percent.
        EXPECT_NEAR(r.headVolumeCc, cap(74.5), 0.02 * cap(74.5));
        // The violation line has to appear exactly when the gate fails, with both volumes written
        // by std::to_string to six decimals.
        EXPECT_EQ(solidTestLogHas(r, "İç hacim kuralı ihlali: V_kask_iç " + std::to_string(r.cavityVolumeCc) +
                                         " cc < V_kafa + ΔV_3hafta " + std::to_string(r.requiredVolumeCc) + " cc"),
                  !c.passes);
    }
}
