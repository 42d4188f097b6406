#include "geometry/volume/OuterSkinUntangling.h"

// Before Qt's headers, whose emit keyword breaks the TBB headers it includes.
// clang-format off
#include <vtkSMPTools.h>
// clang-format on

#include "ScanCorpus.h"
#include "geometry/volume/RimSolid.h"
#include "geometry/volume/SurfacePreparation.h"
#include "geometry/volume/VolumeBuilder.h"
#include "mesh/geom/OneThreadScope.h"
#include "support/ScanLikeBodies.h"
#include "support/StlCrossingReading.h"
#include "support/WrittenStl.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkGenericCell.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkSmartPointer.h>
#include <vtkStaticCellLocator.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::geometry::volume;

namespace {

using Points = std::vector<core::Vec3>;
using Triangles = std::vector<std::array<vtkIdType, 3>>;

struct Skins {
    Points inner;
    Triangles triangles;
    Points outer;
    std::vector<double> wall;
};

// The scan's points and triangles, and the outer skin grown naively: every point along its own
// vertex normal (VTK's, consistently oriented outwards) by the wall.
Skins naivelyGrown(vtkPolyData* scan, double wallMm)
{
    vtkNew<vtkPolyDataNormals> normals;
    normals->SetInputData(scan);
    normals->SplittingOff();
    normals->ConsistencyOn();
    normals->AutoOrientNormalsOn();
    normals->ComputePointNormalsOn();
    normals->Update();
    vtkPolyData* oriented = normals->GetOutput();
    Skins skins;
    vtkDataArray* n = oriented->GetPointData()->GetNormals();
    for (vtkIdType i = 0; i < oriented->GetNumberOfPoints(); ++i) {
        core::Vec3 p;
        oriented->GetPoint(i, p.data());
        core::Vec3 d;
        n->GetTuple(i, d.data());
        skins.inner.push_back(p);
        skins.outer.push_back({p[0] + wallMm * d[0], p[1] + wallMm * d[1], p[2] + wallMm * d[2]});
        skins.wall.push_back(wallMm);
    }
    vtkNew<vtkIdList> ids;
    for (vtkIdType c = 0; c < oriented->GetNumberOfCells(); ++c) {
        oriented->GetCellPoints(c, ids);
        if (ids->GetNumberOfIds() == 3) {
            skins.triangles.push_back({ids->GetId(0), ids->GetId(1), ids->GetId(2)});
        }
    }
    return skins;
}

vtkSmartPointer<vtkPolyData> surfaceOf(const Points& points, const Triangles& triangles)
{
    vtkNew<vtkPoints> p;
    p->SetDataTypeToDouble();
    for (const core::Vec3& q : points) {
        p->InsertNextPoint(q.data());
    }
    vtkNew<vtkCellArray> cells;
    for (const auto& t : triangles) {
        cells->InsertNextCell(3, t.data());
    }
    auto surface = vtkSmartPointer<vtkPolyData>::New();
    surface->SetPoints(p);
    surface->SetPolys(cells);
    return surface;
}

// The crossing pairs of both skins together, as the tests' own counter finds them in the STL
// file the two make.
std::int64_t crossingsOfBothSkins(const Points& inner, const Points& outer, const Triangles& triangles)
{
    vtkNew<vtkAppendPolyData> both;
    both->AddInputData(surfaceOf(inner, triangles));
    both->AddInputData(surfaceOf(outer, triangles));
    both->Update();
    QTemporaryDir folder;
    const std::string path = folder.filePath(QStringLiteral("skins.stl")).toStdString();
    test::writeBinaryStl(both->GetOutput(), path);
    return test::countStlCrossings(path);
}

// A noisy open tube with a skin fold round it (the middle ring drawn in deep): grown along its
// own normals, the outer skin runs through the fold's walls.
vtkSmartPointer<vtkPolyData> tubeWithADeepFold()
{
    auto tube = corpus::openCylinder(45.0, 200.0, 100, 120);
    for (vtkIdType i = 0; i < tube->GetNumberOfPoints(); ++i) {
        double p[3];
        tube->GetPoint(i, p);
        const double squeeze = 1.0 - 7.0 / 45.0 * std::exp(-std::pow((p[2] - 100.0) / 2.5, 2.0));
        tube->GetPoints()->SetPoint(i, p[0] * squeeze, p[1] * squeeze, p[2]);
    }
    corpus::addScanNoise(tube, 0.2, 0.3, 3u);
    return tube;
}

// A leg-sized open tube with 0.5 mm of scanner noise.
vtkSmartPointer<vtkPolyData> noisyLeg()
{
    auto leg = corpus::openCylinder(50.0, 160.0, 200, 400);
    corpus::addScanNoise(leg, 0.3, 0.5, 5u);
    return leg;
}

// A scan and the wall its outer skin is grown by.
struct GrownCase {
    const char* name;
    vtkSmartPointer<vtkPolyData> scan;
    double wall;
};

} // namespace

