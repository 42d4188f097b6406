#include "geometry/limb/LimbLengthening.h"

#include "support/ScanCorpus.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCleanPolyData.h>
#include <vtkFeatureEdges.h>
#include <vtkIdList.h>
#include <vtkMath.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticPointLocator.h>
#include <vtkUnsignedCharArray.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::geometry::limb;

namespace {

std::vector<std::array<double, 2>> circle(double radius, int samples)
{
    std::vector<std::array<double, 2>> outline;
    for (int i = 0; i < samples; ++i) {
        const double angle = 2.0 * M_PI * i / samples;
        outline.push_back({radius * std::cos(angle), radius * std::sin(angle)});
    }
    return outline;
}

// A closed cylinder of radius 30 from z = 0 to 200 with flat caps; no wall row at z = 100.
vtkSmartPointer<vtkPolyData> cappedCylinder()
{
    return corpus::closedPrism(circle(30.0, 96), 200.0, 67);
}

bool isBridgeCell(vtkPolyData* mesh, vtkIdType cell)
{
    auto* colours = vtkUnsignedCharArray::SafeDownCast(mesh->GetCellData()->GetArray("Colors"));
    return colours && colours->GetValue(3 * cell) == kLengtheningBridgeRgb[0] &&
           colours->GetValue(3 * cell + 1) == kLengtheningBridgeRgb[1] &&
           colours->GetValue(3 * cell + 2) == kLengtheningBridgeRgb[2];
}

vtkIdType pointsMergedWithin(vtkPolyData* mesh, double tolerance)
{
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputData(mesh);
    clean->ToleranceIsAbsoluteOn();
    clean->SetAbsoluteTolerance(tolerance);
    clean->PointMergingOn();
    clean->Update();
    return mesh->GetNumberOfPoints() - clean->GetOutput()->GetNumberOfPoints();
}

// A vertical contour polyline at height z through the given xy points, with normals (1, 0, 0).
vtkSmartPointer<vtkPolyData> contour(const std::vector<std::array<double, 2>>& xy, double z, bool closed)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto line = vtkSmartPointer<vtkIdList>::New();
    for (const auto& p : xy) {
        line->InsertNextId(points->InsertNextPoint(p[0], p[1], z));
    }
    if (closed) {
        line->InsertNextId(0);
    }
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    lines->InsertNextCell(line);
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    polyData->SetPoints(points);
    polyData->SetLines(lines);
    return polyData;
}

