/*
 * Checks the contours shown for cranial sections: mesh names become layer keys, each chosen mesh
 * is cut by an axis plane or a tilted plane, and the polyline with the most points is kept as 2D
 * points. The meshes are ellipsoids, so a contour is checked by its length and by how far its
 * points lie from the expected ellipse. Axis sections also pass a TargetSectionCache from call to
 * call, which keeps the helmet target's cut per axis. Contours come back ordered by key, except
 * for the mirrored snapshot, which is last.
 */
#include "tools/shellfeatures/cranial/CranialSectionContours.h"

#include "tools/shellfeatures/cranial/CranialTestHeads.h"

#include <gtest/gtest.h>

#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::tools::shellfeatures;

namespace {

// The design scene of these tests: a noisy scan, a helmet target around it and a design layer,
// all centred on (0, 0, 60) and cut at the slice height 80 (20 mm above the middle).
const std::array<double, 3> sectionCentre{0.0, 0.0, 60.0};
constexpr double sectionSliceHeight = 80.0;
// Half axes along x, y and z. The scan lies inside the target and the target inside the layer, at
// least 5 mm apart along each axis, so a contour cut from the wrong mesh misses the 0.5 % limits.
constexpr double sectionScanA = 70.0, sectionScanB = 85.0, sectionScanC = 75.0;
constexpr double sectionTargetA = 76.0, sectionTargetB = 90.0, sectionTargetC = 80.0;
constexpr double sectionLayerA = 80.0, sectionLayerB = 95.0, sectionLayerC = 85.0;

vtkSmartPointer<vtkPolyData> sectionScan()
{
    // Built once and shared by the tests, so no test may change its points.
    static auto scan = test::cranialScan(sectionScanA, sectionScanB, sectionScanC, sectionCentre, 0.1, 0.0, 3);
    return scan;
}

vtkSmartPointer<vtkPolyData> sectionTarget()
{
    // A new mesh for each call, unlike the scan and the layer, because the cache test moves the
    // target's points.
    return test::cranialScan(sectionTargetA, sectionTargetB, sectionTargetC, sectionCentre, 0.0, 0.0, 4);
}

vtkSmartPointer<vtkPolyData> sectionLayer()
{
    static auto layer = test::cranialScan(sectionLayerA, sectionLayerB, sectionLayerC, sectionCentre, 0.1, 0.0, 5);
    return layer;
}

// Perimeter of the transverse cut of an ellipsoid centred at sectionCentre.
double transversePerimeter(double a, double b, double c)
{
    // 20 mm above the middle the scan's half axes shrink by sqrt(1 - (20 / 75)^2) = 0.964.
    const double scale = test::ellipsoidSectionScale(sectionSliceHeight - sectionCentre[2], c);
    return test::ellipsePerimeter(a * scale, b * scale);
}

// Keeps the order of the contours, so comparing the keys also checks their sorting.
std::vector<int> keysOf(const std::vector<SectionContour>& contours)
{
    std::vector<int> keys;
    for (const SectionContour& contour : contours)
        keys.push_back(contour.layerKey);
    return keys;
}

const SectionContour* contourWithKey(const std::vector<SectionContour>& contours, int key, int occurrence = 0)
{
    for (const SectionContour& contour : contours) {
        // The countdown runs on matching keys alone, because && skips it for others; occurrence 1
        // finds the second match. The pointer refers into the given vector and is valid while that
        // vector lives unchanged.
        if (contour.layerKey == key && occurrence-- == 0)
            return &contour;
    }
    return nullptr;
}

// A plane normal to z at the slice height that yields (x, y) points. With mainOnly the request is
// the one used while the slice is dragged.
AxisSectionRequest transverseRequest(bool mainOnly)
{
    AxisSectionRequest request;
    request.axis = 2;
    request.position = sectionSliceHeight;
    request.centre = sectionCentre;
    request.firstCoordinate = 0;
    request.secondCoordinate = 1;
    request.mainOnly = mainOnly;
    return request;
}

TEST(CranialSectionLayerKey, NamesGiveTheirKeys)
{
    // After the prefix the number is read like a C integer: leading blanks, a sign and leading
    // zeros are accepted, and text after the digits is ignored. No digits, a blank after the sign,
    // or a value outside int give -1. The names are case sensitive, and the prefix must stand at
    // the very start.
    const std::pair<std::string, int> cases[] = {
        {"default", 1},
        {"helmetTarget", 90},
        {"hsd_layer_2", 2},
        {"hsd_layer_7", 7},
        {"hsd_layer_ 7", 7},
        {"hsd_layer_12abc", 12},
        {"hsd_layer_85", 85},
        {"hsd_layer_ \t12abc", 12},
        {"hsd_layer_+3", 3},
        {"hsd_layer_-4", -4},
        {"hsd_layer_007", 7},
        {"hsd_layer_2147483647", INT_MAX},
        {"hsd_layer_-2147483648", INT_MIN},
        {"hsd_layer_2147483648", -1},
        {"hsd_layer_99999999999999999999999", -1},
        {"hsd_layer_", -1},
        {"hsd_layer_x1", -1},
        {"hsd_layer_-", -1},
        {"hsd_layer_+ 5", -1},
        {"hsd_layer", -1},
        {"Default", -1},
        {"default ", -1},
        {"helmetShell", -1},
        {"my_hsd_layer_3", -1},
        {"", -1},
    };
    for (const auto& [name, key] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(sectionLayerKey(name), key);
    }
}

TEST(CranialLongestPolyline, KeepsTheLineWithTheMostPoints)
{
    // 120 and 40 points: the 120, in cell order.
    const std::vector<SectionPoint3D> longest = longestPolylinePoints(test::linesOfLengths({40, 120, 7}));
    ASSERT_EQ(longest.size(), 120u);
    for (std::size_t i = 0; i < longest.size(); ++i) {
        // In these generated lines x is the index of the point and y the index of the line, so y =
        // 1 shows that the second line was kept and rising x that its order was too.
        EXPECT_EQ(longest[i][0], static_cast<double>(i));
        EXPECT_EQ(longest[i][1], 1.0);
    }
    // Equally long lines: the first one.
    const std::vector<SectionPoint3D> tie = longestPolylinePoints(test::linesOfLengths({50, 50}));
    ASSERT_EQ(tie.size(), 50u);
    // y = 0 marks the first of the two lines.
    EXPECT_EQ(tie.front()[1], 0.0);

    // Two of the coordinates, in the order asked for.
    const std::vector<SectionPoint2D> flat = longestPolyline2D(test::linesOfLengths({3, 5}), 2, 0);
    ASSERT_EQ(flat.size(), 5u);
    // Coordinate 2 is asked for first and coordinate 0 second, so the last point comes out as (z,
    // x) = (10, 4).
    EXPECT_EQ(flat[4][0], 10.0);
    EXPECT_EQ(flat[4][1], 4.0);
}

TEST(CranialLongestPolyline, NothingToKeepGivesNoPoints)
{
    auto noLines = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->InsertNextPoint(0.0, 0.0, 0.0);
    noLines->SetPoints(points);
    // Nothing to keep covers a null mesh, a mesh without points, points without lines, and lines
    // of a single point.
    EXPECT_TRUE(longestPolylinePoints(nullptr).empty());
    EXPECT_TRUE(longestPolyline2D(vtkSmartPointer<vtkPolyData>::New(), 0, 1).empty());
    EXPECT_TRUE(longestPolylinePoints(noLines).empty());
    EXPECT_TRUE(longestPolylinePoints(test::linesOfLengths({1, 1})).empty());
    // Coordinate indices outside 0 to 2 give an empty result, not an error.
    EXPECT_TRUE(longestPolyline2D(test::linesOfLengths({5}), 3, 0).empty());
    EXPECT_TRUE(longestPolyline2D(test::linesOfLengths({5}), 0, -1).empty());
    // A zero normal spans no plane, so there are no axes to project on.
    EXPECT_TRUE(projectOntoPlaneAxes({{0, 0, 0}, {0, 0, 0}}, test::linesOfLengths({5})).empty());
    EXPECT_TRUE(projectOntoPlaneAxes({{0, 0, 0}, {1, 0, 0}}, test::linesOfLengths({1})).empty());
}

TEST(CranialPlaneFrame, VerticalAndHorizontalPlanesUseTheirFixedAxes)
{
    auto line = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->InsertNextPoint(5.0, 2.0, 3.0);
    points->InsertNextPoint(5.0, -1.0, 7.0);
    line->SetPoints(points);
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType ids[2] = {0, 1};
    lines->InsertNextCell(2, ids);
    line->SetLines(lines);

    // Normal +x: u = n x z = (0, -1, 0), v = z.
    const auto vertical = projectOntoPlaneAxes({{5.0, 0.0, 0.0}, {1.0, 0.0, 0.0}}, line);
    ASSERT_EQ(vertical.size(), 2u);
    EXPECT_NEAR(vertical[0][0], -2.0, 1e-12);
    EXPECT_NEAR(vertical[0][1], 3.0, 1e-12);
    EXPECT_NEAR(vertical[1][0], 1.0, 1e-12);
    EXPECT_NEAR(vertical[1][1], 7.0, 1e-12);
    // A normal pointing down still gives v upwards.
    const auto flipped = projectOntoPlaneAxes({{5.0, 0.0, 0.0}, {-1.0, 0.0, 0.0}}, line);
    EXPECT_NEAR(flipped[0][0], 2.0, 1e-12);
    EXPECT_NEAR(flipped[0][1], 3.0, 1e-12);
    // Horizontal: u = (0, 1, 0), v = (1, 0, 0).
    const auto horizontal = projectOntoPlaneAxes({{1.0, 1.0, 3.0}, {0.0, 0.0, 1.0}}, line);
    EXPECT_NEAR(horizontal[0][0], 1.0, 1e-12);
    EXPECT_NEAR(horizontal[0][1], 4.0, 1e-12);
    // Normal +y: u = n x z = (1, 0, 0) and v = u x n = (0, 0, 1), already upwards.
    const auto facingY = projectOntoPlaneAxes({{0.0, 0.0, 0.0}, {0.0, 1.0, 0.0}}, line);
    ASSERT_EQ(facingY.size(), 2u);
    EXPECT_NEAR(facingY[1][0], 5.0, 1e-12);
    EXPECT_NEAR(facingY[1][1], 7.0, 1e-12);
    // Normal -y: the horizontal axis flips, the vertical one still points up.
    const auto facingBack = projectOntoPlaneAxes({{0.0, 0.0, 0.0}, {0.0, -1.0, 0.0}}, line);
    ASSERT_EQ(facingBack.size(), 2u);
    EXPECT_NEAR(facingBack[1][0], -5.0, 1e-12);
    EXPECT_NEAR(facingBack[1][1], 7.0, 1e-12);
}

TEST(CranialPlaneFrame, CuttingPlaneNormalsFollowTiltAndAzimuth)
{
    const double sin30 = 0.5;
    const double cos30 = std::sqrt(3.0) / 2.0;
    const double degree = test::cranialPi / 180.0;
    // Tilt is the angle from +z and azimuth the turn about z from +x, both in degrees. Tilt 30 and
    // azimuth 145 give about (-0.410, 0.287, 0.866).
    const struct {
        double tilt;
        double azimuth;
        SectionPoint3D normal;
    } cases[] = {
        {90.0, 0.0, {1.0, 0.0, 0.0}},
        {0.0, 0.0, {0.0, 0.0, 1.0}},
        {90.0, 90.0, {0.0, 1.0, 0.0}},
        {180.0, 0.0, {0.0, 0.0, -1.0}},
        {30.0, 145.0, {sin30 * std::cos(145.0 * degree), sin30 * std::sin(145.0 * degree), cos30}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "tilt " << c.tilt << " azimuth " << c.azimuth);
        const SectionPoint3D n = cuttingPlaneNormal(c.tilt, c.azimuth);
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(n[k], c.normal[k], 1e-12) << k;
    }
}

TEST(CranialAxisSection, ScanLayerAndTargetFollowTheirEllipses)
{
    const auto target = sectionTarget();
    SectionSources sources;
    // The meshes are listed out of key order, and helmetShell has no layer key. The expected keys
    // 1, 3, 90 therefore check both the sorting and that such a mesh is left out.
    sources.meshes = {{"default", sectionScan()},
                      {"helmetShell", sectionLayer()},
                      {"helmetTarget", target},
                      {"hsd_layer_3", sectionLayer()}};
    TargetSectionCache cache;

    const std::vector<SectionContour> all = axisSectionContours(sources, transverseRequest(false), cache);
    ASSERT_EQ(keysOf(all), (std::vector<int>{1, 3, 90}));
    const struct {
        int key;
        double a, b, c;
    } shapes[] = {{1, sectionScanA, sectionScanB, sectionScanC},
                  {3, sectionLayerA, sectionLayerB, sectionLayerC},
                  {90, sectionTargetA, sectionTargetB, sectionTargetC}};
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.key);
        const SectionContour* contour = contourWithKey(all, shape.key);
        ASSERT_NE(contour, nullptr);
        const double expected = transversePerimeter(shape.a, shape.b, shape.c);
        EXPECT_NEAR(test::polylineLength(contour->points), expected, 0.005 * expected);
        const double scale = test::ellipsoidSectionScale(sectionSliceHeight - sectionCentre[2], shape.c);
        for (const SectionPoint2D& p : contour->points) {
            // A point on the ellipse has a scaled radius of 1, so this checks the place of each
            // point, which the length alone would not.
            const double r = std::hypot(p[0] / (shape.a * scale), p[1] / (shape.b * scale));
            ASSERT_NEAR(r, 1.0, 0.005);
        }
    }

    // While the slice is dragged only the scan and the target are cut.
    EXPECT_EQ(keysOf(axisSectionContours(sources, transverseRequest(true), cache)), (std::vector<int>{1, 90}));

    // A plane normal to y near the centre: points (x, z) of the outline. (Exactly through the
    // centre it would run along whole meridians of these generated surfaces.)
    constexpr double sagittalOffset = 0.37;
    // mainOnly keeps its default in this request, and the section holds the scan and the target
    // alone.
    AxisSectionRequest sagittal;
    sagittal.axis = 1;
    sagittal.position = sectionCentre[1] + sagittalOffset;
    sagittal.centre = sectionCentre;
    sagittal.firstCoordinate = 0;
    sagittal.secondCoordinate = 2;
    const std::vector<SectionContour> side = axisSectionContours(sources, sagittal, cache);
    ASSERT_EQ(keysOf(side), (std::vector<int>{1, 90}));
    // Along the meridians the scanner noise roughens the outline (about 1 % longer), so the
    // length is checked on the smooth target and the scan's points by their place.
    const double sideScale = test::ellipsoidSectionScale(sagittalOffset, sectionTargetB);
    // 0.37 mm off the middle shrinks the outline by less than 0.001 %; the scale is kept so that
    // the formula stays right for other offsets.
    const double sidePerimeter = test::ellipsePerimeter(sectionTargetA * sideScale, sectionTargetC * sideScale);
    EXPECT_NEAR(test::polylineLength(side[1].points), sidePerimeter, 0.005 * sidePerimeter);
    for (const SectionPoint2D& p : side[0].points) {
        // The second coordinate is the absolute z, so the centre height of 60 is taken off first.
        const double r = std::hypot(p[0] / sectionScanA, (p[1] - sectionCentre[2]) / sectionScanC);
        ASSERT_NEAR(r, 1.0, 0.005);
    }
}