// Grown naively, the outer skin of a fold deeper than the wall and of a scan with 0.5 mm of noise
// crosses itself and the scan; relaxed, it crosses nothing by the tests' own counter, the scan
// side is as it was, and every outer point that moved lies its wall or farther from the scan.
TEST(OuterSkinUntangling, AFoldDeeperThanTheWallAndANoisyScanCrossNothingOnceRelaxed)
{
    for (const GrownCase& c : {GrownCase{"fold deeper than the wall", tubeWithADeepFold(), 4.0},
                               GrownCase{"leg with 0.5 mm of noise", noisyLeg(), 3.0}}) {
        SCOPED_TRACE(c.name);
        Skins skins = naivelyGrown(c.scan, c.wall);
        const Points scanSide = skins.inner;
        const Points asGrown = skins.outer;
        const std::int64_t before = crossingsOfBothSkins(skins.inner, skins.outer, skins.triangles);
        ASSERT_GT(before, 0) << "the naive offset crosses";
        const OuterSkinUntangling untangled =
            untangleOuterSkin(skins.inner, skins.triangles, skins.outer, skins.wall, nullptr);
        std::printf("[ note ] %s: %lld crossing pairs grown naively (the test's counter), %lld by the program's; "
                    "%lld after, %lld points moved in %d rounds\n",
                    c.name, static_cast<long long>(before), static_cast<long long>(untangled.crossingPairsBefore),
                    static_cast<long long>(untangled.crossingPairsAfter), static_cast<long long>(untangled.pointsMoved),
                    untangled.rounds);
        EXPECT_GT(untangled.crossingPairsBefore, 0);
        EXPECT_EQ(untangled.crossingPairsAfter, 0);
        EXPECT_EQ(crossingsOfBothSkins(skins.inner, skins.outer, skins.triangles), 0);
        EXPECT_EQ(skins.inner, scanSide);

        const vtkSmartPointer<vtkPolyData> scan = surfaceOf(skins.inner, skins.triangles);
        vtkNew<vtkStaticCellLocator> locator;
        locator->SetDataSet(scan);
        locator->BuildLocator();
        vtkNew<vtkGenericCell> cell;
        int moved = 0;
        double nearest = 1e30;
        for (std::size_t i = 0; i < skins.outer.size(); ++i) {
            if (skins.outer[i] == asGrown[i]) {
                continue;
            }
            ++moved;
            double closest[3];
            vtkIdType id = -1;
            int subId = 0;
            double distance2 = 0.0;
            locator->FindClosestPoint(skins.outer[i].data(), closest, cell, id, subId, distance2);
            nearest = std::min(nearest, std::sqrt(distance2));
        }
        EXPECT_GT(moved, 0);
        EXPECT_GE(nearest, c.wall - 1e-3) << "no moved point nearer the scan than its wall (to a micrometre)";
    }
}

// The tangled points are relaxed side by side on the pool: on one thread and on eight the
// relaxed skin is the same to the last bit, and the progress rises to the end of the steps run.
TEST(OuterSkinUntangling, TheSkinRelaxedOnEightThreadsIsTheOneThreadsSkin)
{
    const Skins grown = naivelyGrown(noisyLeg(), 3.0);
    Skins alone = grown;
    OuterSkinUntangling aloneResult;
    std::vector<double> heard;
    mesh::geom::runInOneThreadScope([&] {
        aloneResult = untangleOuterSkin(alone.inner, alone.triangles, alone.outer, alone.wall, nullptr,
                                        [&](double share) { heard.push_back(share); });
    });
    Skins pooled = grown;
    OuterSkinUntangling pooledResult;
    vtkSMPTools::LocalScope(vtkSMPTools::Config{8}, [&] {
        pooledResult = untangleOuterSkin(pooled.inner, pooled.triangles, pooled.outer, pooled.wall, nullptr);
    });
    ASSERT_GT(aloneResult.pointsMoved, 0) << "the naive offset crosses";
    EXPECT_EQ(pooledResult.crossingPairsAfter, 0);
    EXPECT_EQ(pooledResult.rounds, aloneResult.rounds);
    EXPECT_EQ(pooledResult.pointsMoved, aloneResult.pointsMoved);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < grown.outer.size(); ++i) {
        differing += pooled.outer[i] == alone.outer[i] ? 0 : 1;
    }
    EXPECT_EQ(differing, 0u);
    ASSERT_FALSE(heard.empty());
    EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));
    EXPECT_GT(heard.front(), 0.0);
    EXPECT_LE(heard.back(), 1.0);
}