// The two shells hold the same points (each within tolerance of one point of the other, one to
// one), the same triangles run the same way round, the same colours, point scalars and normals.
void expectSameShell(vtkPolyData* band, vtkPolyData* whole, const std::string& what)
{
    ASSERT_TRUE(band && whole) << what;
    ASSERT_EQ(band->GetNumberOfPoints(), whole->GetNumberOfPoints()) << what;
    ASSERT_EQ(band->GetNumberOfPolys(), whole->GetNumberOfPolys()) << what;
    auto locator = vtkSmartPointer<vtkStaticPointLocator>::New();
    locator->SetDataSet(whole);
    locator->BuildLocator();
    std::vector<vtkIdType> match(static_cast<std::size_t>(band->GetNumberOfPoints()));
    std::vector<char> taken(static_cast<std::size_t>(whole->GetNumberOfPoints()), 0);
    // The closest point not matched yet: a shell may hold points closer than the tolerance (the
    // bridge rings above two cut points a hair apart), and each must find its own.
    auto within = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType i = 0; i < band->GetNumberOfPoints(); ++i) {
        const double* p = band->GetPoint(i);
        locator->FindPointsWithinRadius(1e-6, p, within);
        vtkIdType j = -1;
        double closest = std::numeric_limits<double>::infinity();
        for (vtkIdType k = 0; k < within->GetNumberOfIds(); ++k) {
            const vtkIdType candidate = within->GetId(k);
            const double d = vtkMath::Distance2BetweenPoints(p, whole->GetPoint(candidate));
            if (!taken[static_cast<std::size_t>(candidate)] && d < closest) {
                closest = d;
                j = candidate;
            }
        }
        ASSERT_GE(j, 0) << what << " point " << i << " has no partner within 1e-6 mm";
        taken[static_cast<std::size_t>(j)] = 1;
        match[static_cast<std::size_t>(i)] = j;
    }
    const auto cellKey = [](vtkIdType a, vtkIdType b, vtkIdType c) {
        // Rotated to start at the smallest id: the orientation stays in the key.
        if (b < a && b < c) {
            return std::array<vtkIdType, 3>{b, c, a};
        }
        if (c < a && c < b) {
            return std::array<vtkIdType, 3>{c, a, b};
        }
        return std::array<vtkIdType, 3>{a, b, c};
    };
    auto* wholeColours = vtkUnsignedCharArray::SafeDownCast(whole->GetCellData()->GetScalars());
    auto* bandColours = vtkUnsignedCharArray::SafeDownCast(band->GetCellData()->GetScalars());
    ASSERT_TRUE(wholeColours && bandColours) << what;
    std::map<std::array<vtkIdType, 3>, int> wholeCells;
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = 0; c < whole->GetNumberOfCells(); ++c) {
        whole->GetCellPoints(c, ids);
        ASSERT_EQ(ids->GetNumberOfIds(), 3);
        wholeCells[cellKey(ids->GetId(0), ids->GetId(1), ids->GetId(2))] = wholeColours->GetValue(3 * c + 1);
    }
    for (vtkIdType c = 0; c < band->GetNumberOfCells(); ++c) {
        band->GetCellPoints(c, ids);
        ASSERT_EQ(ids->GetNumberOfIds(), 3);
        const auto key =
            cellKey(match[static_cast<std::size_t>(ids->GetId(0))], match[static_cast<std::size_t>(ids->GetId(1))],
                    match[static_cast<std::size_t>(ids->GetId(2))]);
        const auto found = wholeCells.find(key);
        ASSERT_NE(found, wholeCells.end()) << what << " cell " << c << " (missing or turned)";
        EXPECT_EQ(found->second, bandColours->GetValue(3 * c + 1)) << what << " cell " << c;
        wholeCells.erase(found);
    }
    // Normals: the filter keeps them as floats and sums them in its own cell order.
    vtkDataArray* bandNormals = band->GetPointData()->GetNormals();
    vtkDataArray* wholeNormals = whole->GetPointData()->GetNormals();
    ASSERT_TRUE(bandNormals && wholeNormals) << what;
    vtkDataArray* bandScalars = band->GetPointData()->GetScalars();
    vtkDataArray* wholeScalars = whole->GetPointData()->GetScalars();
    ASSERT_EQ(bandScalars == nullptr, wholeScalars == nullptr) << what;
    for (vtkIdType i = 0; i < band->GetNumberOfPoints(); ++i) {
        const vtkIdType j = match[static_cast<std::size_t>(i)];
        for (int k = 0; k < 3; ++k) {
            ASSERT_NEAR(bandNormals->GetComponent(i, k), wholeNormals->GetComponent(j, k), 1e-5)
                << what << " point " << i;
        }
        if (bandScalars) {
            for (int k = 0; k < bandScalars->GetNumberOfComponents(); ++k) {
                ASSERT_EQ(bandScalars->GetComponent(i, k), wholeScalars->GetComponent(j, k)) << what << " point " << i;
            }
        }
    }
}

vtkSmartPointer<vtkPolyData> scanLikeLeg(std::uint32_t seed)
{
    vtkSmartPointer<vtkPolyData> leg = corpus::openCylinder(30.0, 160.0, 80, 72);
    corpus::addScanNoise(leg, 0.2, 0.2, seed);
    corpus::HoleLayout layout;
    layout.holeCount = 5;
    corpus::PunchedHoles punched = corpus::punchHoles(leg, layout, seed + 8);
    return corpus::withSliversAndNeedles(punched.mesh, 12, 8);
}

// The leg as a scanner file gives it: float points and a colour per point.
vtkSmartPointer<vtkPolyData> withFloatPointsAndColours(vtkPolyData* mesh)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToFloat();
    points->DeepCopy(mesh->GetPoints());
    auto colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
    colours->SetName("RGB");
    colours->SetNumberOfComponents(3);
    colours->SetNumberOfTuples(mesh->GetNumberOfPoints());
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        const double* p = mesh->GetPoint(i);
        const unsigned char rgb[3] = {static_cast<unsigned char>(static_cast<int>(std::abs(p[0]) * 7) % 256),
                                      static_cast<unsigned char>(static_cast<int>(std::abs(p[1]) * 5) % 256),
                                      static_cast<unsigned char>(static_cast<int>(std::abs(p[2]) * 3) % 256)};
        colours->SetTypedTuple(i, rgb);
    }
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->SetPoints(points);
    copy->SetPolys(mesh->GetPolys());
    copy->GetPointData()->SetScalars(colours);
    return copy;
}

// A cut height a little above the middle, clear of the grid's rows.
double justAboveTheMiddle(vtkPolyData* mesh)
{
    double bounds[6];
    mesh->GetBounds(bounds);
    return 0.5 * (bounds[4] + bounds[5]) + 0.37;
}

vtkSmartPointer<vtkPolyData> turnedInsideOut(vtkPolyData* mesh)
{
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(mesh);
    for (vtkIdType c = 0; c < copy->GetNumberOfCells(); ++c) {
        copy->ReverseCell(c);
    }
    return copy;
}

} // namespace

