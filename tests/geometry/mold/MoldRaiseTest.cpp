#include "geometry/mold/MoldRaise.h"

#include "geometry/surface/ExportStrategy.h"
#include "mesh/ExportGate.h"
#include "mesh/repair/SelfIntersectionTest.h"
#include "support/ScanCorpus.h"
#include "support/StlCrossingReading.h"
#include "support/StlSolidReading.h"
#include "tools/mold/MoldTestMeshes.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <vtkDataArray.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkMath.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkSTLWriter.h>

#include <cmath>
#include <functional>
#include <string>

using namespace fendral;
using namespace fendral::geometry::mold;
using core::Vec3;

namespace {

// Every cell whose points all lie at or above z.
std::vector<vtkIdType> cellsAbove(vtkPolyData* mesh, double z)
{
    std::vector<vtkIdType> cells;
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c) {
        mesh->GetCellPoints(c, ids);
        bool above = true;
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
            above = above && mesh->GetPoint(ids->GetId(k))[2] >= z - 1e-9;
        }
        if (above) {
            cells.push_back(c);
        }
    }
    return cells;
}

double radiusOf(const double* p)
{
    return std::hypot(p[0], p[1]);
}

} // namespace

TEST(MoldRaise, WithoutABandEveryRaisedPointMovesTheFullDepthAlongItsNormal)
{
    vtkSmartPointer<vtkPolyData> tube = moldtest::quadTube(40.0, 200.0, 5.0, 64);
    const std::vector<Vec3> loop = moldtest::ringAt(40.0, 100.0, 64);
    vtkSmartPointer<vtkPolyData> raised = raiseMoldRegion(tube, cellsAbove(tube, 100.0), loop, 5.0, 0.0, 0);
    ASSERT_NE(raised, nullptr);
    ASSERT_EQ(raised->GetNumberOfPoints(), tube->GetNumberOfPoints());
    vtkDataArray* depth = raised->GetPointData()->GetArray(kMoldDepthArray);
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(raised->GetPointData()->GetScalars(), depth);
    int moved = 0;
    for (vtkIdType i = 0; i < tube->GetNumberOfPoints(); ++i) {
        const double z = tube->GetPoint(i)[2];
        const double* p = raised->GetPoint(i);
        EXPECT_NEAR(p[2], z, 1e-9);
        if (z >= 100.0 - 1e-9) {
            // Along the surface's normal averaged over the depth: on the tube within about three
            // degrees of the radial one (at the open rim, where the average sees one side), by exactly the depth.
            EXPECT_NEAR(std::sqrt(vtkMath::Distance2BetweenPoints(p, tube->GetPoint(i))), 5.0, 1e-9);
            EXPECT_NEAR(radiusOf(p), 45.0, 0.01) << "point " << i << " at z " << z;
            EXPECT_NEAR(depth->GetTuple1(i), 5.0, 1e-5);
            ++moved;
        } else {
            EXPECT_NEAR(radiusOf(p), 40.0, 1e-9);
            EXPECT_EQ(depth->GetTuple1(i), 0.0);
        }
    }
    EXPECT_EQ(moved, 21 * 64);
    EXPECT_NEAR(peakMoldDepth(raised), 5.0, 1e-5);
    // The input keeps its points.
    EXPECT_NEAR(radiusOf(tube->GetPoint(tube->GetNumberOfPoints() - 1)), 40.0, 1e-12);
}

TEST(MoldRaise, InsideTheBandTheRaiseFollowsTheSmoothStep)
{
    vtkSmartPointer<vtkPolyData> tube = moldtest::quadTube(40.0, 200.0, 5.0, 64);
    const std::vector<Vec3> loop = moldtest::ringAt(40.0, 100.0, 64);
    // Band 10: the ring on the loop stays, the ring 5 mm (half the band) away moves half the
    // depth, from 10 mm on the full depth.
    vtkSmartPointer<vtkPolyData> raised = raiseMoldRegion(tube, cellsAbove(tube, 100.0), loop, 5.0, 10.0, 0);
    ASSERT_NE(raised, nullptr);
    for (vtkIdType i = 0; i < tube->GetNumberOfPoints(); ++i) {
        const double z = tube->GetPoint(i)[2];
        const double r = radiusOf(raised->GetPoint(i));
        if (std::abs(z - 100.0) < 1e-9) {
            EXPECT_NEAR(r, 40.0, 1e-9);
        } else if (std::abs(z - 105.0) < 1e-9) {
            EXPECT_NEAR(std::sqrt(vtkMath::Distance2BetweenPoints(raised->GetPoint(i), tube->GetPoint(i))), 2.5, 1e-9);
            EXPECT_NEAR(r, 42.5, 0.01);
        } else if (z >= 110.0 - 1e-9) {
            EXPECT_NEAR(r, 45.0, 0.01);
        }
    }
    // Smoothing relaxes only the band: the far rows keep the full depth, the band's row moves.
    vtkSmartPointer<vtkPolyData> smoothed = raiseMoldRegion(tube, cellsAbove(tube, 100.0), loop, 5.0, 10.0, 4);
    const vtkIdType bandPoint = 21 * 64; // first point of the row at z 105
    const vtkIdType farPoint = 30 * 64;
    EXPECT_NEAR(radiusOf(smoothed->GetPoint(farPoint)), 45.0, 1e-3);
    EXPECT_GT(std::abs(radiusOf(smoothed->GetPoint(bandPoint)) - 42.5), 1e-3);
    EXPECT_LT(radiusOf(smoothed->GetPoint(bandPoint)), 45.0);
}

