// Loop cuts on scan-like surfaces: the sides of the cut must follow the drawn line however
// noisy, folded, holed or fanned the surface is near it, and however it looks far from it.

#include "ScanCorpus.h"
#include "geometry/crop/CutCellHelpers.h"
#include "geometry/crop/SplineLoopCut.h"
#include "geometry/crop/SurfacePathSplit.h"
#include "geometry/crop/TracedLoop.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTriangle.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>

using namespace fendral;
using namespace fendral::geometry::crop;

namespace {

constexpr double kHalfTurn = 3.14159265358979323846;
constexpr double kDomeRadius = 100.0;

vtkSmartPointer<vtkPolyData> loopOf(const std::vector<core::Vec3>& points, bool closed)
{
    auto loopPoints = vtkSmartPointer<vtkPoints>::New();
    auto line = vtkSmartPointer<vtkCellArray>::New();
    line->InsertNextCell(static_cast<vtkIdType>(points.size()) + (closed ? 1 : 0));
    for (const auto& p : points) {
        line->InsertCellPoint(loopPoints->InsertNextPoint(p.data()));
    }
    if (closed) {
        line->InsertCellPoint(0);
    }
    auto loop = vtkSmartPointer<vtkPolyData>::New();
    loop->SetPoints(loopPoints);
    loop->SetLines(line);
    return loop;
}

// The circle at polar angle `polar` on the sphere of the dome, 400 samples like the crop spline.
vtkSmartPointer<vtkPolyData> latitudeCircle(double polar)
{
    std::vector<core::Vec3> points;
    for (int i = 0; i < 400; ++i) {
        const double azimuth = 2.0 * kHalfTurn * i / 400.0;
        points.push_back({kDomeRadius * std::sin(polar) * std::cos(azimuth),
                          kDomeRadius * std::sin(polar) * std::sin(azimuth), kDomeRadius * std::cos(polar)});
    }
    return loopOf(points, true);
}

// A small circle of the given radius around a point of the dome near its crown.
vtkSmartPointer<vtkPolyData> circleNearCrown(double offset, double radius)
{
    std::vector<core::Vec3> points;
    for (int i = 0; i < 200; ++i) {
        const double azimuth = 2.0 * kHalfTurn * i / 200.0;
        const double x = offset + radius * std::cos(azimuth);
        const double y = radius * std::sin(azimuth);
        points.push_back({x, y, std::sqrt(kDomeRadius * kDomeRadius - x * x - y * y)});
    }
    return loopOf(points, true);
}

vtkSmartPointer<vtkPolyData> noisyDome(int rings, int segments, std::uint32_t seed)
{
    auto dome = corpus::openDome(kDomeRadius, rings, segments);
    corpus::addScanNoise(dome, 0.2, 0.3, seed);
    return dome;
}

// Folds `fraction` of the triangles over: one corner of each is mirrored across the line of
// its opposite edge, so the triangle lies upside down over its neighbour.
vtkSmartPointer<vtkPolyData> withFoldedTriangles(vtkPolyData* mesh, double fraction, std::uint32_t seed)
{
    auto folded = vtkSmartPointer<vtkPolyData>::New();
    folded->DeepCopy(mesh);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    vtkPoints* points = folded->GetPoints();
    std::set<vtkIdType> moved;
    for (vtkIdType cell = 0; cell < folded->GetNumberOfCells(); ++cell) {
        if (chance(random) >= fraction) {
            continue;
        }
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        folded->GetPolys()->GetCellAtId(cell, size, ids);
        if (moved.count(ids[0]) || moved.count(ids[1]) || moved.count(ids[2])) {
            continue;
        }
        double v[3], a[3], b[3];
        points->GetPoint(ids[0], v);
        points->GetPoint(ids[1], a);
        points->GetPoint(ids[2], b);
        const double ab[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double av[3] = {v[0] - a[0], v[1] - a[1], v[2] - a[2]};
        const double t =
            (ab[0] * av[0] + ab[1] * av[1] + ab[2] * av[2]) / (ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2]);
        double mirrored[3];
        for (int i = 0; i < 3; ++i) {
            mirrored[i] = 2.0 * (a[i] + t * ab[i]) - v[i];
        }
        points->SetPoint(ids[0], mirrored);
        moved.insert(ids[0]);
    }
    return folded;
}

// Removes every triangle with a corner within `radius` of `centre`.
vtkSmartPointer<vtkPolyData> withHoleAt(vtkPolyData* mesh, const core::Vec3& centre, double radius)
{
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (vtkIdType cell = 0; cell < mesh->GetNumberOfCells(); ++cell) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        mesh->GetPolys()->GetCellAtId(cell, size, ids);
        bool near = false;
        for (vtkIdType j = 0; j < size; ++j) {
            near = near || core::distance(core::Vec3{mesh->GetPoint(ids[j])[0], mesh->GetPoint(ids[j])[1],
                                                     mesh->GetPoint(ids[j])[2]},
                                          centre) < radius;
        }
        if (!near) {
            polys->InsertNextCell(size, ids);
        }
    }
    auto holed = vtkSmartPointer<vtkPolyData>::New();
    holed->SetPoints(mesh->GetPoints());
    holed->SetPolys(polys);
    return holed;
}