TEST(CranialAxisSection, ScanWithHolesAndAStrayShellKeepsTheHeadOutline)
{
    // A stray piece of scan beside the head at the slice height, and a scan with many small
    // holes: the contour is the head's outline, not the stray piece.
    auto stray = test::cranialScan(8.0, 8.0, 8.0, {130.0, 0.0, sectionSliceHeight}, 0.0, 0.0, 9);
    auto withStray = corpus::twoShells(sectionScan(), stray);
    auto punched = test::cranialScan(sectionScanA, sectionScanB, sectionScanC, sectionCentre, 0.1, 0.004, 12);
    const double scale = test::ellipsoidSectionScale(sectionSliceHeight - sectionCentre[2], sectionScanC);
    const double fullPerimeter = transversePerimeter(sectionScanA, sectionScanB, sectionScanC);

    for (vtkPolyData* scan : {static_cast<vtkPolyData*>(withStray), static_cast<vtkPolyData*>(punched)}) {
        SectionSources sources;
        sources.meshes = {{"default", scan}};
        // A new cache for each scan, so nothing is carried from one to the other.
        TargetSectionCache cache;
        const std::vector<SectionContour> contours = axisSectionContours(sources, transverseRequest(true), cache);
        ASSERT_EQ(keysOf(contours), std::vector<int>{1});
        for (const SectionPoint2D& p : contours[0].points)
            ASSERT_NEAR(std::hypot(p[0] / (sectionScanA * scale), p[1] / (sectionScanB * scale)), 1.0, 0.005);
        const double length = test::polylineLength(contours[0].points);
        EXPECT_LE(length, fullPerimeter * 1.005);
        // The stray ball leaves the head's outline whole, so the full length is expected. In the
        // punched scan holes break the outline and the longest piece can be much shorter, so it
        // has to reach just 5 %.
        if (scan == withStray) {
            EXPECT_NEAR(length, fullPerimeter, 0.005 * fullPerimeter);
        } else {
            EXPECT_GT(length, 0.05 * fullPerimeter);
        }
    }
}

