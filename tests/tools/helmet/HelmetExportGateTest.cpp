#include "tools/helmet/HelmetExportGate.h"

#include "ScanCorpus.h"
#include "mesh/ExportGate.h"
#include "support/TestEnvironment.h"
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
