#include "torso/brace/MillableMould.h"

#include "mesh/ExportGate.h"
#include "mesh/MeshExportWriter.h"
#include "torso/design/DesignJob.h"
#include "support/BracePhantoms.h"
#include "support/ScanCorpus.h"
#include "support/StlCrossingReading.h"
#include "support/StlSolidReading.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <vtkPolyData.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <vector>

using namespace fendral;
using namespace fendral::scoliosis;
using namespace fendral::scoliosis::phantom;

namespace {

// The phantom torso (a cylinder of radius 120 from -100 to 500) with scanner noise and 20
// small scan holes, some of them where the milled range is cut.
vtkSmartPointer<vtkPolyData> holedTorso()
{
    vtkSmartPointer<vtkPolyData> torso = cylinder();
    corpus::addScanNoise(torso, 0.2, 0.3, 5);
    return corpus::punchHoles(torso, {20, 2, 0}, 7).mesh;
}

test::StlSolidCounts writtenAndReadBack(vtkPolyData* solid, const char* name)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QString::fromLatin1(name));
    if (!mesh::writeMeshByExtension(path, solid))
        return {};
    return test::readStlSolid(path.toStdString());
}

} // namespace

TEST(MillableMould, ScanHolesInTheMilledRangeAreClosedSoTheMouldFileIsOneClosedSolid)
{
    BraceDesign design = neutralDesign();
    design.mouldBlock.margin = 42; // range -72 .. 442
    const MouldResult mould =
        computeMould(holedTorso(), cylinderLandmarks(), rightThoracicAnalysis(), design, straightAxis(), nullptr);
    ASSERT_TRUE(mould.ok()) << mould.error;
    ASSERT_GT(corpus::countEdges(mould.fullSurface).boundary, 2 * 360) << "the holes reach the mould";

    // The scan's holes left open: the range's cut and caps cannot close the solid.
    const ManufacturingPlan asScanned = computeMouldPlan(mould, design, true);
    ASSERT_TRUE(asScanned.ok) << asScanned.error;
    const test::StlSolidCounts open = writtenAndReadBack(asScanned.solid, "as_scanned.stl");
    ASSERT_TRUE(open.read);
    EXPECT_GT(open.openEdges + open.nonManifoldEdges, 0) << "the fixture shows the fault";

    const ManufacturingPlan plan = geometry::scoliosis::millableMouldPlan(mould, design);
    ASSERT_TRUE(plan.ok) << plan.error;
    ASSERT_TRUE(plan.solid);
    EXPECT_TRUE(plan.watertight);
    EXPECT_NEAR(plan.zMin, asScanned.zMin, 1e-9);
    EXPECT_NEAR(plan.zMax, asScanned.zMax, 1e-9);
    const test::StlSolidCounts file = writtenAndReadBack(plan.solid, "mould.stl");
    EXPECT_TRUE(file.oneClosedSolid()) << file.text();
    // The cylinder's volume over the range, within the noise and the patches.
    const double expected = kPi * kRadius * kRadius * (plan.zMax - plan.zMin);
    EXPECT_NEAR(file.volumeMm3, expected, 0.01 * expected);
}

TEST(MillableMould, AFailedPlanIsPassedOn)
{
    BraceDesign design = neutralDesign();
    const ManufacturingPlan none = geometry::scoliosis::millableMouldPlan(MouldResult{}, design);
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.error, "scs_mfg_err_no_mould");
    EXPECT_FALSE(none.solid);
}

