#include "mesh/boolean/MeshBooleans.h"

#include "ScanCorpus.h"
#include "core/i18n/Lang.h"
#include "mesh/boolean/ExactCorefinement.h"

#include <gtest/gtest.h>

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkCubeSource.h>
#include <vtkIdList.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::mesh;

namespace {

// Quads with a point set of their own per face, as VTK's cube source makes them.
vtkSmartPointer<vtkPolyData> box(double x0, double y0, double z0, double x1, double y1, double z1)
{
    vtkNew<vtkCubeSource> cube;
    cube->SetBounds(x0, x1, y0, y1, z0, z1);
    cube->Update();
    return cube->GetOutput();
}

vtkSmartPointer<vtkPolyData> withoutFirstCell(vtkPolyData* mesh)
{
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(mesh);
    vtkNew<vtkCellArray> polys;
    vtkNew<vtkIdList> ids;
    bool first = true;
    for (mesh->GetPolys()->InitTraversal(); mesh->GetPolys()->GetNextCell(ids);) {
        if (!first) {
            polys->InsertNextCell(ids);
        }
        first = false;
    }
    copy->SetPolys(polys);
    return copy;
}

void shift(vtkPolyData* mesh, double dx)
{
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        double p[3];
        mesh->GetPoint(i, p);
        mesh->GetPoints()->SetPoint(i, p[0] + dx, p[1], p[2]);
    }
}

} // namespace

TEST(MeshBooleans, UnionAndDifferenceOfOverlappingBoxesAreExact)
{
    auto a = box(0, 0, 0, 10, 10, 10);
    auto b = box(5, 5, 5, 15, 15, 15);
    struct Case {
        vtkPolyData* subtrahend;
        vtkPolyData* tool;
        double volume;
    };
    for (const Case& c : {Case{nullptr, b, 1875.0}, Case{b, nullptr, 875.0}}) {
        std::vector<vtkPolyData*> tools;
        if (c.tool) {
            tools.push_back(c.tool);
        }
        const BooleanResult result = booleanMeshesCgal(a, c.subtrahend, tools);
        ASSERT_TRUE(result.ok()) << result.errorKey;
        EXPECT_TRUE(isWatertight(result.value));
        EXPECT_NEAR(corpus::enclosedVolume(result.value), c.volume, 1e-9);
    }
}

TEST(MeshBooleans, BoxesSharingAFaceOrLyingInsideUniteExactly)
{
    auto a = box(0, 0, 0, 10, 10, 10);
    const BooleanResult sharedFace = booleanMeshesCgal(a, nullptr, {box(10, 0, 0, 20, 10, 10)});
    ASSERT_TRUE(sharedFace.ok()) << sharedFace.errorKey;
    EXPECT_NEAR(corpus::enclosedVolume(sharedFace.value), 2000.0, 1e-9);
    const BooleanResult inside = booleanMeshesCgal(a, nullptr, {box(2, 2, 2, 4, 4, 4)});
    ASSERT_TRUE(inside.ok()) << inside.errorKey;
    EXPECT_NEAR(corpus::enclosedVolume(inside.value), 1000.0, 1e-9);
    // Several tools in order, one of them empty.
    auto empty = vtkSmartPointer<vtkPolyData>::New();
    const BooleanResult chain =
        booleanMeshesCgal(a, nullptr, {empty, box(10, 0, 0, 20, 10, 10), box(0, 10, 0, 10, 20, 10)});
    ASSERT_TRUE(chain.ok()) << chain.errorKey;
    EXPECT_NEAR(corpus::enclosedVolume(chain.value), 3000.0, 1e-9);
}

// A part modelled as blocks standing on a plate (one sharing the plate's top face, one sunk
// into it and overlapping the first) crosses itself; its shells united are one exact solid.
TEST(MeshBooleans, ShellsOfOneMeshUniteIntoOneSolid)
{
    vtkNew<vtkAppendPolyData> part;
    part->AddInputData(box(0, 0, 0, 20, 10, 2));
    part->AddInputData(box(2, 2, 2, 8, 8, 6));
    part->AddInputData(box(6, 4, 1, 12, 6, 5));
    part->Update();
    const BooleanResult united = uniteShells(part->GetOutput());
    ASSERT_TRUE(united.ok()) << united.errorKey;
    EXPECT_TRUE(isWatertight(united.value));
    EXPECT_EQ(corpus::countShells(united.value), 1);
    // 400 + 144 + 48, less the last block's overlaps: 2 x 2 x 3 with the first, 6 x 2 x 1 with the plate.
    EXPECT_NEAR(corpus::enclosedVolume(united.value), 400.0 + 144.0 + 48.0 - 12.0 - 12.0, 1e-9);

    auto single = box(0, 0, 0, 1, 1, 1);
    const BooleanResult alone = uniteShells(single);
    ASSERT_TRUE(alone.ok());
    EXPECT_EQ(alone.value.Get(), single.Get());
    EXPECT_FALSE(uniteShells(nullptr).ok());
}