// A skin that crosses nothing is left exactly as it was grown.
TEST(OuterSkinUntangling, AnUntangledSkinIsLeftAsItIs)
{
    Skins skins = naivelyGrown(corpus::openCylinder(40.0, 100.0, 40, 80), 3.0);
    const Points grown = skins.outer;
    const OuterSkinUntangling untangled =
        untangleOuterSkin(skins.inner, skins.triangles, skins.outer, skins.wall, nullptr);
    EXPECT_EQ(untangled.crossingPairsBefore, 0);
    EXPECT_EQ(untangled.pointsMoved, 0);
    EXPECT_EQ(skins.outer, grown);
}

// The jagged rims of a scan's small holes (a staircase of triangle edges) and the holes cut into
// a scanner's fan of slivers: the rounded rims close them without a crossing, by the tests' own
// counter of the written solid.
TEST(OuterSkinUntangling, TheRimsOfJaggedSmallHolesAndOfHolesInAFanCrossNothing)
{
    struct Case {
        const char* name;
        vtkSmartPointer<vtkPolyData> scan;
    };
    auto ellipsoid = corpus::ellipsoid(75.0, 55.0, 50.0, 126, 250);
    corpus::addScanNoise(ellipsoid, 0.3, 0.08, 17u);
    for (const Case& c :
         {Case{"noisy ellipsoid with 100 jagged holes", corpus::punchHoles(ellipsoid, {100, 2, 0}, 23u).mesh},
          Case{"forearm and hand, fingertips fanned, 60 holes",
               test::bodies::asScanned(test::bodies::forearmAndHand(2.0), 0.2, 60, 0, 7u)},
          Case{"limb closed by a fan, 60 holes",
               test::bodies::asScanned(test::bodies::limb(430, 30, 2.0, true), 0.2, 60, 0, 7u)}}) {
        SCOPED_TRACE(c.name);
        VolumeBuildInput input;
        input.surface = c.scan;
        input.thickness = 3.0;
        const VolumeBuildOutput built = VolumeBuilder::build(input);
        ASSERT_NE(built.outer, nullptr);
        const auto solid =
            buildRimSolid(built.inner, built.outer, 0.55, 32, false, nullptr, RimSmoothing::skinsAsBuilt);
        ASSERT_NE(solid, nullptr);
        QTemporaryDir folder;
        const std::string path = folder.filePath(QStringLiteral("rimmed.stl")).toStdString();
        test::writeBinaryStl(solid, path);
        const test::StlSolidCounts file = test::readStlSolid(path);
        EXPECT_TRUE(file.oneClosedSolid()) << file.text();
        EXPECT_EQ(test::countStlCrossings(path), 0);
    }
}

// After each round only the triangles near the points it moved are tested again: the crossing
// pairs the relaxation reports left over are those the tests' own counter finds in both skins,
// where a few rounds untangle it and where a wall far too thick for the body leaves crossings.
TEST(OuterSkinUntangling, TheCrossingsLeftAreThoseOfTheWholeOfBothSkins)
{
    for (const GrownCase& c : {GrownCase{"fold under a wall twice its depth", tubeWithADeepFold(), 14.0},
                               GrownCase{"noisy leg under a 9 mm wall", noisyLeg(), 9.0}}) {
        SCOPED_TRACE(c.name);
        Skins skins = naivelyGrown(c.scan, c.wall);
        const OuterSkinUntangling untangled =
            untangleOuterSkin(skins.inner, skins.triangles, skins.outer, skins.wall, nullptr);
        std::printf("[ note ] %s: %lld crossing pairs before, %lld after, %d rounds\n", c.name,
                    static_cast<long long>(untangled.crossingPairsBefore),
                    static_cast<long long>(untangled.crossingPairsAfter), untangled.rounds);
        EXPECT_GT(untangled.rounds, 0);
        EXPECT_EQ(untangled.crossingPairsAfter, crossingsOfBothSkins(skins.inner, skins.outer, skins.triangles));
    }
}