TEST(CranialAxisSection, TargetCutIsCachedUntilTheTargetOrThePlaneChanges)
{
    const auto target = sectionTarget();
    SectionSources sources;
    sources.meshes = {{"default", sectionScan()}, {"helmetTarget", target}};
    TargetSectionCache cache;
    const auto request = transverseRequest(true);
    const double targetPerimeter = transversePerimeter(sectionTargetA, sectionTargetB, sectionTargetC);

    const auto first = axisSectionContours(sources, request, cache);
    ASSERT_NE(contourWithKey(first, 90), nullptr);
    // Each axis has a cache entry of its own; a transverse cut fills entry 2 and leaves entry 0
    // untouched.
    EXPECT_TRUE(cache.axes[2].valid);
    EXPECT_FALSE(cache.axes[0].valid);

    // Points moved without marking the target modified: the cached cut still answers.
    vtkPoints* points = target->GetPoints();
    std::vector<std::array<double, 3>> original(static_cast<std::size_t>(points->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double* p = points->GetPoint(i);
        // GetPoint returns a pointer to a buffer that the next call reuses, so the coordinates are
        // copied out at once.
        original[static_cast<std::size_t>(i)] = {p[0], p[1], p[2]};
        // Writing into the data array doesn't raise its time stamp, so the cache can't notice the
        // change. The points shrink in x and y alone, so a new cut at the same height would be
        // exactly 0.9 times as long.
        points->GetData()->SetTuple3(i, p[0] * 0.9, p[1] * 0.9, p[2]);
    }
    const auto cached = axisSectionContours(sources, request, cache);
    EXPECT_EQ(contourWithKey(cached, 90)->points, contourWithKey(first, 90)->points);
    EXPECT_NEAR(test::polylineLength(contourWithKey(cached, 90)->points), targetPerimeter, 0.005 * targetPerimeter);

    // Marked modified: cut again.
    points->Modified();
    const auto recut = axisSectionContours(sources, request, cache);
    EXPECT_NEAR(test::polylineLength(contourWithKey(recut, 90)->points), 0.9 * targetPerimeter,
                0.005 * targetPerimeter);

    // Cleared, or another position: cut again.
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        const auto& p = original[static_cast<std::size_t>(i)];
        // The old points are put back without marking them, so the full length can come back just
        // because the cache is cleared.
        points->GetData()->SetTuple3(i, p[0], p[1], p[2]);
    }
    cache.clear();
    EXPECT_FALSE(cache.axes[2].valid);
    const auto cleared = axisSectionContours(sources, request, cache);
    EXPECT_NEAR(test::polylineLength(contourWithKey(cleared, 90)->points), targetPerimeter, 0.005 * targetPerimeter);
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        const auto& p = original[static_cast<std::size_t>(i)];
        // Shrunk once more without a mark, so the 0.9 in the length below shows that a moved plane
        // alone brings on a new cut.
        points->GetData()->SetTuple3(i, p[0] * 0.9, p[1] * 0.9, p[2]);
    }
    AxisSectionRequest moved = request;
    moved.position = sectionCentre[2] + 1.3;
    const auto elsewhere = axisSectionContours(sources, moved, cache);
    const double movedScale = test::ellipsoidSectionScale(1.3, sectionTargetC);
    // The perimeter grows in step with the half axes, so both factors, 0.9 for the points and
    // sqrt(1 - (1.3 / 80)^2) for the height, can stand in front.
    EXPECT_NEAR(test::polylineLength(contourWithKey(elsewhere, 90)->points),
                0.9 * movedScale * test::ellipsePerimeter(sectionTargetA, sectionTargetB), 0.005 * targetPerimeter);

    // A plane that misses the target is cached as empty and sends no target contour.
    moved.position = 200.0;
    EXPECT_TRUE(axisSectionContours(sources, moved, cache).empty());
    // An empty cut is a valid entry, so a plane that misses the target isn't cut again on each
    // call.
    EXPECT_TRUE(cache.axes[2].valid);
    EXPECT_TRUE(axisSectionContours(sources, moved, cache).empty());
}

