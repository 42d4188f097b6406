#include "tools/shellfeatures/lid/LidLockParts.h"

#include "ScanCorpus.h"
#include "core/geometry/Vec3.h"
#include "mesh/boolean/MeshBooleans.h"
#include "mesh/geom/BoundaryLoops.h"
#include "mesh/repair/SelfIntersectionRepair.h"
#include "mesh/repair/SelfIntersectionTest.h"
#include "tools/shellfeatures/lid/LidLockCache.h"
#include "tools/shellfeatures/lid/LidLockPartLoader.h"
#include "tools/shellfeatures/lid/LidTestMeshes.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSphereSource.h>
#include <vtkStaticCellLocator.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace fendral;
using namespace fendral::tools::shellfeatures;

namespace {

constexpr double kLockTestPi = 3.14159265358979323846;

vtkSmartPointer<vtkStaticCellLocator> lockTestLocator(vtkPolyData* mesh)
{
    auto locator = vtkSmartPointer<vtkStaticCellLocator>::New();
    locator->SetDataSet(mesh);
    locator->BuildLocator();
    return locator;
}

// The frame whose lock-local axes are the world axes: x along, y across, z normal.
LidLockFrame worldAlignedLockFrame()
{
    LidLockFrame frame;
    frame.origin = {0.0, 0.0, 0.0};
    frame.normal = {0.0, 0.0, 1.0};
    frame.across = {0.0, 1.0, 0.0};
    frame.along = {1.0, 0.0, 0.0};
    return frame;
}

// Sum over the triangles of a . (b x c) / 6: positive for a closed surface wound outwards.
double signedVolume(vtkPolyData* mesh)
{
    double volume = 0.0;
    auto ids = vtkSmartPointer<vtkIdList>::New();
    vtkCellArray* polys = mesh->GetPolys();
    for (polys->InitTraversal(); polys->GetNextCell(ids);) {
        double a[3];
        double b[3];
        double c[3];
        mesh->GetPoint(ids->GetId(0), a);
        mesh->GetPoint(ids->GetId(1), b);
        mesh->GetPoint(ids->GetId(2), c);
        volume += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                   a[2] * (b[0] * c[1] - b[1] * c[0])) /
                  6.0;
    }
    return volume;
}

QByteArray stlBytes(std::uint32_t declaredCount, int storedTriangles)
{
    QByteArray bytes(80, ' ');
    for (int i = 0; i < 4; ++i) {
        bytes.append(static_cast<char>((declaredCount >> (8 * i)) & 0xff));
    }
    const float triangles[2][9] = {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {1, 0, 0, 1, 1, 0, 0, 1, 0}};
    for (int t = 0; t < storedTriangles; ++t) {
        const float normal[3] = {0, 0, 1};
        bytes.append(reinterpret_cast<const char*>(normal), sizeof normal);
        bytes.append(reinterpret_cast<const char*>(triangles[t % 2]), sizeof triangles[0]);
        bytes.append(2, '\0');
    }
    return bytes;
}

// A value in [-0.5, 0.5] for the sample of a 0.4 mm grid nearest to (x, y), fixed by the seed.
double lockTestNoise(unsigned seed, double x, double y)
{
    const auto i = static_cast<std::uint32_t>(std::lround(x / 0.4) + 1000);
    const auto j = static_cast<std::uint32_t>(std::lround(y / 0.4) + 1000);
    std::uint32_t h = (i * 73856093u) ^ (j * 19349663u) ^ (seed * 83492791u);
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<double>(h & 0xffffu) / 65535.0 - 0.5;
}

// A dome of radius 110 mm round the lock, each sample raised or lowered by up to the noise.
vtkSmartPointer<vtkPolyData> roughLockDome(unsigned seed, double noise)
{
    return test::lidSheet(-25, 25, -45, 45, 0.4, [&](double x, double y) {
        return -(x * x + y * y) / (2.0 * 110.0) + 2.0 * noise * lockTestNoise(seed, x, y);
    });
}

