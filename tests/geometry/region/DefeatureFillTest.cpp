#include "geometry/region/DefeatureFill.h"

#include "ScanCorpus.h"
#include "geometry/region/RegionCellSelection.h"
#include "SculptTestMeshes.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCellType.h>
#include <vtkDoubleArray.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <numeric>
#include <set>
#include <utility>
#include <vector>

using namespace fendral;
using namespace fendral::geometry::region;

namespace {

constexpr double kHeadRadius = 50.0;
constexpr double kBumpHeight = 5.0;
constexpr double kBumpRadius = 9.0;

double norm(const double* p)
{
    return std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
}

// Polar angle (from +Z) of the centroid of a cell.
double polarOfCell(vtkPolyData* mesh, vtkIdType cell)
{
    auto ids = vtkSmartPointer<vtkIdList>::New();
    mesh->GetCellPoints(cell, ids);
    double c[3] = {0, 0, 0};
    for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
        const double* p = mesh->GetPoint(ids->GetId(k));
        for (int a = 0; a < 3; ++a)
            c[a] += p[a] / static_cast<double>(ids->GetNumberOfIds());
    }
    return std::atan2(std::hypot(c[0], c[1]), c[2]);
}

// A bump of kBumpHeight (smooth cosine profile, kBumpRadius wide) raised on the sphere at +Z.
void raiseBump(vtkPolyData* mesh)
{
    vtkPoints* points = mesh->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        const double r = norm(p);
        const double arc = r * std::atan2(std::hypot(p[0], p[1]), p[2]);
        if (arc < kBumpRadius) {
            const double lift = kBumpHeight * 0.5 * (1.0 + std::cos(3.14159265358979 * arc / kBumpRadius));
            for (double& x : p)
                x *= (r + lift) / r;
            points->SetPoint(i, p);
        }
    }
    points->Modified();
}

// The cells whose centroid lies within `polar` of +Z.
std::vector<vtkIdType> capCells(vtkPolyData* mesh, double polar)
{
    std::vector<vtkIdType> cells;
    for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c)
        if (polarOfCell(mesh, c) < polar)
            cells.push_back(c);
    return cells;
}

// Boundary edges (used by one cell) and the loops they form, over any polygons.
struct Borders {
    int edges = 0;
    int loops = 0;
    int nonManifold = 0;
};

Borders borders(vtkPolyData* mesh)
{
    std::map<std::pair<vtkIdType, vtkIdType>, int> uses;
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c) {
        mesh->GetCellPoints(c, ids);
        const vtkIdType n = ids->GetNumberOfIds();
        for (vtkIdType k = 0; k < n; ++k) {
            vtkIdType a = ids->GetId(k);
            vtkIdType b = ids->GetId((k + 1) % n);
            ++uses[{std::min(a, b), std::max(a, b)}];
        }
    }
    Borders out;
    std::map<vtkIdType, vtkIdType> parent;
    const auto root = [&parent](vtkIdType p) {
        while (parent[p] != p)
            p = parent[p] = parent[parent[p]];
        return p;
    };
    for (const auto& [edge, count] : uses) {
        if (count > 2)
            ++out.nonManifold;
        if (count != 1)
            continue;
        ++out.edges;
        for (vtkIdType p : {edge.first, edge.second})
            if (!parent.count(p))
                parent[p] = p;
        parent[root(edge.first)] = root(edge.second);
    }
    std::set<vtkIdType> roots;
    for (const auto& [p, unused] : parent)
        roots.insert(root(p));
    out.loops = static_cast<int>(roots.size());
    return out;
}

int countCellsOfType(vtkPolyData* mesh, int type)
{
    int count = 0;
    for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c)
        count += mesh->GetCellType(c) == type ? 1 : 0;
    return count;
}

