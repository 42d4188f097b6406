#include "geometry/insoles/InsoleShell.h"

#include "ScanCorpus.h"
#include "mesh/ExportGate.h"
#include "mesh/ExportedMeshCheck.h"
#include "support/ArchTestMeshes.h"
#include "support/FootTestMeshes.h"
#include "support/StlSolidReading.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkFeatureEdges.h>
#include <vtkMassProperties.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkProperty.h>
#include <vtkSTLReader.h>

#include <cmath>

using namespace fendral;
using namespace fendral::geometry::insoles;
using insoletest::paraboloidSole;

namespace {

vtkIdType openEdges(vtkPolyData* mesh)
{
    vtkNew<vtkFeatureEdges> edges;
    edges->SetInputData(mesh);
    edges->BoundaryEdgesOn();
    edges->NonManifoldEdgesOn();
    edges->FeatureEdgesOff();
    edges->ManifoldEdgesOff();
    edges->Update();
    return edges->GetOutput()->GetNumberOfLines();
}

double solidVolume(vtkPolyData* mesh)
{
    vtkNew<vtkPolyDataNormals> oriented;
    oriented->SetInputData(mesh);
    oriented->ConsistencyOn();
    oriented->AutoOrientNormalsOn();
    oriented->SplittingOff();
    vtkNew<vtkMassProperties> mass;
    mass->SetInputConnection(oriented->GetOutputPort());
    mass->Update();
    return mass->GetVolume();
}

} // namespace

TEST(InsoleShellTest, AParaboloidSoleClosesIntoTheExactSolid)
{
    vtkSmartPointer<vtkPolyData> sole = paraboloidSole(0.0, 40.0);
    InsoleShellService service;
    vtkSmartPointer<vtkPolyData> shell = service.createShell(sole, insoleShellParameters());
    ASSERT_TRUE(shell);
    EXPECT_NEAR(shell->GetBounds()[4], 10.0, 1e-9) << "flat base at the sole's lowest z";
    EXPECT_GT(openEdges(shell), 0) << "the shell alone is open at the top";
    vtkSmartPointer<vtkPolyData> solid = mergeInsoleSolid(sole, shell, insoleShellParameters().subdivisionPasses);
    ASSERT_TRUE(solid);
    EXPECT_EQ(openEdges(solid), 0);
    EXPECT_NEAR(solidVolume(solid), 2.0 * M_PI * 1600.0, 0.005 * 2.0 * M_PI * 1600.0);

    // Parameters out of range behave as the nearest allowed ones.
    vtkSmartPointer<vtkPolyData> s7 = service.createShell(sole, {true, 0.0, 7});
    vtkSmartPointer<vtkPolyData> s3 = service.createShell(sole, {true, 1e-9, 3});
    EXPECT_EQ(s7->GetNumberOfPolys(), s3->GetNumberOfPolys());
    vtkSmartPointer<vtkPolyData> sNeg = service.createShell(sole, {true, 1e-6, -1});
    vtkSmartPointer<vtkPolyData> s0 = service.createShell(sole, {true, 1e-6, 0});
    EXPECT_EQ(sNeg->GetNumberOfPolys(), s0->GetNumberOfPolys());
    EXPECT_EQ(openEdges(mergeInsoleSolid(sole, s0, 0)), 0);
}

TEST(InsoleShellTest, AHoledSoleGetsTwoWallsAndAHoledBase)
{
    vtkSmartPointer<vtkPolyData> sole = paraboloidSole(10.0, 40.0, 30);
    const auto loops = extractBoundaryPolylines(cleanShellInput(sole, 1e-6), 1e-6);
    EXPECT_EQ(loops.size(), 2u);
    InsoleShellService service;
    vtkSmartPointer<vtkPolyData> shell = service.createShell(sole, insoleShellParameters());
    ASSERT_TRUE(shell);
    vtkSmartPointer<vtkPolyData> solid = mergeInsoleSolid(sole, shell, 1);
    EXPECT_EQ(openEdges(solid), 0);
    // The base lies at the inner rim's height, z = 10.25.
    const double exact =
        2.0 * M_PI / 1600.0 * (std::pow(40.0, 4) - std::pow(10.0, 4)) - 0.25 * M_PI * (40.0 * 40.0 - 10.0 * 10.0);
    EXPECT_NEAR(shell->GetBounds()[4], 10.25, 1e-9);
    EXPECT_NEAR(solidVolume(solid), exact, 0.005 * exact) << "the base has the hole (else the volume would be larger)";
}