TEST(MoldRaise, NothingToRaiseGivesAnUnchangedCopyWithoutDepth)
{
    vtkSmartPointer<vtkPolyData> tube = moldtest::quadTube(40.0, 200.0, 5.0, 32);
    auto stale = vtkSmartPointer<vtkFloatArray>::New();
    stale->SetName(kMoldDepthArray);
    stale->SetNumberOfTuples(tube->GetNumberOfPoints());
    stale->FillValue(3.0F);
    tube->GetPointData()->AddArray(stale);
    const std::vector<Vec3> loop = moldtest::ringAt(40.0, 100.0, 32);
    const std::vector<vtkIdType> cells = cellsAbove(tube, 100.0);

    struct Case {
        const char* what;
        std::vector<vtkIdType> cells;
        std::vector<Vec3> loop;
        double depth;
    };
    for (const Case& c :
         {Case{"depth 0", cells, loop, 0.0}, Case{"no cells", {}, loop, 5.0}, Case{"no loop", cells, {}, 5.0}}) {
        vtkSmartPointer<vtkPolyData> copy = raiseMoldRegion(tube, c.cells, c.loop, c.depth, 8.0, 8);
        ASSERT_NE(copy, nullptr) << c.what;
        EXPECT_NE(copy.Get(), tube.Get()) << c.what;
        EXPECT_EQ(copy->GetPointData()->GetArray(kMoldDepthArray), nullptr) << c.what;
        EXPECT_EQ(peakMoldDepth(copy), 0.0) << c.what;
        for (vtkIdType i = 0; i < tube->GetNumberOfPoints(); ++i) {
            const double* a = tube->GetPoint(i);
            const double* b = copy->GetPoint(i);
            ASSERT_TRUE(a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) << c.what;
        }
    }
    EXPECT_EQ(raiseMoldRegion(nullptr, cells, loop, 5.0, 8.0, 8), nullptr);
}

TEST(MoldRaise, AnInwardFacingSurfaceIsStillRaisedOutward)
{
    // The same tube with every quad reversed: its normals face the axis.
    vtkSmartPointer<vtkPolyData> tube = moldtest::quadTube(40.0, 200.0, 5.0, 64);
    tube->ReverseCell(0);
    for (vtkIdType c = 1; c < tube->GetNumberOfCells(); ++c) {
        tube->ReverseCell(c);
    }
    vtkSmartPointer<vtkPolyData> raised =
        raiseMoldRegion(tube, cellsAbove(tube, 100.0), moldtest::ringAt(40.0, 100.0, 64), 5.0, 0.0, 0);
    EXPECT_NEAR(radiusOf(raised->GetPoint(tube->GetNumberOfPoints() - 1)), 45.0, 1e-3);
}

TEST(MoldRaise, AScanLikeLegIsRaisedWithoutHarmToItsDefects)
{
    // Noise, holes, slivers and a second shell: no point moves farther than the depth, points
    // outside the raised cells stay, and the achieved raise is never negative.
    vtkSmartPointer<vtkPolyData> leg = corpus::openCylinder(45.0, 300.0, 120, 96);
    corpus::addScanNoise(leg, 0.2, 0.3, 7);
    leg = corpus::withSliversAndNeedles(corpus::punchHoles(leg, {12, 2, 2}, 11).mesh, 20, 5);
    leg = corpus::twoShells(leg, corpus::sphere(10.0, 12, 16));
    const std::vector<vtkIdType> cells = cellsAbove(leg, 150.0);
    vtkSmartPointer<vtkPolyData> raised = raiseMoldRegion(leg, cells, moldtest::ringAt(45.0, 150.0, 96), 5.0, 8.0, 8);
    ASSERT_NE(raised, nullptr);
    vtkDataArray* depth = raised->GetPointData()->GetArray(kMoldDepthArray);
    ASSERT_NE(depth, nullptr);
    double farthest = 0.0;
    for (vtkIdType i = 0; i < leg->GetNumberOfPoints(); ++i) {
        const double* a = leg->GetPoint(i);
        const double* b = raised->GetPoint(i);
        farthest = std::max(farthest, std::sqrt(vtkMath::Distance2BetweenPoints(a, b)));
        EXPECT_GE(depth->GetTuple1(i), 0.0);
        if (a[2] < 140.0) {
            EXPECT_EQ(vtkMath::Distance2BetweenPoints(a, b), 0.0);
        }
    }
    EXPECT_LE(farthest, 5.0 + 1e-6);
    EXPECT_GT(peakMoldDepth(raised), 4.9);
}

