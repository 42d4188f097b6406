/*
 * Checks how a marked bump on a head scan is pushed back to the surface around it, first through
 * the numeric steps on small inputs with known answers, then through flattenBumpRegions on whole
 * meshes. The mesh fixtures lift the crown of a sphere centred on the origin by a known height, so
 * a point's distance from the origin tells directly how much of the bump is left. The ids gathered
 * during the lift serve both as the marked region and as the points measured afterwards. The
 * flattened and smoothed meshes are read with those same ids, so the tests need the point order to
 * be kept.
 */
#include "geometry/helmet/BumpFlattening.h"

#include "ScanCorpus.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cmath>

using namespace fendral;
using namespace fendral::tools::helmet;

namespace {

double bumpTestRadius(vtkPolyData* mesh, vtkIdType id)
{
    // VTK may reuse the storage behind this pointer on the next GetPoint call for the same mesh,
    // so the coordinates are used up before returning.
    const double* p = mesh->GetPoint(id);
    return std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
}

// A head-sized sphere (radius 80) with a smooth bump of `height` mm around the crown, and the
// ids of the points within `regionRadius` mm of the crown, where the clinician marked it.
struct BumpTestScan {
    vtkSmartPointer<vtkPolyData> mesh;
    std::vector<vtkIdType> region;
};

// Lifts the points of the head sphere (radius above 50) around the crown by a smooth bump and
// returns the ids within regionRadius of the crown axis.
std::vector<vtkIdType> bumpTestLiftCrown(vtkPolyData* mesh, double height, double regionRadius)
{
    std::vector<vtkIdType> region;
    vtkPoints* points = mesh->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        // Distance from the z axis, taken before the point moves, so a point's membership of the
        // region does not depend on the bump height.
        const double lateral = std::sqrt(p[0] * p[0] + p[1] * p[1]);
        // The height test keeps the bottom pole, which is just as close to the axis, from growing
        // a second bump. The radius test leaves a small inner shell alone and also rules out
        // dividing by a zero radius below.
        if (p[2] <= 0.0 || r < 50.0) {
            continue;
        }
        // A Gaussian with a sigma of 3 mm: for a height of 4 the lift is 4 mm on the axis but only
        // 4 * exp(-4.5) = 0.044 mm at 9 mm, so the skin just outside a 9 mm region is practically
        // the plain sphere.
        const double lift = height * std::exp(-(lateral * lateral) / (2.0 * 3.0 * 3.0));
        for (double& v : p) {
            // Scaling all three coordinates moves the point along its own ray to radius r + lift,
            // so noise already in r is kept under the bump.
            v *= (r + lift) / r;
        }
        points->SetPoint(i, p);
        if (lateral < regionRadius) {
            region.push_back(i);
        }
    }
    return region;
}

BumpTestScan bumpTestScan(double height, double regionRadius, bool scanLike)
{
    BumpTestScan scan;
    scan.mesh = corpus::sphere(80.0, 180, 360);
    if (scanLike) {
        // Noise goes in before the lift, so the region is picked from the noisy positions and the
        // bump height adds to the noise.
        corpus::addScanNoise(scan.mesh, 0.2, 0.05, 21);
    }
    scan.region = bumpTestLiftCrown(scan.mesh, height, regionRadius);
    return scan;
}

double bumpTestHighestCrown(vtkPolyData* mesh, const std::vector<vtkIdType>& region)
{
    // An empty region gives 0, which would pass any "less than" check, so the tests first make
    // sure that the region holds points or that the flattening succeeded.
    double highest = 0.0;
    for (vtkIdType id : region) {
        highest = std::max(highest, bumpTestRadius(mesh, id));
    }
    return highest;
}

} // namespace

TEST(HelmetBumpFlattening, SmootherstepRampAndClamp)
{
    EXPECT_DOUBLE_EQ(smootherstep(-1.0), 0.0);
    EXPECT_DOUBLE_EQ(smootherstep(0.0), 0.0);
    EXPECT_DOUBLE_EQ(smootherstep(0.5), 0.5);
    // 6t^5 - 15t^4 + 10t^3 at 0.25 is 0.005859375 - 0.05859375 + 0.15625 = 0.103515625. The cubic
    // 3t^2 - 2t^3 would give 0.15625, while at 0.5 both give 0.5, so this is the value that tells
    // the two ramps apart.
    EXPECT_NEAR(smootherstep(0.25), 0.103515625, 1e-12);
    EXPECT_DOUBLE_EQ(smootherstep(1.0), 1.0);
    EXPECT_DOUBLE_EQ(smootherstep(7.0), 1.0);
}

