#include "geometry/sculpt/SculptSmoothingService.h"

#include "SculptTestMeshes.h"
#include "geometry/sculpt/SculptPointLocator.h"
#include "mesh/Mesh.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <vector>

using namespace fendral;
using namespace fendral::tools;

namespace {

using geometry::sculpt::Brush;
using sculpt_test::distanceBetween;
using sculpt_test::flatGrid;
using sculpt_test::gridId;
using sculpt_test::pointOf;
using tools::SculptSmoothingService;

using Positions = std::vector<std::array<double, 3>>;

// A flat grid whose heights alternate between +amplitude and -amplitude like a checkerboard, so
// every vertex sits well away from the mean of its neighbours.
vtkSmartPointer<vtkPolyData> noisyGrid(int cells, double amplitude)
{
    vtkSmartPointer<vtkPolyData> grid = flatGrid(cells);
    for (int j = 0; j <= cells; ++j) {
        for (int i = 0; i <= cells; ++i) {
            const vtkIdType id = gridId(cells, i, j);
            double p[3];
            grid->GetPoint(id, p);
            p[2] = (i + j) % 2 == 0 ? amplitude : -amplitude;
            grid->GetPoints()->SetPoint(id, p);
        }
    }
    return grid;
}

Positions positionsOf(vtkPolyData* mesh)
{
    Positions positions(static_cast<std::size_t>(mesh->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        mesh->GetPoint(i, positions[static_cast<std::size_t>(i)].data());
    }
    return positions;
}

std::array<double, 3> meanOf(const Positions& positions, const std::vector<vtkIdType>& ids)
{
    std::array<double, 3> mean{0.0, 0.0, 0.0};
    for (vtkIdType id : ids) {
        for (int c = 0; c < 3; ++c) {
            mean[c] += positions[static_cast<std::size_t>(id)][c] / static_cast<double>(ids.size());
        }
    }
    return mean;
}

// Sum of squared distances of the vertices within `radius` of the origin from the mean of their
// neighbours: zero for a flat patch, large for a rough one.
double roughness(vtkPolyData* mesh, double radius)
{
    const auto topology = SculptSmoothingService::buildTopology(mesh, mesh->GetNumberOfPoints());
    const Positions positions = positionsOf(mesh);
    double sum = 0.0;
    for (vtkIdType id : sculpt_test::pointsWithin(mesh, {0.0, 0.0, 0.0}, radius)) {
        const auto mean = meanOf(positions, topology->neighbours[static_cast<std::size_t>(id)]);
        const double d = distanceBetween(mean, positions[static_cast<std::size_t>(id)]);
        sum += d * d;
    }
    return sum;
}

struct Scene {
    std::unique_ptr<mesh::Mesh> mesh;
    Brush brush;
    SculptSmoothingService service;

    Scene(vtkSmartPointer<vtkPolyData> polyData, float size, double strength)
        : mesh(std::make_unique<mesh::Mesh>(polyData))
        , brush(size, strength)
    {
        brush.type = Brush::Smooth;
    }
    vtkPolyData* polyData() const { return mesh->polyData; }
    void dab(double x, double y, double z = 0.0)
    {
        const double p[3] = {x, y, z};
        service.smoothDab(mesh.get(), &brush, p);
    }
    void stroke(double x, double y, double z = 0.0)
    {
        service.beginStroke(&brush);
        dab(x, y, z);
        service.endStroke(&brush);
    }
};

TEST(SculptSmoothingServiceTest, TopologyListsEdgeNeighboursAndOpenBorderSkippingBadPairs)
{
    // A square of two triangles, a triangle with an id beyond the points, a repeated id and an
    // isolated vertex.
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (int i = 0; i < 6; ++i) {
        points->InsertNextPoint(i, i % 2, 0.0);
    }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType a[3] = {0, 1, 2};
    const vtkIdType b[3] = {0, 2, 3};
    const vtkIdType c[3] = {3, 4, 99};
    const vtkIdType d[3] = {4, 4, 4};
    for (const vtkIdType* cell : {a, b, c, d}) {
        polys->InsertNextCell(3, cell);
    }
    auto verts = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType lonely[1] = {5};
    verts->InsertNextCell(1, lonely);
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    mesh->SetVerts(verts);

    const auto topology = SculptSmoothingService::buildTopology(mesh, 6);
    ASSERT_NE(topology, nullptr);
    EXPECT_EQ(topology->polyData, mesh.GetPointer());
    EXPECT_EQ(topology->pointCount, 6);
    EXPECT_EQ(topology->cellCount, 5);
    using Lists = std::vector<std::vector<vtkIdType>>;
    EXPECT_EQ(topology->neighbours, (Lists{{1, 2, 3}, {0, 2}, {0, 1, 3}, {0, 2, 4}, {3}, {}}));
    // The shared diagonal 0-2 is the only edge used twice.
    EXPECT_EQ(topology->borderNeighbours, (Lists{{1, 3}, {0, 2}, {1, 3}, {0, 2, 4}, {3}, {}}));
    EXPECT_EQ(topology->openBorder, (std::vector<unsigned char>{1, 1, 1, 1, 1, 0}));

    // Ids from n on are left out as if the points did not exist.
    const auto truncated = SculptSmoothingService::buildTopology(mesh, 3);
    EXPECT_EQ(truncated->neighbours, (Lists{{1, 2}, {0, 2}, {0, 1}}));

    for (const auto& empty :
         {SculptSmoothingService::buildTopology(nullptr, 6), SculptSmoothingService::buildTopology(mesh, 0)}) {
        ASSERT_NE(empty, nullptr);
        EXPECT_TRUE(empty->neighbours.empty());
    }
}

TEST(SculptSmoothingServiceTest, DabSmoothsThePatchUnderTheBrushAndLeavesTheRestBitIdentical)
{
    constexpr int kCells = 40;
    constexpr float kSize = 6.0f;
    Scene scene(noisyGrid(kCells, 0.5), kSize, 8.0);
    const Positions before = positionsOf(scene.polyData());
    const double roughBefore = roughness(scene.polyData(), kSize / 2.0);
    const auto topology =
        SculptSmoothingService::buildTopology(scene.polyData(), scene.polyData()->GetNumberOfPoints());

    // Picked on the centre vertex, which sits at height +0.5.
    scene.stroke(0.0, 0.0, 0.5);

    const Positions after = positionsOf(scene.polyData());
    EXPECT_LT(roughness(scene.polyData(), kSize / 2.0), 0.25 * roughBefore);
    int moved = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (distanceBetween(before[i], {0.0, 0.0, 0.5}) >= kSize) {
            EXPECT_EQ(after[i], before[i]) << "vertex " << i << " lies outside the brush";
        } else if (after[i] != before[i]) {
            ++moved;
        }
    }
    EXPECT_GT(moved, 80);

    // At the centre the weight is its largest, 0.85, and the mean uses the positions before the dab.
    const vtkIdType centre = gridId(kCells, kCells / 2, kCells / 2);
    const auto mean = meanOf(before, topology->neighbours[static_cast<std::size_t>(centre)]);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(after[static_cast<std::size_t>(centre)][c],
                    0.85 * mean[c] + 0.15 * before[static_cast<std::size_t>(centre)][c], 1e-12);
    }