using ExactPoint = std::array<double, 3>;

// Points on the border of a surface (edges used by one polygon only).
std::set<ExactPoint> pointsOnBorder(vtkPolyData* mesh)
{
    std::map<std::pair<vtkIdType, vtkIdType>, int> uses;
    for (vtkIdType cell = 0; cell < mesh->GetNumberOfCells(); ++cell) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        mesh->GetPolys()->GetCellAtId(cell, size, ids);
        for (vtkIdType j = 0; j < size; ++j) {
            const vtkIdType a = ids[j];
            const vtkIdType b = ids[(j + 1) % size];
            ++uses[{std::min(a, b), std::max(a, b)}];
        }
    }
    std::set<ExactPoint> result;
    for (const auto& [edge, count] : uses) {
        if (count == 1) {
            for (const vtkIdType id : {edge.first, edge.second}) {
                const double* p = mesh->GetPoint(id);
                result.insert({p[0], p[1], p[2]});
            }
        }
    }
    return result;
}

// How far a point lies on the kept side of the drawn loop, measured along the surface
// (negative on the other side).
using SideOfLoop = std::function<double(const double*)>;

SideOfLoop crownSideOfLatitude(double polar)
{
    return [polar](const double* x) {
        return kDomeRadius *
               (polar - std::acos(std::clamp(x[2] / std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]), -1.0, 1.0)));
    };
}

SideOfLoop insideSmallCircle(double offset, double radius)
{
    return [offset, radius](const double* x) { return radius - std::hypot(x[0] - offset, x[1]); };
}

struct ClosedCut {
    std::string name;
    std::function<vtkSmartPointer<vtkPolyData>()> scan;
    std::function<vtkSmartPointer<vtkPolyData>()> loop;
    SideOfLoop side;
    double sideSlack; // how far a point may lie across the loop (a folded corner moves that far)
    double areaTolerance; // of the kept side against the triangles whose centre lies on it
};