// What the mill is sent for a raised mould: the scan's holes and the raised region's seams
// closed by the milling repair, measured by this test's own edge and shell counts.
TEST(MoldRaise, AHoledLegWithARaisedRegionIsMilledToOneClosedOutwardSolid)
{
    const vtkSmartPointer<vtkPolyData> raised = [] {
        auto leg = corpus::openCylinder(45.0, 380.0, 90, 72);
        corpus::addScanNoise(leg, 0.2, 0.2, 23);
        vtkSmartPointer<vtkPolyData> holed = corpus::punchHoles(leg, {20, 1, 2}, 24).mesh;
        std::vector<vtkIdType> cells;
        for (vtkIdType cell = 0; cell < holed->GetNumberOfCells(); ++cell) {
            double centre[3] = {0.0, 0.0, 0.0};
            vtkIdType count = 0;
            const vtkIdType* ids = nullptr;
            holed->GetPolys()->GetCellAtId(cell, count, ids);
            for (vtkIdType k = 0; k < count; ++k) {
                double p[3];
                holed->GetPoint(ids[k], p);
                for (int a = 0; a < 3; ++a)
                    centre[a] += p[a] / static_cast<double>(count);
            }
            if (centre[1] > 0.0 && centre[2] > 100.0 && centre[2] < 250.0)
                cells.push_back(cell);
        }
        std::vector<core::Vec3> loop;
        const double pi = 3.14159265358979323846;
        for (int i = 0; i <= 40; ++i)
            loop.push_back({45.0 * std::cos(pi * i / 40), 45.0 * std::sin(pi * i / 40), 100.0});
        for (int i = 0; i <= 40; ++i)
            loop.push_back({-45.0 * std::cos(pi * i / 40), 45.0 * std::sin(pi * i / 40), 250.0});
        return raiseMoldRegion(holed, cells, loop, 8.0, 10.0, 3);
    }();
    ASSERT_GT(corpus::countEdges(raised).boundary, 0);
    const auto milled = geometry::surface::CncWatertightExportStrategy().makeWatertight(raised, {}, nullptr);
    ASSERT_TRUE(milled);
    const corpus::EdgeCounts edges = corpus::countEdges(milled);
    EXPECT_EQ(edges.boundary, 0);
    EXPECT_EQ(edges.nonManifold, 0);
    EXPECT_EQ(corpus::countShells(milled), 1);
    EXPECT_GT(corpus::enclosedVolume(milled), 0.0) << "faces outwards";
    const mesh::SolidMeasure measure = mesh::measureSolid(milled);
    EXPECT_EQ(measure.wronglyWoundEdges, 0);
    EXPECT_EQ(measure.crossingPairs, 0);
    EXPECT_EQ(measure.inwardPieces, 0);
}

namespace {

// A leg of a fine scan with a foot: an open tube of radius 45 along z, bent at z 200 through
// 90 degrees about a line 60 mm off its axis (the ankle's front is a hollow of radius 15), so
// the foot runs along -y. About 1 mm edges.
vtkSmartPointer<vtkPolyData> legWithFoot()
{
    vtkSmartPointer<vtkPolyData> leg = corpus::openCylinder(45.0, 420.0, 420, 283);
    const double bendAt = 200.0;
    const double bendRadius = 60.0;
    vtkPoints* points = leg->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        if (p[2] <= bendAt)
            continue;
        // The part above the bend is the foot; z runs along its length.
        const double along = p[2] - bendAt;
        const double arc = bendRadius * M_PI / 2.0;
        const double angle = std::min(along, arc) / bendRadius;
        const double beyond = std::max(0.0, along - arc);
        // Distance from the bend line (at y = -60) in the plane of the bend.
        const double fromLine = bendRadius + p[1];
        double y = -bendRadius + fromLine * std::cos(angle);
        double z = bendAt + fromLine * std::sin(angle);
        y -= beyond * std::sin(angle);
        z += beyond * std::cos(angle);
        points->SetPoint(i, p[0], y, z);
    }
    return leg;
}

// The loop round the leg at height z and the cells above it.
struct RaisedPart {
    std::vector<vtkIdType> cells;
    std::vector<Vec3> loop;
};