// A stop asked for at any reported stage (before the run, over the hole patches, between the
// solid's clip, caps, clean, fill, normals, volume and trim lines) ends the plan without a
// solid; the same flag cleared lets the next run finish with the solid of an unstopped one.
TEST(MillableMould, AStopAtAnyStageEndsWithoutASolidAndTheNextRunCompletes)
{
    BraceDesign design = neutralDesign();
    design.mouldBlock.margin = 42;
    const MouldResult mould =
        computeMould(holedTorso(), cylinderLandmarks(), rightThoracicAnalysis(), design, straightAxis(), nullptr);
    ASSERT_TRUE(mould.ok()) << mould.error;

    std::atomic<bool> cancel{false};
    std::vector<int> reports;
    const ManufacturingPlan whole =
        geometry::scoliosis::millableMouldPlan(mould, design, &cancel, [&reports](int p) { reports.push_back(p); });
    ASSERT_TRUE(whole.ok) << whole.error;
    ASSERT_TRUE(whole.solid);
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_EQ(reports.front(), 0);
    EXPECT_EQ(reports.back(), 100);
    std::vector<int> stages(reports.begin(), reports.end());
    stages.erase(std::unique(stages.begin(), stages.end()), stages.end());
    ASSERT_GE(std::count_if(stages.begin(), stages.end(), [](int p) { return p >= 50; }), 8)
        << "the solid's stages each report";
    ASSERT_GE(std::count_if(stages.begin(), stages.end(), [](int p) { return p > 2 && p < 50; }), 2)
        << "the holes report";

    // 100 is the end: a stop asked for after it finds the work done.
    stages.pop_back();
    for (const int stage : stages) {
        cancel = false;
        std::vector<int> heard;
        const ManufacturingPlan stopped = geometry::scoliosis::millableMouldPlan(mould, design, &cancel, [&](int p) {
            heard.push_back(p);
            if (p >= stage)
                cancel = true;
        });
        EXPECT_FALSE(stopped.ok) << "stopped at " << stage;
        EXPECT_EQ(stopped.error, kMouldPlanCancelledKey) << "stopped at " << stage;
        EXPECT_FALSE(stopped.solid) << "stopped at " << stage;
        // The stop comes before the next step: nothing is reported after it.
        EXPECT_EQ(std::count_if(heard.begin(), heard.end(), [stage](int p) { return p > stage; }), 0)
            << "stopped at " << stage;
    }
    cancel = true;
    const ManufacturingPlan before = geometry::scoliosis::millableMouldPlan(mould, design, &cancel);
    EXPECT_FALSE(before.ok);
    EXPECT_EQ(before.error, kMouldPlanCancelledKey);

    cancel = false;
    const ManufacturingPlan again = geometry::scoliosis::millableMouldPlan(mould, design, &cancel);
    ASSERT_TRUE(again.ok) << again.error;
    ASSERT_TRUE(again.solid);
    EXPECT_TRUE(again.watertight);
    EXPECT_EQ(again.solid->GetNumberOfCells(), whole.solid->GetNumberOfCells());
    EXPECT_NEAR(again.mouldVolume, whole.mouldVolume, 1e-9 * whole.mouldVolume);
}

// A scan-like torso (scanner noise, the holes under the arms, the arms scanned apart from it)
// with 60 small scan holes: holes whose border folds in every plane, a cut through a point of
// the scan and the loose arms still give one closed, outward, manifold mould file. The block
// is sized for that solid and its trim lines run on it: the arms are neither milled nor
// measured (they widened the block to their own span, and a trim line could run out onto them).
TEST(MillableMould, AScanLikeTorsoWithSixtyHolesAndLooseArmsIsMilledAsOneClosedSolidInABlockSizedForIt)
{
    const DesignJobInput job = scanLikeDesignJob(corpus::punchHoles(scanLikeTorso(150000), {60, 2, 0}, 5).mesh);
    const MouldResult mould = runDesignJob(job, nullptr).mould;
    ASSERT_TRUE(mould.ok()) << mould.error;

    const ManufacturingPlan plan = geometry::scoliosis::millableMouldPlan(mould, job.design);
    ASSERT_TRUE(plan.ok) << plan.error;
    EXPECT_TRUE(plan.watertight);
    const test::StlSolidCounts file = writtenAndReadBack(plan.solid, "torso_mould.stl");
    EXPECT_TRUE(file.oneClosedSolid()) << file.text();
    EXPECT_GT(file.volumeMm3, 0.9 * plan.mouldVolume * 1000.0);

    // The solid fills its stock but for the allowance on every side.
    const double allowance = job.design.mouldBlock.allowance;
    double b[6];
    plan.solid->GetBounds(b);
    const double stock[3] = {plan.stockX, plan.stockY, plan.stockZ};
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(b[2 * axis], allowance, 1.0) << "axis " << axis;
        EXPECT_NEAR(b[2 * axis + 1], stock[axis] - allowance, 1.0) << "axis " << axis;
    }
    // The page's plan (no solid) names the same block.
    const ManufacturingPlan shown = computeMouldPlan(mould, job.design, false);
    ASSERT_TRUE(shown.ok) << shown.error;
    EXPECT_NEAR(shown.stockX, plan.stockX, 1.0);
    EXPECT_NEAR(shown.stockY, plan.stockY, 1.0);
    // Both trim lines go all round the solid and nowhere beside it.
    EXPECT_GE(plan.lowerLine.size(), 100u);
    EXPECT_GE(plan.upperLine.size(), 100u);
    for (const auto* line : {&plan.lowerLine, &plan.upperLine}) {
        const auto beside = std::count_if(line->begin(), line->end(), [&b](const std::array<double, 3>& p) {
            return p[0] < b[0] - 1.0 || p[0] > b[1] + 1.0 || p[1] < b[2] - 1.0 || p[1] > b[3] + 1.0;
        });
        EXPECT_EQ(beside, 0) << (line == &plan.upperLine ? "upper" : "lower") << " trim line";
    }
}