// A scan-like head: a noisy sphere with the bump, some triangle pairs of its lower half
// merged into quads, a tag array on the cells and a colour on the points.
vtkSmartPointer<vtkPolyData> scanLikeHead()
{
    auto head = corpus::sphere(kHeadRadius, 90, 180);
    raiseBump(head);
    corpus::addScanNoise(head, 0.2, 0.1, 13);
    // Merge pairs of neighbouring triangles below the equator into quads.
    head->BuildLinks();
    std::vector<char> used(static_cast<std::size_t>(head->GetNumberOfCells()), 0);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    auto ids = vtkSmartPointer<vtkIdList>::New();
    auto neighbours = vtkSmartPointer<vtkIdList>::New();
    int quads = 0;
    for (vtkIdType c = 0; c < head->GetNumberOfCells(); ++c) {
        if (used[static_cast<std::size_t>(c)])
            continue;
        head->GetCellPoints(c, ids);
        const double* p = head->GetPoint(ids->GetId(0));
        used[static_cast<std::size_t>(c)] = 1;
        if (p[2] < -10.0 && quads < 400) {
            const vtkIdType a = ids->GetId(0), b = ids->GetId(1), t = ids->GetId(2);
            head->GetCellEdgeNeighbors(c, a, b, neighbours);
            if (neighbours->GetNumberOfIds() == 1 && !used[static_cast<std::size_t>(neighbours->GetId(0))]) {
                const vtkIdType other = neighbours->GetId(0);
                auto otherIds = vtkSmartPointer<vtkIdList>::New();
                head->GetCellPoints(other, otherIds);
                vtkIdType d = -1;
                for (vtkIdType k = 0; k < 3; ++k)
                    if (otherIds->GetId(k) != a && otherIds->GetId(k) != b)
                        d = otherIds->GetId(k);
                used[static_cast<std::size_t>(other)] = 1;
                const vtkIdType quad[4] = {a, d, b, t};
                polys->InsertNextCell(4, quad);
                ++quads;
                continue;
            }
        }
        polys->InsertNextCell(ids);
    }
    auto merged = vtkSmartPointer<vtkPolyData>::New();
    merged->SetPoints(head->GetPoints());
    merged->SetPolys(polys);
    auto tag = vtkSmartPointer<vtkUnsignedCharArray>::New();
    tag->SetName("AnchorExtensionPart");
    for (vtkIdType c = 0; c < merged->GetNumberOfCells(); ++c)
        tag->InsertNextValue(static_cast<unsigned char>(1 + c % 3));
    merged->GetCellData()->AddArray(tag);
    auto colour = vtkSmartPointer<vtkDoubleArray>::New();
    colour->SetName("Colour");
    for (vtkIdType i = 0; i < merged->GetNumberOfPoints(); ++i)
        colour->InsertNextValue(static_cast<double>(i % 7) + 1.0);
    merged->GetPointData()->AddArray(colour);
    return merged;
}

// Removes the cells whose centroid lies within `reach` of `centre` (a hole there).
vtkSmartPointer<vtkPolyData> punchHoleAt(vtkPolyData* mesh, const double centre[3], double reach)
{
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(mesh);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    auto ids = vtkSmartPointer<vtkIdList>::New();
    std::vector<vtkIdType> keptCells;
    for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c) {
        mesh->GetCellPoints(c, ids);
        double m[3] = {0, 0, 0};
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
            const double* p = mesh->GetPoint(ids->GetId(k));
            for (int a = 0; a < 3; ++a)
                m[a] += p[a] / static_cast<double>(ids->GetNumberOfIds());
        }
        const double d = std::hypot(m[0] - centre[0], m[1] - centre[1], m[2] - centre[2]);
        if (d > reach) {
            polys->InsertNextCell(ids);
            keptCells.push_back(c);
        }
    }
    out->SetPolys(polys);
    out->GetCellData()->Initialize();
    auto tag = vtkSmartPointer<vtkUnsignedCharArray>::New();
    tag->SetName("AnchorExtensionPart");
    auto* source = vtkUnsignedCharArray::SafeDownCast(mesh->GetCellData()->GetArray("AnchorExtensionPart"));
    for (vtkIdType c : keptCells)
        tag->InsertNextValue(source->GetValue(c));
    out->GetCellData()->AddArray(tag);
    return out;
}

} // namespace

