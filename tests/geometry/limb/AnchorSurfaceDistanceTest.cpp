// clang-format off
// First: TBB behind vtkSMPTools must not see Qt's emit macro.
#include <vtkSMPTools.h>
// clang-format on

#include "geometry/limb/AnchorConnectionShell.h"
#include "support/ScanCorpus.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkMath.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTriangle.h>

#include <cmath>
#include <limits>
#include <random>

using namespace fendral;
using namespace fendral::geometry::limb;

namespace {

struct Reference {
    double distance = std::numeric_limits<double>::infinity();
    double sign = 1.0;
    // Gap to the next-nearest triangle with the other sign: where it is tiny, two triangles
    // are equally near (an edge or a corner) and either sign is an honest answer.
    double ambiguity = std::numeric_limits<double>::infinity();
};

// Every triangle tried with VTK's own closest-point routine; the sign from the nearest
// triangle's normal, as the loft's clearance uses it.
Reference bruteForce(vtkPolyData* surface, const double x[3])
{
    Reference best;
    double bestSigned[2] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    vtkCellArray* polys = surface->GetPolys();
    auto triangle = vtkSmartPointer<vtkTriangle>::New();
    vtkIdType size = 0;
    const vtkIdType* ids = nullptr;
    for (vtkIdType c = 0; c < polys->GetNumberOfCells(); ++c) {
        polys->GetCellAtId(c, size, ids);
        double a[3];
        double b[3];
        double d[3];
        surface->GetPoint(ids[0], a);
        surface->GetPoint(ids[1], b);
        surface->GetPoint(ids[2], d);
        double normal[3];
        vtkTriangle::ComputeNormalDirection(a, b, d, normal);
        if (vtkMath::Norm(normal) == 0.0) {
            continue;
        }
        triangle->GetPoints()->SetPoint(0, a);
        triangle->GetPoints()->SetPoint(1, b);
        triangle->GetPoints()->SetPoint(2, d);
        double closest[3];
        double pcoords[3];
        double weights[3];
        int subId = 0;
        double distance2 = 0.0;
        triangle->EvaluatePosition(x, closest, subId, pcoords, distance2, weights);
        const double distance = std::sqrt(distance2);
        const double away[3] = {x[0] - closest[0], x[1] - closest[1], x[2] - closest[2]};
        const int side = vtkMath::Dot(away, normal) < 0.0 ? 1 : 0;
        bestSigned[side] = std::min(bestSigned[side], distance);
        if (distance < best.distance) {
            best.distance = distance;
            best.sign = side == 1 ? -1.0 : 1.0;
        }
    }
    best.ambiguity = std::abs(bestSigned[0] - bestSigned[1]);
    return best;
}

} // namespace

TEST(AnchorSurfaceDistance, EqualsTheNearestTriangleFoundByTryingThemAllOnAScanLikeLeg)
{
    // A noisy open leg with holes and sliver fans; queries near it (inside and out), in its
    // holes, past its open ends and far away.
    vtkSmartPointer<vtkPolyData> leg = corpus::openCylinder(20.0, 60.0, 24, 40);
    corpus::addScanNoise(leg, 0.2, 0.3, 5);
    corpus::HoleLayout layout;
    layout.holeCount = 4;
    layout.ringSteps = 2;
    corpus::PunchedHoles punched = corpus::punchHoles(leg, layout, 3);
    vtkSmartPointer<vtkPolyData> scan = corpus::withSliversAndNeedles(punched.mesh, 10, 4);
    double bounds[6];
    scan->GetBounds(bounds);

    SurfaceDistance distance(scan);
    std::mt19937 random(17);
    std::uniform_real_distribution<double> angle(0.0, 2.0 * M_PI);
    std::uniform_real_distribution<double> radius(0.0, 45.0);
    std::uniform_real_distribution<double> height(bounds[4] - 30.0, bounds[5] + 30.0);
    int signsCompared = 0;
    for (int k = 0; k < 600; ++k) {
        const double a = angle(random);
        const double r = radius(random);
        const double x[3] = {r * std::cos(a), r * std::sin(a), height(random)};
        const Reference expected = bruteForce(scan, x);
        const double got = distance.signedDistance(x);
        ASSERT_NEAR(std::abs(got), expected.distance, 1e-9) << "query " << k;
        if (expected.ambiguity > 1e-7) {
            EXPECT_EQ(got < 0.0 ? -1.0 : 1.0, expected.sign) << "query " << k;
            ++signsCompared;
        }
    }
    EXPECT_GT(signsCompared, 500);
}

TEST(AnchorSurfaceDistance, ASurfaceWithoutTrianglesIsInfinitelyFar)
{
    auto empty = vtkSmartPointer<vtkPolyData>::New();
    SurfaceDistance distance(empty);
    const double x[3] = {0.0, 0.0, 0.0};
    EXPECT_EQ(distance.signedDistance(x), HUGE_VAL);
}

TEST(AnchorSurfaceDistance, TheShellIsTheSameBitForBitOnOneThreadAsOnEight)
{
    // The loft's columns are placed in parallel, each closest-point search seeded by its
    // neighbour's: neither the split nor the seeds may show in the band.
    vtkSmartPointer<vtkPolyData> leg = corpus::openCylinder(30.0, 200.0, 100, 96);
    corpus::addScanNoise(leg, 0.2, 0.2, 3);
    AnchorModelCache cache;
    const AnchorRingPair pair = sampleRingPair(extractRimPoints(leg, 40.0, -7.0, &cache), 5.0, 0.0, 25.0, 20.0, -7.0);
    ASSERT_FALSE(pair.empty());
    const auto shellOn = [&](int threads) {
        vtkSmartPointer<vtkPolyData> shell;
        vtkSMPTools::LocalScope(vtkSMPTools::Config{threads},
                                [&] { shell = buildConnectionShell(leg, pair, 5.0, 0.0, 25.0, 20.0, &cache); });
        return shell;
    };
    vtkSmartPointer<vtkPolyData> serial = shellOn(1);
    vtkSmartPointer<vtkPolyData> parallel = shellOn(8);
    ASSERT_TRUE(serial && parallel);
    ASSERT_EQ(serial->GetNumberOfPoints(), parallel->GetNumberOfPoints());
    ASSERT_EQ(serial->GetNumberOfCells(), parallel->GetNumberOfCells());
    for (vtkIdType i = 0; i < serial->GetNumberOfPoints(); ++i) {
        const double* p = serial->GetPoint(i);
        const double* q = parallel->GetPoint(i);
        ASSERT_TRUE(p[0] == q[0] && p[1] == q[1] && p[2] == q[2]) << "point " << i;
    }
}