TEST(HelmetBumpFlattening, SolveLinear6PivotsAndRejectsSingular)
{
    // A permuted system that needs pivoting: a zero on the first diagonal entry.
    double matrix[36] = {};
    const double x[6] = {1.0, -2.0, 3.0, 0.5, -1.5, 2.0};
    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 6; ++c) {
            // Every diagonal entry is 0, and the dominant entries sit just below the diagonal and
            // in the top right corner: row 1, column 0 holds 1/2 + 4 = 4.5. Elimination without
            // row swaps would divide by zero at the first step.
            matrix[r * 6 + c] = (r == c ? 0.0 : 1.0 / (1.0 + r + 2 * c)) + (r == (c + 1) % 6 ? 4.0 : 0.0);
        }
    }
    double rhs[6] = {};
    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 6; ++c) {
            // Multiplying the matrix by a chosen x gives a right-hand side whose solution is known
            // in advance.
            rhs[r] += matrix[r * 6 + c] * x[c];
        }
    }
    double out[6];
    ASSERT_TRUE(solveLinear6(matrix, rhs, out));
    for (int k = 0; k < 6; ++k) {
        EXPECT_NEAR(out[k], x[k], 1e-9) << k;
    }

    // The last row and column stay zero, so the last equation reads 0 = 1 and no pivot can be
    // found for it.
    double singular[36] = {};
    for (int k = 0; k < 5; ++k) {
        singular[k * 6 + k] = 1.0;
    }
    double b[6] = {1, 1, 1, 1, 1, 1};
    EXPECT_FALSE(solveLinear6(singular, b, out));
}

TEST(HelmetBumpFlattening, SmoothingReadsThePreviousRoundAndKeepsUnlistedValues)
{
    // A path 0 - 1 - 2 - 3.
    mesh::PointAdjacency path;
    // The neighbours of point i are the entries from offsets[i] up to, not including, offsets[i +
    // 1]: point 1 owns entries 1 and 2, which are points 0 and 2.
    path.offsets = {0, 1, 3, 5, 6};
    path.neighbours = {1, 0, 2, 1, 3, 2};
    std::vector<double> values = {0.0, 0.0, 10.0, 0.0};
    // Updating in place would let point 2 see the new 2.5 of point 1 and end at 10 + 0.5 (1.25 -
    // 10) = 5.625 instead of 5. Point 3 is not listed, so it keeps 0 although its neighbour holds
    // 10.
    smoothScalarsOnVertices(path, {1, 2}, values, 1, 0.5);
    EXPECT_DOUBLE_EQ(values[0], 0.0);
    EXPECT_DOUBLE_EQ(values[1], 2.5); // 0 + 0.5 (5 - 0), from the old value of 2
    EXPECT_DOUBLE_EQ(values[2], 5.0); // 10 + 0.5 (0 - 10)
    EXPECT_DOUBLE_EQ(values[3], 0.0);

    std::vector<double> untouched = {1.0, 2.0, 3.0, 4.0};
    // Zero rounds must change nothing. A single round would show at the ends, where point 0 would
    // become 1 + 0.5 (2 - 1) = 1.5.
    smoothScalarsOnVertices(path, {0, 1, 2, 3}, untouched, 0, 0.5);
    EXPECT_EQ(untouched, (std::vector<double>{1.0, 2.0, 3.0, 4.0}));
    // An adjacency without offsets has no entry for the listed points, so even five rounds must
    // leave the values as they are.
    smoothScalarsOnVertices(mesh::PointAdjacency{}, {0, 1}, untouched, 5, 0.5);
    EXPECT_EQ(untouched, (std::vector<double>{1.0, 2.0, 3.0, 4.0}));
}