TEST(DefeatureFill, ABumpOnASphereIsReplacedByAPatchOnTheSphereAndTheSurfaceStaysClosed)
{
    auto sphere = sculpt_test::icosphere(kHeadRadius, 5);
    raiseBump(sphere);
    const double polar = (kBumpRadius + 3.0) / kHeadRadius;
    const std::vector<vtkIdType> region = capCells(sphere, polar);
    ASSERT_GT(region.size(), 50u);
    const DefeatureResult result = defeatureRegion(sphere, region, 2);
    ASSERT_TRUE(result.ok()) << result.errorKey;
    vtkPolyData* out = result.value;

    const Borders edges = borders(out);
    EXPECT_EQ(edges.edges, 0) << "the hole is closed";
    EXPECT_EQ(edges.nonManifold, 0);
    // Every point of the new surface lies within 1 mm of the sphere: the bump is gone.
    double worst = 0.0;
    for (vtkIdType i = 0; i < out->GetNumberOfPoints(); ++i)
        worst = std::max(worst, std::abs(norm(out->GetPoint(i)) - kHeadRadius));
    EXPECT_LT(worst, 1.0);
    // The patch is refined to the surface's density rather than one fan over the hole.
    const vtkIdType patchCells =
        out->GetNumberOfCells() - (sphere->GetNumberOfCells() - static_cast<vtkIdType>(region.size()));
    EXPECT_GT(patchCells, static_cast<vtkIdType>(region.size()) / 3);
    ASSERT_TRUE(out->GetPointData()->GetNormals());
    // Normals face outwards on the patch as on the rest.
    int inward = 0;
    vtkDataArray* normals = out->GetPointData()->GetNormals();
    for (vtkIdType i = 0; i < out->GetNumberOfPoints(); ++i) {
        const double* p = out->GetPoint(i);
        const double* n = normals->GetTuple3(i);
        inward += (p[0] * n[0] + p[1] * n[1] + p[2] * n[2]) < 0.0 ? 1 : 0;
    }
    EXPECT_EQ(inward, 0);
}