RaisedPart aboveTheLoop(vtkPolyData* leg, double z)
{
    std::vector<Vec3> loop;
    for (const auto& p : moldtest::ringAt(45.0, z, 96))
        loop.push_back({p[0], p[1], p[2]});
    return {cellsAbove(leg, z), loop};
}

std::string writtenStl(vtkPolyData* solid, const QTemporaryDir& folder, const char* name)
{
    const std::string path = folder.filePath(QString::fromLatin1(name)).toStdString();
    vtkNew<vtkSTLWriter> writer;
    writer->SetInputData(solid);
    writer->SetFileTypeToBinary();
    writer->SetFileName(path.c_str());
    return writer->Write() == 1 ? path : std::string();
}

} // namespace

// Moulds raised from fine, noisy scans, as the mould step and the mill's repair make them
// for the mill: the written file, read by the tests' own readers, is one closed solid facing
// outwards that crosses itself nowhere; what was not raised is the scan exactly and the raise
// lifts the surface by the depth. Along each point's own normal (tilted by tens of degrees
// by 0.25 mm of noise on 1 mm edges) the raise crossed itself in tens of thousands of pairs.
TEST(MoldRaise, AMouldRaisedFromAFineNoisyScanIsMilledAsOneSolidThatCrossesNowhere)
{
    struct Case {
        const char* name;
        std::function<vtkSmartPointer<vtkPolyData>()> scan;
        double loopZ;
        double depth;
    };
    const std::vector<Case> cases = {
        {"noisy leg, 20 holes, slivers and needles",
         [] {
             vtkSmartPointer<vtkPolyData> leg = corpus::openCylinder(45.0, 400.0, 400, 283);
             corpus::addScanNoise(leg, 0.2, 0.25, 7);
             return corpus::withSliversAndNeedles(corpus::punchHoles(leg, {20, 2, 0}, 11).mesh, 20, 5);
         },
         150.0, 5.0},
        {"noisy leg with a foot, raised from the calf over the ankle to the toes",
         [] {
             vtkSmartPointer<vtkPolyData> leg = legWithFoot();
             corpus::addScanNoise(leg, 0.2, 0.3, 9);
             return leg;
         },
         120.0, 5.0},
        {"the same, 10 mm deep",
         [] {
             vtkSmartPointer<vtkPolyData> leg = legWithFoot();
             corpus::addScanNoise(leg, 0.2, 0.3, 13);
             return leg;
         },
         120.0, 10.0},
    };
    QTemporaryDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const vtkSmartPointer<vtkPolyData> scan = withSmallHolesClosed(c.scan(), 60.0, nullptr);
        ASSERT_EQ(mesh::detectSelfIntersections(scan, {}).intersectingPairs, 0) << "the scan itself crosses nowhere";
        const RaisedPart part = aboveTheLoop(scan, c.loopZ);
        const vtkSmartPointer<vtkPolyData> raised = raiseMoldRegion(scan, part.cells, part.loop, c.depth, 8.0, 8);
        ASSERT_TRUE(raised);
        std::vector<char> inRaised(static_cast<std::size_t>(scan->GetNumberOfPoints()), 0);
        auto ids = vtkSmartPointer<vtkIdList>::New();
        for (vtkIdType cell : part.cells) {
            scan->GetCellPoints(cell, ids);
            for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k)
                inRaised[static_cast<std::size_t>(ids->GetId(k))] = 1;
        }
        int keptMoved = 0;
        double deepest = 0.0;
        for (vtkIdType i = 0; i < scan->GetNumberOfPoints(); ++i) {
            const double move = std::sqrt(vtkMath::Distance2BetweenPoints(scan->GetPoint(i), raised->GetPoint(i)));
            if (!inRaised[static_cast<std::size_t>(i)])
                keptMoved += move > 0.0 ? 1 : 0;
            deepest = std::max(deepest, move);
        }
        EXPECT_EQ(keptMoved, 0) << "points the loop keeps stay where the scan has them";
        EXPECT_NEAR(deepest, c.depth, 1e-6);
        EXPECT_NEAR(peakMoldDepth(raised), c.depth, 0.05);

        const auto milled = geometry::surface::CncWatertightExportStrategy().makeWatertight(raised, {}, nullptr);
        ASSERT_TRUE(milled);
        const std::string path = writtenStl(milled, folder, "mould.stl");
        ASSERT_FALSE(path.empty());
        const test::StlSolidCounts file = test::readStlSolid(path);
        EXPECT_TRUE(file.oneClosedSolid()) << file.text();
        EXPECT_EQ(file.pieces, 1) << file.text();
        EXPECT_GT(file.volumeMm3, 0.0) << "faces outwards";
        EXPECT_EQ(test::countStlCrossings(path), 0) << "crossing pairs in the file";
    }
}