// A closed wall 3 mm thick on a 0.4 mm grid over x in [-25, 25], y in [-45, 45]: its outer
// surface at the height, its inner one 3 mm under it, joined round the border; wound outwards.
vtkSmartPointer<vtkPolyData> lockTestWall(const std::function<double(double, double)>& height)
{
    const int nx = 125;
    const int ny = 225;
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    for (int layer = 0; layer < 2; ++layer) {
        for (int j = 0; j <= ny; ++j) {
            for (int i = 0; i <= nx; ++i) {
                const double x = -25.0 + 0.4 * i;
                const double y = -45.0 + 0.4 * j;
                points->InsertNextPoint(x, y, height(x, y) - 3.0 * layer);
            }
        }
    }
    const auto id = [&](int layer, int i, int j) {
        return static_cast<vtkIdType>(layer * (nx + 1) * (ny + 1) + j * (nx + 1) + i);
    };
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const auto triangle = [&polys](vtkIdType a, vtkIdType b, vtkIdType c) {
        const vtkIdType ids[3] = {a, b, c};
        polys->InsertNextCell(3, ids);
    };
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            triangle(id(0, i, j), id(0, i + 1, j), id(0, i + 1, j + 1));
            triangle(id(0, i, j), id(0, i + 1, j + 1), id(0, i, j + 1));
            triangle(id(1, i, j), id(1, i + 1, j + 1), id(1, i + 1, j));
            triangle(id(1, i, j), id(1, i, j + 1), id(1, i + 1, j + 1));
        }
    }
    std::vector<std::pair<int, int>> border; // counter-clockwise seen from above
    for (int i = 0; i < nx; ++i) {
        border.emplace_back(i, 0);
    }
    for (int j = 0; j < ny; ++j) {
        border.emplace_back(nx, j);
    }
    for (int i = nx; i > 0; --i) {
        border.emplace_back(i, ny);
    }
    for (int j = ny; j > 0; --j) {
        border.emplace_back(0, j);
    }
    for (std::size_t k = 0; k < border.size(); ++k) {
        const auto [ai, aj] = border[k];
        const auto [bi, bj] = border[(k + 1) % border.size()];
        triangle(id(0, ai, aj), id(1, ai, aj), id(1, bi, bj));
        triangle(id(0, ai, aj), id(1, bi, bj), id(0, bi, bj));
    }
    auto wall = vtkSmartPointer<vtkPolyData>::New();
    wall->SetPoints(points);
    wall->SetPolys(polys);
    return wall;
}

vtkSmartPointer<vtkPolyData> appendedLockMeshes(vtkPolyData* a, vtkPolyData* b)
{
    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    append->AddInputData(a);
    append->AddInputData(b);
    append->Update();
    return append->GetOutput();
}

std::string writeLockTestFile(const QTemporaryDir& dir, const char* name, const QByteArray& bytes)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    file.close();
    return path.toStdString();
}

} // namespace

TEST(LidLockParts, ResourcePartsAreClosedOutwardSolidsWithTheLockBounds)
{
    const LidLockPartMeshes& parts = lidLockPartMeshes();
    struct Expected {
        const char* name;
        vtkPolyData* mesh;
        double bounds[6];
    };
    const Expected table[] = {
        {"frame", parts.frame, {-7.0, 7.0, -1.65, 24.6, -1.0, 4.5}},
        {"key", parts.key, {-3.0, 3.0, -2.5, 2.5, 0.35, 21.35}},
        {"keeper", parts.keeper, {-7.0, 7.0, -24.6, -16.0, -1.0, 4.5}},
    };
    for (const Expected& part : table) {
        SCOPED_TRACE(part.name);
        ASSERT_NE(part.mesh, nullptr);
        ASSERT_GT(part.mesh->GetNumberOfCells(), 0);
        double bounds[6];
        part.mesh->GetBounds(bounds);
        for (int i = 0; i < 6; ++i) {
            EXPECT_NEAR(bounds[i], part.bounds[i], 1e-4) << "bound " << i;
        }
        EXPECT_TRUE(mesh::geom::boundaryEdges(part.mesh, false).empty()) << "open edges";
        EXPECT_TRUE(mesh::geom::boundaryEdges(part.mesh, true).empty()) << "inconsistent winding";
        EXPECT_GT(signedVolume(part.mesh), 10.0);
        // Modelled as blocks standing on a plate; the frame and the keeper are united with the
        // wall by an exact boolean, which refuses a part whose blocks cross each other.
        EXPECT_EQ(corpus::countShells(part.mesh), 1);
        EXPECT_EQ(mesh::detectSelfIntersections(part.mesh, {}).intersectingPairs, 0);
        EXPECT_FALSE(mesh::surfaceCrossesItself(part.mesh));
    }
    // Loaded once: every call hands out the same meshes.
    EXPECT_EQ(lidLockPartMeshes().frame.Get(), parts.frame.Get());
}

