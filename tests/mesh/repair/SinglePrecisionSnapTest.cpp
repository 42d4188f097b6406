#include "mesh/repair/SinglePrecisionSnap.h"

#include "mesh/repair/RepairTestMeshes.h"
#include "mesh/repair/SelfIntersectionRepair.h"
#include "mesh/repair/SelfIntersectionTest.h"
#include "support/FlatSurface.h"
#include "support/ScanCorpus.h"

#include <gtest/gtest.h>

// clang-format off
// Before Qt: TBB declares a member that Qt's emit macro would blank out.
#include <vtkSMPTools.h>
// clang-format on

#include <QTemporaryDir>

#include <vtkIdList.h>
#include <vtkMassProperties.h>
#include <vtkSTLReader.h>
#include <vtkSTLWriter.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <array>
#include <cmath>
#include <map>
#include <vector>

using namespace fendral;

namespace {

// The wall moved to where a helmet's side lies (about 90 mm from the origin), where a float
// holds a corner to about 8 micrometres.
vtkSmartPointer<vtkPolyData> atTheHelmetSide(vtkPolyData* mesh)
{
    vtkNew<vtkTransform> move;
    move->Translate(86.0, 14.0, 51.0);
    vtkNew<vtkTransformPolyDataFilter> moved;
    moved->SetInputData(mesh);
    moved->SetTransform(move);
    moved->Update();
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->DeepCopy(moved->GetOutput());
    return result;
}

// Every every-th triangle (a, b, c) split at a point offset micrometres from a towards the
// triangle's centre: a cap and a needle against a, as an exact boolean leaves them when it
// rounds a cut corner next to an existing one. The corners are on the float grid first, so
// the new point rounds onto a.
vtkSmartPointer<vtkPolyData> withSliversAtCorners(vtkPolyData* mesh, int every, double offset)
{
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->DeepCopy(mesh);
    vtkPoints* points = result->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        points->SetPoint(i, static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]));
    }
    auto triangles = vtkSmartPointer<vtkCellArray>::New();
    vtkIdType index = 0;
    vtkNew<vtkIdList> ids;
    for (mesh->GetPolys()->InitTraversal(); mesh->GetPolys()->GetNextCell(ids); ++index) {
        const vtkIdType a = ids->GetId(0), b = ids->GetId(1), c = ids->GetId(2);
        if (index % every != 0) {
            triangles->InsertNextCell(3, ids->GetPointer(0));
            continue;
        }
        double pa[3], pb[3], pc[3];
        points->GetPoint(a, pa);
        points->GetPoint(b, pb);
        points->GetPoint(c, pc);
        double towards[3];
        double length = 0.0;
        for (int k = 0; k < 3; ++k) {
            towards[k] = (pb[k] + pc[k]) / 3.0 - 2.0 * pa[k] / 3.0;
            length += towards[k] * towards[k];
        }
        length = std::sqrt(length);
        const vtkIdType p =
            points->InsertNextPoint(pa[0] + offset * towards[0] / length, pa[1] + offset * towards[1] / length,
                                    pa[2] + offset * towards[2] / length);
        const vtkIdType split[3][3] = {{a, b, p}, {b, c, p}, {c, a, p}};
        for (const auto& t : split) {
            triangles->InsertNextCell(3, t);
        }
    }
    result->SetPolys(triangles);
    return result;
}

bool onTheFloatGrid(vtkPolyData* mesh)
{
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        double p[3];
        mesh->GetPoint(i, p);
        for (double x : p) {
            if (static_cast<double>(static_cast<float>(x)) != x) {
                return false;
            }
        }
    }
    return true;
}

double volumeOf(vtkPolyData* mesh)
{
    vtkNew<vtkMassProperties> mass;
    mass->SetInputData(mesh);
    mass->Update();
    return mass->GetVolume();
}

// The surface written as binary STL and read back by a reader that welds coincident corners.
vtkSmartPointer<vtkPolyData> throughStl(vtkPolyData* mesh)
{
    QTemporaryDir folder;
    const std::string path = folder.filePath(QStringLiteral("wall.stl")).toStdString();
    vtkNew<vtkSTLWriter> writer;
    writer->SetFileName(path.c_str());
    writer->SetInputData(mesh);
    writer->SetFileTypeToBinary();
    writer->Write();
    vtkNew<vtkSTLReader> reader;
    reader->SetFileName(path.c_str());
    reader->Update();
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->DeepCopy(reader->GetOutput());
    return result;
}

} // namespace