    // The region holds every vertex that moved, once, centred on the picked point.
    ASSERT_EQ(scene.brush.regions.size(), 1u);
    const auto& region = scene.brush.regions[0];
    EXPECT_EQ(region.ids.size(), static_cast<std::size_t>(moved));
    EXPECT_EQ(std::set<vtkIdType>(region.ids.begin(), region.ids.end()).size(), region.ids.size());
    EXPECT_EQ(region.centroid, (std::array<double, 3>{0.0, 0.0, 0.5}));
}

// The weight a vertex received, read back from its move towards its neighbours' mean.
struct WeightCase {
    const char* name;
    double strength;
    double x1;
    double x2;
    double k;
    // What the brush should work with after clamping.
    double factor;
    double x1Used;
    double x2Used;
    double kUsed;
};

TEST(SculptSmoothingServiceTest, WeightFollowsClampedStrengthAndParametricFalloff)
{
    const WeightCase cases[] = {
        {"smootherstep from the centre to the edge", 4.0, 0.0, 1.0, 1.0, 0.5, 0.0, 1.0, 1.0},
        {"strength 6.8 reaches the largest weight", 6.8, 0.0, 1.0, 1.0, 0.85, 0.0, 1.0, 1.0},
        {"stronger brushes stay at the largest weight", 50.0, 0.0, 1.0, 1.0, 0.85, 0.0, 1.0, 1.0},
        {"full weight up to x1, steeper curve", 2.0, 0.4, 0.9, 2.0, 0.25, 0.4, 0.9, 2.0},
        {"x1 and k below their ranges, x2 above", 2.0, -1.0, 3.0, 0.0, 0.25, 0.0, 1.0, 0.2},
        {"x2 before x1 and k above its range", 2.0, 0.5, 0.2, 9.0, 0.25, 0.5, 0.51, 5.0},
    };
    constexpr int kCells = 30;
    constexpr float kSize = 8.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene(noisyGrid(kCells, 0.5), kSize, c.strength);
        scene.brush.x1 = c.x1;
        scene.brush.x2 = c.x2;
        scene.brush.k = c.k;
        const Positions before = positionsOf(scene.polyData());
        const auto topology =
            SculptSmoothingService::buildTopology(scene.polyData(), scene.polyData()->GetNumberOfPoints());
        scene.stroke(0.3, 0.2);
        const Positions after = positionsOf(scene.polyData());
        for (vtkIdType id : sculpt_test::pointsWithin(scene.polyData(), {0.3, 0.2, 0.0}, kSize)) {
            const auto v = static_cast<std::size_t>(id);
            const double d = distanceBetween(before[v], {0.3, 0.2, 0.0}) / kSize;
            const double expected = c.factor * geometry::sculpt::parametricFalloff(d, c.x1Used, c.x2Used, c.kUsed);
            const auto& around = topology->openBorder[v] ? topology->borderNeighbours[v] : topology->neighbours[v];
            const double pull = meanOf(before, around)[2] - before[v][2];
            EXPECT_NEAR((after[v][2] - before[v][2]) / pull, expected, 1e-9) << "vertex " << id << " at d " << d;
        }
    }
}