TEST(HelmetBumpFlattening, RegionFrameNormalPointsAwayFromTheCentre)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 5; ++j) {
            points->InsertNextPoint(i - 2.0, j - 2.0, 5.0);
        }
    }
    std::vector<vtkIdType> ids(25);
    for (vtkIdType i = 0; i < 25; ++i) {
        ids[static_cast<std::size_t>(i)] = i;
    }
    // The same flat patch at z = 5 is seen from a centre below it and from one above it. Only the
    // sign of the normal may differ, because a plane fit alone cannot tell the outer side.
    for (const double centreZ : {0.0, 9.0}) {
        const double centre[3] = {0.0, 0.0, centreZ};
        RegionFrame frame;
        ASSERT_TRUE(fitRegionFrame(points, ids, centre, frame));
        EXPECT_NEAR(frame.origin[2], 5.0, 1e-12);
        EXPECT_NEAR(frame.normal[2], centreZ < 5.0 ? 1.0 : -1.0, 1e-9);
        // Right-handed tangent frame: axisV = normal x axisU.
        EXPECT_NEAR(frame.axisU[0] * frame.normal[0] + frame.axisU[1] * frame.normal[1] +
                        frame.axisU[2] * frame.normal[2],
                    0.0, 1e-9);
        EXPECT_NEAR(frame.axisV[2], 0.0, 1e-9);
    }
    const double centre[3] = {0.0, 0.0, 0.0};
    RegionFrame frame;
    EXPECT_FALSE(fitRegionFrame(points, {0, 1}, centre, frame));
    // Three ids meet a bare count of three but name a single position, which defines no plane.
    EXPECT_FALSE(fitRegionFrame(points, {3, 3, 3}, centre, frame)) << "points that do not spread";

    // A paraboloid z = 5 + 0.1 x^2 - 0.05 y^2 over the grid is fitted exactly.
    auto bowl = vtkSmartPointer<vtkPoints>::New();
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 5; ++j) {
            const double x = i - 2.0;
            const double y = j - 2.0;
            bowl->InsertNextPoint(x, y, 5.0 + 0.1 * x * x - 0.05 * y * y);
        }
    }
    RegionFrame flat;
    // The frame comes from the flat grid, not from the bowl, so its origin lies at z = 5 with the
    // normal along +z, and the height to fit is exactly p[2] - 5. The bowl's own centroid would
    // lie at 5.1.
    ASSERT_TRUE(fitRegionFrame(points, ids, centre, flat));
    ASSERT_TRUE(fitHeightQuadric(bowl, ids, flat));
    for (vtkIdType id : {0, 7, 18, 24}) {
        double p[3];
        bowl->GetPoint(id, p);
        // The in-plane axes may be turned by any angle, which mixes the x^2 and y^2 terms into all
        // three quadratic coefficients. The fitted surface is therefore evaluated at (s, t) rather
        // than compared coefficient by coefficient; id 7, for instance, is (-1, 0) with a height
        // of 0.1.
        const double s = (p[0] - flat.origin[0]) * flat.axisU[0] + (p[1] - flat.origin[1]) * flat.axisU[1];
        const double t = (p[0] - flat.origin[0]) * flat.axisV[0] + (p[1] - flat.origin[1]) * flat.axisV[1];
        const double* c = flat.coefficients;
        EXPECT_NEAR(c[0] + c[1] * s + c[2] * t + c[3] * s * s + c[4] * s * t + c[5] * t * t, p[2] - 5.0, 1e-6);
    }
    // Eleven points outnumber the six coefficients and are still refused, in line with the minimum
    // of 12 ring points that the coarse sphere case further down relies on.
    EXPECT_FALSE(fitHeightQuadric(bowl, std::vector<vtkIdType>(ids.begin(), ids.begin() + 11), flat));
}

TEST(HelmetBumpFlattening, BumpIsPushedOntoTheSkinAroundIt)
{
    const BumpTestScan scan = bumpTestScan(4.0, 9.0, false);
    ASSERT_GT(scan.region.size(), 30u);
    const double before = bumpTestHighestCrown(scan.mesh, scan.region);
    // Guards the fixture: the crown should stand near 80 + 4 = 84, otherwise the limits below
    // would prove nothing.
    ASSERT_GT(before, 83.5);

    std::vector<double> relief;
    vtkSmartPointer<vtkPolyData> smoothed;
    auto flattened = flattenBumpRegions(scan.mesh, {scan.region}, 6.0, 13.0, relief, smoothed);
    ASSERT_NE(flattened, nullptr);
    ASSERT_NE(smoothed, nullptr);
    ASSERT_EQ(relief.size(), static_cast<std::size_t>(scan.mesh->GetNumberOfPoints()));
    EXPECT_DOUBLE_EQ(bumpTestHighestCrown(scan.mesh, scan.region), before) << "the scan is not changed";

    // The flattened crown is back near the sphere the ring suggests.
    EXPECT_LT(bumpTestHighestCrown(flattened, scan.region), 80.6);
    // The smoothed bump stands between the two, its relief positive but below the bump.
    const double smoothedTop = bumpTestHighestCrown(smoothed, scan.region);
    EXPECT_GT(smoothedTop, bumpTestHighestCrown(flattened, scan.region) + 0.3);
    EXPECT_LT(smoothedTop, before);
    const double highestRelief = *std::max_element(relief.begin(), relief.end());
    EXPECT_GT(highestRelief, 0.3);
    // The relief is what smoothing leaves of the bump above the flattened skin, so it has to stay
    // under the full bump height of about 4 mm.
    EXPECT_LT(highestRelief, before - 80.0);

    // Far from the bump nothing moves and no relief is added.
    vtkIdType farPoint = -1;
    for (vtkIdType i = 0; i < scan.mesh->GetNumberOfPoints() && farPoint < 0; ++i) {
        // Stops at the first point well below the equator, far outside the fall-off around the
        // crown. The index falls back to -1 for points that do not qualify, so a failed search
        // shows in the assertion below.
        farPoint = scan.mesh->GetPoint(i)[2] < -40.0 ? i : -1;
    }
    ASSERT_GE(farPoint, 0);
    EXPECT_EQ(relief[static_cast<std::size_t>(farPoint)], 0.0);
    for (int k = 0; k < 3; ++k) {
        // Exact equality is intended: a point outside the fall-off must keep its coordinates to
        // the last bit, not merely be moved by a tiny amount.
        EXPECT_EQ(flattened->GetPoint(farPoint)[k], scan.mesh->GetPoint(farPoint)[k]);
    }
}

