/*
 * Checks two lookup structures built from a vtkPolyData, point-to-point adjacency and
 * point-to-cell incidence, against small meshes whose answers are worked out by hand. Both are
 * read as flat arrays, where an offsets array with one more entry than there are points marks the
 * start and end of a point's run in a value array. The last two tests add other cell kinds to a
 * mesh already measured and build again, which separates the polygon-only default from
 * AdjacencyCells::EveryCell. A null mesh must give an empty result.
 */
#include "mesh/geom/PointAdjacency.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <array>
#include <cstdint>
#include <vector>

using namespace fendral::mesh;

TEST(PointAdjacency, IsSortedWithoutRepeatsAndSkipsBadIds)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (int i = 0; i < 5; ++i) {
        points->InsertNextPoint(i, i % 2, 0);
    }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType first[3] = {2, 0, 1};
    const vtkIdType second[3] = {1, 3, 2};
    // No pair around this cell is usable: 3-3 joins a point to itself, 9 lies beyond the last
    // point 4, and -1 is negative. Point 3 must therefore keep just the two neighbours the second
    // triangle gives it.
    const vtkIdType broken[4] = {3, 3, 9, -1};
    polys->InsertNextCell(3, first);
    polys->InsertNextCell(3, second);
    polys->InsertNextCell(4, broken);
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);

    const PointAdjacency graph = buildPointAdjacency(mesh);
    // Point p owns the slots from offsets[p] up to, but not including, offsets[p + 1]. Point 1
    // owns slots 2 to 4, which hold 0, 2 and 3. Point 4 has no usable cell, so its run is empty
    // and 10 appears twice.
    EXPECT_EQ(graph.offsets, (std::vector<vtkIdType>{0, 2, 5, 8, 10, 10}));
    // edgeUses is parallel to this array: the pair 1-2 sits in slot 3 (seen from point 1) and slot
    // 6 (seen from point 2), and both slots must hold the same count.
    EXPECT_EQ(graph.neighbours, (std::vector<vtkIdType>{1, 2, 0, 2, 3, 0, 1, 3, 1, 2}));
    // The shared side 1-2 is used by both triangles, every other side by one.
    EXPECT_EQ(graph.edgeUses, (std::vector<std::uint32_t>{1, 1, 1, 2, 1, 1, 2, 1, 1, 1}));
    EXPECT_EQ(graph.degree(1), 3);
    EXPECT_EQ(graph.degree(4), 0);

    auto noPolys = vtkSmartPointer<vtkPolyData>::New();
    noPolys->SetPoints(points);
    const PointAdjacency empty = buildPointAdjacency(noPolys);
    EXPECT_TRUE(empty.neighbours.empty());
    // Without polygons the offsets still cover the five points, 5 + 1 entries, so a point's empty
    // run can be read without a special case.
    EXPECT_EQ(empty.offsets.size(), 6u);
}

TEST(PointAdjacency, LinksEveryCornerOfAPolygonAndIgnoresLines)
{
    // A quad 0-1-2-3 (its closing pair 3-0 included) and a line 3-4 that is no polygon edge.
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (int i = 0; i < 5; ++i) {
        points->InsertNextPoint(i, 0, 0);
    }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType quad[4] = {0, 1, 2, 3};
    polys->InsertNextCell(4, quad);
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType line[2] = {3, 4};
    lines->InsertNextCell(2, line);
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    mesh->SetLines(lines);

    const PointAdjacency graph = buildPointAdjacency(mesh);
    EXPECT_EQ(graph.pointCount(), 5);
    EXPECT_EQ(graph.offsets, (std::vector<vtkIdType>{0, 2, 4, 6, 8, 8}));
    // The diagonals 0-2 and 1-3 are absent, because only consecutive corners are linked.
    EXPECT_EQ(graph.neighbours, (std::vector<vtkIdType>{1, 3, 0, 2, 1, 3, 0, 2}));

    // Over every cell the line links 3-4 (open: no closing pair), a vertex cell 1-4 links
    // its consecutive ids and a strip 0-2-4 closes like a polygon.
    auto verts = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType vertexCell[2] = {1, 4};
    verts->InsertNextCell(2, vertexCell);
    auto strips = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType strip[3] = {0, 2, 4};
    strips->InsertNextCell(3, strip);
    mesh->SetVerts(verts);
    mesh->SetStrips(strips);
    EXPECT_EQ(buildPointAdjacency(mesh).neighbours, graph.neighbours) << "polygons only by default";
    const PointAdjacency every = buildPointAdjacency(mesh, AdjacencyCells::EveryCell);
    // Nine distinct pairs, four from the quad, one each from the line and the vertex cell, three
    // from the strip, are listed from both ends, which makes the final offset 18.
    EXPECT_EQ(every.offsets, (std::vector<vtkIdType>{0, 4, 7, 11, 14, 18}));
    EXPECT_EQ(every.neighbours, (std::vector<vtkIdType>{1, 2, 3, 4, 0, 2, 4, 0, 1, 3, 4, 0, 2, 4, 0, 1, 2, 3}));
    EXPECT_EQ(every.edgeUses, (std::vector<std::uint32_t>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));

    const PointAdjacency none = buildPointAdjacency(nullptr);
    EXPECT_EQ(none.pointCount(), 0);
    EXPECT_TRUE(none.neighbours.empty());
}