TEST(CranialAxisSection, LayersSharingAKeyKeepTheirOwnCuts)
{
    // A design layer numbered 90 or 1 shares its key with the target or the scan; each is cut
    // from its own surface, and neither takes the target's cache or the prepared scan.
    const auto target = sectionTarget();
    // Smaller than the scan listed as default, so the length of the contour shows which of the two
    // was cut.
    const auto prepared = test::cranialScan(60.0, 75.0, 70.0, sectionCentre, 0.0, 0.0, 6);
    SectionSources sources;
    sources.meshes = {{"default", sectionScan()},
                      {"helmetTarget", target},
                      {"hsd_layer_1", sectionLayer()},
                      {"hsd_layer_90", sectionLayer()}};
    sources.preparedScan = prepared;
    TargetSectionCache cache;
    const double preparedPerimeter = transversePerimeter(60.0, 75.0, 70.0);
    const double layerPerimeter = transversePerimeter(sectionLayerA, sectionLayerB, sectionLayerC);
    const double targetPerimeter = transversePerimeter(sectionTargetA, sectionTargetB, sectionTargetC);

    // The first pass fills the target's cache and the second reads it; layer 90 must come out as
    // its own cut both times.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        const auto contours = axisSectionContours(sources, transverseRequest(true), cache);
        // Layer 1 appears although mainOnly is set, because the choice goes by key and it shares
        // the scan's key.
        ASSERT_EQ(keysOf(contours), (std::vector<int>{1, 1, 90, 90}));
        const double scanLengths[2] = {test::polylineLength(contours[0].points),
                                       test::polylineLength(contours[1].points)};
        const double targetLengths[2] = {test::polylineLength(contours[2].points),
                                         test::polylineLength(contours[3].points)};
        // The order of two contours with the same key isn't relied on, so the shorter one is
        // matched with the smaller surface. For key 1 that is the prepared scan, which stands in
        // for the default mesh.
        EXPECT_NEAR(std::min(scanLengths[0], scanLengths[1]), preparedPerimeter, 0.005 * preparedPerimeter);
        EXPECT_NEAR(std::max(scanLengths[0], scanLengths[1]), layerPerimeter, 0.005 * layerPerimeter);
        EXPECT_NEAR(std::min(targetLengths[0], targetLengths[1]), targetPerimeter, 0.005 * targetPerimeter);
        EXPECT_NEAR(std::max(targetLengths[0], targetLengths[1]), layerPerimeter, 0.005 * layerPerimeter);
    }
}