TEST(SculptSmoothingServiceTest, ZeroOrUnusableStrengthLeavesTheMeshAndRegionsAlone)
{
    for (double strength : {0.0, -3.0, std::numeric_limits<double>::quiet_NaN()}) {
        Scene scene(noisyGrid(10, 0.5), 4.0f, strength);
        const Positions before = positionsOf(scene.polyData());
        scene.stroke(0.0, 0.0);
        EXPECT_EQ(positionsOf(scene.polyData()), before) << "strength " << strength;
        EXPECT_TRUE(scene.brush.regions.empty());
    }
}

TEST(SculptSmoothingServiceTest, RepeatedDabsSmoothFurtherButRecordEachVertexOncePerStroke)
{
    constexpr int kCells = 40;
    constexpr float kSize = 5.0f;
    Scene scene(noisyGrid(kCells, 0.5), kSize, 4.0);
    scene.service.beginStroke(&scene.brush);
    scene.dab(0.0, 0.0);
    const double afterFirst = roughness(scene.polyData(), 2.0);
    const Positions first = positionsOf(scene.polyData());

    // Closer than 0.16 x size to the last dab: dropped.
    scene.dab(0.7, 0.0);
    EXPECT_EQ(positionsOf(scene.polyData()), first);
    ASSERT_EQ(scene.brush.regions.size(), 1u);

    // Back and forth over the same spot: the vertices move again, only new ones are recorded.
    scene.dab(1.0, 0.0);
    scene.dab(0.0, 0.0);
    EXPECT_LT(roughness(scene.polyData(), 2.0), afterFirst);
    std::multiset<vtkIdType> recorded;
    for (const auto& region : scene.brush.regions) {
        recorded.insert(region.ids.begin(), region.ids.end());
    }
    for (vtkIdType id : recorded) {
        EXPECT_EQ(recorded.count(id), 1u) << "vertex " << id << " recorded twice in one stroke";
    }
    const std::size_t regionsInStroke = scene.brush.regions.size();
    EXPECT_EQ(regionsInStroke, 2u) << "the last dab reached no new vertex";
    scene.service.endStroke(&scene.brush);

    // A new stroke at the same point dabs again and records the vertices afresh.
    const Positions beforeSecondStroke = positionsOf(scene.polyData());
    scene.stroke(0.0, 0.0);
    EXPECT_NE(positionsOf(scene.polyData()), beforeSecondStroke);
    ASSERT_EQ(scene.brush.regions.size(), regionsInStroke + 1);
    const vtkIdType centre = gridId(kCells, kCells / 2, kCells / 2);
    const auto recordsCentre = [centre](const Brush::Region& region) {
        return std::find(region.ids.begin(), region.ids.end(), centre) != region.ids.end();
    };
    EXPECT_TRUE(recordsCentre(scene.brush.regions.back()));

    // Another brush in the middle of a stroke starts its own record.
    Brush other(kSize, 4.0);
    scene.service.beginStroke(&scene.brush);
    scene.dab(0.0, 0.0);
    const double p[3] = {0.0, 0.0, 0.0};
    scene.service.smoothDab(scene.mesh.get(), &other, p);
    ASSERT_EQ(other.regions.size(), 1u);
    EXPECT_TRUE(recordsCentre(other.regions[0]));
}