TEST(LimbLengtheningTest, CylinderCutAt100By20SpansMinus20To200WithAVerticalWallAndStaysClosed)
{
    vtkSmartPointer<vtkPolyData> cylinder = cappedCylinder();
    const double volumeBefore = corpus::enclosedVolume(cylinder);
    vtkSmartPointer<vtkPolyData> result = buildLengthenedPreview(cylinder, 100.0, 20.0);
    ASSERT_TRUE(result);
    double bounds[6];
    result->GetBounds(bounds);
    EXPECT_NEAR(bounds[4], -20.0, 1e-9);
    EXPECT_NEAR(bounds[5], 200.0, 1e-9);

    // Closed: no boundary edge and no two points within the weld tolerance.
    const corpus::EdgeCounts edges = corpus::countEdges(result);
    EXPECT_EQ(edges.boundary, 0);
    EXPECT_EQ(edges.nonManifold, 0);
    EXPECT_EQ(pointsMergedWithin(result, 1e-4), 0);
    const double expected = M_PI * 30.0 * 30.0 * 220.0;
    EXPECT_NEAR(std::abs(corpus::enclosedVolume(result)), expected, 0.005 * expected);
    EXPECT_NEAR(std::abs(corpus::enclosedVolume(result)) - std::abs(volumeBefore),
                20.0 * std::abs(volumeBefore) / 200.0, 0.001 * std::abs(volumeBefore));

    // The bridge: cells between z 80 and 100, points on the cylinder wall (chords of the
    // 96-gon), every other cell beige.
    const double chordInset = 30.0 * (1.0 - std::cos(M_PI / 96.0));
    vtkIdType bridgeCells = 0;
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = 0; c < result->GetNumberOfCells(); ++c) {
        if (!isBridgeCell(result, c)) {
            continue;
        }
        ++bridgeCells;
        result->GetCellPoints(c, ids);
        for (vtkIdType i = 0; i < ids->GetNumberOfIds(); ++i) {
            const double* p = result->GetPoint(ids->GetId(i));
            EXPECT_GE(p[2], 80.0 - 1e-9);
            EXPECT_LE(p[2], 100.0 + 1e-9);
            const double r = std::hypot(p[0], p[1]);
            EXPECT_LE(r, 30.0 + 1e-9);
            EXPECT_GE(r, 30.0 - chordInset - 1e-9);
        }
    }
    EXPECT_GT(bridgeCells, 0);
}

TEST(LimbLengtheningTest, BridgeRowsFollowTheAverageEdgeAndAreBounded)
{
    struct Case {
        double edge;
        double amount;
        int rows;
    };
    for (const Case& c :
         {Case{2.0, 20.0, 10}, Case{2.0, 2000.0, 600}, Case{0.0, 20.0, 1}, Case{1e-7, 5.0, 1}, Case{50.0, 5.0, 1}}) {
        EXPECT_EQ(lengtheningBridgeRows(c.edge, c.amount), c.rows) << c.edge << " " << c.amount;
    }
    // A flat grid of unit squares: edges 1, 1 and sqrt 2 per triangle.
    EXPECT_NEAR(averageEdgeLength(corpus::flatGrid(10, 2.0)), 2.0 * (2.0 + std::sqrt(2.0)) / 3.0, 1e-9);
    EXPECT_EQ(averageEdgeLength(vtkSmartPointer<vtkPolyData>::New()), 0.0);
}

TEST(LimbLengtheningTest, RingStripTrianglesAlternateDiagonals)
{
    const std::vector<std::array<int, 3>> expected = {{0, 1, 4}, {0, 4, 3}, {1, 2, 4}, {2, 5, 4}, {2, 0, 3}, {2, 3, 5}};
    EXPECT_EQ(ringStripTriangles(3, 1), expected);
    EXPECT_EQ(ringStripTriangles(40, 7).size(), 2u * 40u * 7u);
    EXPECT_TRUE(ringStripTriangles(2, 1).empty());
    EXPECT_TRUE(ringStripTriangles(3, 0).empty());
    // An open strip has no closing column.
    const std::vector<std::array<int, 3>> open = {{0, 1, 4}, {0, 4, 3}, {1, 2, 4}, {2, 5, 4}};
    EXPECT_EQ(ringStripTriangles(3, 1, false), open);
    EXPECT_TRUE(ringStripTriangles(1, 1, false).empty());
}