namespace {

// The number of crossing pairs of a surface, counted by the tests' own reader in its STL file.
std::int64_t crossingPairsInFile(vtkPolyData* surface, const char* name)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QString::fromLatin1(name));
    if (!mesh::writeMeshByExtension(path, surface))
        return -1;
    return test::countStlCrossings(path.toStdString());
}

} // namespace

// Pads centimetres deep on a torso whose scanner noise tilts its vertex normals by tens of
// degrees from one point to the next: moving the points along those normals folded the
// moved surface through itself (over 27,000 crossing pairs on the scan-like torso). The pads
// move the surface along normals averaged over the neighbourhood, so the moved surface
// crosses itself nowhere the scan does not.
TEST(MillableMould, DeepPadsMoveANoisyTorsoWithoutFoldingIt)
{
    vtkSmartPointer<vtkPolyData> torso = cylinder();
    corpus::addScanNoise(torso, 0.0, 0.6, 9);
    ASSERT_EQ(crossingPairsInFile(torso, "scan.stl"), 0) << "radial noise alone folds nothing";
    BraceDesign design = neutralDesign();
    for (const double depth : {-15.0, 20.0}) {
        BracePad pad;
        pad.anchor = 8;
        pad.level = 8;
        pad.angle = depth < 0 ? -40.0 : 140.0;
        pad.width = 110;
        pad.height = 100;
        pad.depth = depth;
        design.pads.push_back(pad);
    }
    const MouldResult mould =
        computeMould(torso, cylinderLandmarks(), rightThoracicAnalysis(), design, straightAxis(), nullptr);
    ASSERT_TRUE(mould.ok()) << mould.error;
    EXPECT_NEAR(mould.deepestPressure, 15.0, 0.5);
    EXPECT_NEAR(mould.widestRelief, 20.0, 0.5);
    EXPECT_EQ(crossingPairsInFile(mould.fullSurface, "moved.stl"), 0);
}

// The benchmark's torso: about 300k points with scanner noise that also folds a few of the
// scan's own triangles, 60 small scan holes, loose arms and the template's pads up to 16 mm
// deep. Its mould file is one closed solid that crosses itself nowhere (before: 27,147
// crossing pairs, refused at the export gate), and the plan's volume is the file's.
TEST(MillableMould, TheMouldOfANoisyTorsoUnderDeepPadsCrossesItselfNowhere)
{
    const DesignJobInput job = scanLikeDesignJob(corpus::punchHoles(scanLikeTorso(300000), {60, 2, 0}, 5).mesh);
    const MouldResult mould = runDesignJob(job, nullptr).mould;
    ASSERT_TRUE(mould.ok()) << mould.error;

    const ManufacturingPlan plan = geometry::scoliosis::millableMouldPlan(mould, job.design);
    ASSERT_TRUE(plan.ok) << plan.error;
    EXPECT_TRUE(plan.watertight);
    const mesh::ExportVerdict verdict = mesh::checkForExport(plan.solid, {});
    EXPECT_TRUE(verdict.passed()) << verdict.failures.join(QLatin1Char('|')).toStdString();

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("noisy_mould.stl"));
    ASSERT_TRUE(mesh::writeMeshByExtension(path, plan.solid));
    const test::StlSolidCounts file = test::readStlSolid(path.toStdString());
    EXPECT_TRUE(file.oneClosedSolid()) << file.text();
    EXPECT_EQ(test::countStlCrossings(path.toStdString()), 0);
    EXPECT_NEAR(plan.mouldVolume * 1000.0, file.volumeMm3, 1e-3 * file.volumeMm3);
}
