/*
 * Fills a ReportDataSources bundle piece by piece, hands it to assembleReportData and checks which
 * pieces reach the finished record. The cases turn on precedence: an exported plan against the
 * job's plan, the aligned scan against the shell, one curve against the other. Most inputs differ
 * in size or point count, so a single figure in the record tells which source was used.
 */
#include "torso/design/ScoliosisReportData.h"

#include "support/BracePhantoms.h"
#include "support/BraceShellSurfaces.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>

using namespace fendral::scoliosis;

namespace {

// sizeX serves as a label that shows which plan the record took, 111 or 222 below. The solid is
// filled so that a null solid in the record proves it was dropped, not that it was never there.
ManufacturingPlan planOfSize(double sizeX)
{
    ManufacturingPlan plan;
    plan.ok = true;
    plan.sizeX = sizeX;
    plan.solid = fendral::testing::cylinderArc(10.0, 10.0, 360.0, 8, 2);
    return plan;
}

} // namespace

TEST(ScoliosisReportData, WithoutAWorkingMeshTheRecordIsInvalid)
{
    const auto data = assembleReportData({});
    // Empty sources still give a record, never null, so a caller tests valid and not the pointer.
    // The level 8 and the risser of -1 are what an unfilled record carries.
    ASSERT_NE(data, nullptr);
    EXPECT_FALSE(data->valid);
    EXPECT_EQ(data->apexLevel, 8);
    EXPECT_EQ(data->clinical.risser, -1);
}

TEST(ScoliosisReportData, ExportedPlanStandsOnlyForTheDesignItWasExportedFrom)
{
    auto mesh = fendral::testing::cylinderArc(120.0, 300.0, 360.0, 36, 10);
    DesignJobResult job;
    job.plan = planOfSize(111.0);
    const ManufacturingPlan exported = planOfSize(222.0);
    BraceDesign exportedFrom;
    exportedFrom.valid = true;

    ReportDataSources sources;
    sources.workingMesh = mesh;
    sources.design = exportedFrom;
    // The sources borrow the job, the exported plan and its design by pointer, so these locals
    // must outlive every assembleReportData call. The design itself is held by value, which lets
    // the test alter it below while exportedFrom stays as it was.
    sources.result = &job;
    sources.exportedPlan = &exported;
    sources.exportedPlanDesign = &exportedFrom;
    auto data = assembleReportData(sources);
    EXPECT_TRUE(data->valid);
    EXPECT_TRUE(data->planFromExport);
    EXPECT_EQ(data->plan.sizeX, 222.0);
    EXPECT_EQ(data->plan.solid, nullptr);
    EXPECT_EQ(data->pointCount, mesh->GetNumberOfPoints());
    EXPECT_NEAR(data->heightMm, 300.0, 1e-4);

    // The design changed after the export: the old export's plan no longer describes it.
    sources.design.shell.wall = 5.0;
    data = assembleReportData(sources);
    EXPECT_FALSE(data->planFromExport);
    EXPECT_EQ(data->plan.sizeX, 111.0);
    EXPECT_EQ(data->plan.solid, nullptr);

    // The design equals exportedFrom again, so the cleared ok flag is the one reason left to
    // refuse the exported plan.
    ManufacturingPlan failed = exported;
    failed.ok = false;
    sources.design = exportedFrom;
    sources.exportedPlan = &failed;
    EXPECT_FALSE(assembleReportData(sources)->planFromExport);
}