TEST(LimbLengtheningTest, TwoContoursGiveTwoBridgesAndAnOpenContourAnOpenStrip)
{
    auto two = vtkSmartPointer<vtkPolyData>::New();
    {
        vtkSmartPointer<vtkPolyData> left = contour(circle(10.0, 12), 50.0, true);
        auto points = vtkSmartPointer<vtkPoints>::New();
        points->DeepCopy(left->GetPoints());
        auto lines = vtkSmartPointer<vtkCellArray>::New();
        lines->DeepCopy(left->GetLines());
        auto line = vtkSmartPointer<vtkIdList>::New();
        for (const auto& p : circle(8.0, 9)) {
            line->InsertNextId(points->InsertNextPoint(p[0] + 40.0, p[1], 50.0));
        }
        line->InsertNextId(12);
        lines->InsertNextCell(line);
        two->SetPoints(points);
        two->SetLines(lines);
    }
    vtkSmartPointer<vtkPolyData> bridge = buildLengtheningBridge(two, 50.0, 10.0, 4);
    EXPECT_EQ(bridge->GetNumberOfPoints(), 5 * (12 + 9));
    EXPECT_EQ(bridge->GetNumberOfCells(), 2 * 4 * (12 + 9));
    // The second bridge's triangles use only its own points.
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = 2 * 4 * 12; c < bridge->GetNumberOfCells(); ++c) {
        bridge->GetCellPoints(c, ids);
        for (vtkIdType i = 0; i < 3; ++i) {
            EXPECT_GE(ids->GetId(i), 5 * 12);
        }
    }

    // An arc of 6 points (a hole interrupts the cut): 5 columns, no band from its last
    // point back to its first.
    const std::vector<std::array<double, 2>> ring12 = circle(10.0, 12);
    const std::vector<std::array<double, 2>> arc(ring12.begin(), ring12.begin() + 6);
    vtkSmartPointer<vtkPolyData> open = buildLengtheningBridge(contour(arc, 50.0, false), 50.0, 10.0, 3);
    EXPECT_EQ(open->GetNumberOfCells(), 2 * 3 * 5);
    const corpus::EdgeCounts edges = corpus::countEdges(open);
    // The strip's boundary: two rims of 5 edges and two ends of 3 edges each.
    EXPECT_EQ(edges.boundary, 2 * 5 + 2 * 3);

    // A loop in two pieces whose ends meet at distinct points 1e-5 apart is one closed ring.
    {
        const std::vector<std::array<double, 2>> ring = circle(10.0, 12);
        auto points = vtkSmartPointer<vtkPoints>::New();
        auto lines = vtkSmartPointer<vtkCellArray>::New();
        auto first = vtkSmartPointer<vtkIdList>::New();
        auto second = vtkSmartPointer<vtkIdList>::New();
        for (int i = 0; i <= 6; ++i) {
            first->InsertNextId(points->InsertNextPoint(ring[i][0], ring[i][1], 50.0));
        }
        for (int i = 6; i <= 12; ++i) {
            second->InsertNextId(points->InsertNextPoint(ring[i % 12][0] + 1e-5, ring[i % 12][1], 50.0));
        }
        lines->InsertNextCell(first);
        lines->InsertNextCell(second);
        auto pieces = vtkSmartPointer<vtkPolyData>::New();
        pieces->SetPoints(points);
        pieces->SetLines(lines);
        vtkSmartPointer<vtkPolyData> joined = buildLengtheningBridge(pieces, 50.0, 10.0, 3);
        EXPECT_EQ(joined->GetNumberOfCells(), 2 * 3 * 12);
        EXPECT_EQ(corpus::countEdges(joined).boundary, 2 * 12);
    }

    // Too few points: a closed triangle-less loop of two points and a one-point open line.
    EXPECT_EQ(buildLengtheningBridge(contour({{0, 0}, {1, 0}}, 0.0, true), 0.0, 1.0, 2)->GetNumberOfCells(), 0);
    EXPECT_EQ(buildLengtheningBridge(contour({{0, 0}}, 0.0, false), 0.0, 1.0, 2)->GetNumberOfCells(), 0);
}

TEST(LimbLengtheningTest, ZeroAmountCopiesAndAPlaneOutsideTheSurfaceMovesItWhole)
{
    vtkSmartPointer<vtkPolyData> cylinder = cappedCylinder();
    vtkSmartPointer<vtkPolyData> copy = buildLengthenedPreview(cylinder, 100.0, 0.0);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.Get(), cylinder.Get());
    EXPECT_EQ(copy->GetNumberOfCells(), cylinder->GetNumberOfCells());
    EXPECT_EQ(copy->GetCellData()->GetArray("Colors"), nullptr);
    EXPECT_EQ(buildLengthenedPreview(nullptr, 1.0, 1.0), nullptr);
    EXPECT_EQ(buildLengthenedPreview(vtkSmartPointer<vtkPolyData>::New(), 1.0, 1.0), nullptr);

    double bounds[6];
    buildLengthenedPreview(cylinder, 300.0, 10.0)->GetBounds(bounds);
    EXPECT_NEAR(bounds[4], -10.0, 1e-9);
    EXPECT_NEAR(bounds[5], 190.0, 1e-9);
    buildLengthenedPreview(cylinder, -5.0, 10.0)->GetBounds(bounds);
    EXPECT_NEAR(bounds[4], 0.0, 1e-9);
    EXPECT_NEAR(bounds[5], 200.0, 1e-9);
}

