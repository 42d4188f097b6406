#include "geometry/helmet/TrimlineFlare.h"

#include "HelmetSurfaceTestMeshes.h"
#include "ScanCorpus.h"
#include "ScanLikeInfantHead.h"
#include "StlCrossingReading.h"
#include "WrittenStl.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkClipPolyData.h>
#include <vtkDoubleArray.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <cmath>
#include <string>

using namespace fendral;
using namespace fendral::tools::helmet::shell;

namespace {

constexpr double kFlareTestPi = 3.14159265358979323846;

// The grid without the two triangles of the square whose lower-left corner is (i, j).
vtkSmartPointer<vtkPolyData> flareTestGridWithHole(int cells, int i, int j)
{
    auto grid = corpus::flatGrid(cells);
    const vtkIdType first = 2 * (static_cast<vtkIdType>(j) * cells + i);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = 0; c < grid->GetNumberOfCells(); ++c) {
        if (c == first || c == first + 1)
            continue;
        grid->GetCellPoints(c, ids);
        polys->InsertNextCell(ids);
    }
    grid->SetPolys(polys);
    return grid;
}

vtkIdType flareTestPointAt(vtkPolyData* mesh, double x, double y, double z)
{
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        double p[3];
        mesh->GetPoint(i, p);
        if (std::abs(p[0] - x) < 1e-9 && std::abs(p[1] - y) < 1e-9 && std::abs(p[2] - z) < 1e-9)
            return i;
    }
    return -1;
}

std::array<double, 3> flareTestMove(vtkPolyData* before, vtkPolyData* after, vtkIdType id)
{
    double p[3];
    double q[3];
    before->GetPoint(id, p);
    after->GetPoint(id, q);
    return {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
}

// Shortening and rise of a strip of arc length s bent by the smoothstep ramp to `angle`
// over `bend` and straight after it, integrated independently of the flare's tables.
std::array<double, 2> flareTestStripProfile(double angleDeg, double bend, double s)
{
    const double angle = angleDeg * kFlareTestPi / 180.0;
    const int steps = 200000;
    double u = 0.0;
    double v = 0.0;
    for (int k = 0; k < steps; ++k) {
        const double mid = s * (k + 0.5) / steps;
        const double x = bend > 0.0 ? std::min(mid / bend, 1.0) : 1.0;
        const double theta = angle * (3.0 - 2.0 * x) * x * x;
        u += (std::cos(theta) - 1.0) * s / steps;
        v += std::sin(theta) * s / steps;
    }
    return {u, v};
}

// The head below a trim line that dips 12 mm twice round it (brow and ears), clipped through
// its triangles as a crop cuts: a rim of slivers and noise, about half a millimetre a point.
vtkSmartPointer<vtkPolyData> flareTestTrimmedScan(unsigned seed)
{
    const vtkSmartPointer<vtkPolyData> head = fendral::test::scanLikeInfantHead(250, 400, seed);
    vtkNew<vtkDoubleArray> aboveLine;
    aboveLine->SetName("aboveLine");
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
        double p[3];
        head->GetPoint(i, p);
        aboveLine->InsertNextValue(p[2] - (10.0 + 12.0 * std::cos(2.0 * std::atan2(p[1], p[0]))));
    }
    head->GetPointData()->SetScalars(aboveLine);
    vtkNew<vtkClipPolyData> clip;
    clip->SetInputData(head);
    clip->SetValue(0.0);
    vtkNew<vtkCleanPolyData> clean;
    clean->SetInputConnection(clip->GetOutputPort());
    clean->Update();
    auto trimmed = vtkSmartPointer<vtkPolyData>::New();
    trimmed->DeepCopy(clean->GetOutput());
    trimmed->GetPointData()->Initialize();
    return trimmed;
}

std::int64_t flareTestCrossings(vtkPolyData* mesh)
{
    QTemporaryDir folder;
    const std::string path = folder.filePath(QStringLiteral("flared.stl")).toStdString();
    fendral::test::writeBinaryStl(mesh, path);
    return fendral::test::countStlCrossings(path);
}

} // namespace