void checkClosedCut(const ClosedCut& c)
{
    SCOPED_TRACE(c.name);
    const auto scan = c.scan();
    const auto pieces = splitMeshByLoop(scan, c.loop(), nullptr);
    ASSERT_EQ(pieces.size(), 2u) << "a closed loop parts a connected surface in two";
    // The kept side: the piece whose points lie furthest on the loop's inner side.
    auto deepest = [&](vtkPolyData* piece) {
        double best = -1e300;
        for (vtkIdType i = 0; i < piece->GetNumberOfPoints(); ++i) {
            best = std::max(best, c.side(piece->GetPoint(i)));
        }
        return best;
    };
    const int kept = deepest(pieces[0]) > deepest(pieces[1]) ? 0 : 1;
    const std::set<ExactPoint> scanBorder = pointsOnBorder(scan);
    for (int k = 0; k < 2; ++k) {
        vtkPolyData* piece = pieces[static_cast<std::size_t>(k)];
        const double sign = k == kept ? 1.0 : -1.0;
        double worstSide = 1e300;
        for (vtkIdType i = 0; i < piece->GetNumberOfPoints(); ++i) {
            worstSide = std::min(worstSide, sign * c.side(piece->GetPoint(i)));
        }
        EXPECT_GT(worstSide, -c.sideSlack) << "piece " << k << " reaches across the loop";
        double worstCut = 0.0;
        for (const ExactPoint& p : pointsOnBorder(piece)) {
            if (!scanBorder.count(p)) {
                worstCut = std::max(worstCut, std::abs(c.side(p.data())));
            }
        }
        EXPECT_LT(worstCut, 0.5) << "the cut edge of piece " << k << " strays from the loop";
    }
    // The kept side's share of every triangle, by a lattice of points over those the loop
    // crosses (on a noisy fan near the crown a whole triangle is no measure of a millimetre).
    double keptArea = 0.0;
    constexpr int kLattice = 8;
    for (vtkIdType cell = 0; cell < scan->GetNumberOfCells(); ++cell) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        scan->GetPolys()->GetCellAtId(cell, size, ids);
        double a[3], b[3], d[3];
        scan->GetPoint(ids[0], a);
        scan->GetPoint(ids[1], b);
        scan->GetPoint(ids[2], d);
        const int cornersKept = (c.side(a) > 0.0) + (c.side(b) > 0.0) + (c.side(d) > 0.0);
        double share = cornersKept / 3.0;
        if (cornersKept == 1 || cornersKept == 2) {
            int inside = 0;
            int samples = 0;
            for (int i = 0; i <= kLattice; ++i) {
                for (int j = 0; i + j <= kLattice; ++j) {
                    const double u = (i + 1.0 / 3.0) / (kLattice + 1.0);
                    const double v = (j + 1.0 / 3.0) / (kLattice + 1.0);
                    double x[3];
                    for (int k = 0; k < 3; ++k) {
                        x[k] = a[k] + u * (b[k] - a[k]) + v * (d[k] - a[k]);
                    }
                    inside += c.side(x) > 0.0 ? 1 : 0;
                    ++samples;
                }
            }
            share = static_cast<double>(inside) / samples;
        }
        keptArea += share * vtkTriangle::TriangleArea(a, b, d);
    }
    EXPECT_NEAR(polygonArea(pieces[static_cast<std::size_t>(kept)]), keptArea, c.areaTolerance * keptArea);
    EXPECT_NEAR(polygonArea(pieces[0]) + polygonArea(pieces[1]), polygonArea(scan), 1e-6 * polygonArea(scan))
        << "nothing is lost along the cut";
}

constexpr double kCrownCircle = 40.0 * kHalfTurn / 180.0;

} // namespace

namespace {

// The scans of the closed-loop cases at a resolution of rings x segments (2 x rings x segments
// triangles: 250 x 400 is a 200k-triangle scan, 560 x 900 a million-triangle one).
std::vector<ClosedCut> closedCutCases(int rings, int segments)
{
    return {
        {"dome with a crown fan and 0.3 mm noise", [=] { return noisyDome(rings, segments, 1); },
         [] { return latitudeCircle(kCrownCircle); }, crownSideOfLatitude(kCrownCircle), 0.5, 0.01},
        {"the same with 1 % folded triangles and 50 small holes",
         [=] {
             auto holed = corpus::punchHoles(noisyDome(rings, segments, 2), {50, 2, 0}, 5).mesh;
             return withFoldedTriangles(holed, 0.01, 6);
         },
         [] { return latitudeCircle(kCrownCircle); }, crownSideOfLatitude(kCrownCircle), 2.0, 0.03},
        {"a loop that crosses a hole",
         [=] {
             const double r = kDomeRadius * std::sin(kCrownCircle);
             return withHoleAt(noisyDome(rings, segments, 3), {r, 0.0, kDomeRadius * std::cos(kCrownCircle)}, 4.0);
         },
         [] { return latitudeCircle(kCrownCircle); }, crownSideOfLatitude(kCrownCircle), 0.5, 0.01},
        // On the finer scan the crown's rings lie closer (0.28 mm) than the noise is high, so the
        // surface inside this 1.5 mm circle is mostly the noise's own folds, 28 times the disc's
        // area, and the loop laid on them may wander by the noise: its area is held less tightly,
        // its sides and its edge (within 0.5 mm) as tightly as on the coarser scan.
        {"a loop through the fan of slivers at the crown", [=] { return noisyDome(rings, segments, 4); },
         [] { return circleNearCrown(1.2, 1.5); }, insideSmallCircle(1.2, 1.5), 0.5, rings > 250 ? 0.2 : 0.1},
        {"a leg tube 400 mm long, loop around its middle",
         [=] {
             auto tube = corpus::openCylinder(60.0, 400.0, rings, segments);
             corpus::addScanNoise(tube, 0.2, 0.3, 7);
             return tube;
         },
         [] {
             std::vector<core::Vec3> points;
             for (int i = 0; i < 400; ++i) {
                 const double azimuth = 2.0 * kHalfTurn * i / 400.0;
                 points.push_back({60.0 * std::cos(azimuth), 60.0 * std::sin(azimuth), 200.0});
             }
             return loopOf(points, true);
         },
         [](const double* x) { return x[2] - 200.0; }, 0.5, 0.01},
    };
}

} // namespace