TEST(LimbLengtheningTest, ConeBridgeBendsByAtMostTheHermiteOffset)
{
    // A cone narrowing upwards: radius 40 at z = 0 to 20 at z = 200, open at both ends, with no
    // ring of points at the cut.
    const int sides = 64;
    vtkSmartPointer<vtkPolyData> cone = corpus::openCylinder(1.0, 200.0, 68, sides);
    vtkPoints* points = cone->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        const double radius = 40.0 - 20.0 * p[2] / 200.0;
        points->SetPoint(i, radius * p[0], radius * p[1], p[2]);
    }

    const double b = 30.0;
    vtkSmartPointer<vtkPolyData> result = buildLengthenedPreview(cone, 100.0, b);
    ASSERT_TRUE(result);
    const double seamRadius = 30.0;
    double inward = 0.0;
    double outward = 0.0;
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = 0; c < result->GetNumberOfCells(); ++c) {
        if (!isBridgeCell(result, c)) {
            continue;
        }
        result->GetCellPoints(c, ids);
        for (vtkIdType i = 0; i < ids->GetNumberOfIds(); ++i) {
            const double* p = result->GetPoint(ids->GetId(i));
            const double offset = std::hypot(p[0], p[1]) - seamRadius;
            const double t = (p[2] - (100.0 - b)) / b;
            if (t > 0.05 && t < 0.45) {
                inward = std::min(inward, offset);
            } else if (t > 0.55 && t < 0.95) {
                outward = std::max(outward, offset);
            }
        }
    }
    // The up-slope direction points inwards with a horizontal length of n.z = 0.1 / sqrt(1.01):
    // the lower half bends in, the upper half out, by at most 0.048 b |d.xy| (the cut points
    // on the 64-gon's chords lie up to its inset further in).
    const double peak = 0.0481 * b * 0.1 / std::sqrt(1.01);
    const double chordInset = seamRadius * (1.0 - std::cos(M_PI / sides));
    EXPECT_LT(inward, -0.7 * peak);
    EXPECT_GT(outward, 0.7 * peak);
    EXPECT_GE(inward, -1.05 * peak - chordInset);
    EXPECT_LE(outward, 1.05 * peak);
    EXPECT_EQ(corpus::countEdges(result).nonManifold, 0);
}

