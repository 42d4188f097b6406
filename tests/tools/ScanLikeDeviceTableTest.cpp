// The wall of every product on scan-like bodies with 0.3 mm of scanner noise, small holes, a
// scanner's fans and slivers: the product's own wall builder (the volume step's for the lower
// and upper extremity, the ankle-foot orthosis, the splint and the helmet; the brace's shell
// builder; the insole's shell), the export gate, then the file as the program writes it, read
// back by the tests' own readers: the pieces the product declares, closed and outward, no
// crossing pair, and away from the rims a wall whose 5th percentile is within 0.2 mm of the
// wall asked for. What is built on is generated here (support/ScanLikeBodies.h), not drawn from
// the product's earlier steps (crop, trim lines, pads): those rows live in DeviceFilesTest.

#include "ScanCorpus.h"
#include "geometry/insoles/InsoleShell.h"
#include "geometry/volume/MainShells.h"
#include "geometry/volume/VolumeSolid.h"
#include "mesh/ExportGate.h"
#include "mesh/MeshExportWriter.h"
#include "support/ArchTestMeshes.h"
#include "support/ScanLikeBodies.h"
#include "support/StlCrossingReading.h"
#include "support/StlSolidReading.h"
#include "support/StlWallReading.h"
#include "torso/brace/BraceShellBuilder.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <vtkFeatureEdges.h>
#include <vtkMath.h>
#include <vtkPolyData.h>
#include <vtkStaticPointLocator.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

using namespace fendral;

namespace scanlike_table {

namespace bodies = fendral::test::bodies;

// The scanner's noise of every row, and its holes' ragged rims (the triangles within two steps
// of each hole's seed).
constexpr double kNoiseMm = 0.3;
constexpr int kHoleRings = 2;

// What a product's builder hands to the export, with the wall it was asked for (0: the product
// asks for no wall, the insole's top is its shape) and the scan the wall was built on (its rims
// are where the rays do not start).
struct Built {
    vtkSmartPointer<vtkPolyData> scan;
    vtkSmartPointer<vtkPolyData> solid;
    mesh::ExportExpectations expected;
    double wallMm = 0.0;
    // Rays start only this far from the scan's rims (a graded wall's edge band, a helmet's taper).
    double awayFromRimsMm = 10.0;
    std::string refusal;
};

struct Row {
    const char* product;
    std::function<Built()> build;
};

// The volume step: the scanner's loose crumbs left out, then the wall (a helmet's tapered).
Built volumeStep(vtkSmartPointer<vtkPolyData> scan, double wallMm, int helmetMode = 0)
{
    Built built;
    built.scan = scan;
    built.wallMm = wallMm;
    geometry::volume::VolumeSolidParams params;
    params.thickness = wallMm;
    params.helmetMode = helmetMode;
    const vtkSmartPointer<vtkPolyData> kept =
        helmetMode == 0 ? tools::volume::keepMainPieces(scan, 0.05).surface : scan;
    built.solid = geometry::volume::buildVolumeSolid(kept, params, {}, nullptr);
    built.expected.builtWall = {wallMm, wallMm};
    if (helmetMode != 0) {
        built.awayFromRimsMm = 30.0;
    }
    if (!built.solid) {
        built.refusal = "volume_build_failed";
    }
    return built;
}

// A trunk as a brace is built on: an elliptic band 300 x 210 mm from the hips up 420 mm,
// slimmer at the waist, opened 40 degrees down the back.
vtkSmartPointer<vtkPolyData> braceTrunk()
{
    bodies::Sweep s;
    s.axis = [](double t) { return bodies::straightUp(t, 420.0); };
    s.section = bodies::throughKeys(
        {{0.0, 150, 105, 0, 0}, {0.35, 132, 95, 3, 0}, {0.7, 145, 100, 6, 0}, {1.0, 140, 98, 0, 0}});
    s.rings = bodies::samplesFor(420.0, 2.5);
    s.segments = bodies::samplesFor(800.0, 2.5);
    s.fromDeg = -70.0;
    s.toDeg = 250.0;
    return bodies::swept(s);
}

const std::vector<Row>& rows()
{
    static const std::vector<Row> table = {
        {"LowerExtremity",
         [] {
             return volumeStep(bodies::asScanned(bodies::limb(400.0, 50.0, 2.0, false), kNoiseMm, 60, 20, 31u, kHoleRings), 3.0);
         }},
        {"AnkleFootOrthosis",
         [] { return volumeStep(bodies::asScanned(bodies::legAndFoot(2.0), kNoiseMm, 60, 20, 32u, kHoleRings), 3.0); }},
        {"UpperExtremity", [] { return volumeStep(bodies::asScanned(bodies::arm(2.0), kNoiseMm, 60, 20, 33u, kHoleRings), 3.0); }},
        {"ForearmAndHand",
         [] { return volumeStep(bodies::asScanned(bodies::forearmAndHand(2.0), kNoiseMm, 60, 20, 34u, kHoleRings), 3.0); }},
        {"Splint",
         [] {
             return volumeStep(bodies::asScanned(bodies::forearmAndHand(2.0, 180.0, 360.0), kNoiseMm, 40, 20, 35u, kHoleRings),
                               3.0);
         }},
        {"OneMetreLimb",
         [] {
             return volumeStep(bodies::asScanned(bodies::limb(1000.0, 60.0, 3.0, true), kNoiseMm, 60, 20, 36u, kHoleRings), 4.0);
         }},
        {"HandSizedLimb",
         [] {
             return volumeStep(bodies::asScanned(bodies::limb(120.0, 35.0, 1.2, false), kNoiseMm, 30, 10, 37u, kHoleRings), 2.5);
         }},
        {"Helmet",
         [] { return volumeStep(bodies::asScanned(bodies::infantHead(1.5), kNoiseMm, 20, 10, 38u, kHoleRings), 4.0, 1); }},
        {"Brace",
         [] {
             Built built;
             built.scan = bodies::asScanned(braceTrunk(), kNoiseMm, 40, 20, 39u, kHoleRings);
             geometry::scoliosis::ShellBuildParams params;
             params.wall = 3.5;
             params.edgeWall = 2.5;
             params.edgeFalloff = 25.0;
             const geometry::scoliosis::ShellBuildResult shell =
                 geometry::scoliosis::buildSolidShell(built.scan, params, {}, nullptr);
             built.solid = shell.shell;
             built.refusal = shell.error;
             built.expected.builtWall = shell.builtWall;
             built.wallMm = params.wall;
             built.awayFromRimsMm = params.edgeFalloff + 15.0;
             return built;
         }},
        {"Insole",
         [] {
             Built built;
             auto foot = archtest::archFoot(2.0);
             corpus::addScanNoise(foot, 0.25, kNoiseMm, 40u);
             built.scan = corpus::punchHoles(foot, {6, 1, 0}, 41u).mesh;
             geometry::insoles::InsoleShellService service;
             const vtkSmartPointer<vtkPolyData> shell =
                 service.createShell(built.scan, geometry::insoles::insoleShellParameters());
             built.solid = shell ? geometry::insoles::mergeInsoleSolid(
                                       built.scan, shell, geometry::insoles::insoleShellParameters().subdivisionPasses)
                                 : nullptr;
             if (!built.solid) {
                 built.refusal = "insole_shell_failed";
             }
             return built;
         }},
    };
    return table;
}

class ScanLikeDeviceTable : public ::testing::TestWithParam<std::size_t> { };

} // namespace scanlike_table

