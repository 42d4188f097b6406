#include "mesh/geom/NearFieldRefinement.h"

#include "ScanCorpus.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkMath.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <atomic>
#include <cmath>
#include <map>

using namespace fendral;
using namespace fendral::mesh::geom;

namespace {

// Two triangles forming the square [0, size]^2 in the plane z = 0, diagonal from (0,0) to (size,size).
vtkSmartPointer<vtkPolyData> square(double size)
{
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->InsertNextPoint(0, 0, 0);
    points->InsertNextPoint(size, 0, 0);
    points->InsertNextPoint(size, size, 0);
    points->InsertNextPoint(0, size, 0);
    mesh->SetPoints(points);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType a[3] = {0, 1, 2};
    const vtkIdType b[3] = {0, 2, 3};
    polys->InsertNextCell(3, a);
    polys->InsertNextCell(3, b);
    mesh->SetPolys(polys);
    return mesh;
}

ScalarField ballField(double x, double y, double z, double radius)
{
    return [=](const double p[3]) {
        return std::sqrt((p[0] - x) * (p[0] - x) + (p[1] - y) * (p[1] - y) + (p[2] - z) * (p[2] - z)) - radius;
    };
}

// The number of border edges (used once, without the opposite use) of a triangle surface;
// fails when an edge is used twice in one direction (a flipped triangle). A midpoint left
// dangling on an edge shows up as extra border edges.
std::size_t borderEdges(vtkPolyData* mesh)
{
    std::map<std::pair<vtkIdType, vtkIdType>, int> directed;
    auto iterator = vtk::TakeSmartPointer(mesh->GetPolys()->NewIterator());
    for (iterator->GoToFirstCell(); !iterator->IsDoneWithTraversal(); iterator->GoToNextCell()) {
        vtkIdType count = 0;
        const vtkIdType* ids = nullptr;
        iterator->GetCurrentCell(count, ids);
        EXPECT_EQ(count, 3);
        for (int k = 0; k < 3; ++k)
            ++directed[{ids[k], ids[(k + 1) % 3]}];
    }
    std::size_t border = 0;
    for (const auto& [edge, uses] : directed) {
        EXPECT_EQ(uses, 1) << "edge used twice in one direction";
        border += directed.count({edge.second, edge.first}) == 0 ? 1 : 0;
    }
    return border;
}

double area(vtkPolyData* mesh)
{
    double total = 0.0;
    auto iterator = vtk::TakeSmartPointer(mesh->GetPolys()->NewIterator());
    for (iterator->GoToFirstCell(); !iterator->IsDoneWithTraversal(); iterator->GoToNextCell()) {
        vtkIdType count = 0;
        const vtkIdType* ids = nullptr;
        iterator->GetCurrentCell(count, ids);
        double a[3], b[3], c[3], u[3], v[3], n[3];
        mesh->GetPoint(ids[0], a);
        mesh->GetPoint(ids[1], b);
        mesh->GetPoint(ids[2], c);
        vtkMath::Subtract(b, a, u);
        vtkMath::Subtract(c, a, v);
        vtkMath::Cross(u, v, n);
        total += 0.5 * vtkMath::Norm(n);
    }
    return total;
}

} // namespace

TEST(NearFieldRefinement, RefinesOnlyAroundTheZeroLevelAndKeepsTheSurfaceConforming)
{
    auto sphere = corpus::sphere(50.0, 30, 60);
    corpus::addScanNoise(sphere, 0.2, 0.1, 3);
    const double top[3] = {0.0, 0.0, 50.0};
    const ScalarField field = ballField(top[0], top[1], top[2], 6.0);
    const std::vector<GuardSphere> guard = {{{top[0], top[1], top[2]}, 6.0}};
    const auto refined = clipPolyDataByField(sphere, guard, field, 0.5, 4, 12'000'000, nullptr, 4);
    ASSERT_TRUE(refined);
    EXPECT_GT(refined->GetNumberOfPolys(), sphere->GetNumberOfPolys());
    EXPECT_EQ(refined->GetPoints()->GetDataType(), VTK_DOUBLE);
    EXPECT_EQ(borderEdges(refined), 0u) << "the closed sphere stays closed: no dangling midpoint";
    EXPECT_NEAR(area(refined), area(sphere), 1e-6 * area(sphere)) << "splitting keeps the surface where it was";
    // The original points keep their numbers and places; far away nothing was split.
    for (vtkIdType i = 0; i < sphere->GetNumberOfPoints(); ++i) {
        double a[3], b[3];
        sphere->GetPoint(i, a);
        refined->GetPoint(i, b);
        ASSERT_EQ(vtkMath::Distance2BetweenPoints(a, b), 0.0);
    }
    for (vtkIdType i = sphere->GetNumberOfPoints(); i < refined->GetNumberOfPoints(); ++i) {
        double p[3];
        refined->GetPoint(i, p);
        EXPECT_LT(std::sqrt(vtkMath::Distance2BetweenPoints(p, top)), 6.0 + 4 * 5.3)
            << "new points only near the feature";
    }
}