TEST(PointCellIncidence, ListsEveryCellAtAPinchVertexAndAlongAnOpenRim)
{
    // Two fans meet only at point 0 (a pinch vertex); every outer side is an open rim. One
    // triangle names a point the mesh lacks, one names point 4 twice.
    const std::vector<int> triangles{0, 1, 2, 2, 1, 5, 0, 3, 4, 4, 3, 9, 4, 4, 6};
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (int i = 0; i < 7; ++i) {
        points->InsertNextPoint(i, i % 3, 0);
    }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (std::size_t t = 0; t < triangles.size(); t += 3) {
        const vtkIdType ids[3] = {triangles[t], triangles[t + 1], triangles[t + 2]};
        polys->InsertNextCell(3, ids);
    }
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);

    const PointCellIncidence incidence = buildPointCellIncidence(mesh);
    EXPECT_EQ(incidence.pointCount(), 7);
    EXPECT_EQ(incidence.cellCount(), 5);
    EXPECT_EQ(incidence.pointStart, (std::vector<vtkIdType>{0, 2, 4, 6, 8, 12, 13, 14}));
    // Point 4 lists cell 4 twice because that triangle names it at two corners, and the missing
    // point 9 gets no entry: 15 corners less one make 14.
    EXPECT_EQ(incidence.pointCells, (std::vector<vtkIdType>{0, 2, 0, 1, 0, 1, 2, 3, 2, 3, 4, 4, 1, 4}));
    EXPECT_EQ(incidence.cellPoints, std::vector<vtkIdType>(triangles.begin(), triangles.end()))
        << "corners are kept as stored, the missing point included";
    EXPECT_EQ(std::vector<vtkIdType>(incidence.cellsBegin(0), incidence.cellsEnd(0)), (std::vector<vtkIdType>{0, 2}));
    EXPECT_EQ(incidence.cornersOf(3)[2], 9);

    std::vector<std::array<std::int64_t, 3>> triangleList;
    for (std::size_t t = 0; t < triangles.size(); t += 3) {
        triangleList.push_back({triangles[t], triangles[t + 1], triangles[t + 2]});
    }
    // The overloads that take a raw index array and a triangle list must reproduce the mesh
    // result, bad ids included.
    for (const PointCellIncidence& fromArrays :
         {buildPointCellIncidence(7, triangles.data(), 5), buildPointCellIncidence(7, triangleList)}) {
        EXPECT_EQ(fromArrays.cellStart, incidence.cellStart);
        EXPECT_EQ(fromArrays.cellPoints, incidence.cellPoints);
        EXPECT_EQ(fromArrays.pointStart, incidence.pointStart);
        EXPECT_EQ(fromArrays.pointCells, incidence.pointCells);
    }

    // Over every cell a line takes cell id 0, as the mesh numbers it, and the triangles follow.
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType line[2] = {5, 6};
    lines->InsertNextCell(2, line);
    mesh->SetLines(lines);
    EXPECT_EQ(buildPointCellIncidence(mesh).pointCells, incidence.pointCells) << "polygons only by default";
    const PointCellIncidence every = buildPointCellIncidence(mesh, AdjacencyCells::EveryCell);
    EXPECT_EQ(every.cellCount(), 6);
    // The line shifts the triangle ids up by one: the triangle that names point 6 was cell 4 and
    // is now cell 5, behind the line itself.
    EXPECT_EQ(std::vector<vtkIdType>(every.cellsBegin(6), every.cellsEnd(6)), (std::vector<vtkIdType>{0, 5}));
    EXPECT_EQ(std::vector<vtkIdType>(every.cellsBegin(0), every.cellsEnd(0)), (std::vector<vtkIdType>{1, 3}));

    const PointCellIncidence none = buildPointCellIncidence(nullptr);
    EXPECT_EQ(none.pointCount(), 0);
    EXPECT_EQ(none.cellCount(), 0);
}