using scanlike_table::ScanLikeDeviceTable;

TEST_P(ScanLikeDeviceTable, TheWrittenFileIsOneUncrossedSolidWithTheWallAskedFor)
{
    const scanlike_table::Row& row = scanlike_table::rows()[GetParam()];
    const scanlike_table::Built built = row.build();
    ASSERT_TRUE(built.solid) << "refused: " << (built.refusal.empty() ? "without a reason" : built.refusal);
    const mesh::ExportVerdict verdict = mesh::checkForExport(built.solid, built.expected);
    EXPECT_TRUE(verdict.passed()) << verdict.summary.toStdString() << ": "
                                  << verdict.failures.join(QLatin1Char('|')).toStdString();

    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("device.stl"));
    ASSERT_TRUE(mesh::writeMeshByExtension(file, built.solid, false));
    const std::string path = file.toStdString();
    const test::StlSolidCounts read = test::readStlSolid(path);
    ASSERT_TRUE(read.read);
    EXPECT_EQ(read.openEdges, 0) << read.text();
    EXPECT_EQ(read.nonManifoldEdges, 0) << read.text();
    EXPECT_EQ(read.wronglyWoundEdges, 0) << read.text();
    EXPECT_EQ(read.pieces, built.expected.parts) << read.text();
    EXPECT_GT(read.volumeMm3, 0.0) << read.text();
    const std::int64_t crossings = test::countStlCrossings(path);
    EXPECT_EQ(crossings, 0);

    std::string wallText = "no wall asked for";
    if (built.wallMm > 0.0) {
        // Rays start only away from the scan's rims (its open ends and holes).
        vtkNew<vtkFeatureEdges> rims;
        rims->SetInputData(built.scan);
        rims->BoundaryEdgesOn();
        rims->FeatureEdgesOff();
        rims->ManifoldEdgesOff();
        rims->NonManifoldEdgesOff();
        rims->Update();
        vtkPolyData* rimPoints = rims->GetOutput();
        vtkNew<vtkStaticPointLocator> nearestRim;
        nearestRim->SetDataSet(rimPoints);
        nearestRim->BuildLocator();
        const test::StlWallReading wall =
            test::readStlWall(path, 400, 3.0 * built.wallMm + 2.0, [&](const std::array<double, 3>& middle, int piece) {
                if (piece != 0) {
                    return false;
                }
                if (rimPoints->GetNumberOfPoints() == 0) {
                    return true;
                }
                double rim[3];
                rimPoints->GetPoint(nearestRim->FindClosestPoint(middle.data()), rim);
                return std::sqrt(vtkMath::Distance2BetweenPoints(rim, middle.data())) > built.awayFromRimsMm;
            });
        ASSERT_GE(wall.samples, 100);
        EXPECT_NEAR(wall.percentile5Mm, built.wallMm, 0.2) << "the 5th percentile away from the rims";
        char text[96];
        std::snprintf(text, sizeof text, "wall %.2f-%.2f mm (5th-95th percentile, %d rays)", wall.percentile5Mm,
                      wall.percentile95Mm, wall.samples);
        wallText = text;
    }
    std::cout << "[ note ] " << row.product << ": " << read.triangles << " triangles, " << read.pieces << " piece(s), "
              << crossings << " crossings, " << wallText << "; gate: " << verdict.summary.toStdString() << "\n";
}

INSTANTIATE_TEST_SUITE_P(EveryProduct, ScanLikeDeviceTable,
                         ::testing::Range<std::size_t>(0, scanlike_table::rows().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return std::string(scanlike_table::rows()[info.param].product);
                         });