TEST(NearFieldRefinement, ASmallFeatureInsideOneTriangleIsFoundByItsGuardSphere)
{
    // A 10 x 10 grid of 10 mm cells; a ball of radius 1 inside one triangle, every corner
    // at least 2 mm outside it: no corner, midpoint or centroid sees it.
    auto plate = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (int y = 0; y <= 10; ++y)
        for (int x = 0; x <= 10; ++x)
            points->InsertNextPoint(10.0 * x, 10.0 * y, 0.0);
    plate->SetPoints(points);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            const vtkIdType a = 11 * y + x;
            const vtkIdType lower[3] = {a, a + 1, a + 12};
            const vtkIdType upper[3] = {a, a + 12, a + 11};
            polys->InsertNextCell(3, lower);
            polys->InsertNextCell(3, upper);
        }
    }
    plate->SetPolys(polys);
    const double feature[3] = {56.5, 52.0, 0.0};
    const ScalarField field = ballField(feature[0], feature[1], feature[2], 1.0);
    const auto refined =
        clipPolyDataByField(plate, {{{feature[0], feature[1], feature[2]}, 1.0}}, field, 0.1, 1, 100000, nullptr, 1);
    ASSERT_TRUE(refined);
    EXPECT_EQ(borderEdges(refined), 40u) << "the plate's rim only";
    EXPECT_GT(refined->GetNumberOfPolys(), 200) << "the triangle holding the feature was split";
    for (vtkIdType i = points->GetNumberOfPoints(); i < refined->GetNumberOfPoints(); ++i) {
        double p[3];
        refined->GetPoint(i, p);
        EXPECT_LT(std::sqrt(vtkMath::Distance2BetweenPoints(p, feature)), 20.0) << "split only near the feature";
    }

    const auto untouched =
        clipPolyDataByField(plate, {{{500.0, 500.0, 0.0}, 1.0}}, ballField(500, 500, 0, 1), 0.1, 3, 100000, nullptr, 1);
    ASSERT_TRUE(untouched);
    EXPECT_EQ(untouched->GetNumberOfPolys(), 200) << "far from every feature nothing is split";
}

TEST(NearFieldRefinement, LevelsBudgetCancelAndInputsWithoutTriangles)
{
    const auto plate = square(100.0);
    const std::vector<GuardSphere> guard = {{{50.0, 50.0, 0.0}, 20.0}};
    const ScalarField field = ballField(50, 50, 0, 20);

    const auto copy = clipPolyDataByField(plate, guard, field, 0.1, 0, 1000, nullptr, 1);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetNumberOfPolys(), 2);
    EXPECT_EQ(copy->GetPoints()->GetDataType(), VTK_DOUBLE);

    const auto deep = clipPolyDataByField(plate, guard, field, 0.1, 3, 1'000'000, nullptr, 2);
    const auto capped = clipPolyDataByField(plate, guard, field, 0.1, 3, 20, nullptr, 2);
    ASSERT_TRUE(deep && capped);
    EXPECT_GT(deep->GetNumberOfPolys(), 20);
    EXPECT_LE(capped->GetNumberOfPolys(), 20) << "a pass over the budget is not made";
    EXPECT_GT(capped->GetNumberOfPolys(), 2) << "the earlier passes stand";

    std::atomic<bool> cancel{true};
    EXPECT_FALSE(clipPolyDataByField(plate, guard, field, 0.1, 3, 1000, &cancel, 1));
    EXPECT_FALSE(clipPolyDataByField(plate, {}, field, 0.1, 3, 1000, nullptr, 1)) << "no guard sphere";

    auto quads = vtkSmartPointer<vtkPolyData>::New();
    quads->SetPoints(plate->GetPoints());
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType quad[4] = {0, 1, 2, 3};
    cells->InsertNextCell(4, quad);
    quads->SetPolys(cells);
    EXPECT_FALSE(clipPolyDataByField(quads, guard, field, 0.1, 3, 1000, nullptr, 1)) << "quads only: no triangle";
}