// The fill used to keep only triangles and drop every array, so a tagged anchor part lost
// its tag (the volume step then thickened it) and quads vanished.
TEST(DefeatureFill, OnAScanLikeHeadQuadsAndTheArraysOfKeptCellsSurviveAndTheHoleTouchedIsFilledWithTheRegion)
{
    auto head = scanLikeHead();
    // Holes: one touching the loop's rim, two elsewhere.
    const double polar = (kBumpRadius + 4.0) / kHeadRadius;
    const double rim[3] = {kHeadRadius * std::sin(polar), 0.0, kHeadRadius * std::cos(polar)};
    const double far1[3] = {0.0, kHeadRadius, 0.0};
    const double far2[3] = {0.0, -kHeadRadius * 0.7071, -kHeadRadius * 0.7071};
    head = punchHoleAt(head, rim, 2.5);
    head = punchHoleAt(head, far1, 3.0);
    head = punchHoleAt(head, far2, 3.0);
    const Borders before = borders(head);
    ASSERT_EQ(before.loops, 3);
    const int quadsBefore = countCellsOfType(head, VTK_QUAD);
    ASSERT_GT(quadsBefore, 100);

    auto loop = vtkSmartPointer<vtkPoints>::New();
    for (int i = 0; i < 8; ++i) {
        const double a = 2.0 * 3.14159265358979 * i / 8.0;
        loop->InsertNextPoint(kHeadRadius * std::sin(polar) * std::cos(a), kHeadRadius * std::sin(polar) * std::sin(a),
                              kHeadRadius * std::cos(polar));
    }
    const std::vector<vtkIdType> region = selectCellsInsideLoop(head, loop);
    ASSERT_GT(region.size(), 100u);
    const DefeatureResult result = defeatureRegion(head, region, 2);
    ASSERT_TRUE(result.ok()) << result.errorKey;
    vtkPolyData* out = result.value;

    const Borders after = borders(out);
    EXPECT_EQ(after.loops, 2) << "the hole on the rim went with the region; the two others stay open";
    EXPECT_EQ(after.nonManifold, 0);
    EXPECT_EQ(countCellsOfType(out, VTK_QUAD), quadsBefore);
    // The kept cells come first, in their order, each with its tag; the patch's cells carry 0.
    auto* tagIn = vtkUnsignedCharArray::SafeDownCast(head->GetCellData()->GetArray("AnchorExtensionPart"));
    auto* tagOut = vtkUnsignedCharArray::SafeDownCast(out->GetCellData()->GetArray("AnchorExtensionPart"));
    ASSERT_TRUE(tagOut);
    std::vector<char> removed(static_cast<std::size_t>(head->GetNumberOfCells()), 0);
    for (vtkIdType c : region)
        removed[static_cast<std::size_t>(c)] = 1;
    vtkIdType outCell = 0;
    int wrongTags = 0;
    for (vtkIdType c = 0; c < head->GetNumberOfCells(); ++c)
        if (!removed[static_cast<std::size_t>(c)])
            wrongTags += tagOut->GetValue(outCell++) != tagIn->GetValue(c) ? 1 : 0;
    EXPECT_EQ(wrongTags, 0);
    int patchTagged = 0;
    for (vtkIdType c = outCell; c < out->GetNumberOfCells(); ++c)
        patchTagged += tagOut->GetValue(c) != 0 ? 1 : 0;
    EXPECT_GT(out->GetNumberOfCells(), outCell);
    EXPECT_EQ(patchTagged, 0);
    // Kept points keep their colour (values 1 to 7); the patch's points have 0.
    vtkDataArray* colour = out->GetPointData()->GetArray("Colour");
    ASSERT_TRUE(colour);
    int zeros = 0;
    for (vtkIdType i = 0; i < out->GetNumberOfPoints(); ++i)
        zeros += colour->GetTuple1(i) == 0.0 ? 1 : 0;
    EXPECT_GT(zeros, 0);
    // The bump is gone: nothing rises more than 1.5 mm above the sphere (noise 0.1 mm).
    double highest = 0.0;
    for (vtkIdType i = 0; i < out->GetNumberOfPoints(); ++i)
        highest = std::max(highest, norm(out->GetPoint(i)) - kHeadRadius);
    EXPECT_LT(highest, 1.5);
}

TEST(DefeatureFill, NothingComesOfAWholeSurfaceAnEmptyRegionOrNoMesh)
{
    auto sphere = sculpt_test::icosphere(20.0, 2);
    std::vector<vtkIdType> all(static_cast<std::size_t>(sphere->GetNumberOfCells()));
    std::iota(all.begin(), all.end(), 0);
    struct Case {
        const char* what;
        vtkPolyData* mesh;
        std::vector<vtkIdType> region;
        const char* key;
    };
    auto empty = vtkSmartPointer<vtkPolyData>::New();
    const Case cases[] = {
        {"whole surface", sphere, all, kDefeatureNoRimKey},
        {"empty region", sphere, {}, kDefeatureNoRegionKey},
        {"ids beyond the mesh", sphere, {sphere->GetNumberOfCells() + 5}, kDefeatureNoRegionKey},
        {"no mesh", nullptr, {0}, kDefeatureNoRegionKey},
        {"mesh without points", empty, {0}, kDefeatureNoRegionKey},
    };
    for (const Case& c : cases) {
        const DefeatureResult result = defeatureRegion(c.mesh, c.region, 2);
        EXPECT_FALSE(result.ok()) << c.what;
        EXPECT_FALSE(result.value) << c.what;
        EXPECT_EQ(result.errorKey, c.key) << c.what;
    }
}