TEST(SurfacePathCut, ClosedLoopsOnScanLikeSurfacesPartThemAlongTheLine)
{
    for (const ClosedCut& c : closedCutCases(250, 400)) {
        checkClosedCut(c);
    }
}

TEST(SurfacePathCut, ClosedLoopsOnMillionTriangleScansPartThemAlongTheLine)
{
    for (const ClosedCut& c : closedCutCases(560, 900)) {
        checkClosedCut(c);
    }
}

TEST(SurfacePathCut, FarAwayParallelSheetNeverDecidesASide)
{
    // A second dome 3 mm inside the first (a scan's inner wall): the ribbon of the old field
    // reached it; the traced line does not, so the inner dome stays whole.
    auto outer = noisyDome(120, 200, 8);
    auto inner = corpus::openDome(kDomeRadius - 3.0, 120, 200);
    auto both = corpus::twoShells(outer, inner);
    const auto pieces = splitMeshByLoop(both, latitudeCircle(kCrownCircle), nullptr);
    ASSERT_EQ(pieces.size(), 3u) << "the two sides of the outer dome and the untouched inner dome";
    int untouched = 0;
    for (const auto& piece : pieces) {
        untouched += piece->GetNumberOfCells() == inner->GetNumberOfCells() ? 1 : 0;
    }
    EXPECT_EQ(untouched, 1);
}

TEST(SurfacePathCut, OpenLineRemovesOnlyItsKerf)
{
    // An arc over the crown, ending inside the surface: a slot 2 mm wide with round ends.
    std::vector<core::Vec3> line;
    for (int i = 0; i <= 100; ++i) {
        const double polar = (-30.0 + 0.6 * i) * kHalfTurn / 180.0;
        line.push_back({kDomeRadius * std::sin(polar), 0.0, kDomeRadius * std::cos(polar)});
    }
    const double kerf = 2.0;
    auto distanceToLine = [&](const double* x) {
        double best = 1e300;
        for (std::size_t k = 0; k + 1 < line.size(); ++k) {
            const core::Vec3 d = line[k + 1] - line[k];
            const core::Vec3 p{x[0], x[1], x[2]};
            const double t = std::clamp(core::dot(p - line[k], d) / core::dot(d, d), 0.0, 1.0);
            best = std::min(best, core::distance(p, line[k] + d * t));
        }
        return best;
    };
    struct Scan {
        double noise;
        int rings;
        int segments;
    };
    for (const auto& [noise, rings, segments] : {Scan{0.0, 250, 400}, Scan{0.3, 250, 400}, Scan{0.3, 560, 900}}) {
        SCOPED_TRACE(std::to_string(noise) + " mm noise, " + std::to_string(2 * rings * segments) + " triangles");
        auto dome = corpus::openDome(kDomeRadius, rings, segments);
        if (noise > 0.0) {
            corpus::addScanNoise(dome, 0.2, noise, 9);
        }
        auto result = SplineLoopCutService::cut(dome, loopOf(line, false), nullptr, kerf);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(splitIntoConnectedPieces(result).size(), 1u) << "a slot inside the surface parts nothing";
        // What is gone is what lies within the kerf of the line, on this very surface.
        double inSlot = 0.0;
        for (vtkIdType cell = 0; cell < dome->GetNumberOfCells(); ++cell) {
            vtkIdType size = 0;
            const vtkIdType* ids = nullptr;
            dome->GetPolys()->GetCellAtId(cell, size, ids);
            double a[3], b[3], d[3];
            dome->GetPoint(ids[0], a);
            dome->GetPoint(ids[1], b);
            dome->GetPoint(ids[2], d);
            const double centre[3] = {(a[0] + b[0] + d[0]) / 3.0, (a[1] + b[1] + d[1]) / 3.0,
                                      (a[2] + b[2] + d[2]) / 3.0};
            if (distanceToLine(centre) < kerf / 2.0) {
                inSlot += vtkTriangle::TriangleArea(a, b, d);
            }
        }
        const double removed = polygonArea(dome) - polygonArea(result);
        EXPECT_NEAR(removed, inSlot, (noise > 0.0 ? 0.15 : 0.02) * inSlot);
        double nearest = 1e300;
        for (vtkIdType i = 0; i < result->GetNumberOfPoints(); ++i) {
            nearest = std::min(nearest, distanceToLine(result->GetPoint(i)));
        }
        // Linear clipping of a curved distance cuts corners by a little near the round ends.
        EXPECT_GT(nearest, (noise > 0.0 ? 0.6 : 0.85) * kerf / 2.0) << "nothing is left inside the slot";
    }
}