TEST(TrimlineLoop, AClosedSurfaceHasNoTrimline)
{
    const TrimlineLoop loop = extractTrimlineLoop(corpus::sphere(50.0, 20, 40));
    EXPECT_TRUE(loop.ids.empty());
    EXPECT_TRUE(loop.points.empty());
    EXPECT_EQ(loop.perimeterMm, 0.0);
    EXPECT_EQ(loop.loopCount, 0);

    EXPECT_EQ(extractTrimlineLoop(nullptr).loopCount, 0);
    auto pointsOnly = vtkSmartPointer<vtkPolyData>::New();
    pointsOnly->SetPoints(corpus::flatGrid(2)->GetPoints());
    EXPECT_TRUE(extractTrimlineLoop(pointsOnly).ids.empty());
}

TEST(TrimlineLoop, TheLongestLoopWinsAndTiesGoToTheEarlierOne)
{
    // A 10 mm square sheet with a 1 mm square hole: the outer rim is chosen.
    auto sheet = flareTestGridWithHole(10, 4, 4);
    const TrimlineLoop loop = extractTrimlineLoop(sheet);
    EXPECT_EQ(loop.loopCount, 2);
    ASSERT_EQ(loop.ids.size(), 40u);
    EXPECT_NEAR(loop.perimeterMm, 40.0, 1e-9);
    for (std::size_t k = 0; k < loop.ids.size(); ++k) {
        double p[3];
        sheet->GetPoint(loop.ids[k], p);
        EXPECT_EQ(p[0], loop.points[k][0]);
        EXPECT_EQ(p[1], loop.points[k][1]);
        EXPECT_TRUE(std::abs(std::abs(p[0]) - 5.0) < 1e-9 || std::abs(std::abs(p[1]) - 5.0) < 1e-9);
        // Consecutive loop points, the closing pair included, are 1 mm apart on the rim.
        const auto& next = loop.points[(k + 1) % loop.points.size()];
        EXPECT_NEAR(std::hypot(next[0] - p[0], next[1] - p[1]), 1.0, 1e-9);
    }
    EXPECT_EQ(loop.ids.front(), 0); // walks start at the smallest id

    // An open tube's two rims are equally long: the one reached first (lower ids) is kept.
    auto tube = corpus::openCylinder(20.0, 30.0, 6, 24);
    const TrimlineLoop tubeLoop = extractTrimlineLoop(tube);
    EXPECT_EQ(tubeLoop.loopCount, 2);
    ASSERT_EQ(tubeLoop.ids.size(), 24u);
    for (const auto& p : tubeLoop.points)
        EXPECT_NEAR(p[2], 0.0, 1e-12);
}

TEST(TrimlineLoop, AScanLikeDomeGivesItsRimDespiteHolesPinchesSliversAndASecondShell)
{
    auto dome = corpus::openDome(80.0, 40, 160);
    corpus::HoleLayout layout;
    layout.holeCount = 12;
    layout.pinchCount = 2;
    const corpus::PunchedHoles punched = corpus::punchHoles(dome, layout, 21);
    ASSERT_GT(punched.pinchVertices, 0);
    corpus::addScanNoise(punched.mesh, 0.2, 0.1, 3);
    auto slivered = corpus::withSliversAndNeedles(punched.mesh, 20, 4);
    auto scan = corpus::twoShells(slivered, corpus::openDome(10.0, 6, 24));

    const TrimlineLoop loop = extractTrimlineLoop(scan);
    // The rim, every hole and the small dome's rim; a pinched pair may walk as one loop.
    EXPECT_GE(loop.loopCount, punched.holes - punched.pinchVertices + 2);
    EXPECT_LE(loop.loopCount, punched.holes + 2);
    EXPECT_NEAR(loop.perimeterMm, 2.0 * kFlareTestPi * 80.0, 1.0);
    EXPECT_GE(loop.ids.size(), 160u);
    for (const auto& p : loop.points) {
        EXPECT_NEAR(std::hypot(p[0], p[1]), 80.0, 0.5);
        EXPECT_NEAR(p[2], 0.0, 0.5);
    }
}