TEST(DefeatureFill, AStripBecomesItsTrianglesAndVerticesAndLinesGo)
{
    // A flat grid with a strip along its bottom and a vertex cell; the region is a square in
    // the middle.
    auto grid = corpus::flatGrid(20, 1.0);
    const vtkIdType cellsBefore = grid->GetNumberOfCells();
    auto strip = vtkSmartPointer<vtkCellArray>::New();
    // The strip runs between the grid's bottom row of points and a new row below it.
    vtkPoints* points = grid->GetPoints();
    std::vector<vtkIdType> ids;
    for (vtkIdType i = 0; i <= 20; ++i) {
        const double* p = grid->GetPoint(i);
        const vtkIdType below = points->InsertNextPoint(p[0], p[1] - 1.0, 0.0);
        ids.push_back(below);
        ids.push_back(i);
    }
    strip->InsertNextCell(static_cast<vtkIdType>(ids.size()), ids.data());
    grid->SetStrips(strip);
    auto verts = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType vertex = 0;
    verts->InsertNextCell(1, &vertex);
    grid->SetVerts(verts);
    std::vector<vtkIdType> region;
    // Cell ids: the vertex first, then the grid's triangles, then the strip.
    for (vtkIdType c = 1; c <= cellsBefore; ++c) {
        auto cellIds = vtkSmartPointer<vtkIdList>::New();
        grid->GetCellPoints(c, cellIds);
        const double* p = grid->GetPoint(cellIds->GetId(0));
        if (std::abs(p[0]) < 3.0 && std::abs(p[1]) < 3.0)
            region.push_back(c);
    }
    const DefeatureResult result = defeatureRegion(grid, region, 1);
    ASSERT_TRUE(result.ok()) << result.errorKey;
    vtkPolyData* out = result.value;
    EXPECT_EQ(out->GetNumberOfVerts(), 0);
    EXPECT_EQ(out->GetNumberOfStrips(), 0);
    EXPECT_EQ(countCellsOfType(out, VTK_TRIANGLE_STRIP), 0);
    const Borders edges = borders(out);
    EXPECT_EQ(edges.loops, 1) << "the square hole is closed; the outer rim stays";
    EXPECT_GT(out->GetNumberOfPolys(), cellsBefore - static_cast<vtkIdType>(region.size()) + 40 - 1)
        << "the strip's 40 triangles are kept as triangles";
}

// The hole was chosen by the mean of its border alone; a region in the middle of an open scan
// leaves a hole whose border has the same mean as the scan's own open edge, and that edge was
// filled instead of the hole.
TEST(DefeatureFill, ARegionInTheMiddleOfAnOpenScanFillsItsHoleNotTheScansEdge)
{
    auto grid = corpus::flatGrid(30, 1.0);
    std::vector<vtkIdType> region;
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = 0; c < grid->GetNumberOfCells(); ++c) {
        grid->GetCellPoints(c, ids);
        double m[2] = {0, 0};
        for (vtkIdType k = 0; k < 3; ++k) {
            m[0] += grid->GetPoint(ids->GetId(k))[0] / 3.0;
            m[1] += grid->GetPoint(ids->GetId(k))[1] / 3.0;
        }
        if (std::abs(m[0]) < 5.0 && std::abs(m[1]) < 5.0)
            region.push_back(c);
    }
    const DefeatureResult result = defeatureRegion(grid, region, 2);
    ASSERT_TRUE(result.ok()) << result.errorKey;
    const Borders edges = borders(result.value);
    EXPECT_EQ(edges.loops, 1);
    EXPECT_EQ(edges.edges, 4 * 30) << "the scan's edge stays as it was";
    double highest = 0.0;
    for (vtkIdType i = 0; i < result.value->GetNumberOfPoints(); ++i)
        highest = std::max(highest, std::abs(result.value->GetPoint(i)[2]));
    EXPECT_LT(highest, 1e-6) << "the patch lies in the plane";
}