TEST(NearFieldRefinement, ParallelChunksCoverEveryItemOnceAndStopOnCancel)
{
    for (const auto& [items, threads] :
         std::vector<std::pair<std::size_t, int>>{{10, 4}, {100000, 1}, {100000, 3}, {100003, 7}}) {
        std::vector<std::atomic<int>> hits(items);
        EXPECT_TRUE(parallelForChunks(items, threads, nullptr, [&](std::size_t i) { ++hits[i]; }));
        for (std::size_t i = 0; i < items; ++i)
            ASSERT_EQ(hits[i].load(), 1) << items << " items on " << threads << " threads";
    }
    std::atomic<bool> cancel{false};
    std::atomic<std::size_t> done{0};
    EXPECT_FALSE(parallelForChunks(300000, 1, &cancel, [&](std::size_t i) {
        if (i == 70000)
            cancel = true;
        ++done;
    }));
    EXPECT_LT(done.load(), 300000u);
}

TEST(NearFieldRefinement, ATriangleBetweenTwoSplitNeighboursIsCutAlongItsShorterDiagonal)
{
    // Triangle (v0, v1, v2) between two neighbours across (v0, v1) and (v1, v2) whose apexes
    // lie inside the field; the field is far from zero everywhere else, so only the two
    // neighbours are split and the middle one keeps two split edges meeting at v1.
    struct Case {
        const char* what;
        double v0[3];
        bool diagonalFromV0; // v0 to the midpoint of (v1, v2) is the shorter diagonal
    };
    for (const Case& c : {Case{"short diagonal from v0", {0, 0, 0}, true},
                          Case{"short diagonal from the other side", {-20, 0, 0}, false}}) {
        const double v1[3] = {10, 0, 0};
        const double v2[3] = {0, 10, 0};
        const double a[3] = {(c.v0[0] + v1[0]) / 2, -10, 0};
        const double b[3] = {12, 12, 0};
        auto mesh = vtkSmartPointer<vtkPolyData>::New();
        auto points = vtkSmartPointer<vtkPoints>::New();
        for (const double* p : {c.v0, v1, v2, a, b})
            points->InsertNextPoint(p);
        mesh->SetPoints(points);
        auto polys = vtkSmartPointer<vtkCellArray>::New();
        const vtkIdType middle[3] = {0, 1, 2};
        const vtkIdType below[3] = {1, 0, 3};
        const vtkIdType beside[3] = {2, 1, 4};
        polys->InsertNextCell(3, middle);
        polys->InsertNextCell(3, below);
        polys->InsertNextCell(3, beside);
        mesh->SetPolys(polys);
        const ScalarField field = [&](const double p[3]) {
            const bool apex =
                vtkMath::Distance2BetweenPoints(p, a) < 0.01 || vtkMath::Distance2BetweenPoints(p, b) < 0.01;
            return apex ? -1000.0 : 1000.0;
        };
        const auto refined = clipPolyDataByField(mesh, {{{0, 0, 0}, 1000.0}}, field, 0.1, 1, 1000, nullptr, 1);
        ASSERT_TRUE(refined);
        EXPECT_EQ(refined->GetNumberOfPolys(), 4 + 4 + 3) << c.what;
        EXPECT_EQ(borderEdges(refined), 9u) << c.what;
        // The middle triangle's pieces: find whether v0 is joined to the midpoint of (v1, v2).
        const double m12[3] = {(v1[0] + v2[0]) / 2, (v1[1] + v2[1]) / 2, 0};
        bool v0JoinsM12 = false;
        auto iterator = vtk::TakeSmartPointer(refined->GetPolys()->NewIterator());
        for (iterator->GoToFirstCell(); !iterator->IsDoneWithTraversal(); iterator->GoToNextCell()) {
            vtkIdType count = 0;
            const vtkIdType* ids = nullptr;
            iterator->GetCurrentCell(count, ids);
            bool hasV0 = false;
            bool hasM12 = false;
            for (vtkIdType k = 0; k < count; ++k) {
                double p[3];
                refined->GetPoint(ids[k], p);
                hasV0 = hasV0 || ids[k] == 0;
                hasM12 = hasM12 || vtkMath::Distance2BetweenPoints(p, m12) < 1e-12;
            }
            v0JoinsM12 = v0JoinsM12 || (hasV0 && hasM12);
        }
        EXPECT_EQ(v0JoinsM12, c.diagonalFromV0) << c.what;
    }
}