// A scan of an open leg: noise, slivers, holes; the plane through one of the holes must not
// get a band across that hole.
TEST(LimbLengtheningTest, ScanLikeLegWithAHoleAtTheCutGetsNoBandAcrossTheHole)
{
    vtkSmartPointer<vtkPolyData> leg = corpus::openCylinder(45.0, 400.0, 700, 720);
    corpus::addScanNoise(leg, 0.2, 0.15, 7);
    corpus::HoleLayout layout;
    layout.holeCount = 12;
    layout.ringSteps = 6;
    corpus::PunchedHoles punched = corpus::punchHoles(leg, layout, 11);
    vtkSmartPointer<vtkPolyData> scan = corpus::withSliversAndNeedles(punched.mesh, 40, 5);
    ASSERT_GT(scan->GetNumberOfCells(), 900000);

    // The height of a hole away from both rims: the centre of a boundary loop that is not a rim.
    auto boundary = vtkSmartPointer<vtkFeatureEdges>::New();
    boundary->SetInputData(scan);
    boundary->BoundaryEdgesOn();
    boundary->FeatureEdgesOff();
    boundary->ManifoldEdgesOff();
    boundary->NonManifoldEdgesOff();
    boundary->Update();
    vtkPolyData* rims = boundary->GetOutput();
    vtkIdType seed = -1;
    for (vtkIdType i = 0; i < rims->GetNumberOfPoints() && seed < 0; ++i) {
        const double z = rims->GetPoint(i)[2];
        if (z > 60.0 && z < 340.0) {
            seed = i;
        }
    }
    ASSERT_GE(seed, 0);
    // Through the middle of that hole: the z span of its boundary points (those near the seed).
    double seedPoint[3];
    rims->GetPoint(seed, seedPoint);
    double span[2] = {1e9, -1e9};
    for (vtkIdType i = 0; i < rims->GetNumberOfPoints(); ++i) {
        const double* p = rims->GetPoint(i);
        if (std::sqrt(vtkMath::Distance2BetweenPoints(p, seedPoint)) < 8.0) {
            span[0] = std::min(span[0], p[2]);
            span[1] = std::max(span[1], p[2]);
        }
    }
    ASSERT_GT(span[1] - span[0], 2.0);
    const double cut = 0.5 * (span[0] + span[1]) + 1e-3;

    const double edge = averageEdgeLength(scan);
    vtkSmartPointer<vtkPolyData> result = buildLengthenedPreview(scan, cut, 20.0);
    ASSERT_TRUE(result);
    double longest = 0.0;
    vtkIdType bridgeCells = 0;
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = 0; c < result->GetNumberOfCells(); ++c) {
        if (!isBridgeCell(result, c)) {
            continue;
        }
        ++bridgeCells;
        result->GetCellPoints(c, ids);
        const vtkIdType corners = ids->GetNumberOfIds();
        for (vtkIdType i = 0; i < corners; ++i) {
            double p[3];
            double q[3];
            result->GetPoint(ids->GetId(i), p);
            result->GetPoint(ids->GetId((i + 1) % corners), q);
            longest = std::max(longest, std::hypot(p[0] - q[0], p[1] - q[1]));
        }
    }
    EXPECT_GT(bridgeCells, 1000);
    // A band across the hole would be several edges wide; the bridge follows the contour's
    // own segments (the noise and slivers make a few of them up to twice an edge).
    EXPECT_LT(longest, 3.0 * edge) << "average edge " << edge;
    EXPECT_EQ(result->GetNumberOfLines() + result->GetNumberOfVerts(), 0) << "the weld leaves only polygons";
    double bounds[6];
    result->GetBounds(bounds);
    EXPECT_NEAR(bounds[5] - bounds[4], 420.0, 1.0);
}

// A noisy open limb tube: the lengthened surface keeps exactly the two open ends it had, with
// no edge used three times, wherever the plane cuts, through a row of its points included
// (noise only along the normals keeps the rows level, as many scanners' grids do).
TEST(LimbLengtheningTest, ANoisyOpenTubeKeepsOnlyItsTwoOpenEndsWhereverItIsCut)
{
    for (const double tangentialNoise : {0.15, 0.0}) {
        vtkSmartPointer<vtkPolyData> tube = corpus::openCylinder(45.0, 320.0, 201, 120);
        corpus::addScanNoise(tube, tangentialNoise, 0.15, 3);
        const corpus::EdgeCounts before = corpus::countEdges(tube);
        for (const double cut : {160.0, 161.6, 97.6, 161.3}) {
            vtkSmartPointer<vtkPolyData> result = buildLengthenedPreview(tube, cut, 5.0);
            ASSERT_TRUE(result);
            const corpus::EdgeCounts edges = corpus::countEdges(result);
            EXPECT_EQ(edges.nonManifold, 0) << tangentialNoise << " " << cut;
            EXPECT_EQ(edges.boundary, before.boundary)
                << "noise " << tangentialNoise << ", cut at " << cut << ": new open edges";
            EXPECT_EQ(pointsMergedWithin(result, 1e-4), 0) << tangentialNoise << " " << cut;
            double bounds[6];
            result->GetBounds(bounds);
            EXPECT_NEAR(bounds[5] - bounds[4], 325.0, 1e-3) << "lengthened by the amount asked";
        }
    }
}