TEST(SculptSmoothingServiceTest, LargeBrushVisitsOnlyEveryThirdOfThreeThousandVertices)
{
    constexpr int kCells = 80;
    constexpr float kSize = 31.0f;
    Scene scene(noisyGrid(kCells, 0.5), kSize, 4.0);
    const auto covered = sculpt_test::pointsWithin(scene.polyData(), {0.0, 0.0, 0.0}, kSize);
    ASSERT_GT(covered.size(), 2400u);
    ASSERT_LE(covered.size(), 3600u);
    const Positions before = positionsOf(scene.polyData());

    scene.stroke(0.0, 0.0);

    const Positions after = positionsOf(scene.polyData());
    std::size_t moved = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        moved += after[i] != before[i] ? 1 : 0;
    }
    // Every third gathered vertex, less the few on the rim whose weight is 0.
    EXPECT_LE(moved, (covered.size() + 2) / 3);
    EXPECT_GE(moved, covered.size() / 3 - 8);
    ASSERT_EQ(scene.brush.regions.size(), 1u);
    EXPECT_EQ(scene.brush.regions[0].ids.size(), moved);
}

TEST(SculptSmoothingServiceTest, OpenBorderVerticesMoveOnlyAlongTheBorder)
{
    constexpr int kCells = 20;
    constexpr float kSize = 4.0f;
    const double edge = -kCells / 2.0;

    // A flat sheet: smoothing must not pull the straight rim inwards.
    Scene flat(flatGrid(kCells), kSize, 6.8);
    flat.stroke(0.0, edge);
    for (int i = 0; i <= kCells; ++i) {
        EXPECT_DOUBLE_EQ(pointOf(flat.polyData(), gridId(kCells, i, 0))[1], edge) << "rim vertex " << i;
    }

    // A rough sheet: a rim vertex follows its two rim neighbours and ignores the interior ones.
    Scene rough(noisyGrid(kCells, 0.5), kSize, 6.8);
    const Positions before = positionsOf(rough.polyData());
    rough.stroke(0.0, edge, 0.5);
    const vtkIdType rim = gridId(kCells, kCells / 2, 0);
    const auto mean = meanOf(before, {gridId(kCells, kCells / 2 - 1, 0), gridId(kCells, kCells / 2 + 1, 0)});
    const auto after = pointOf(rough.polyData(), rim);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(after[c], 0.85 * mean[c] + 0.15 * before[static_cast<std::size_t>(rim)][c], 1e-12);
    }
}

TEST(SculptSmoothingServiceTest, IsolatedVerticesNeverMove)
{
    vtkSmartPointer<vtkPolyData> grid = noisyGrid(10, 0.5);
    const vtkIdType loose = grid->GetPoints()->InsertNextPoint(0.2, 0.3, 0.7);
    const std::array<double, 3> where = pointOf(grid, loose);
    Scene scene(grid, 3.0f, 6.8);
    scene.stroke(0.0, 0.0);
    EXPECT_EQ(pointOf(scene.polyData(), loose), where);
    EXPECT_NE(pointOf(scene.polyData(), gridId(10, 5, 5)), (std::array<double, 3>{0.0, 0.0, 0.5}));

    // Points without any cell: nothing moves anywhere.
    auto cloud = vtkSmartPointer<vtkPolyData>::New();
    cloud->SetPoints(grid->GetPoints());
    Scene scattered(cloud, 3.0f, 6.8);
    const Positions before = positionsOf(cloud);
    scattered.stroke(0.0, 0.0);
    EXPECT_EQ(positionsOf(cloud), before);
}