TEST(TrimlineLoop, TheCentroidWeighsEdgesByLength)
{
    // A 4 x 2 rectangle sampled densely along one long side: the mean of the points would
    // lean towards that side, the length-weighted centroid does not.
    std::vector<TrimlinePoint> rectangle;
    for (int k = 0; k <= 40; ++k)
        rectangle.push_back({0.1 * k, 0.0, 1.0});
    rectangle.push_back({4.0, 2.0, 1.0});
    rectangle.push_back({0.0, 2.0, 1.0});
    const TrimlinePoint centre = loopCentroid(rectangle);
    EXPECT_NEAR(centre[0], 2.0, 1e-12);
    EXPECT_NEAR(centre[1], 1.0, 1e-12);
    EXPECT_NEAR(centre[2], 1.0, 1e-12);

    const TrimlinePoint none = loopCentroid({});
    EXPECT_EQ(none, (TrimlinePoint{0.0, 0.0, 0.0}));
    EXPECT_EQ(loopCentroid({{3.0, 4.0, 5.0}}), (TrimlinePoint{3.0, 4.0, 5.0}));
    EXPECT_EQ(loopCentroid({{1.0, 1.0, 1.0}, {1.0, 1.0, 1.0}, {1.0, 1.0, 1.0}}), (TrimlinePoint{1.0, 1.0, 1.0}));
}