TEST(LidLockParts, BinaryStlLoaderRefusesMissingAndTruncatedFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_EQ(loadBinaryStlResource(dir.filePath("absent.stl").toStdString()), nullptr);
    EXPECT_EQ(loadBinaryStlResource(":/src/resources/models/hsd/absent.stl"), nullptr);
    EXPECT_EQ(loadBinaryStlResource(writeLockTestFile(dir, "short.stl", QByteArray(83, ' '))), nullptr);
    EXPECT_EQ(loadBinaryStlResource(writeLockTestFile(dir, "truncated.stl", stlBytes(2, 1))), nullptr);

    const auto empty = loadBinaryStlResource(writeLockTestFile(dir, "empty.stl", stlBytes(0, 0)));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetNumberOfCells(), 0);

    // Two triangles sharing an edge: the six stored corners merge into four points.
    const auto square = loadBinaryStlResource(writeLockTestFile(dir, "square.stl", stlBytes(2, 2)));
    ASSERT_NE(square, nullptr);
    EXPECT_EQ(square->GetNumberOfPolys(), 2);
    EXPECT_EQ(square->GetNumberOfPoints(), 4);
}

TEST(LidLockParts, MissingPartRefusesWithNoModel)
{
    const auto sheet = test::flatLidSheet(-20, 20, -40, 40);
    const auto locator = lockTestLocator(sheet);
    LidLockPartMeshes parts = lidLockPartMeshes();
    parts.key = nullptr;
    const LidLockResult result = buildLidLocks(parts, worldAlignedLockFrame(), sheet, locator, 0.0);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.statusKey, "hsd_lid_status_no_model");
    EXPECT_EQ(appendLidParts(result), nullptr);

    const LidLockResult noMesh = buildLidLocks(worldAlignedLockFrame(), nullptr, nullptr, 0.0);
    EXPECT_FALSE(noMesh.ok);
    EXPECT_EQ(noMesh.statusKey, "hsd_lid_status_auto_failed");
}

TEST(LidLockParts, RoundedRectDistanceFollowsTheFootprintOutline)
{
    struct Case {
        LidLockShape shape;
        double u;
        double v;
        double expected;
    };
    const Case table[] = {
        {kLidFramePlateShape, 0.0, 11.475, -7.0}, // centre: the half width away from the sides
        {kLidFramePlateShape, 7.0, 11.475, 0.0}, // on a long side
        {kLidFramePlateShape, 8.0, 11.475, 1.0},
        {kLidFramePlateShape, 0.0, 24.6, 0.0}, // end of the long axis
        {kLidFramePlateShape, 0.0, -1.65, 0.0},
        {kLidFramePlateShape, 7.0, 24.6, std::hypot(6.5, 6.5) - 6.5}, // beyond the rounded corner
        {kLidKeyShape, 0.0, -0.3, -3.3},
        {kLidKeyShape, 3.6, 3.0, std::hypot(1.0, 1.0) - 1.0},
        // The keeper's corner radius exceeds its half length: its widest point is 6.617 mm.
        {kLidKeeperPlateShape, 0.5 + std::sqrt(6.5 * 6.5 - 2.2 * 2.2), -20.3, 0.0},
    };
    for (const Case& c : table) {
        EXPECT_NEAR(roundedRectDistance(c.shape, c.u, c.v), c.expected, 1e-9) << c.u << ", " << c.v;
    }
}

TEST(LidLockParts, TiltedKeeperUndersideFollowsTheKeeperTiltHeight)
{
    const LidLockPartMeshes& parts = lidLockPartMeshes();
    ASSERT_NE(parts.keeper, nullptr);
    EXPECT_EQ(tiltKeeper(parts.keeper, 1e-10).Get(), parts.keeper.Get());
    EXPECT_EQ(keeperTiltHeight(-20.0, 0.0), 0.0);

    for (double tiltDeg : {5.0, 17.0, 30.0}) {
        const double tilt = tiltDeg * kLockTestPi / 180.0;
        const auto tilted = tiltKeeper(parts.keeper, tilt);
        ASSERT_NE(tilted.Get(), parts.keeper.Get());
        int checked = 0;
        for (vtkIdType i = 0; i < parts.keeper->GetNumberOfPoints(); ++i) {
            double before[3];
            double after[3];
            parts.keeper->GetPoint(i, before);
            tilted->GetPoint(i, after);
            EXPECT_DOUBLE_EQ(after[0], before[0]);
            // Distances to the hinge axis are kept.
            EXPECT_NEAR(std::hypot(after[1], after[2] - kLidKeeperHingeZ),
                        std::hypot(before[1], before[2] - kLidKeeperHingeZ), 1e-9);
            if (std::abs(before[2]) < 1e-6) { // the plate's underside
                EXPECT_NEAR(after[2], keeperTiltHeight(after[1], tilt), 1e-9) << tiltDeg;
                ++checked;
            }
        }
        EXPECT_GT(checked, 10);
    }
}