TEST(LimbLengtheningTest, ACutKeptForSeveralAmountsGivesTheFullRebuildBitForBit)
{
    // A noisy leg with holes and sliver fans, cut once and lengthened by three amounts: each
    // preview must be the one built from scratch, down to the last coordinate and colour.
    vtkSmartPointer<vtkPolyData> scan = scanLikeLeg(13);
    double bounds[6];
    scan->GetBounds(bounds);
    const double a = justAboveTheMiddle(scan);
    vtkSmartPointer<vtkPolyData> prepared = prepareLengtheningSurface(scan);
    const LengtheningCut cut = cutLengtheningSurface(prepared, a);
    ASSERT_FALSE(cut.empty());
    ASSERT_TRUE(cut.band());
    const vtkIdType lowerPoints = cut.lowerBand->GetNumberOfPoints();
    for (const double b : {3.0, 12.5, 40.0}) {
        vtkSmartPointer<vtkPolyData> kept = buildLengthenedPreviewFromCut(cut, scan, b);
        vtkSmartPointer<vtkPolyData> fresh = buildLengthenedPreview(scan, a, b);
        ASSERT_TRUE(kept && fresh);
        ASSERT_EQ(kept->GetNumberOfPoints(), fresh->GetNumberOfPoints()) << "b " << b;
        ASSERT_EQ(kept->GetNumberOfPolys(), fresh->GetNumberOfPolys()) << "b " << b;
        for (vtkIdType i = 0; i < kept->GetNumberOfPoints(); ++i) {
            const double* p = kept->GetPoint(i);
            const double* q = fresh->GetPoint(i);
            ASSERT_TRUE(p[0] == q[0] && p[1] == q[1] && p[2] == q[2]) << "b " << b << " point " << i;
        }
        auto keptIds = vtkSmartPointer<vtkIdList>::New();
        auto freshIds = vtkSmartPointer<vtkIdList>::New();
        for (vtkIdType c = 0; c < kept->GetNumberOfCells(); ++c) {
            kept->GetCellPoints(c, keptIds);
            fresh->GetCellPoints(c, freshIds);
            ASSERT_EQ(keptIds->GetNumberOfIds(), freshIds->GetNumberOfIds());
            for (vtkIdType k = 0; k < keptIds->GetNumberOfIds(); ++k) {
                ASSERT_EQ(keptIds->GetId(k), freshIds->GetId(k)) << "b " << b << " cell " << c;
            }
        }
        auto* keptColours = vtkUnsignedCharArray::SafeDownCast(kept->GetCellData()->GetScalars());
        auto* freshColours = vtkUnsignedCharArray::SafeDownCast(fresh->GetCellData()->GetScalars());
        ASSERT_TRUE(keptColours && freshColours);
        for (vtkIdType c = 0; c < kept->GetNumberOfCells(); ++c) {
            ASSERT_EQ(keptColours->GetValue(3 * c), freshColours->GetValue(3 * c)) << "cell " << c;
        }
        // The lengthened leg reaches b further down.
        double lengthened[6];
        kept->GetBounds(lengthened);
        EXPECT_NEAR(lengthened[4], bounds[4] - b, 1e-9);
        EXPECT_NEAR(lengthened[5], bounds[5], 1e-9);
    }
    // The previews read the cut's parts and never change them.
    double lowerBounds[6];
    cut.lowerBand->GetBounds(lowerBounds);
    EXPECT_GT(lowerBounds[4], a - 2.0);
    EXPECT_LT(lowerBounds[5], a + 2.0);
    EXPECT_EQ(cut.lowerBand->GetNumberOfPoints(), lowerPoints);
}

TEST(LimbLengtheningTest, BandPreviewsEqualTheWholeSurfaceRebuild)
{
    // Slider steps build from the band the plane crosses; each must be the shell the whole-surface
    // clip, weld and orientation pass give: same points within 1e-6 mm, same triangles turned the
    // same way, same colours, scalars and normals (within float rounding).
    vtkSmartPointer<vtkPolyData> leg = scanLikeLeg(13);
    double bounds[6];
    leg->GetBounds(bounds);
    const double middle = 0.5 * (bounds[4] + bounds[5]);
    struct Case {
        std::string name;
        vtkSmartPointer<vtkPolyData> surface;
        double a;
        double b;
    };
    const std::vector<Case> cases = {
        {"noisy leg with holes and slivers", leg, middle + 0.37, 12.5},
        {"the same leg a slider step higher", leg, middle + 0.47, 12.5},
        {"the same leg near its lower end", leg, bounds[4] + 9.1, 40.0},
        {"the same leg lengthened by a hair", leg, middle - 3.3, 0.3},
        {"float points and point colours", withFloatPointsAndColours(leg), middle + 0.37, 12.5},
        {"triangles turned inwards", turnedInsideOut(leg), middle + 5.2, 20.0},
        {"closed cylinder with caps", cappedCylinder(), 100.0, 20.0},
        // The wall's rows lie every 200 / 67 mm: a + b on row 40 puts that row, moved down, on the
        // upper seam right above the cut points.
        {"an amount reaching a row of the wall", cappedCylinder(), 100.0, 200.0 * 40 / 67 - 100.0},
    };
    for (const Case& c : cases) {
        vtkSmartPointer<vtkPolyData> prepared = prepareLengtheningSurface(c.surface);
        const LengtheningCut cut = cutLengtheningSurface(prepared, c.a);
        ASSERT_TRUE(cut.band()) << c.name;
        LengtheningBuild how = LengtheningBuild::WholeSurface;
        vtkSmartPointer<vtkPolyData> band = buildLengthenedPreviewFromCut(cut, c.surface, c.b, &how);
        EXPECT_EQ(how, LengtheningBuild::Band) << c.name;
        expectSameShell(band, buildLengthenedPreviewWholeSurface(c.surface, c.a, c.b), c.name);
    }
}