TEST(SolidTrimlineField, ExactNearTheLoopAndNearestPointBeyondTheSearchRadius)
{
    const std::vector<TrimlinePoint> square{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
    const SolidTrimlineField field(square, 3.0);
    ASSERT_NE(field.polyline, nullptr);
    EXPECT_EQ(field.polyline->GetNumberOfCells(), 4);
    EXPECT_EQ(field.searchRadiusMm, 3.0);

    vtkIdType segment = -7;
    double t = -1.0;
    const double corner[3] = {10.0, 10.0, 0.0};
    EXPECT_NEAR(field.distance(corner, &segment, &t), 0.0, 1e-12);
    EXPECT_GE(segment, 0);

    // Cell 3 is the closing segment, from (0, 10) back to (0, 0).
    const double nearClosing[3] = {-2.0, 2.5, 0.0};
    EXPECT_NEAR(field.distance(nearClosing, &segment, &t), 2.0, 1e-9);
    EXPECT_EQ(segment, 3);
    EXPECT_NEAR(t, 0.75, 1e-9);

    // 5 mm outside the middle of an edge: beyond the radius, measured to a corner.
    const double outside[3] = {5.0, -5.0, 0.0};
    EXPECT_NEAR(field.distance(outside, &segment, &t), std::sqrt(50.0), 1e-9);
    EXPECT_EQ(segment, -1);
    EXPECT_EQ(t, 0.0);
    EXPECT_NEAR(field.distance(outside), std::sqrt(50.0), 1e-9);

    const SolidTrimlineField noSearch(square, -1.0);
    EXPECT_EQ(noSearch.searchRadiusMm, 0.0);
    const double inside[3] = {5.0, 1.0, 0.0};
    EXPECT_NEAR(noSearch.distance(inside), std::sqrt(26.0), 1e-9);

    const SolidTrimlineField onePoint({{1.0, 2.0, 3.0}}, 5.0);
    EXPECT_EQ(onePoint.polyline, nullptr);
    EXPECT_EQ(onePoint.cellLocator, nullptr);
    EXPECT_EQ(onePoint.pointLocator, nullptr);
    EXPECT_EQ(onePoint.distance(inside, &segment, &t), 1e30);
    EXPECT_EQ(segment, -1);
}

TEST(TrimlineFlare, AStraightStretchFollowsTheBentStripProfile)
{
    auto sheet = corpus::flatGrid(60);
    const TrimlineLoop loop = extractTrimlineLoop(sheet);
    const FlareResult flare = applyTrimlineFlare(sheet, loop, {15.0, 8.0, 3.0});
    ASSERT_TRUE(flare.ok) << flare.error;
    EXPECT_TRUE(flare.error.empty());
    EXPECT_DOUBLE_EQ(flare.flareBandMm, 11.0);

    // The middle of the lower side: normal +z, tangent out across the rim (-y, leaning in
    // x only as far as the triangulation makes it).
    const vtkIdType rim = flareTestPointAt(sheet, 0.0, -30.0, 0.0);
    const auto move = flareTestMove(sheet, flare.mesh, rim);
    EXPECT_NEAR(move[2], 2.4605, 5e-4);
    EXPECT_NEAR(std::hypot(move[0], move[1]), 0.3106, 5e-4);
    EXPECT_GT(move[1], 0.0); // back along the outward tangent
    EXPECT_NEAR(std::sqrt(move[0] * move[0] + move[1] * move[1] + move[2] * move[2]), 2.4800, 5e-4);

    // 5 mm in from the rim the strip has run 6 mm of its 11.
    const auto expected = flareTestStripProfile(15.0, 3.0, 6.0);
    const auto inner = flareTestMove(sheet, flare.mesh, flareTestPointAt(sheet, 0.0, -25.0, 0.0));
    EXPECT_NEAR(inner[2], expected[1], 1e-4);
    EXPECT_NEAR(std::hypot(inner[0], inner[1]), -expected[0], 1e-4);

    // 11 mm and more from the trim line nothing moves.
    for (double y : {-19.0, -10.0, 0.0}) {
        const auto still = flareTestMove(sheet, flare.mesh, flareTestPointAt(sheet, 0.0, y, 0.0));
        EXPECT_EQ(still, (std::array<double, 3>{0.0, 0.0, 0.0})) << y;
    }
    // The input is not changed.
    double p[3];
    sheet->GetPoint(rim, p);
    EXPECT_EQ(p[2], 0.0);
}

TEST(TrimlineFlare, WithoutABendTheWholeBandTurnsAtTheFullAngle)
{
    auto sheet = corpus::flatGrid(60);
    const FlareResult flare = applyTrimlineFlare(sheet, extractTrimlineLoop(sheet), {20.0, 6.0, 0.0});
    ASSERT_TRUE(flare.ok) << flare.error;
    const double angle = 20.0 * kFlareTestPi / 180.0;
    for (double fromRim : {0.0, 2.0, 5.0}) {
        const double s = 6.0 - fromRim;
        const auto move = flareTestMove(sheet, flare.mesh, flareTestPointAt(sheet, 0.0, -30.0 + fromRim, 0.0));
        EXPECT_NEAR(move[2], s * std::sin(angle), 1e-6) << fromRim;
        EXPECT_NEAR(std::hypot(move[0], move[1]), s * (1.0 - std::cos(angle)), 1e-6) << fromRim;
    }
}

TEST(TrimlineFlare, ADomeLipTurnsOutwardOnAScanLikeSurface)
{
    auto dome = corpus::openDome(80.0, 60, 240);
    corpus::HoleLayout layout;
    layout.holeCount = 10;
    layout.pinchCount = 1;
    auto punched = corpus::punchHoles(dome, layout, 9).mesh;
    corpus::addScanNoise(punched, 0.2, 0.1, 5);
    // Slivers and needles on the dome, and a loose closed shell floating above it.
    auto loose = corpus::sphere(10.0, 12, 24);
    for (vtkIdType i = 0; i < loose->GetNumberOfPoints(); ++i) {
        double p[3];
        loose->GetPoint(i, p);
        loose->GetPoints()->SetPoint(i, p[0], p[1], p[2] + 150.0);
    }
    auto scan = corpus::twoShells(corpus::withSliversAndNeedles(punched, 25, 6), loose);

    // The lip turns away from the head whichever way the polygons wind.
    auto reversed = fendral::test::reversedWinding(scan);
    for (vtkPolyData* surface : {scan.GetPointer(), reversed.GetPointer()}) {
        const TrimlineLoop loop = extractTrimlineLoop(surface);
        ASSERT_GE(loop.ids.size(), 240u);
        const FlareResult flare = applyTrimlineFlare(surface, loop, {15.0, 8.0, 3.0});
        ASSERT_TRUE(flare.ok) << flare.error;
        EXPECT_NEAR(flare.flareRimOffsetMm, 2.48, 0.05);

        double radialSum = 0.0;
        double riseSum = 0.0;
        for (vtkIdType id : loop.ids) {
            double p[3];
            double q[3];
            surface->GetPoint(id, p);
            flare.mesh->GetPoint(id, q);
            radialSum += std::hypot(q[0], q[1]) - std::hypot(p[0], p[1]);
            riseSum += q[2] - p[2];
        }
        const double count = static_cast<double>(loop.ids.size());
        EXPECT_NEAR(radialSum / count, 2.4605, 0.05); // out along the normal
        EXPECT_NEAR(riseSum / count, 0.3106, 0.05); // back along the downward tangent

        // Points more than the band plus the rim's noise above the rim stay where they were.
        int moved = 0;
        for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i) {
            double p[3];
            double q[3];
            surface->GetPoint(i, p);
            flare.mesh->GetPoint(i, q);
            const bool same = p[0] == q[0] && p[1] == q[1] && p[2] == q[2];
            if (p[2] > 11.5) {
                EXPECT_TRUE(same) << i;
            }
            moved += same ? 0 : 1;
        }
        EXPECT_EQ(moved, flare.movedPointCount);
    }
}