TEST(LidLockParts, FlatSurfaceLiftsByTheKeyClearanceAndPlacesThePartsInTheFrame)
{
    const auto sheet = test::flatLidSheet(-20, 20, -40, 40, 0.5);
    const auto locator = lockTestLocator(sheet);
    for (double offset : {0.0, 3.0}) {
        SCOPED_TRACE(offset);
        const LidLockResult result = buildLidLocks(worldAlignedLockFrame(), sheet, locator, offset);
        ASSERT_TRUE(result.ok) << result.statusKey;
        EXPECT_EQ(result.statusKey, "");
        // Highest sampled value (the offset) plus 1 mm under the key.
        EXPECT_NEAR(result.liftMm, offset + 1.0, 1e-9);
        EXPECT_NEAR(result.maxFillMm, 1.0, 1e-9);
        // The bridge between key and keeper reaches down to the flat surface within a few
        // degrees of tilt.
        EXPECT_GT(result.tiltDeg, 0.5);
        EXPECT_LT(result.tiltDeg, 4.0);

        double bounds[6];
        result.frameMesh->GetBounds(bounds);
        const double frameBounds[6] = {-7.0, 7.0, -1.65, 24.6, -1.0 + offset + 1.0, 4.5 + offset + 1.0};
        for (int i = 0; i < 6; ++i) {
            EXPECT_NEAR(bounds[i], frameBounds[i], 1e-4);
        }
        result.keyMesh->GetBounds(bounds);
        EXPECT_NEAR(bounds[4], 0.35 + offset + 1.0, 1e-4);
        // The keeper swings down about its hinge axis: its far end drops below the frame's.
        result.keeperMesh->GetBounds(bounds);
        EXPECT_LT(bounds[2], -16.0);
        EXPECT_LT(bounds[4], -1.0 + offset + 1.0);

        // The frame fill lies between 0.8 mm under the sampled surface and 0.5 mm under the
        // plate, off the seam side (y >= -3.6), within the plate widened by its slope.
        ASSERT_NE(result.frameFill, nullptr);
        result.frameFill->GetBounds(bounds);
        EXPECT_NEAR(bounds[4], offset - 0.8, 0.26);
        EXPECT_NEAR(bounds[5], offset + 1.0 - 0.5, 0.26);
        EXPECT_GE(bounds[2], -3.6 - 0.26);
        EXPECT_LE(bounds[1], 7.0 + 0.8 * 1.3 + 0.26);
        ASSERT_NE(result.keeperFill, nullptr);
        result.keeperFill->GetBounds(bounds);
        EXPECT_LE(bounds[3], -6.4 + 0.26);
        EXPECT_EQ(result.frameFill->GetPointData()->GetNormals(), nullptr);

        const auto appended = appendLidParts(result);
        ASSERT_NE(appended, nullptr);
        EXPECT_EQ(appended->GetNumberOfCells(),
                  result.frameMesh->GetNumberOfCells() + result.keyMesh->GetNumberOfCells() +
                      result.keeperMesh->GetNumberOfCells() + result.frameFill->GetNumberOfCells() +
                      result.keeperFill->GetNumberOfCells());
    }
}