TEST(LimbLengtheningTest, SurfacesTheBandCannotTakeAreBuiltWhole)
{
    // Two separate legs may be turned differently by the orientation pass, and a triangle fan
    // sharing one edge three times has no consistent orientation: both go the whole way round and
    // still give the reference shell.
    vtkSmartPointer<vtkPolyData> legs = corpus::twoShells(scanLikeLeg(13), turnedInsideOut(scanLikeLeg(29)));
    const double a = justAboveTheMiddle(legs);
    vtkSmartPointer<vtkPolyData> prepared = prepareLengtheningSurface(legs);
    const LengtheningCut cut = cutLengtheningSurface(prepared, a);
    EXPECT_FALSE(cut.band());
    LengtheningBuild how = LengtheningBuild::Band;
    vtkSmartPointer<vtkPolyData> built = buildLengthenedPreviewFromCut(cut, legs, 10.0, &how);
    EXPECT_EQ(how, LengtheningBuild::WholeSurface);
    expectSameShell(built, buildLengthenedPreviewWholeSurface(legs, a, 10.0), "two legs");

    vtkSmartPointer<vtkPolyData> fin = scanLikeLeg(5);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    polys->DeepCopy(fin->GetPolys());
    fin->BuildLinks();
    auto ids = vtkSmartPointer<vtkIdList>::New();
    auto neighbours = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = 0; c < fin->GetNumberOfCells(); ++c) {
        fin->GetCellPoints(c, ids);
        fin->GetCellEdgeNeighbors(c, ids->GetId(0), ids->GetId(1), neighbours);
        if (neighbours->GetNumberOfIds() == 1) {
            break; // an inner edge: the fin makes it three triangles'
        }
    }
    ASSERT_EQ(neighbours->GetNumberOfIds(), 1);
    double p[3];
    fin->GetPoint(ids->GetId(0), p);
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->DeepCopy(fin->GetPoints());
    const vtkIdType tip = points->InsertNextPoint(p[0] + 5.0, p[1] + 5.0, p[2]);
    const vtkIdType fan[3] = {ids->GetId(0), ids->GetId(1), tip};
    polys->InsertNextCell(3, fan);
    auto nonManifold = vtkSmartPointer<vtkPolyData>::New();
    nonManifold->SetPoints(points);
    nonManifold->SetPolys(polys);
    EXPECT_FALSE(cutLengtheningSurface(prepareLengtheningSurface(nonManifold), a).band());
}

TEST(LimbLengtheningTest, ACutThroughANoisyGridRowMovesClearOfItsPoints)
{
    // A scanner row of 720 points scattered within 4e-3 mm of the cut height: the plane moves to
    // the nearest height at least 2.5e-4 mm from every point, well within 0.05 mm, and the band
    // build still equals the whole rebuild and closes both seams.
    vtkSmartPointer<vtkPolyData> cylinder = corpus::closedPrism(circle(30.0, 720), 200.0, 67);
    const double row = 200.0 * 34 / 67;
    std::mt19937 random(3);
    std::uniform_real_distribution<double> jitter(-4e-3, 4e-3);
    for (vtkIdType i = 0; i < cylinder->GetNumberOfPoints(); ++i) {
        double p[3];
        cylinder->GetPoint(i, p);
        if (std::abs(p[2] - row) < 1e-9) {
            p[2] += jitter(random);
            cylinder->GetPoints()->SetPoint(i, p);
        }
    }
    const LengtheningCut cut = cutLengtheningSurface(prepareLengtheningSurface(cylinder), row);
    ASSERT_TRUE(cut.band());
    EXPECT_LE(std::abs(cut.height - row), 0.05);
    EXPECT_GT(std::abs(cut.height - row), 3e-3);
    for (vtkIdType i = 0; i < cylinder->GetNumberOfPoints(); ++i) {
        ASSERT_GE(std::abs(cylinder->GetPoint(i)[2] - cut.height), 2.5e-4 - 1e-12) << "point " << i;
    }
    LengtheningBuild how = LengtheningBuild::WholeSurface;
    vtkSmartPointer<vtkPolyData> band = buildLengthenedPreviewFromCut(cut, cylinder, 15.0, &how);
    EXPECT_EQ(how, LengtheningBuild::Band);
    expectSameShell(band, buildLengthenedPreviewWholeSurface(cylinder, row, 15.0), "noisy row");
    auto edges = vtkSmartPointer<vtkFeatureEdges>::New();
    edges->SetInputData(band);
    edges->BoundaryEdgesOn();
    edges->NonManifoldEdgesOn();
    edges->FeatureEdgesOff();
    edges->ManifoldEdgesOff();
    edges->Update();
    EXPECT_EQ(edges->GetOutput()->GetNumberOfCells(), 0);
}