TEST(MeshBooleans, OpenOrMissingInputsAreRefusedWithATranslatedReason)
{
    auto closed = box(0, 0, 0, 10, 10, 10);
    auto open = withoutFirstCell(box(5, 5, 5, 15, 15, 15));
    auto empty = vtkSmartPointer<vtkPolyData>::New();
    struct Case {
        vtkPolyData* base;
        vtkPolyData* subtrahend;
        vtkPolyData* tool;
        std::string key;
    };
    for (const Case& c :
         {Case{closed, nullptr, open, kBooleanNotClosedKey}, Case{open, nullptr, closed, kBooleanNotClosedKey},
          Case{closed, open, nullptr, kBooleanNotClosedKey}, Case{nullptr, nullptr, closed, kBooleanNoInputKey},
          Case{empty, nullptr, closed, kBooleanNoInputKey}}) {
        std::vector<vtkPolyData*> tools;
        if (c.tool) {
            tools.push_back(c.tool);
        }
        const BooleanResult result = booleanMeshesCgal(c.base, c.subtrahend, tools);
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.value, nullptr);
        EXPECT_EQ(result.errorKey, c.key);
        EXPECT_NE(core::Lang::s(c.key.c_str()).toStdString(), c.key) << "translated";
    }
    EXPECT_EQ(closed->GetNumberOfCells(), 6) << "inputs unchanged";
}

TEST(MeshBooleans, NoisyScanSolidsUniteIntoOneClosedSolid)
{
    auto first = corpus::sphere(40.0, 40, 80);
    corpus::addScanNoise(first, 0.2, 0.1, 3u);
    auto second = corpus::sphere(40.0, 40, 80);
    corpus::addScanNoise(second, 0.2, 0.1, 5u);
    shift(second, 30.0);
    const BooleanResult result = booleanMeshesCgal(first, nullptr, {second});
    ASSERT_TRUE(result.ok()) << result.errorKey;
    EXPECT_TRUE(isWatertight(result.value));
    EXPECT_EQ(corpus::countShells(result.value), 1);
    // Two balls of radius 40 whose centres are 30 apart: lens volume pi (4R + d)(2R - d)^2 / 12.
    const double pi = std::acos(-1.0);
    const double ball = 4.0 / 3.0 * pi * 40 * 40 * 40;
    const double lens = pi * (4 * 40 + 30) * (80 - 30) * (80 - 30) / 12.0;
    EXPECT_NEAR(corpus::enclosedVolume(result.value), 2 * ball - lens, 0.02 * ball);
}

TEST(MeshBooleans, WatertightMeansEveryEdgeTwice)
{
    auto sphere = corpus::sphere(10.0, 12, 24);
    EXPECT_TRUE(isWatertight(sphere));
    EXPECT_TRUE(isWatertight(box(0, 0, 0, 1, 1, 1))) << "duplicated corner points are merged";
    EXPECT_FALSE(isWatertight(withoutFirstCell(sphere)));
    EXPECT_FALSE(isWatertight(nullptr));
    EXPECT_FALSE(isWatertight(vtkSmartPointer<vtkPolyData>::New()));
    EXPECT_TRUE(isWatertight(corpus::twoShells(sphere, box(50, 0, 0, 51, 1, 1))));
    const corpus::PunchedHoles punched = corpus::punchHoles(sphere, {2, 1, 0}, 1u);
    EXPECT_FALSE(isWatertight(punched.mesh));
}

