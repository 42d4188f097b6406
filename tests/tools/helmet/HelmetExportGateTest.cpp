#include "tools/helmet/HelmetExportGate.h"

#include "ScanCorpus.h"
#include "mesh/ExportGate.h"
#include "support/TestEnvironment.h"
#include "tools/helmet/DesignSession.h"
#include "tools/helmet/DesignSnapshot.h"

#include <gtest/gtest.h>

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