TEST(ScoliosisReportData, ApexSectionAtTheMajorCurveWithClampedLevel)
{
    auto scan = phantom::cylinder();
    const TorsoLandmarks torso = phantom::cylinderLandmarks();
    ReportDataSources sources;
    sources.workingMesh = scan;
    sources.alignedSurface = scan;
    sources.torso = torso;
    sources.torsoEstimated = true;
    struct Case {
        double mtCobb, tlCobb;
        int mtApex, tlApex, level;
    };
    // Equal angles (30, 30) go to mt and give its apex 8; with 20 against 30 tl wins and gives 14.
    // The last two rows pass the ends of the range: apex 0 is raised to 1 and apex 18 is lowered
    // to 17.
    const Case cases[] = {{30, 30, 8, 14, 8}, {20, 30, 8, 14, 14}, {30, 10, 0, 14, 1}, {10, 30, 8, 18, 17}};
    for (const Case& c : cases) {
        sources.analysis.mt.cobb = c.mtCobb;
        sources.analysis.tl.cobb = c.tlCobb;
        sources.analysis.mt.apex = c.mtApex;
        sources.analysis.tl.apex = c.tlApex;
        const auto data = assembleReportData(sources);
        EXPECT_EQ(data->apexLevel, c.level) << c.mtCobb << " " << c.tlCobb;
        EXPECT_EQ(data->apexZ, TorsoLandmarks::levelPoint(torso, c.level)[2]);
        EXPECT_FALSE(data->scanContour.empty());
        EXPECT_TRUE(data->braceContours.empty()); // no computed mould
        EXPECT_FALSE(data->map.valid);
    }
    // The surface and landmarks stay in place; dropping the estimated flag alone is enough to
    // leave the contour out.
    sources.torsoEstimated = false;
    EXPECT_TRUE(assembleReportData(sources)->scanContour.empty());
}

// The methodology describes the trunk scan: with the shell as the working mesh its figures
// still come from the aligned scan.
TEST(ScoliosisReportData, TheScanFiguresAreTheScansNotTheShells)
{
    auto scan = fendral::testing::cylinderArc(120.0, 559.0, 360.0, 72, 40);
    auto shell = fendral::testing::cylinderArc(125.0, 394.0, 360.0, 36, 10);
    // The later counts could not tell the scan from the shell if both meshes had the same number
    // of points.
    ASSERT_NE(scan->GetNumberOfPoints(), shell->GetNumberOfPoints());
    ReportDataSources sources;
    sources.workingMesh = shell;
    sources.alignedSurface = scan;
    sources.shellIsWorkingMesh = true;
    sources.shellIsCurrent = true;
    sources.scanFileName = "torso_rt.stl";
    const auto data = assembleReportData(sources);
    EXPECT_EQ(data->pointCount, scan->GetNumberOfPoints());
    EXPECT_EQ(data->cellCount, scan->GetNumberOfCells());
    EXPECT_NEAR(data->heightMm, 559.0, 1e-4);
    EXPECT_EQ(data->scanFileName, "torso_rt.stl");
}

TEST(ScoliosisReportData, MetricsOnlyForACurrentShellAndVisitsOnlyWithAKey)
{
    fendral::test::coreApp();
    VisitRecord visit;
    visit.id = "20260102_100000";
    // The visit is on disk before anything is assembled, so the empty list below comes from the
    // absent key and not from an empty store.
    ASSERT_TRUE(writeVisit(QStringLiteral("P-9"), visit, nullptr, nullptr));

    auto mesh = fendral::testing::cylinderArc(120.0, 300.0, 360.0, 36, 10);
    ReportDataSources sources;
    sources.workingMesh = mesh;
    sources.metrics.massG = 400.0;
    sources.shellIsWorkingMesh = true;
    EXPECT_EQ(assembleReportData(sources)->metrics.massG, 0.0); // stale shell
    EXPECT_TRUE(assembleReportData(sources)->visits.empty()); // no key
    sources.shellIsCurrent = true;
    sources.visitKey = QStringLiteral("P-9");
    const auto data = assembleReportData(sources);
    EXPECT_EQ(data->metrics.massG, 400.0);
    // No aligned surface was given and the working mesh is the shell, so there is no scan to count
    // and the figure stays 0.
    EXPECT_EQ(data->pointCount, 0) << "the shell's points are not the scan's";
    ASSERT_EQ(data->visits.size(), 1u);
    EXPECT_EQ(data->visits.front().id, visit.id);
}