TEST(InsoleShellTest, AScanLikeSoleWithFortySmallHolesStillCloses)
{
    vtkSmartPointer<vtkPolyData> sole = paraboloidSole(0.0, 40.0, 40, 160);
    corpus::addScanNoise(sole, 0.2, 0.2, 11);
    corpus::HoleLayout layout;
    layout.holeCount = 40;
    layout.ringSteps = 1;
    vtkSmartPointer<vtkPolyData> holed = corpus::punchHoles(sole, layout, 12).mesh;
    const auto loops = extractBoundaryPolylines(cleanShellInput(holed, 1e-6), 1e-6);
    EXPECT_GE(loops.size(), 30u);
    InsoleShellService service;
    vtkSmartPointer<vtkPolyData> shell = service.createShell(holed, insoleShellParameters());
    ASSERT_TRUE(shell);
    EXPECT_EQ(openEdges(mergeInsoleSolid(holed, shell, 1)), 0);
}

TEST(InsoleShellTest, AClosedLoopPolylineIsNotClosedTwice)
{
    vtkSmartPointer<vtkPolyData> sole = paraboloidSole(0.0, 40.0, 4, 16);
    const auto loops = extractBoundaryPolylines(cleanShellInput(sole, 1e-6), 1e-6);
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_EQ(loops[0]->GetNumberOfPoints(), 17) << "16 rim points and the first once more";
    vtkSmartPointer<vtkPolyData> wall = buildWallStrip(loops[0], 10.0);
    EXPECT_EQ(wall->GetNumberOfPolys(), 32);
    EXPECT_FALSE(buildWallStrip(nullptr, 0.0));
}

// An arched foot whose flat sole carries the rounding of an alignment's turn: heights of a
// few millionths of a millimetre around z = 0 instead of exactly 0.
vtkSmartPointer<vtkPolyData> alignedArchFoot()
{
    vtkSmartPointer<vtkPolyData> foot = archtest::archFoot(2.0);
    vtkPoints* points = foot->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        if (p[2] < 1e-3) {
            p[2] = 6e-6 * std::sin(0.37 * p[0] + 0.71 * p[1]);
            points->SetPoint(i, p);
        }
    }
    return foot;
}

// The insole as it is exported: the top and its shell merged, then what the export gate
// measures of it.
TEST(InsoleShellTest, ExportedInsolesPassTheExportGate)
{
    struct Case {
        const char* name;
        vtkSmartPointer<vtkPolyData> sole;
    };
    const std::vector<Case> cases = {
        {"paraboloid sole", paraboloidSole(0.0, 40.0)},
        {"holed sole", paraboloidSole(10.0, 40.0, 30)},
        {"arched foot", archtest::archFoot(2.0)},
        {"arched foot as aligned", alignedArchFoot()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InsoleShellService service;
        vtkSmartPointer<vtkPolyData> shell = service.createShell(c.sole, insoleShellParameters());
        ASSERT_TRUE(shell);
        vtkSmartPointer<vtkPolyData> solid = mergeInsoleSolid(c.sole, shell, insoleShellParameters().subdivisionPasses);
        ASSERT_TRUE(solid);
        const mesh::ExportVerdict verdict = mesh::checkForExport(solid, {});
        EXPECT_TRUE(verdict.passed()) << verdict.summary.toStdString();
        EXPECT_EQ(verdict.measure.crossingPairs, 0);
        EXPECT_EQ(verdict.measure.wronglyWoundEdges, 0);
        EXPECT_EQ(verdict.measure.pieceCount(), 1);
    }
}

// The arched sole as the export writes it: read back from the file, the base lies clear of the
// sole's flat part (a millimetre below it) and nothing crosses.
TEST(InsoleShellTest, AnAlignedArchedSoleIsWrittenAsOneSolidThatDoesNotCrossItself)
{
    vtkSmartPointer<vtkPolyData> sole = alignedArchFoot();
    InsoleShellService service;
    vtkSmartPointer<vtkPolyData> shell = service.createShell(sole, insoleShellParameters());
    ASSERT_TRUE(shell);
    vtkSmartPointer<vtkPolyData> solid = mergeInsoleSolid(sole, shell, insoleShellParameters().subdivisionPasses);
    ASSERT_TRUE(solid);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("insole.stl"));
    ASSERT_TRUE(mesh::writeVerifiedMesh(path, solid, mesh::VerifiedWriteOptions{}).ok());

    const test::StlSolidCounts file = test::readStlSolid(path.toStdString());
    EXPECT_TRUE(file.oneClosedSolid()) << file.text();
    auto reader = vtkSmartPointer<vtkSTLReader>::New();
    reader->SetFileName(path.toStdString().c_str());
    reader->Update();
    double bounds[6];
    reader->GetOutput()->GetBounds(bounds);
    EXPECT_NEAR(bounds[4], -1.0, 1e-4) << "the base a millimetre under the flat sole";
    EXPECT_EQ(mesh::measureSolid(reader->GetOutput()).crossingPairs, 0);
}