TEST(CranialAxisSection, SymmetrySnapshotAndItsMirror)
{
    // The snapshot sits 12 mm right of the centre, so its mirror lies 12 mm left of it.
    auto snapshot = test::cranialScan(50.0, 60.0, 55.0, {sectionCentre[0] + 12.0, 0.0, sectionCentre[2]}, 0.0, 0.0, 7);
    SectionSources sources;
    sources.meshes = {{"default", sectionScan()}, {"hsd_layer_0", sectionLayer()}, {"hsd_layer_85", sectionLayer()}};
    sources.symmetrySnapshot = snapshot;
    TargetSectionCache cache;

    AxisSectionRequest request = transverseRequest(false);
    request.symmetryView = true;
    const auto transverse = axisSectionContours(sources, request, cache);
    // A mesh numbered 0 or 85 is no axis-section layer; the snapshot is, with its mirror last.
    ASSERT_EQ(keysOf(transverse), (std::vector<int>{0, 1, -2}));
    const SectionContour& original = transverse[0];
    const SectionContour& mirrored = transverse[2];
    ASSERT_EQ(mirrored.points.size(), original.points.size());
    for (std::size_t i = 0; i < original.points.size(); ++i) {
        // Mirrored at the plane x = centre: x becomes 2 x centre - x, so a point at x = 12 moves
        // to -12. The points keep their order, so they can be compared index by index.
        EXPECT_DOUBLE_EQ(mirrored.points[i][0], 2.0 * sectionCentre[0] - original.points[i][0]);
        EXPECT_DOUBLE_EQ(mirrored.points[i][1], original.points[i][1]);
    }
    double meanX = 0.0;
    for (const SectionPoint2D& p : mirrored.points)
        meanX += p[0] / static_cast<double>(mirrored.points.size());
    EXPECT_NEAR(meanX, sectionCentre[0] - 12.0, 0.5);

    // View 1 (points (x, z)) also mirrors; without a snapshot nothing is mirrored.
    AxisSectionRequest view1 = request;
    view1.axis = 1;
    view1.position = 0.0;
    view1.secondCoordinate = 2;
    EXPECT_EQ(keysOf(axisSectionContours(sources, view1, cache)), (std::vector<int>{0, 1, -2}));
    auto emptySnapshot = vtkSmartPointer<vtkPolyData>::New();
    SectionSources noSnapshot = sources;
    // A snapshot without points counts as no snapshot, so both the contour and its mirror are
    // missing.
    noSnapshot.symmetrySnapshot = emptySnapshot;
    EXPECT_EQ(keysOf(axisSectionContours(noSnapshot, view1, cache)), std::vector<int>{1});

    // View 0 (points (y, z)) never mirrors; a drag (main only) shows no snapshot; the view off
    // shows the snapshot unmirrored.
    AxisSectionRequest view0 = view1;
    view0.axis = 0;
    // The plane runs through the middle of the snapshot. Its points hold no x, so there is no
    // coordinate to mirror.
    view0.position = sectionCentre[0] + 12.0;
    view0.firstCoordinate = 1;
    EXPECT_EQ(keysOf(axisSectionContours(sources, view0, cache)), (std::vector<int>{0, 1}));
    AxisSectionRequest dragging = request;
    dragging.mainOnly = true;
    EXPECT_EQ(keysOf(axisSectionContours(sources, dragging, cache)), std::vector<int>{1});
    AxisSectionRequest viewOff = request;
    viewOff.symmetryView = false;
    EXPECT_EQ(keysOf(axisSectionContours(sources, viewOff, cache)), (std::vector<int>{0, 1}));

    // Out-of-range axis or coordinates give nothing.
    AxisSectionRequest badAxis = request;
    badAxis.axis = 3;
    EXPECT_TRUE(axisSectionContours(sources, badAxis, cache).empty());
    AxisSectionRequest badCoordinate = request;
    // Valid coordinates are 0 to 2, as for the axis; a wrong request gives an empty list even
    // though the sources are fine.
    badCoordinate.secondCoordinate = 3;
    EXPECT_TRUE(axisSectionContours(sources, badCoordinate, cache).empty());
}