// Around the region the soup is not an oriented manifold: a pinch (two holes meeting in one
// point) or a triangle facing the other way. The soup is oriented and split first; the
// region's hole is still filled, in the plane and facing like the surface.
TEST(DefeatureFill, APinchOrAFlippedTriangleBesideTheRegionStillFillsItsHole)
{
    struct Case {
        const char* what;
        bool pinch;
    };
    for (const Case& c : {Case{"pinch beside the rim", true}, Case{"flipped triangle beside the rim", false}}) {
        auto grid = corpus::flatGrid(30, 1.0);
        auto polys = vtkSmartPointer<vtkCellArray>::New();
        auto ids = vtkSmartPointer<vtkIdList>::New();
        std::vector<vtkIdType> region;
        int changed = 0;
        for (vtkIdType cell = 0; cell < grid->GetNumberOfCells(); ++cell) {
            grid->GetCellPoints(cell, ids);
            double m[2] = {0, 0};
            for (vtkIdType k = 0; k < 3; ++k) {
                m[0] += grid->GetPoint(ids->GetId(k))[0] / 3.0;
                m[1] += grid->GetPoint(ids->GetId(k))[1] / 3.0;
            }
            // Two cells meeting corner to corner at (7, 0) (the pinch), or the one cell there
            // (flipped), two cells off the region's rim at x = 5.
            const bool atPinch = std::abs(m[1]) < 1.0 &&
                                 ((m[0] > 6.0 && m[0] < 6.7 && m[1] < 0.0) || (m[0] > 7.3 && m[0] < 8.0 && m[1] > 0.0));
            if (atPinch && c.pinch) {
                ++changed;
                continue;
            }
            if (atPinch && !c.pinch && changed == 0) {
                const vtkIdType flipped[3] = {ids->GetId(0), ids->GetId(2), ids->GetId(1)};
                const vtkIdType at = polys->InsertNextCell(3, flipped);
                ++changed;
                if (std::abs(m[0]) < 5.0 && std::abs(m[1]) < 5.0)
                    region.push_back(at);
                continue;
            }
            const vtkIdType at = polys->InsertNextCell(ids);
            if (std::abs(m[0]) < 5.0 && std::abs(m[1]) < 5.0)
                region.push_back(at);
        }
        ASSERT_GT(changed, 0) << c.what;
        grid->SetPolys(polys);
        if (c.pinch)
            ASSERT_EQ(corpus::countPinchVertices(grid), 1) << "the two holes meet in one point";
        const DefeatureResult result = defeatureRegion(grid, region, 2);
        ASSERT_TRUE(result.ok()) << c.what << ": " << result.errorKey;
        vtkPolyData* out = result.value;
        EXPECT_EQ(borders(out).nonManifold, 0) << c.what;
        EXPECT_EQ(borders(out).loops, c.pinch ? 2 : 1) << c.what << ": the region's hole is closed";
        vtkDataArray* normals = out->GetPointData()->GetNormals();
        ASSERT_TRUE(normals) << c.what;
        int downwards = 0;
        double highest = 0.0;
        for (vtkIdType i = 0; i < out->GetNumberOfPoints(); ++i) {
            const double* p = out->GetPoint(i);
            highest = std::max(highest, std::abs(p[2]));
            if (std::abs(p[0]) < 3.0 && std::abs(p[1]) < 3.0)
                downwards += normals->GetTuple3(i)[2] < 0.0 ? 1 : 0;
        }
        EXPECT_LT(highest, 1e-6) << c.what;
        EXPECT_EQ(downwards, 0) << c.what << ": the patch faces like the surface";
    }
}