TEST(LidLockParts, EachRayKeepsItsFirstHitFromAbove)
{
    // Three stacked sheets: one above the rays' start (30 mm), the surface, and a second shell
    // 5 mm under it. Only the surface counts: the lock fits as on the surface alone.
    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    append->AddInputData(test::lidSheet(-20, 20, -40, 40, 0.5, [](double, double) { return 35.0; }));
    append->AddInputData(test::flatLidSheet(-20, 20, -40, 40, 0.5));
    append->AddInputData(test::lidSheet(-20, 20, -40, 40, 0.5, [](double, double) { return -5.0; }));
    append->Update();
    vtkPolyData* stacked = append->GetOutput();
    const auto locator = lockTestLocator(stacked);
    const LidLockResult result = buildLidLocks(worldAlignedLockFrame(), stacked, locator, 0.0);
    ASSERT_TRUE(result.ok) << result.statusKey;
    EXPECT_NEAR(result.liftMm, 1.0, 1e-9);
    EXPECT_NEAR(result.maxFillMm, 1.0, 1e-9);

    const auto single = test::flatLidSheet(-20, 20, -40, 40, 0.5);
    const LidLockResult alone = buildLidLocks(worldAlignedLockFrame(), single, lockTestLocator(single), 0.0);
    ASSERT_TRUE(alone.ok);
    EXPECT_EQ(result.tiltDeg, alone.tiltDeg);
    EXPECT_EQ(result.frameFill->GetNumberOfCells(), alone.frameFill->GetNumberOfCells());
}

TEST(LidLockParts, FootprintOverTheShellBorderIsOffTheEdge)
{
    struct Case {
        const char* name;
        double yMin;
        double yMax;
    };
    // The frame plate spans y -1.65..24.6, the keeper plate -24.6..-16.
    const Case table[] = {
        {"frame plate past the border", -40.0, 18.0},
        {"keeper plate past the border", -18.0, 40.0},
        {"nothing under the lock", 100.0, 120.0},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        const auto sheet = test::flatLidSheet(-20, 20, c.yMin, c.yMax);
        const auto locator = lockTestLocator(sheet);
        const LidLockResult result = buildLidLocks(worldAlignedLockFrame(), sheet, locator, 0.0);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.statusKey, "hsd_lid_status_lock_off_edge");
        EXPECT_EQ(result.frameMesh, nullptr);
    }
}

TEST(LidLockParts, SharplyCurvedSpotIsTooCurvedAndKeepsItsMeasures)
{
    // A trough across the seam: 6 mm lower at either end of the plates than at the seam.
    const auto trough = test::lidSheet(-20, 20, -40, 40, 0.5, [](double, double y) { return -0.01 * y * y; });
    const auto locator = lockTestLocator(trough);
    const LidLockResult result = buildLidLocks(worldAlignedLockFrame(), trough, locator, 0.0);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.statusKey, "hsd_lid_status_lock_too_curved");
    EXPECT_NEAR(result.liftMm, 1.0, 0.05); // the key's clearance over the top of the trough
    EXPECT_GT(result.maxFillMm, 4.0);
    EXPECT_NEAR(result.maxFillMm, 1.0 + 0.01 * 24.6 * 24.6, 0.1); // down to the plate's far end
    EXPECT_GT(result.tiltDeg, 0.0);
    EXPECT_EQ(result.frameMesh, nullptr);
    EXPECT_EQ(result.frameFill, nullptr);
    EXPECT_EQ(appendLidParts(result), nullptr);
}

TEST(LidLockParts, LockFrameOnASphereFollowsTheSurfaceAcrossTheSeam)
{
    // Clean, and as a scanner leaves it (each point up to 0.5 mm off the surface on triangles of
    // about 1.4 mm, which tilts single triangles by tens of degrees; lockFrameAt's frame was
    // 4.6 degrees off there), taken on the smoothed surface.
    for (const double noiseMm : {0.0, 0.5}) {
        SCOPED_TRACE(testing::Message() << "noise " << noiseMm << " mm");
        auto sphere = vtkSmartPointer<vtkSphereSource>::New();
        sphere->SetRadius(80.0);
        sphere->SetThetaResolution(180);
        sphere->SetPhiResolution(180);
        sphere->Update();
        auto mesh = vtkSmartPointer<vtkPolyData>::New();
        mesh->DeepCopy(sphere->GetOutput());
        if (noiseMm > 0.0) {
            corpus::addScanNoise(mesh, 0.2, noiseMm, 17);
        }
        const auto locator = lockTestLocator(mesh);
        const LidPoint seamPoint{80.0, 0.0, 0.0};
        const LidPoint seamNormal{0.0, 1.0, 0.0};
        const LidLockFrame frame = noiseMm > 0.0 ? lockFrameOnSmoothedSurface(mesh, locator, seamPoint, seamNormal)
                                                 : lockFrameAt(mesh, locator, seamPoint, seamNormal);

        // The normal is the sphere's radial direction 16 mm across the seam (towards -y).
        const double angle = 16.0 / 80.0;
        EXPECT_NEAR(frame.normal[0], std::cos(angle), 0.02);
        EXPECT_NEAR(frame.normal[1], -std::sin(angle), 0.02);
        EXPECT_NEAR(frame.normal[2], 0.0, 0.01);
        EXPECT_LT(frame.across[1], -0.95);
        EXPECT_NEAR(core::dot(frame.across, frame.normal), 0.0, 1e-9);
        EXPECT_NEAR(core::length(frame.along), 1.0, 1e-9);
        const LidPoint expectedAlong = core::cross(frame.across, frame.normal);
        for (int i = 0; i < 3; ++i) {
            EXPECT_DOUBLE_EQ(frame.along[i], expectedAlong[i]);
            // The seam point sits at lock-local y = -5.
            EXPECT_NEAR(frame.origin[i] - 5.0 * frame.across[i], seamPoint[i], 1e-9);
        }
    }
}