TEST(SculptSmoothingServiceTest, DegenerateInputsChangeNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        float size;
        std::array<double, 3> picked;
    };
    const Case cases[] = {
        {"zero size", 0.0f, {0.0, 0.0, 0.0}},
        {"negative size", -2.0f, {0.0, 0.0, 0.0}},
        {"NaN size", static_cast<float>(nan), {0.0, 0.0, 0.0}},
        {"NaN pick", 3.0f, {nan, 0.0, 0.0}},
        {"pick far from the mesh", 3.0f, {500.0, 0.0, 0.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene(noisyGrid(10, 0.5), c.size, 6.8);
        const Positions before = positionsOf(scene.polyData());
        scene.service.beginStroke(&scene.brush);
        scene.service.smoothDab(scene.mesh.get(), &scene.brush, c.picked.data());
        EXPECT_EQ(positionsOf(scene.polyData()), before);
        EXPECT_TRUE(scene.brush.regions.empty());
    }

    SculptSmoothingService service;
    Brush brush(3.0f, 6.8);
    const double origin[3] = {0.0, 0.0, 0.0};
    mesh::Mesh withoutPolyData;
    withoutPolyData.polyData = nullptr;
    mesh::Mesh empty(vtkSmartPointer<vtkPolyData>::New());
    service.smoothDab(nullptr, &brush, origin);
    service.smoothDab(&withoutPolyData, &brush, origin);
    service.smoothDab(&empty, &brush, origin);
    mesh::Mesh grid(noisyGrid(4, 0.5));
    service.smoothDab(&grid, nullptr, origin);
    service.smoothDab(&grid, &brush, nullptr);
    EXPECT_TRUE(brush.regions.empty());
}

TEST(SculptSmoothingServiceTest, ChangedCellsAreNoticedBeforeTheNextDab)
{
    constexpr int kCells = 20;
    Scene scene(noisyGrid(kCells, 0.5), 3.0f, 6.8);
    const vtkIdType n = scene.polyData()->GetNumberOfPoints();
    scene.stroke(0.0, 0.0, 0.5);
    EXPECT_TRUE(scene.service.hasTopologyFor(scene.polyData(), n));

    // Two back-to-back triangles from the centre to two far corners: the centre gains two far
    // neighbours and stays off the open border.
    const vtkIdType centre = gridId(kCells, kCells / 2, kCells / 2);
    const vtkIdType front[3] = {centre, gridId(kCells, 0, 0), gridId(kCells, kCells, 0)};
    const vtkIdType back[3] = {centre, gridId(kCells, kCells, 0), gridId(kCells, 0, 0)};
    scene.polyData()->GetPolys()->InsertNextCell(3, front);
    scene.polyData()->GetPolys()->InsertNextCell(3, back);
    scene.polyData()->GetPolys()->Modified();
    EXPECT_FALSE(scene.service.hasTopologyFor(scene.polyData(), n));

    const Positions before = positionsOf(scene.polyData());
    const auto topology = SculptSmoothingService::buildTopology(scene.polyData(), n);
    ASSERT_EQ(topology->neighbours[static_cast<std::size_t>(centre)].size(), 8u);
    ASSERT_EQ(topology->openBorder[static_cast<std::size_t>(centre)], 0);
    const auto picked = pointOf(scene.polyData(), centre);
    scene.stroke(picked[0], picked[1], picked[2]);
    EXPECT_TRUE(scene.service.hasTopologyFor(scene.polyData(), n));
    const auto mean = meanOf(before, topology->neighbours[static_cast<std::size_t>(centre)]);
    const auto after = pointOf(scene.polyData(), centre);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(after[c], 0.85 * mean[c] + 0.15 * before[static_cast<std::size_t>(centre)][c], 1e-12);
    }
}

TEST(SculptSmoothingServiceTest, AdoptedIndexIsUsedAndNeverRebuiltByTheDabs)
{
    constexpr int kCells = 30;
    Scene scene(noisyGrid(kCells, 0.5), 3.0f, 4.0);
    vtkPolyData* polyData = scene.polyData();
    const vtkIdType n = polyData->GetNumberOfPoints();

    auto topology = SculptSmoothingService::buildTopology(polyData, n);
    scene.service.adoptTopology(topology);
    EXPECT_TRUE(scene.service.hasTopologyFor(polyData, n));
    EXPECT_FALSE(scene.service.hasTopologyFor(polyData, n - 1));
    mesh::Mesh other(noisyGrid(kCells, 0.5));
    EXPECT_FALSE(scene.service.hasTopologyFor(other.polyData, n));

    vtkSmartPointer<vtkStaticPointLocator> locator = geometry::sculpt::buildPointLocator(polyData);
    const vtkMTimeType built = locator->GetBuildTime();
    scene.service.adoptLocator(polyData, locator, n);

    // Many dabs along a line, each moving points under the locator: the shared locator must not
    // be queried stale, which in VTK rebuilds it over the whole mesh.
    scene.service.beginStroke(&scene.brush);
    for (int i = 0; i < 12; ++i) {
        const Positions before = positionsOf(polyData);
        scene.dab(-9.0 + 1.5 * i, 0.0);
        EXPECT_NE(positionsOf(polyData), before) << "dab " << i;
    }
    scene.service.endStroke(&scene.brush);
    EXPECT_EQ(locator->GetBuildTime(), built);
}