// A scan's trim line, cut through its noisy triangles, gives each point a normal and an across
// direction tens of degrees off its neighbours' half a millimetre away; a lip that moves the
// rim 2.5 mm along them folded it through itself (hundreds of crossing pairs by the test's
// own reader, the same in the shell's skins). The lip adds no crossing.
TEST(TrimlineFlare, TheLipOfACutScanCrossesNowhere)
{
    for (const unsigned seed : {7u, 78u}) {
        SCOPED_TRACE(seed);
        const vtkSmartPointer<vtkPolyData> trimmed = flareTestTrimmedScan(seed);
        // The crown's fan of slivers, far above the lip, crosses itself a little as it is.
        const std::int64_t before = flareTestCrossings(trimmed);
        ASSERT_GE(before, 0);
        const TrimlineLoop loop = extractTrimlineLoop(trimmed);
        ASSERT_EQ(loop.loopCount, 1);
        ASSERT_GT(loop.ids.size(), 600u);
        const FlareResult flare = applyTrimlineFlare(trimmed, loop, {15.0, 8.0, 3.0});
        ASSERT_TRUE(flare.ok) << flare.error;
        EXPECT_EQ(flareTestCrossings(flare.mesh), before);
        // Still the lip: the rim moves out by about the flat strip's 2.48 mm.
        EXPECT_NEAR(flare.flareRimOffsetMm, 2.48, 0.1);
    }
}

TEST(TrimlineFlare, BadInputsAreReportedAndLeaveTheCopyUnmoved)
{
    auto sheet = corpus::flatGrid(10);
    const TrimlineLoop loop = extractTrimlineLoop(sheet);
    TrimlineLoop outOfRange = loop;
    outOfRange.ids[3] = sheet->GetNumberOfPoints();
    TrimlineLoop withoutPoints = loop;
    withoutPoints.points.clear();
    TrimlineLoop tooShort = loop;
    tooShort.ids.resize(2);

    struct Case {
        const char* what;
        vtkPolyData* surface;
        const TrimlineLoop* loop;
        FlareParams params;
        std::string error;
        double band;
    };
    const Case cases[] = {
        {"null surface", nullptr, &loop, {15, 8, 3}, "Flare: boş giriş", 0.0},
        {"two ids", sheet, &tooShort, {15, 8, 3}, "Flare: trimline döngüsü yok", 11.0},
        {"no angle", sheet, &loop, {0, 8, 3}, "", 11.0},
        {"no band", sheet, &loop, {15, -2, -1}, "", 0.0},
        {"id past the points", sheet, &outOfRange, {15, 8, 3}, "Flare: trimline id'leri mesh ile uyumsuz", 11.0},
        {"no loop points", sheet, &withoutPoints, {15, 8, 3}, "Flare: mesafe alanı kurulamadı", 11.0},
    };
    for (const Case& c : cases) {
        const FlareResult flare = applyTrimlineFlare(c.surface, *c.loop, c.params);
        EXPECT_FALSE(flare.ok) << c.what;
        EXPECT_EQ(flare.error, c.error) << c.what;
        EXPECT_EQ(flare.movedPointCount, 0) << c.what;
        EXPECT_DOUBLE_EQ(flare.flareBandMm, c.band) << c.what;
        if (!c.surface) {
            EXPECT_EQ(flare.mesh, nullptr);
            continue;
        }
        ASSERT_NE(flare.mesh, nullptr) << c.what;
        ASSERT_NE(flare.mesh.GetPointer(), sheet.GetPointer()) << c.what;
        for (vtkIdType i = 0; i < sheet->GetNumberOfPoints(); ++i)
            EXPECT_EQ(flare.mesh->GetPoint(i)[2], 0.0) << c.what;
    }
}