TEST(LidLockParts, LockCacheKeepsOneMeshPerSide)
{
    clearLidLockGeometry();
    EXPECT_EQ(lidLockGeometry(true), nullptr);
    EXPECT_EQ(lidLockGeometry(false), nullptr);
    auto right = vtkSmartPointer<vtkPolyData>::New();
    auto left = vtkSmartPointer<vtkPolyData>::New();
    setLidLockGeometry(true, right);
    EXPECT_EQ(lidLockGeometry(true).Get(), right.Get());
    EXPECT_EQ(lidLockGeometry(false), nullptr);
    setLidLockGeometry(false, left);
    EXPECT_EQ(lidLockGeometry(false).Get(), left.Get());
    EXPECT_EQ(lidLockGeometry(true).Get(), right.Get());
    clearLidLockGeometry();
    EXPECT_EQ(lidLockGeometry(true), nullptr);
    EXPECT_EQ(lidLockGeometry(false), nullptr);
}

// On a rough dome the fills' outline follows the scan's bumps where the widened plate meets
// the surface. Each fill is still one closed solid without a tunnel (Euler characteristic 2):
// not a ring of fill round a bump (a handle the wall does not have), not a loose crumb, not
// open where it reaches the side of its sampling box.
TEST(LidLockParts, FillsOnARoughDomeAreEachOneSolidWithoutATunnel)
{
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        for (double noise : {0.06, 0.12}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " noise " << noise);
            const auto dome = roughLockDome(seed, noise);
            const auto locator = lockTestLocator(dome);
            const LidLockResult result = buildLidLocks(worldAlignedLockFrame(), dome, locator, 0.0);
            ASSERT_TRUE(result.ok) << result.statusKey;
            for (vtkPolyData* fill : {result.frameFill.Get(), result.keeperFill.Get()}) {
                ASSERT_NE(fill, nullptr);
                EXPECT_EQ(corpus::countShells(fill), 1);
                EXPECT_EQ(corpus::eulerCharacteristic(fill), 2);
                EXPECT_TRUE(mesh::geom::boundaryEdges(fill, false).empty());
            }
        }
    }
}