// A rough wall, clean, with slivers at its corners, or folded through its other skin: the
// snapped wall lies on the float grid, stays closed with its two skins and no handle made,
// crosses itself nowhere, and the STL file of it reads back as the same triangles, still
// without a crossing pair.
TEST(SinglePrecisionSnap, RoughWallsComeOutOnTheFloatGridClosedAndWithoutCrossings)
{
    struct Case {
        const char* name;
        vtkSmartPointer<vtkPolyData> wall;
        bool collapses;
        bool folds;
    };
    const auto rough = atTheHelmetSide(repairtest::dentedWall(0.0, 0));
    const Case cases[] = {
        {"clean rough wall", rough, false, false},
        {"slivers at corners", withSliversAtCorners(rough, 7, 1e-8), true, false},
        {"dents through the other skin", atTheHelmetSide(repairtest::dentedWall(1.4, 211)), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const mesh::SinglePrecisionSnapResult snapped = mesh::snapToSinglePrecision(c.wall);
        ASSERT_NE(snapped.mesh, nullptr);
        EXPECT_TRUE(onTheFloatGrid(snapped.mesh));
        EXPECT_EQ(snapped.collapsedTriangles > 0, c.collapses) << snapped.collapsedTriangles;
        EXPECT_EQ(snapped.crossingPairsRounded > 0, c.folds) << snapped.crossingPairsRounded;
        EXPECT_EQ(snapped.crossingPairsAfter, 0);
        EXPECT_EQ(mesh::detectSelfIntersections(snapped.mesh, {}).intersectingPairs, 0);
        const corpus::EdgeCounts edges = corpus::countEdges(snapped.mesh);
        EXPECT_EQ(edges.boundary, 0);
        EXPECT_EQ(edges.nonManifold, 0);
        EXPECT_EQ(corpus::countShells(snapped.mesh), 2);
        EXPECT_EQ(corpus::eulerCharacteristic(snapped.mesh), 4) << "two spheres, no handle made";
        if (!c.folds) {
            EXPECT_NEAR(volumeOf(snapped.mesh), volumeOf(c.wall), 1e-6 * volumeOf(c.wall));
        }

        const auto read = throughStl(snapped.mesh);
        EXPECT_EQ(read->GetNumberOfCells(), snapped.mesh->GetNumberOfCells()) << "the reader collapses nothing more";
        EXPECT_EQ(read->GetNumberOfPoints(), snapped.mesh->GetNumberOfPoints());
        EXPECT_EQ(mesh::detectSelfIntersections(read, {}).intersectingPairs, 0);
    }
}

TEST(SinglePrecisionSnap, NoSurfaceGivesNoMesh)
{
    EXPECT_EQ(mesh::snapToSinglePrecision(nullptr).mesh, nullptr);
    EXPECT_EQ(mesh::snapToSinglePrecision(vtkNew<vtkPolyData>()).mesh, nullptr);
}

// After a repair round only the triangles the repair replaced are tested again: a repair that
// mends the folds but pokes one corner through the other skin, far from every fold, still has
// the crossings it made counted, and the count is the whole test's of the surface kept.
TEST(SinglePrecisionSnap, CrossingsARepairMakesAwayFromTheFoldsAreCounted)
{
    const auto folded = atTheHelmetSide(repairtest::dentedWall(1.4, 211));
    int calls = 0;
    const auto mendAndPoke = [&calls](vtkPolyData* rounded, const std::vector<std::int64_t>&) {
        if (calls++ > 0)
            return vtkSmartPointer<vtkPolyData>(rounded);
        vtkSmartPointer<vtkPolyData> mended = mesh::repairSelfIntersections(rounded).mesh;
        auto poked = vtkSmartPointer<vtkPolyData>::New();
        poked->DeepCopy(mended);
        // The outer skin's point farthest out along x: nowhere near a dent (every 211th point).
        vtkIdType farthest = 0;
        double best = -1e300;
        for (vtkIdType i = 0; i < poked->GetNumberOfPoints(); ++i) {
            double p[3];
            poked->GetPoint(i, p);
            if (p[0] > best) {
                best = p[0];
                farthest = i;
            }
        }
        double p[3];
        poked->GetPoint(farthest, p);
        poked->GetPoints()->SetPoint(farthest, p[0] - 2.0, p[1], p[2]);
        return poked;
    };
    const mesh::SinglePrecisionSnapResult snapped = mesh::snapToSinglePrecision(folded, mendAndPoke);
    ASSERT_NE(snapped.mesh, nullptr);
    ASSERT_GT(snapped.crossingPairsRounded, 0);
    EXPECT_LT(snapped.crossingPairsAfter, snapped.crossingPairsRounded) << "the mended round is kept";
    EXPECT_GT(snapped.crossingPairsAfter, 0) << "the poked fan crosses the inner skin";
    EXPECT_EQ(snapped.crossingPairsAfter, mesh::detectSelfIntersections(snapped.mesh, {}).intersectingPairs);
}

namespace {

// The rounding as a file of floats and a welding reader give it, read here on its own: each
// corner rounded, the first id at a rounded position its point, triangles repeating a point left
// out.
test::FlatSurface roundedAndWelded(vtkPolyData* mesh)
{
    test::FlatSurface flat;
    std::map<std::array<float, 3>, vtkIdType> seen;
    std::vector<vtkIdType> welded;
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        double p[3];
        mesh->GetPoint(i, p);
        const std::array<float, 3> f{static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
        const auto [at, added] = seen.emplace(f, static_cast<vtkIdType>(seen.size()));
        if (added) {
            flat.points.insert(flat.points.end(), f.begin(), f.end());
        }
        welded.push_back(at->second);
    }
    vtkNew<vtkIdList> ids;
    for (mesh->GetPolys()->InitTraversal(); mesh->GetPolys()->GetNextCell(ids);) {
        const vtkIdType t[3] = {welded[ids->GetId(0)], welded[ids->GetId(1)], welded[ids->GetId(2)]};
        if (t[0] != t[1] && t[1] != t[2] && t[0] != t[2]) {
            flat.corners.push_back(3);
            flat.corners.insert(flat.corners.end(), t, t + 3);
        }
    }
    return flat;
}

} // namespace

// The rounding, the weld and the repair rounds' bookkeeping run on the thread pool: on one
// thread and on several the same surface comes out, point for point and triangle for triangle,
// with the same counts; and a surface that needs no repair is exactly the rounded and welded
// one an STL file and a welding reader make of it.
TEST(SinglePrecisionSnap, OneThreadAndSeveralGiveTheSameSurfaceBitForBit)
{
    const auto rough = atTheHelmetSide(repairtest::dentedWall(0.0, 0));
    const auto folded = withSliversAtCorners(atTheHelmetSide(repairtest::dentedWall(1.4, 211)), 5, 1e-8);
    for (vtkPolyData* wall : {rough.Get(), folded.Get()}) {
        const auto snapOn = [wall](int threads) {
            mesh::SinglePrecisionSnapResult snapped;
            vtkSMPTools::LocalScope(vtkSMPTools::Config{threads}, [&] { snapped = mesh::snapToSinglePrecision(wall); });
            return snapped;
        };
        const mesh::SinglePrecisionSnapResult serial = snapOn(1);
        const mesh::SinglePrecisionSnapResult parallel = snapOn(4);
        ASSERT_TRUE(serial.mesh && parallel.mesh);
        EXPECT_EQ(serial.collapsedTriangles, parallel.collapsedTriangles);
        EXPECT_EQ(serial.crossingPairsRounded, parallel.crossingPairsRounded);
        EXPECT_EQ(serial.crossingPairsAfter, parallel.crossingPairsAfter);
        EXPECT_TRUE(test::flatSurfaceOf(serial.mesh) == test::flatSurfaceOf(parallel.mesh));
        if (serial.crossingPairsRounded == 0) {
            EXPECT_TRUE(test::flatSurfaceOf(serial.mesh) == roundedAndWelded(wall));
        } else {
            EXPECT_GT(serial.collapsedTriangles, 0) << "the slivers collapse";
            EXPECT_EQ(serial.crossingPairsAfter, mesh::detectSelfIntersections(serial.mesh, {}).intersectingPairs);
        }
    }
}

// A surface handed over alone is let go once rounded, before the crossing test and the repair
// rounds: the result is, point for point, the one snapped from a surface the caller keeps, which
// is left as it was.
TEST(SinglePrecisionSnap, ASurfaceHandedOverAloneGivesTheSameSurfaceAsOneKept)
{
    const auto folded = withSliversAtCorners(atTheHelmetSide(repairtest::dentedWall(1.4, 211)), 5, 1e-8);
    const test::FlatSurface before = test::flatSurfaceOf(folded);
    const mesh::SinglePrecisionSnapResult kept = mesh::snapToSinglePrecision(folded);
    auto alone = vtkSmartPointer<vtkPolyData>::New();
    alone->DeepCopy(folded);
    const mesh::SinglePrecisionSnapResult handed = mesh::snapToSinglePrecision(std::move(alone));
    ASSERT_TRUE(kept.mesh && handed.mesh);
    ASSERT_GT(kept.crossingPairsRounded, 0) << "the case goes through a repair round";
    EXPECT_EQ(handed.collapsedTriangles, kept.collapsedTriangles);
    EXPECT_EQ(handed.crossingPairsRounded, kept.crossingPairsRounded);
    EXPECT_EQ(handed.crossingPairsAfter, kept.crossingPairsAfter);
    EXPECT_TRUE(test::flatSurfaceOf(handed.mesh) == test::flatSurfaceOf(kept.mesh));
    EXPECT_TRUE(test::flatSurfaceOf(folded) == before) << "the kept surface is only read";
}