// The locator is reused while the points under it moved less than half a brush radius and
// rebuilt after that; either way a dab must act exactly as one with a locator built on the
// points as they are now (a fresh service on a copy of the mesh). A stale neighbour list would
// miss points that moved into the brush or weight points that moved out of it.
TEST(SculptSmoothingServiceTest, DabsAfterManySmallMovesAndAfterALargeOneMatchAFreshLocator)
{
    constexpr double kRadius = 20.0;
    constexpr float kBrushRadius = 4.0f;
    auto sphere = sculpt_test::icosphere(kRadius, 4);
    // Scanner-like roughness, and one spike far above the surface where the stroke ends.
    for (vtkIdType i = 0; i < sphere->GetNumberOfPoints(); ++i) {
        double p[3];
        sphere->GetPoint(i, p);
        const double scale = 1.0 + 0.04 * std::sin(12.9898 * i) * std::cos(78.233 * i);
        sphere->GetPoints()->SetPoint(i, p[0] * scale, p[1] * scale, p[2] * scale);
    }
    const std::vector<vtkIdType> top = sculpt_test::pointsWithin(sphere, {0.0, 6.0, kRadius}, 2.0);
    ASSERT_FALSE(top.empty());
    double spike[3];
    sphere->GetPoint(top.front(), spike);
    sphere->GetPoints()->SetPoint(top.front(), spike[0] * 1.4, spike[1] * 1.4, spike[2] * 1.4);

    mesh::Mesh working(sphere);
    Brush brush(kBrushRadius, 8.0);
    brush.type = Brush::Smooth;
    SculptSmoothingService service;
    service.beginStroke(&brush);

    Positions strokeStart = positionsOf(working.polyData);
    double largestSingleMove = 0.0;
    double largestSmallDrift = 0.0;
    // Back and forth over the top in steps just above the dab spacing, then onto the spike.
    std::vector<std::array<double, 2>> path;
    for (int pass = 0; pass < 4; ++pass) {
        for (int i = 0; i < 12; ++i)
            path.push_back({pass % 2 == 0 ? -4.0 + 0.7 * i : 3.0 - 0.7 * i, 0.0});
    }
    for (int i = 0; i <= 6; ++i)
        path.push_back({0.0, 0.75 * i});
    // A dab right on the spike (picked where the pointer meets it), then two beside it.
    const std::size_t spikeDab = path.size();
    path.push_back({0.0, 0.0});
    path.push_back({0.0, 4.0});
    path.push_back({0.8, 5.0});
    for (std::size_t step = 0; step < path.size(); ++step) {
        const double x = path[step][0];
        const double y = path[step][1];
        double picked[3] = {x, y, std::sqrt(kRadius * kRadius - x * x - y * y)};
        if (step == spikeDab)
            working.polyData->GetPoint(top.front(), picked);

        // The oracle: a new service, so a locator built now, on a copy of the mesh as it is.
        auto copy = vtkSmartPointer<vtkPolyData>::New();
        copy->DeepCopy(working.polyData);
        mesh::Mesh expected(copy);
        Brush expectedBrush(kBrushRadius, 8.0);
        expectedBrush.type = Brush::Smooth;
        SculptSmoothingService fresh;
        fresh.beginStroke(&expectedBrush);
        fresh.smoothDab(&expected, &expectedBrush, picked);

        const Positions before = positionsOf(working.polyData);
        service.smoothDab(&working, &brush, picked);
        const Positions after = positionsOf(working.polyData);
        ASSERT_EQ(after, positionsOf(copy)) << "dab " << step << " at (" << picked[0] << ", " << picked[1] << ")";
        ASSERT_NE(after, before) << "dab " << step << " smoothed something";
        for (std::size_t v = 0; v < after.size(); ++v) {
            largestSingleMove = std::max(largestSingleMove, distanceBetween(after[v], before[v]));
            largestSmallDrift = std::max(largestSmallDrift, distanceBetween(after[v], strokeStart[v]));
        }
    }
    service.endStroke(&brush);
    EXPECT_GT(largestSmallDrift, 0.5 * kBrushRadius) << "the small moves added up past half a radius";
    EXPECT_GT(largestSingleMove, 0.5 * kBrushRadius) << "the spike moved more than half a radius at once";
}

} // namespace