// The lock's plates and fills united with a scan-like wall that slopes across the keeper (the
// keeper tilted a few degrees, its high side resting a few hundredths of a millimetre above
// the noisy surface) leave the wall one closed solid without a tunnel. The keeper's underside
// is flat but for a nub and notches at its sides: a fill stopping 0.5 mm below it met it at
// the nub alone, so where a bump met the plate directly (at its rim, beside a notch) the
// keeper joined the wall twice, a handle the exported helmet does not have vents for.
// Sloping under the frame instead, the widened outline of the frame's fill (dropping 1.25 mm
// per mm beyond the plate) grazes a surface that falls away nearly as fast, and a bump poking
// through it left the fill ringed round an empty column: each fill must be one ball.
TEST(LidLockParts, LocksFusedToAWallSlopingUnderTheKeeperOrTheFrameAddNoHandle)
{
    struct Case {
        unsigned seed;
        double slope; // rise along the seam, mm per mm
        bool underFrame; // the slope under the frame instead of the keeper
    };
    const Case table[] = {{1u, 0.20, false}, {1u, 0.25, false},  {2u, 0.15, false},
                          {2u, 0.20, false}, {3u, -0.20, false}, {1u, 0.10, true},
                          {2u, -0.10, true}, {5u, 0.14, true},   {6u, -0.14, true}};
    for (const Case& c : table) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed << " slope " << c.slope << " under "
                                        << (c.underFrame ? "frame" : "keeper"));
        const auto wall = lockTestWall([&c](double x, double y) {
            const double sloped =
                c.underFrame ? std::clamp((y + 1.0) / 4.0, 0.0, 1.0) : std::clamp((-8.0 - y) / 4.0, 0.0, 1.0);
            return -(x * x + y * y) / 400.0 + c.slope * x * sloped + 0.24 * lockTestNoise(c.seed, x, y);
        });
        ASSERT_EQ(corpus::eulerCharacteristic(wall), 2);
        const auto locator = lockTestLocator(wall);
        const LidLockResult result = buildLidLocks(worldAlignedLockFrame(), wall, locator, 0.0);
        ASSERT_TRUE(result.ok) << result.statusKey << " fill " << result.maxFillMm;
        for (vtkPolyData* fill : {result.frameFill.Get(), result.keeperFill.Get()}) {
            ASSERT_TRUE(fill);
            EXPECT_EQ(corpus::countShells(fill), 1);
            EXPECT_EQ(corpus::eulerCharacteristic(fill), 2);
        }
        const mesh::BooleanResult united = mesh::booleanMeshesCgal(
            wall, nullptr,
            {result.frameMesh.Get(), result.frameFill.Get(), result.keeperMesh.Get(), result.keeperFill.Get()});
        ASSERT_TRUE(united.ok() && united.value);
        EXPECT_EQ(corpus::countShells(united.value), 1);
        EXPECT_EQ(corpus::eulerCharacteristic(united.value), 2);
        EXPECT_TRUE(mesh::geom::boundaryEdges(united.value, false).empty());
    }
}

// The frame is united with its fill (and through it with the wall), while the key stays a
// loose part that slides in the frame: the frame must reach into the fill, and the key must
// run through the frame's slot without touching the frame, the keeper, the fills or the
// surface. A frame standing a fraction of a millimetre above its fill stays a separate body
// in the written helmet; a key through an unslotted plate leaves crossing triangles there.
TEST(LidLockParts, FrameJoinsItsFillAndTheKeyRunsFreeThroughTheFrameSlot)
{
    auto sphere = vtkSmartPointer<vtkSphereSource>::New();
    sphere->SetRadius(80.0);
    sphere->SetThetaResolution(180);
    sphere->SetPhiResolution(180);
    sphere->Update();
    struct Case {
        const char* name;
        vtkSmartPointer<vtkPolyData> surface;
        bool onTheSphere;
    };
    const Case table[] = {
        {"flat", test::flatLidSheet(-20, 20, -40, 40, 0.5), false},
        {"smooth dome", roughLockDome(1u, 0.0), false},
        {"rough dome", roughLockDome(3u, 0.12), false},
        // The lock turned off the axes: the placed parts' corners are no longer the model's.
        {"ball, seam askew", sphere->GetOutput(), true},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        const auto locator = lockTestLocator(c.surface);
        const LidLockFrame frame = c.onTheSphere ? lockFrameAt(c.surface, locator, {0.0, 0.0, 80.0}, {0.6, 0.8, 0.0})
                                                 : worldAlignedLockFrame();
        const LidLockResult result = buildLidLocks(frame, c.surface, locator, 0.0);
        ASSERT_TRUE(result.ok) << result.statusKey;
        ASSERT_NE(result.frameFill, nullptr);
        EXPECT_FALSE(mesh::surfaceCrossesItself(result.frameMesh));

        const mesh::BooleanResult joined = mesh::uniteShells(appendedLockMeshes(result.frameMesh, result.frameFill));
        ASSERT_TRUE(joined.ok() && joined.value);
        EXPECT_EQ(corpus::countShells(joined.value), 1);

        const std::pair<const char*, vtkPolyData*> others[] = {
            {"frame", result.frameMesh},        {"keeper", result.keeperMesh}, {"frame fill", result.frameFill},
            {"keeper fill", result.keeperFill}, {"surface", c.surface},
        };
        for (const auto& [name, other] : others) {
            EXPECT_FALSE(mesh::surfaceCrossesItself(appendedLockMeshes(result.keyMesh, other))) << "key and " << name;
        }
    }
}