// A stop set before the boolean refuses it with its own reason, as does one the corefinement
// meets at its first intersection; without a stop the same inputs unite.
TEST(MeshBooleans, AStoppedBooleanIsRefusedAsCancelled)
{
    auto a = box(0, 0, 0, 10, 10, 10);
    auto b = box(5, 5, 5, 15, 15, 15);
    const std::atomic<bool> stop{true};
    const BooleanResult stopped = booleanMeshesCgal(a, nullptr, {b.Get()}, &stop);
    EXPECT_FALSE(stopped.ok());
    EXPECT_EQ(std::string(stopped.errorKey), kBooleanCancelledKey);
    EXPECT_NE(core::Lang::s(kBooleanCancelledKey), QString::fromLatin1(kBooleanCancelledKey)) << "translated";

    exact::SurfaceMesh first;
    exact::SurfaceMesh second;
    ASSERT_EQ(exact::closedSurfaceMesh(a, first), nullptr);
    ASSERT_EQ(exact::closedSurfaceMesh(b, second), nullptr);
    EXPECT_EQ(exact::unite(first, second, true, &stop), exact::CorefinementOutcome::Cancelled);

    const std::atomic<bool> never{false};
    const BooleanResult united = booleanMeshesCgal(a, nullptr, {b.Get()}, &never);
    ASSERT_TRUE(united.ok()) << united.errorKey;
    EXPECT_NEAR(corpus::enclosedVolume(united.value), 1875.0, 1e-9);
}

namespace {

struct Made {
    std::vector<double> points;
    std::vector<vtkIdType> triangles;
    bool operator==(const Made& other) const
    {
        return triangles == other.triangles && points.size() == other.points.size() &&
               std::memcmp(points.data(), other.points.data(), points.size() * sizeof(double)) == 0;
    }
};

// The union made again with the heap left in another state each time (blocks of other sizes
// freed just before): how many of 29 came out other than the first, point for point and bit
// for bit, triangle for triangle.
int unionsUnlikeTheFirst(const std::function<BooleanResult()>& unite)
{
    const auto once = [&unite](int trial) {
        std::vector<void*> held;
        for (int i = 0; i < 40; ++i) {
            held.push_back(std::malloc(1000 + static_cast<std::size_t>(trial * 7919 + i * 104729) % 150000));
        }
        for (std::size_t i = 0; i < held.size(); i += 2) {
            std::free(held[i]);
            held[i] = nullptr;
        }
        const BooleanResult united = unite();
        for (void* block : held) {
            std::free(block);
        }
        Made made;
        if (!united.ok()) {
            return made;
        }
        for (vtkIdType i = 0; i < united.value->GetNumberOfPoints(); ++i) {
            double p[3];
            united.value->GetPoint(i, p);
            made.points.insert(made.points.end(), p, p + 3);
        }
        vtkNew<vtkIdList> ids;
        for (united.value->GetPolys()->InitTraversal(); united.value->GetPolys()->GetNextCell(ids);) {
            for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
                made.triangles.push_back(ids->GetId(k));
            }
        }
        return made;
    };
    const Made first = once(0);
    if (first.triangles.empty()) {
        return -1;
    }
    int unlike = 0;
    for (int trial = 1; trial < 30; ++trial) {
        unlike += once(trial) == first ? 0 : 1;
    }
    return unlike;
}

} // namespace

// The same union on the same input comes out the same whatever the heap holds. The exact
// intersection's boxes are ordered by their addresses, and the kernel narrows a corner's
// interval only where something asked for its exact value: before, the unions came out in
// several orders with corners a last bit apart (and a lock file held a crossing pair in some
// runs only). A part modelled as blocks on a plate with a rough knob, its shells united.
TEST(MeshBooleans, AUnionComesOutBitForBitTheSameWhateverTheHeapHolds)
{
    vtkNew<vtkAppendPolyData> part;
    part->AddInputData(box(0, 0, 0, 40, 20, 3));
    part->AddInputData(box(2, 2, 3, 12, 18, 9));
    part->AddInputData(box(8, 4, 3, 30, 16, 6));
    part->AddInputData(box(26, 1, 3, 38, 19, 11));
    auto knob = corpus::sphere(6.0, 16, 32);
    corpus::addScanNoise(knob, 0.2, 0.1, 3u);
    shift(knob, 20.0);
    part->AddInputData(knob);
    part->Update();
    vtkSmartPointer<vtkPolyData> blocks = part->GetOutput();
    EXPECT_EQ(unionsUnlikeTheFirst([&] { return uniteShells(blocks); }), 0) << "of 29 unions";
}