TEST(HelmetBumpFlattening, ScanLikeBumpIsFlattenedAndBadIdsAreIgnored)
{
    const BumpTestScan scan = bumpTestScan(4.0, 9.0, true);
    std::vector<vtkIdType> noisyIds = scan.region;
    // A negative id, an id past the last point and two repeated ids. The first two must not be
    // used as indices, and the repeats must not give their points extra weight.
    noisyIds.push_back(-4);
    noisyIds.push_back(scan.mesh->GetNumberOfPoints() + 10);
    noisyIds.push_back(scan.region.front());
    noisyIds.push_back(scan.region[3]);

    std::vector<double> cleanRelief;
    std::vector<double> noisyRelief;
    vtkSmartPointer<vtkPolyData> cleanSmoothed;
    vtkSmartPointer<vtkPolyData> noisySmoothed;
    auto clean = flattenBumpRegions(scan.mesh, {scan.region}, 6.0, 13.0, cleanRelief, cleanSmoothed);
    auto noisy = flattenBumpRegions(scan.mesh, {noisyIds}, 6.0, 13.0, noisyRelief, noisySmoothed);
    ASSERT_NE(clean, nullptr);
    ASSERT_NE(noisy, nullptr);
    EXPECT_LT(bumpTestHighestCrown(clean, scan.region), 80.8);
    // Both runs start from the same noisy mesh, so once the bad ids are dropped the results must
    // match exactly, without a tolerance.
    EXPECT_EQ(cleanRelief, noisyRelief);
    for (vtkIdType id : scan.region) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(clean->GetPoint(id)[k], noisy->GetPoint(id)[k]);
        }
    }
}

TEST(HelmetBumpFlattening, WithoutSmoothingTheReliefIsTheFlatteningMove)
{
    const BumpTestScan scan = bumpTestScan(3.0, 8.0, false);
    std::vector<double> relief;
    vtkSmartPointer<vtkPolyData> smoothed;
    // A smoothing cap of 0 gives no smoothing rounds: the smoothed bump is the bump itself.
    auto flattened = flattenBumpRegions(scan.mesh, {scan.region}, 6.0, 0.0, relief, smoothed);
    ASSERT_NE(flattened, nullptr);
    ASSERT_NE(smoothed, nullptr);
    int moved = 0;
    for (vtkIdType i = 0; i < scan.mesh->GetNumberOfPoints(); ++i) {
        const double* p = scan.mesh->GetPoint(i);
        const double* q = flattened->GetPoint(i);
        const double shift =
            std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
        // With the smoothed bump equal to the scan, relief is the distance from the flattened
        // point back to the original one. Comparing it with a length also requires it to be
        // non-negative, and points that stay put must have a relief of 0.
        EXPECT_NEAR(shift, relief[static_cast<std::size_t>(i)], 1e-9) << i;
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(smoothed->GetPoint(i)[k], p[k]);
        }
        moved += shift > 1e-6 ? 1 : 0;
    }
    // The ring (points within 6 mm of the region) moves too, with the fall-off weight.
    EXPECT_GT(moved, static_cast<int>(scan.region.size()));
}

