#include "torso/design/ClosePointMerge.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <array>
#include <atomic>
#include <cmath>
#include <set>
#include <vector>

using fendral::scoliosis::mergeClosePoints;

namespace {

struct Cells {
    std::vector<std::array<double, 3>> points;
    std::vector<std::vector<vtkIdType>> polys;
};

vtkSmartPointer<vtkPolyData> surfaceOf(const Cells& c)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    for (const auto& p : c.points)
        points->InsertNextPoint(p.data());
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (const auto& cell : c.polys)
        polys->InsertNextCell(vtkIdType(cell.size()), cell.data());
    auto surface = vtkSmartPointer<vtkPolyData>::New();
    surface->SetPoints(points);
    surface->SetPolys(polys);
    return surface;
}

// The undirected edges of the merged surface, as pairs of positions rounded to 1 µm.
std::set<std::array<long, 6>> edgesOf(vtkPolyData* surface)
{
    std::set<std::array<long, 6>> edges;
    auto cell = vtkSmartPointer<vtkIdList>::New();
    const auto key = [surface](vtkIdType id) {
        double p[3];
        surface->GetPoint(id, p);
        return std::array<long, 3>{std::lround(p[0] * 1000), std::lround(p[1] * 1000), std::lround(p[2] * 1000)};
    };
    for (vtkIdType c = 0; c < surface->GetNumberOfCells(); ++c) {
        surface->GetCellPoints(c, cell);
        for (vtkIdType k = 0; k < cell->GetNumberOfIds(); ++k) {
            auto a = key(cell->GetId(k));
            auto b = key(cell->GetId((k + 1) % cell->GetNumberOfIds()));
            if (b < a)
                std::swap(a, b);
            edges.insert({a[0], a[1], a[2], b[0], b[1], b[2]});
        }
    }
    return edges;
}

} // namespace

// Two triangles whose shared edge was written twice (a cut's edge and its cap's), with the
// second copy off by less or more than the tolerance; a sliver whose corners merge; a point
// no triangle uses.
TEST(ClosePointMerge, PointsWithinTheToleranceBecomeOneAndCollapsedOrUnusedOnesGo)
{
    struct Case {
        const char* name;
        double offset; // of the second copy of the shared edge
        vtkIdType points; // kept
        vtkIdType triangles; // kept
        std::size_t edges; // distinct edges: 5 when the two triangles share their edge
    };
    const Case cases[] = {
        {"an exact copy", 0.0, 4, 2, 5},
        {"a copy 5 µm off", 0.005, 4, 2, 5},
        {"a copy 9.9 µm off", 0.0099, 4, 2, 5},
        {"a copy 20 µm off stays apart", 0.02, 6, 2, 6},
    };
    for (const Case& c : cases) {
        Cells cells;
        cells.points = {{0, 0, 0},
                        {10, 0, 0},
                        {0, 10, 0}, // first triangle
                        {10 + c.offset, 0, 0},
                        {0, 10 + c.offset, 0},
                        {10, 10, 0}, // second, its own edge copy
                        {50, 50, 50}, // unused
                        {20, 20, 0},
                        {20.004, 20, 0},
                        {20, 30, 0}}; // a sliver: two corners merge
        cells.polys = {{0, 1, 2}, {3, 5, 4}, {7, 8, 9}};
        const vtkSmartPointer<vtkPolyData> merged = mergeClosePoints(surfaceOf(cells), 0.01);
        ASSERT_TRUE(merged) << c.name;
        EXPECT_EQ(merged->GetNumberOfPoints(), c.points) << c.name;
        EXPECT_EQ(merged->GetNumberOfPolys(), c.triangles) << c.name;
        EXPECT_EQ(edgesOf(merged).size(), c.edges) << c.name;
    }
}

// A chain of points 6 µm apart: each merges into the earliest kept point within the
// tolerance, never into one that was itself merged away, so the chain does not collapse
// into one point.
TEST(ClosePointMerge, AChainMergesIntoKeptPointsOnlyAndAStopGivesNothing)
{
    Cells cells;
    for (int i = 0; i < 5; ++i)
        cells.points.push_back({0.006 * i, 0, 0});
    cells.points.push_back({0, 10, 0});
    cells.points.push_back({10, 0, 0});
    for (vtkIdType i = 0; i < 5; ++i)
        cells.polys.push_back({i, 6, 5});
    // 0 kept, 1 → 0, 2 kept (12 µm from 0), 3 → 2, 4 kept (12 µm from 2).
    const vtkSmartPointer<vtkPolyData> merged = mergeClosePoints(surfaceOf(cells), 0.01);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->GetNumberOfPolys(), 5);
    std::set<long> chain;
    for (vtkIdType i = 0; i < merged->GetNumberOfPoints(); ++i) {
        double p[3];
        merged->GetPoint(i, p);
        if (p[1] == 0 && p[0] < 1)
            chain.insert(std::lround(p[0] * 1e6));
    }
    EXPECT_EQ(chain, (std::set<long>{0, 12000, 24000}));

    std::atomic<bool> cancel{true};
    EXPECT_FALSE(mergeClosePoints(surfaceOf(cells), 0.01, &cancel));
    cancel = false;
    const vtkSmartPointer<vtkPolyData> again = mergeClosePoints(surfaceOf(cells), 0.01, &cancel);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->GetNumberOfPolys(), 5);
}
