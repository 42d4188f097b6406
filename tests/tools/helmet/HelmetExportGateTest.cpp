#include "tools/helmet/HelmetExportGate.h"

#include "ScanCorpus.h"
#include "WrittenStl.h"
#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "mesh/ExportGate.h"
#include "support/StlWallReading.h"
#include "support/TestEnvironment.h"
#include "tools/helmet/DesignSession.h"
#include "tools/helmet/DesignSnapshot.h"
#include "tools/helmet/HelmetAssembly.h"
#include "tools/helmet/ShellBuildJob.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <vtkPolyData.h>

using namespace fendral;

namespace {

vtkSmartPointer<vtkPolyData> movedUp(vtkSmartPointer<vtkPolyData> part, double dz)
{
    for (vtkIdType i = 0; i < part->GetNumberOfPoints(); ++i) {
        double p[3];
        part->GetPoint(i, p);
        part->GetPoints()->SetPoint(i, p[0], p[1], p[2] + dz);
    }
    return part;
}

} // namespace

// The helmet file holds what the design makes: shell and lid, and a key for each lock seat. A
// loose sliver the measure counted among the small parts is no lock part: the gate names it.
TEST(HelmetExportGate, TheFileHoldsShellLidAndOneKeyPerLockSeatAndNoMore)
{
    test::guiApp();
    tools::helmet::session::DesignSnapshot design;
    design.railMeasured = true;
    design.lockSeats = 2;
    design.lockParts = 3; // two keys and a sliver
    const mesh::ExportExpectations expected = tools::helmet::helmetExportExpectations(design);
    EXPECT_EQ(expected.parts, 4);

    auto helmet = corpus::twoShells(
        corpus::twoShells(corpus::helmetShell(94.0, 90.0, 30, 60),
                          movedUp(corpus::helmetShell(40.0, 36.0, 12, 24), 200.0)),
        corpus::twoShells(movedUp(corpus::sphere(5.0, 8, 12), 300.0), movedUp(corpus::sphere(5.0, 8, 12), 330.0)));
    EXPECT_TRUE(mesh::checkForExport(helmet, expected).passed());
    const auto withSliver = corpus::twoShells(helmet, movedUp(corpus::sphere(0.5, 6, 8), 360.0));
    const mesh::ExportVerdict verdict = mesh::checkForExport(withSliver, expected);
    EXPECT_FALSE(verdict.passed());
    EXPECT_EQ(verdict.measure.pieceCount(), 5);
    EXPECT_EQ(verdict.failures.size(), 1) << verdict.failures.join(QLatin1Char('|')).toStdString();

    design.railMeasured = false;
    EXPECT_EQ(tools::helmet::helmetExportExpectations(design).parts, 0) << "before the measure, pieces are named only";
}

// On the pipeline the built shell is one solid, two once the lid has cut it, and the volume
// step adds a key for each of the lid's lock seats; a new shell is one again, and undoing the
// cut (back to the checkpoint before it) makes it one again.
TEST(HelmetExportGate, ThePipelinesShellIsWhatTheLidAndTheLocksMadeOfIt)
{
    using tools::helmet::helmetExportExpectations;
    tools::helmet::session::DesignSession session;
    session.setTargetCommitted(true);
    session.setZonesApplied(true);
    EXPECT_EQ(helmetExportExpectations(session.snapshot()).parts, 0) << "no shell yet";
    session.setShellBuilt(true);
    session.setLidLockSeats(2);
    EXPECT_EQ(helmetExportExpectations(session.snapshot()).parts, 1);
    const tools::helmet::session::HelmetDesignCheckpoint beforeTheCut = session.captureCheckpoint();
    session.setShellSplitByLid();
    EXPECT_EQ(helmetExportExpectations(session.snapshot()).parts, 2);
    session.setShellLockKeys();
    EXPECT_EQ(helmetExportExpectations(session.snapshot()).parts, 4);
    session.restoreCheckpoint(beforeTheCut);
    EXPECT_EQ(helmetExportExpectations(session.snapshot()).parts, 1);
    session.setShellSplitByLid();
    session.setShellLockKeys();
    session.setShellBuilt(true);
    EXPECT_EQ(helmetExportExpectations(session.snapshot()).parts, 1) << "a new shell is whole, without locks";
}

// The pipeline's helmet file is judged by the thinnest wall the shell step measured on the
// shell it built: a shell built at 4 mm passes and the gate's text names that wall, which this
// test's own rays in the written file do not undercut; one built at 2 mm is failed with its
// wall and the least a helmet may have.
TEST(HelmetExportGate, ThePipelinesFileIsJudgedByTheWallTheShellStepMeasured)
{
    test::guiApp();
    const auto dome = corpus::openDome(80.0, 30, 96);
    const auto builtAt = [&dome](double wallMm) {
        tools::helmet::shell::HelmetAssemblyParams params;
        params.solidParams = tools::helmet::shellSolidParams(wallMm);
        params.requestedVents = 8;
        return tools::helmet::shell::assembleLinerAndOpenings(dome, params, nullptr);
    };
    tools::helmet::session::DesignSnapshot design;
    design.zonesApplied = design.linerReady = design.innerReady = true;
    design.shellBuilt = true;
    using core::measure::formatLength;

    const tools::helmet::HelmetAssemblyResult right = builtAt(4.0);
    ASSERT_TRUE(right.valid && right.shell);
    design.shellMinWallMm = right.solidResult.minWallMm;
    const mesh::ExportExpectations expected = tools::helmet::helmetExportExpectations(design);
    EXPECT_DOUBLE_EQ(expected.wall.thinnestMm, right.solidResult.minWallMm);
    EXPECT_GT(expected.minimumWallMm, 0.0);
    const mesh::ExportVerdict passed = mesh::checkForExport(right.shell, expected);
    EXPECT_TRUE(passed.passed()) << passed.failures.join(QLatin1Char('|')).toStdString();
    const QString named = formatLength(right.solidResult.minWallMm, 1);
    EXPECT_TRUE(passed.summary.contains(core::Lang::s("export_gate_thinnest_wall_fmt").arg(named)))
        << passed.summary.toStdString();
    QTemporaryDir folder;
    const std::string path = folder.filePath(QStringLiteral("helmet.stl")).toStdString();
    test::writeBinaryStl(right.shell, path);
    const test::StlWallReading file = test::readStlWall(path, 300, 14.0);
    ASSERT_GE(file.samples, 100);
    EXPECT_GE(file.percentile5Mm, right.solidResult.minWallMm - 0.3) << "the wall named is the file's";

    const tools::helmet::HelmetAssemblyResult thin = builtAt(2.0);
    ASSERT_TRUE(thin.shell);
    design.shellMinWallMm = thin.solidResult.minWallMm;
    EXPECT_LT(design.shellMinWallMm, 2.5);
    const mesh::ExportVerdict failed =
        mesh::checkForExport(thin.shell, tools::helmet::helmetExportExpectations(design));
    const QString reason =
        core::Lang::s("export_gate_fail_wall_fmt")
            .arg(formatLength(thin.solidResult.minWallMm, 1), formatLength(expected.minimumWallMm, 1));
    EXPECT_TRUE(failed.failures.contains(reason)) << failed.failures.join(QLatin1Char('|')).toStdString();

    design.shellBuilt = false;
    EXPECT_FALSE(tools::helmet::helmetExportExpectations(design).wall.known()) << "no shell, no wall to judge";
}
