#include "geometry/insoles/InsoleShell.h"

#include "ScanCorpus.h"
#include "mesh/ExportGate.h"
#include "mesh/ExportedMeshCheck.h"
#include "support/ArchTestMeshes.h"
#include "support/FootTestMeshes.h"
#include "support/StlCrossingReading.h"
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

// A hole inside the sole is closed in the top, not walled: the insole's walls stand at the
// outline only.
TEST(InsoleShellTest, AHoleInsideTheSoleIsClosedInTheTopNotWalled)
{
    vtkSmartPointer<vtkPolyData> sole = paraboloidSole(10.0, 40.0, 30);
    const auto loops = extractBoundaryPolylines(cleanShellInput(sole, 1e-6), 1e-6);
    EXPECT_EQ(loops.size(), 2u);
    InsoleShellService service;
    vtkSmartPointer<vtkPolyData> shell = service.createShell(sole, insoleShellParameters());
    ASSERT_TRUE(shell);
    vtkSmartPointer<vtkPolyData> solid = mergeInsoleSolid(sole, shell, 1);
    EXPECT_EQ(openEdges(solid), 0);
    // The closed hole lies flat at the inner rim's height, z = 10.25, so the base goes a
    // millimetre below it; the solid is the holed one, the disc of the hole flat on top, plus
    // that millimetre under the whole outline.
    const double holed =
        2.0 * M_PI / 1600.0 * (std::pow(40.0, 4) - std::pow(10.0, 4)) - 0.25 * M_PI * (40.0 * 40.0 - 10.0 * 10.0);
    const double exact = holed + M_PI * 40.0 * 40.0;
    EXPECT_NEAR(shell->GetBounds()[4], 9.25, 1e-9);
    EXPECT_NEAR(solidVolume(solid), exact, 0.005 * exact);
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

// The insole as the export writes it: the shell of the sole, merged with the sole, written to
// folder as insole.stl. Empty when a step fails.
std::string writtenInsole(vtkPolyData* sole, const QTemporaryDir& folder, vtkSmartPointer<vtkPolyData>* shellOut)
{
    InsoleShellService service;
    vtkSmartPointer<vtkPolyData> shell = service.createShell(sole, insoleShellParameters());
    vtkSmartPointer<vtkPolyData> solid =
        shell ? mergeInsoleSolid(sole, shell, insoleShellParameters().subdivisionPasses) : nullptr;
    const QString path = folder.filePath(QStringLiteral("insole.stl"));
    if (!solid || !mesh::writeVerifiedMesh(path, solid, mesh::VerifiedWriteOptions{}).ok()) {
        return {};
    }
    if (shellOut) {
        *shellOut = shell;
    }
    return path.toStdString();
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
        // Needles at the lowest point lay an edge in the base's plane.
        {"slivers and needles", corpus::withSliversAndNeedles(paraboloidSole(0.0, 40.0, 40, 160), 30, 23)},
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
        // The same on the file, at its single precision.
        QTemporaryDir folder;
        const std::string path = writtenInsole(c.sole, folder, nullptr);
        ASSERT_FALSE(path.empty());
        auto reader = vtkSmartPointer<vtkSTLReader>::New();
        reader->SetFileName(path.c_str());
        reader->Update();
        EXPECT_EQ(mesh::measureSolid(reader->GetOutput()).crossingPairs, 0);
        EXPECT_EQ(test::countStlCrossings(path), 0);
        EXPECT_TRUE(test::readStlSolid(path).oneClosedSolid());
    }
}

// The arched sole as the export writes it: read back from the file, the base lies clear of the
// sole's flat part (a millimetre below it) and nothing crosses.
TEST(InsoleShellTest, AnAlignedArchedSoleIsWrittenAsOneSolidThatDoesNotCrossItself)
{
    QTemporaryDir folder;
    const std::string path = writtenInsole(alignedArchFoot(), folder, nullptr);
    ASSERT_FALSE(path.empty());

    const test::StlSolidCounts file = test::readStlSolid(path);
    EXPECT_TRUE(file.oneClosedSolid()) << file.text();
    auto reader = vtkSmartPointer<vtkSTLReader>::New();
    reader->SetFileName(path.c_str());
    reader->Update();
    double bounds[6];
    reader->GetOutput()->GetBounds(bounds);
    EXPECT_NEAR(bounds[4], -1.0, 1e-4) << "the base a millimetre under the flat sole";
    EXPECT_EQ(mesh::measureSolid(reader->GetOutput()).crossingPairs, 0);
}

// A cropped sole as scans come: noise, forty small holes, two pairs of holes touching at one
// vertex, slivers and needles. Written and read back, the insole is one closed solid without
// crossings, walled at its outline only, with the small holes closed in its top.
TEST(InsoleShellTest, AScanLikeSoleWithHolesPinchesAndSliversIsWrittenAsOneSoundSolid)
{
    vtkSmartPointer<vtkPolyData> sole = paraboloidSole(0.0, 40.0, 40, 160);
    corpus::addScanNoise(sole, 0.2, 0.2, 21);
    corpus::HoleLayout layout;
    layout.holeCount = 40;
    layout.ringSteps = 1;
    layout.pinchCount = 2;
    const corpus::PunchedHoles punched = corpus::punchHoles(sole, layout, 22);
    ASSERT_GE(punched.pinchVertices, 2);
    vtkSmartPointer<vtkPolyData> scan = corpus::withSliversAndNeedles(punched.mesh, 30, 23);

    QTemporaryDir folder;
    vtkSmartPointer<vtkPolyData> shell;
    const std::string path = writtenInsole(scan, folder, &shell);
    ASSERT_FALSE(path.empty());

    const test::StlSolidCounts file = test::readStlSolid(path);
    EXPECT_TRUE(file.oneClosedSolid()) << file.text();
    EXPECT_EQ(test::countStlCrossings(path), 0);
    double bounds[6];
    shell->GetBounds(bounds);
    // The walls stand at the outline (radius 40) only: no wall points inside the sole.
    vtkIdType inner = 0;
    for (vtkIdType i = 0; i < shell->GetNumberOfPoints(); ++i) {
        double p[3];
        shell->GetPoint(i, p);
        if (p[2] > bounds[4] + 1e-6 && std::hypot(p[0], p[1]) < 38.0) {
            ++inner;
        }
    }
    EXPECT_EQ(inner, 0) << "walls dropped from holes inside the sole";
}