TEST(SurfacePathCut, LineOverAGapOfTheSurfaceEndsOnItsBorderAndStartsAgainBeyond)
{
    auto sheet = corpus::flatGrid(100, 1.0);
    auto holed = withHoleAt(sheet, {0.0, 0.0, 0.0}, 10.0);
    std::vector<core::Vec3> line;
    for (int i = 0; i <= 80; ++i) {
        line.push_back({-40.0 + i, 0.3, 0.0});
    }
    const auto prepared = projectLoopOntoMesh(holed, loopOf(line, false), false, nullptr, 0.0);
    ASSERT_TRUE(prepared.ok);
    const auto stations = loopStations(std::cref(*prepared.nearest), *prepared.adjacency,
                                       prepared.meshCopy->GetPoints(), prepared.points);
    const TracedLoop path =
        traceLoopOnSurface(*prepared.adjacency, prepared.meshCopy->GetPoints(), stations, false, prepared.edgeLength);
    ASSERT_EQ(path.chains.size(), 2u);
    EXPECT_EQ(path.chains[0].crossings.back().to, -1) << "the first stretch leaves through the hole's rim";
    EXPECT_EQ(path.chains[1].crossings.front().from, -1) << "the second comes back in over there";
    for (const PathChain& chain : path.chains) {
        for (const EdgeCrossing& c : chain.crossings) {
            EXPECT_NEAR(crossingPoint(prepared.meshCopy->GetPoints(), c)[1], 0.3, 2e-3);
        }
    }
}

TEST(SurfacePathCut, PartitionOfAFoldedNoisyDomeFollowsTheLoop)
{
    auto dome = withFoldedTriangles(noisyDome(120, 200, 10), 0.01, 11);
    const double crown[3] = {0.0, 0.0, kDomeRadius + 5.0};
    const CellPartition partition = SplineLoopCutService::partitionCells(dome, latitudeCircle(kCrownCircle), crown);
    ASSERT_FALSE(partition.seedSide.empty());
    ASSERT_FALSE(partition.otherSide.empty());
    const SideOfLoop side = crownSideOfLatitude(kCrownCircle);
    auto centroidSide = [&](vtkIdType cell) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        dome->GetPolys()->GetCellAtId(cell, size, ids);
        double c[3] = {0.0, 0.0, 0.0};
        for (vtkIdType j = 0; j < size; ++j) {
            for (int i = 0; i < 3; ++i) {
                c[i] += dome->GetPoint(ids[j])[i] / static_cast<double>(size);
            }
        }
        return side(c);
    };
    for (const vtkIdType cell : partition.seedSide) {
        ASSERT_GT(centroidSide(cell), -1.0);
    }
    for (const vtkIdType cell : partition.otherSide) {
        ASSERT_LT(centroidSide(cell), 1.0);
    }
}