TEST(HelmetBumpFlattening, RegionsThatCannotBeFlattenedChangeNothing)
{
    const BumpTestScan scan = bumpTestScan(4.0, 9.0, false);
    // A marker value and a non-null mesh show whether a call writes to its outputs. They are
    // reused from call to call, so the order of the checks below matters.
    std::vector<double> relief = {7.0};
    vtkSmartPointer<vtkPolyData> smoothed = vtkSmartPointer<vtkPolyData>::New();

    EXPECT_EQ(flattenBumpRegions(scan.mesh, {}, 6.0, 13.0, relief, smoothed), nullptr);
    EXPECT_EQ(relief, std::vector<double>{7.0}) << "untouched without regions";
    EXPECT_NE(smoothed, nullptr);
    EXPECT_EQ(flattenBumpRegions(nullptr, {scan.region}, 6.0, 13.0, relief, smoothed), nullptr);

    // Too few valid ids.
    EXPECT_EQ(flattenBumpRegions(scan.mesh, {{0, 1, -1, 1 << 30}, {5, 5}}, 6.0, 13.0, relief, smoothed), nullptr);
    EXPECT_EQ(smoothed, nullptr);
    ASSERT_EQ(relief.size(), static_cast<std::size_t>(scan.mesh->GetNumberOfPoints()));
    EXPECT_TRUE(std::all_of(relief.begin(), relief.end(), [](double v) { return v == 0.0; }));

    // A region in a flat plate stands out of nothing.
    auto plate = corpus::flatGrid(40, 1.0);
    std::vector<vtkIdType> patch;
    for (vtkIdType i = 0; i < plate->GetNumberOfPoints(); ++i) {
        const double* p = plate->GetPoint(i);
        // The fall-off and smoothing cap used below are those that succeed on the sphere, so the
        // null result comes from the patch lying level with its ring.
        if (std::abs(p[0]) < 4.0 && std::abs(p[1]) < 4.0) {
            patch.push_back(i);
        }
    }
    EXPECT_EQ(flattenBumpRegions(plate, {patch}, 6.0, 13.0, relief, smoothed), nullptr);

    // On a coarse mesh a fall-off of 1 mm leaves a ring of fewer than 12 points, and a
    // fall-off of 0.5 mm acts as 1 mm.
    auto coarse = corpus::sphere(80.0, 12, 24);
    std::vector<vtkIdType> cap;
    for (vtkIdType i = 0; i < coarse->GetNumberOfPoints(); ++i) {
        // On a radius of 80 this cap reaches sqrt(6400 - 3600) = 52.9 mm from the axis. Its size
        // is asserted below so that the refusal comes from the sparse ring and not from too few
        // region ids.
        if (coarse->GetPoint(i)[2] > 60.0) {
            cap.push_back(i);
        }
    }
    ASSERT_GE(cap.size(), 3u);
    EXPECT_EQ(flattenBumpRegions(coarse, {cap}, 1.0, 13.0, relief, smoothed), nullptr);
    EXPECT_EQ(flattenBumpRegions(coarse, {cap}, 0.5, 13.0, relief, smoothed), nullptr);
}

TEST(HelmetBumpFlattening, HolesPinchesAndASecondShellDoNotDisturbTheBump)
{
    auto head = corpus::sphere(80.0, 180, 360);
    corpus::addScanNoise(head, 0.2, 0.05, 4);
    corpus::HoleLayout layout;
    layout.holeCount = 25;
    layout.pinchCount = 3;
    auto punched = corpus::punchHoles(head, layout, 17).mesh;
    // A loose inner shell (a chin strap piece left in the scan) shares the data set.
    auto scan = corpus::twoShells(punched, corpus::sphere(20.0, 20, 40));
    // The lift runs on the combined scan, after the holes are punched and the shells joined, so
    // the ids match the mesh that is flattened. Its radius limit of 50 leaves the inner sphere of
    // radius 20 out of both the bump and the region.
    const std::vector<vtkIdType> region = bumpTestLiftCrown(scan, 4.0, 9.0);
    ASSERT_GT(region.size(), 30u);
    const double before = bumpTestHighestCrown(scan, region);

    std::vector<double> relief;
    vtkSmartPointer<vtkPolyData> smoothed;
    auto flattened = flattenBumpRegions(scan, {region}, 6.0, 13.0, relief, smoothed);
    ASSERT_NE(flattened, nullptr);
    EXPECT_LT(bumpTestHighestCrown(flattened, region), 80.8);
    // Noise makes the starting height uncertain, so the drop itself is checked besides the final
    // height.
    EXPECT_GT(before - bumpTestHighestCrown(flattened, region), 3.0);
    // Flattening may only move points; the triangles around the holes and pinches must all
    // survive.
    EXPECT_EQ(flattened->GetNumberOfCells(), scan->GetNumberOfCells());
    // The inner shell is untouched.
    const vtkIdType innerPoint = punched->GetNumberOfPoints() + 5;
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(flattened->GetPoint(innerPoint)[k], scan->GetPoint(innerPoint)[k]);
    }
}