TEST(CranialCuttingPlaneSection, EveryLayerInThePlaneFrame)
{
    // Spheres cut through their centre by a tilted plane: circles of their radius around the
    // origin of the plane frame.
    const std::array<double, 3> centre{10.0, -5.0, 60.0};
    auto sphere = [&centre](double radius, unsigned seed) {
        return test::cranialScan(radius, radius, radius, centre, 0.0, 0.0, seed);
    };
    auto scan = sphere(70.0, 1);
    auto layer85 = sphere(80.0, 2);
    auto snapshot = sphere(60.0, 3);
    SectionSources sources;
    // helmetLiner has no layer key and is left out. Layer 85 is cut here, while axis sections
    // leave it out.
    sources.meshes = {{"default", scan}, {"helmetLiner", sphere(90.0, 4)}, {"hsd_layer_85", layer85}};
    sources.symmetrySnapshot = snapshot;

    const double tilt = 30.0 * test::cranialPi / 180.0;
    const double azimuth = 145.0 * test::cranialPi / 180.0;
    // The same normal as cuttingPlaneNormal(30, 145), worked out here in radians so that this test
    // doesn't depend on that function.
    const SectionPlane plane{centre,
                             {std::sin(tilt) * std::cos(azimuth), std::sin(tilt) * std::sin(azimuth), std::cos(tilt)}};
    const auto contours = cuttingPlaneContours(sources, plane);
    ASSERT_EQ(keysOf(contours), (std::vector<int>{0, 1, 85}));
    const double radii[] = {60.0, 70.0, 80.0};
    for (std::size_t i = 0; i < contours.size(); ++i) {
        SCOPED_TRACE(contours[i].layerKey);
        // The plane goes through the common centre, which is also the origin of the frame, so the
        // distance from (0, 0) must be the radius of the sphere.
        for (const SectionPoint2D& p : contours[i].points)
            ASSERT_NEAR(std::hypot(p[0], p[1]), radii[i], 0.005 * radii[i]);
        // 6.3 is close to 2 pi, so the limit is about 0.5 % of the circumference.
        EXPECT_NEAR(test::polylineLength(contours[i].points), 2.0 * test::cranialPi * radii[i], 0.005 * radii[i] * 6.3);
    }

    // The frame's v points up: the topmost point of the cut has the largest v.
    const auto& scanPoints = contours[1].points;
    const auto highest = std::max_element(scanPoints.begin(), scanPoints.end(),
                                          [](const SectionPoint2D& a, const SectionPoint2D& b) { return a[1] < b[1]; });
    // On a circle of radius 70 around the origin the largest v is 70.
    EXPECT_NEAR((*highest)[1], 70.0, 0.5);

    // A plane that misses every surface gives no contours.
    const SectionPlane away{{centre[0], centre[1], 500.0}, {0.0, 0.0, 1.0}};
    // The spheres end at z = 150 at most, far below this level plane at 500.
    EXPECT_TRUE(cuttingPlaneContours(sources, away).empty());
}

} // namespace
