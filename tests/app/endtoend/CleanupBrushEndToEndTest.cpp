// The clean-up brush of the import step, used as a clinician uses it: the import page's Manual
// Cleanup button switches it on, a left-button drag across the scan in the 3D view paints the
// points under the brush while its circle follows the pointer, a right-button drag erases them
// again, and Delete painted cuts away the triangles that touch a painted point. Everything is
// driven with real mouse events on the program's own view; the mask and the surface are read
// back from the working mesh, the brush circle from the X screen.
#include "EndToEndSession.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "mesh/Mesh.h"
#include "mesh/import/CleanupMask.h"
#include "support/ScanCorpus.h"
#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"
#include "ui/panels/ImportTool.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <vtkCamera.h>
#include <vtkDataArray.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <set>

namespace cleanup_brush_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;
using Point = std::array<double, 3>;

constexpr double kDomeRadius = 90.0;
// Slices further down count on twelve points: the over-paint drag takes indexes 11 down to 5, the
// erasing drag 4 to 7, and the end checks 0, 1, 10 and 11. Changing this number means choosing
// those indexes again.
constexpr int kPathPoints = 12;

// Filled step by step by drive while the program runs and judged by the test body afterwards.
// Results whose passing value is 0 start at -1, so a run that stops early cannot pass for a good
// one.
struct Outcome {
    std::vector<std::string> failures;
    double brushRadius = 0.0;
    int paintedAfterStroke = 0;
    int pathPointsPainted = 0;
    double farthestPaintedFromStroke = 0.0; // mm from the stroke's path
    int circleAtPointer = 0; // brush circle pixels on the screen, mid-drag
    int circleWherePressed = 0;
    bool overPaintChangedNothing = false;
    int paintedInsideErasure = -1;
    bool strokeEndsStillPainted = false;
    vtkIdType trianglesBefore = 0;
    vtkIdType trianglesTouchingPainted = 0;
    vtkIdType trianglesAfter = 0;
    int keptTrianglesOnPaintedPoints = -1;
};

double distance(const Point& a, const Point& b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Projects p onto the line through a and b and clamps the foot to the segment. With a = (0,0,0), b
// = (10,0,0) and p = (13,4,0), t is 130 / 100 = 1.3, clamped to 1, so the distance is taken to b:
// sqrt(9 + 16) = 5.
double distanceToSegment(const Point& p, const Point& a, const Point& b)
{
    Point ab{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double length2 = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
    // Two equal ends give a zero length; t = 0 then measures to a instead of dividing by zero.
    double t = length2 > 0.0 ? ((p[0] - a[0]) * ab[0] + (p[1] - a[1]) * ab[1] + (p[2] - a[2]) * ab[2]) / length2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return distance(p, {a[0] + t * ab[0], a[1] + t * ab[1], a[2] + t * ab[2]});
}

// The smallest distance to the pieces between neighbouring points. A path of fewer than two points
// has no piece and yields the largest double.
double distanceToPath(const Point& p, const std::vector<Point>& path)
{
    double nearest = std::numeric_limits<double>::max();
    // Written as i + 1 < size because size() - 1 would wrap around for an empty path.
    for (std::size_t i = 0; i + 1 < path.size(); ++i)
        nearest = std::min(nearest, distanceToSegment(p, path[i], path[i + 1]));
    return nearest;
}

Point pointOf(vtkPolyData* surface, vtkIdType id)
{
    Point p;
    surface->GetPoint(id, p.data());
    return p;
}

// The ids come out in ascending order, so two results can be compared with == to tell whether the
// painted set changed. A surface without the mask array counts as unpainted.
std::vector<vtkIdType> paintedPoints(vtkPolyData* surface)
{
    std::vector<vtkIdType> painted;
    vtkDataArray* mask = surface->GetPointData()->GetArray(mesh::import_analysis::kCleanupMaskArray);
    for (vtkIdType i = 0; mask && i < mask->GetNumberOfTuples(); ++i) {
        if (mask->GetComponent(i, 0) >= 0.5)
            painted.push_back(i);
    }
    return painted;
}

// The surface points the stroke runs through: across the middle of the scan as the view shows
// it, on the side that faces the camera, each the point shown nearest to a point of a
// horizontal line over the middle two fifths of the scan's width.
std::vector<vtkIdType> strokeThroughVisibleMiddle(viewport::VtkWidget* view, vtkPolyData* surface)
{
    vtkRenderer* renderer = view->mainRenderingHandler()->renderer();
    Point eye;
    renderer->GetActiveCamera()->GetPosition(eye.data());
    double bounds[6];
    surface->GetBounds(bounds);
    const Point centre{(bounds[0] + bounds[1]) / 2.0, (bounds[2] + bounds[3]) / 2.0, (bounds[4] + bounds[5]) / 2.0};
    // Widget positions by point id, worked out once because every step of the search below goes
    // over all points again.
    std::vector<QPoint> shown(surface->GetNumberOfPoints());
    // The extremes start reversed, so the first point sets all four; top and bottom below borrow
    // the same start values.
    int left = std::numeric_limits<int>::max(), right = std::numeric_limits<int>::min();
    int top = left, bottom = right;
    for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i) {
        const Point p = pointOf(surface, i);
        shown[i] = fendral::test::widgetPointOf(view, p.data());
        left = std::min(left, shown[i].x());
        right = std::max(right, shown[i].x());
        top = std::min(top, shown[i].y());
        bottom = std::max(bottom, shown[i].y());
    }
    // Compares the directions from the middle of the bounds to the point and to the camera; a
    // positive dot product puts the point in the camera's half. Without this test a point on the
    // far side that projects to the same pixel could be chosen, and the stroke would not touch it.
    const auto facesCamera = [&](const Point& p) {
        double dot = 0.0;
        for (int c = 0; c < 3; ++c)
            dot += (p[c] - centre[c]) * (eye[c] - centre[c]);
        return dot > 0.0;
    };
    const int row = (top + bottom) / 2;
    std::vector<vtkIdType> path;
    for (int step = 0; step < kPathPoints; ++step) {
        // The fraction runs from 0.3 at step 0 to 0.7 at step 11. For a scan shown from x = 100 to
        // x = 600 the targets go from 250 to about 450.
        const QPoint target(left + int((right - left) * (0.3 + 0.4 * step / (kPathPoints - 1))), row);
        vtkIdType best = -1;
        int bestOffset = std::numeric_limits<int>::max();
        for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i) {
            const int offset = (shown[i] - target).manhattanLength();
            // The cheap offset test comes first, so the facing test runs only for points that
            // would win. With equal offsets the lowest id stays.
            if (offset < bestOffset && facesCamera(pointOf(surface, i))) {
                bestOffset = offset;
                best = i;
            }
        }
        // Neighbouring targets can share a nearest point on a coarse or small picture. Such
        // repeats are dropped, so the path may come out shorter than kPathPoints, which drive
        // treats as a failure.
        if (best >= 0 && std::find(path.begin(), path.end(), best) == path.end())
            path.push_back(best);
    }
    return path;
}

// A drag with real mouse events through the widget points; whileHeld runs at the last point,
// before the button is let go.
void dragWith(Qt::MouseButton button, QWidget* view, const std::vector<QPoint>& points,
              const std::function<void()>& whileHeld = {})
{
    // The first point takes the press and the last one the release, so the list must not be empty.
    QTest::mousePress(view, button, Qt::NoModifier, points.front());
    for (std::size_t i = 1; i < points.size(); ++i) {
        // The wait runs the event loop, which lets the program handle each position before the
        // next one arrives.
        QTest::qWait(40);
        QTest::mouseMove(view, points[i]);
    }
    QTest::qWait(40);
    if (whileHeld)
        whileHeld();
    QTest::mouseRelease(view, button, Qt::NoModifier, points.back());
    settle(300);
}

// The pixels of the brush circle's violet (over the scan, painted or not) that the X screen
// shows within 30 px of the view point.
int brushPixelsAround(const QImage& screen, QWidget* view, const QPoint& point)
{
    const double ratio = view->devicePixelRatioF();
    // The picture is indexed from the window's corner in device pixels, hence the mapping to the
    // window and the scaling. A point at (200, 100) in the window with ratio 2 is looked for
    // around (400, 200), 60 pixels each way.
    const QPoint centre = view->mapTo(view->window(), point) * ratio;
    const int reach = int(30 * ratio);
    int count = 0;
    for (int y = centre.y() - reach; y <= centre.y() + reach; ++y) {
        for (int x = centre.x() - reach; x <= centre.x() + reach; ++x) {
            // Near the picture's edge part of the square falls outside; those positions are
            // skipped rather than read.
            if (!screen.rect().contains(x, y))
                continue;
            const QColor c = screen.pixelColor(x, y);
            // Strong red and blue with weak green: (160, 60, 200) counts, a light grey (200, 200,
            // 200) fails on green.
            count += c.red() > 120 && c.green() < 110 && c.blue() > 150 ? 1 : 0;
        }
    }
    return count;
}

// The steps build on each other: the stroke's points are chosen once, and the later drags reuse
// their widget positions, which holds only while the camera stays where it was. A missing control
// or scan records its reason and ends the run, leaving the later fields at their start values.
void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword,
                                            QStringLiteral("Zazo Duroda Zezezozi"), scanPath, &why)) {
        return fail(why);
    }
    AppShellWindow* shell = app.shellWindow();
    WorkspaceState& state = app.workspaceState();
    viewport::VtkWidget* view = state.vtkWidget;
    settle(800);
    auto* page = shell->findChild<ui::ImportTool*>();
    auto* manualCleanup =
        page ? page->findChild<QPushButton*>(QStringLiteral("tutorial.import.manualCleanupButton")) : nullptr;
    auto* deletePainted = page ? page->findChild<QPushButton*>(QStringLiteral("import.cleanupApplyButton")) : nullptr;
    if (!manualCleanup || !deletePainted)
        return fail("the import page has no Manual Cleanup or Delete painted button");
    QTest::mouseClick(manualCleanup, Qt::LeftButton);
    // The drags below are brush strokes only once the view has taken up the clean-up mode, so the
    // click alone is not enough.
    if (!waitUntil([&] { return view->activeToolMode() == QLatin1String("cleanup"); }, 10000))
        return fail("Manual Cleanup did not switch the clean-up brush on");
    settle(300);
    // The brush's size as the page shows it ("Brush: 8 mm").
    auto* cleanupBox = page->findChild<QWidget*>(QStringLiteral("import.cleanupBox"));
    // The slider is found by type alone, as a child of the clean-up box.
    auto* brushSize = cleanupBox ? cleanupBox->findChild<QSlider*>() : nullptr;
    if (!brushSize)
        return fail("the clean-up controls show no brush size");
    // The slider's value is used directly as the radius in millimetres, the measure for the
    // painted and erased distances.
    out.brushRadius = brushSize->value();

    vtkPolyData* surface = fendral::test::workingMesh(state)->polyData;
    const std::vector<vtkIdType> pathIds = strokeThroughVisibleMiddle(view, surface);
    if (pathIds.size() != std::size_t(kPathPoints))
        return fail("the view does not show the middle of the scan");
    std::vector<Point> path;
    std::vector<QPoint> drag;
    // path and drag stay parallel: the same index is the same surface point, once in mesh and once
    // in widget coordinates. The slices taken below rely on that.
    for (vtkIdType id : pathIds) {
        path.push_back(pointOf(surface, id));
        drag.push_back(fendral::test::widgetPointOf(view, path.back().data()));
    }

    dragWith(Qt::LeftButton, view, drag);
    fendral::test::grabScreen(shell, QStringLiteral("cleanup_brush_e2e_1_painted"));
    // The mesh is asked for again after the stroke, and this surface then serves the over-paint
    // and erase checks.
    surface = fendral::test::workingMesh(state)->polyData;
    const std::vector<vtkIdType> painted = paintedPoints(surface);
    out.paintedAfterStroke = int(painted.size());
    const std::set<vtkIdType> paintedSet(painted.begin(), painted.end());
    for (vtkIdType id : pathIds)
        out.pathPointsPainted += paintedSet.count(id) ? 1 : 0;
    // Keeps the worst case, so a single stray painted point is enough to fail the check on the
    // stroke's width.
    for (vtkIdType id : painted)
        out.farthestPaintedFromStroke =
            std::max(out.farthestPaintedFromStroke, distanceToPath(pointOf(surface, id), path));

    // A drag back over the painted band paints nothing new; the brush circle follows it all the same.
    const std::vector<QPoint> overPaint(drag.rbegin(), drag.rbegin() + 7);
    // The reversed slice starts at the stroke's last point and ends at index 5, well inside the
    // band. Its two ends lie six path steps apart, which lets the circle be told from a trace left
    // at the press.
    dragWith(Qt::LeftButton, view, overPaint, [&] {
        const QImage screen =
            fendral::test::settledScreenPictureOf(shell, QStringLiteral("cleanup_brush_e2e_2_over_paint"));
        out.circleAtPointer = brushPixelsAround(screen, view, overPaint.back());
        out.circleWherePressed = brushPixelsAround(screen, view, overPaint.front());
    });
    // Equal lists mean that no point was added and none was lost.
    out.overPaintChangedNothing = paintedPoints(surface) == painted;

    // The right button erases over the middle third of the stroke.
    const std::vector<QPoint> eraseDrag(drag.begin() + 4, drag.begin() + 8);
    dragWith(Qt::RightButton, view, eraseDrag);
    fendral::test::grabScreen(shell, QStringLiteral("cleanup_brush_e2e_3_erased"));
    // The same indexes 4 to 7 as the mouse drag, in mesh coordinates.
    const std::vector<Point> erasePath(path.begin() + 4, path.begin() + 8);
    const std::vector<vtkIdType> kept = paintedPoints(surface);
    // From here on the count is a real measurement, so it leaves its start value of -1.
    out.paintedInsideErasure = 0;
    for (vtkIdType id : kept) {
        const Point p = pointOf(surface, id);
        for (const Point& centre : erasePath)
            out.paintedInsideErasure += distance(p, centre) < out.brushRadius - 1.0 ? 1 : 0;
    }
    const std::set<vtkIdType> keptSet(kept.begin(), kept.end());
    // Points 0, 1, 10 and 11 lie outside the erased indexes and must have kept their paint.
    out.strokeEndsStillPainted = keptSet.count(pathIds.front()) && keptSet.count(pathIds[1]) &&
                                 keptSet.count(pathIds[kPathPoints - 2]) && keptSet.count(pathIds.back());

    // Delete painted removes every triangle with a painted corner, and only those.
    std::set<Point> paintedPositions;
    // Positions are kept beside the ids because point ids need not stay the same once triangles
    // are removed. The lookup in the cleaned mesh is by exact coordinates.
    for (vtkIdType id : kept)
        paintedPositions.insert(pointOf(surface, id));
    out.trianglesBefore = surface->GetNumberOfCells();
    vtkNew<vtkIdList> corners;
    for (vtkIdType cell = 0; cell < surface->GetNumberOfCells(); ++cell) {
        surface->GetCellPoints(cell, corners);
        for (vtkIdType c = 0; c < corners->GetNumberOfIds(); ++c) {
            if (keptSet.count(corners->GetId(c))) {
                ++out.trianglesTouchingPainted;
                // A triangle with two or three painted corners is still one triangle to be
                // removed.
                break;
            }
        }
    }
    QTest::mouseClick(deletePainted, Qt::LeftButton);
    // The cut shows as a changed triangle count. If it does not change in time the run goes on,
    // and the counts compared in the test body tell.
    waitUntil([&] { return fendral::test::workingMesh(state)->polyData->GetNumberOfCells() != out.trianglesBefore; },
              30000);
    settle(300);
    fendral::test::grabScreen(shell, QStringLiteral("cleanup_brush_e2e_4_deleted"));
    // Fetched anew, since the working mesh may hold another surface after the cut.
    vtkPolyData* cleaned = fendral::test::workingMesh(state)->polyData;
    out.trianglesAfter = cleaned->GetNumberOfCells();
    out.keptTrianglesOnPaintedPoints = 0;
    for (vtkIdType cell = 0; cell < cleaned->GetNumberOfCells(); ++cell) {
        cleaned->GetCellPoints(cell, corners);
        for (vtkIdType c = 0; c < corners->GetNumberOfIds(); ++c) {
            if (paintedPositions.count(pointOf(cleaned, corners->GetId(c)))) {
                ++out.keptTrianglesOnPaintedPoints;
                break;
            }
        }
    }
    shell->close();
}

} // namespace

// The program runs inside runProgramOnScan, with drive as its script; the expectations are checked
// on the collected outcome after it returns.
TEST(CleanupBrushEndToEnd, ADragPaintsUnderTheStrokeTheRightButtonErasesAndDeletePaintedCutsThoseTriangles)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    auto dome = corpus::openDome(kDomeRadius, 40, 120);
    corpus::addScanNoise(dome, 0.2, 0.2, 11u);
    const std::string email = "cleanup-brush-e2e@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("head.ply"), dome, email,
        [&](ApplicationManager& app, const QString& scanPath) { drive(app, out, email, scanPath); }, out.failures));

    // The radius is the base of the distance checks. A run that ended before reading it stops here
    // instead of adding misleading failures.
    ASSERT_GT(out.brushRadius, 0.0);
    // More than 36 points, so painting only the twelve path points would not do.
    EXPECT_GT(out.paintedAfterStroke, 3 * kPathPoints) << "the drag painted a band, not a dab";
    EXPECT_EQ(out.pathPointsPainted, kPathPoints) << "every point the stroke ran over is painted";
    // With a radius of 8 mm a painted point may lie up to 9.5 mm from the path, as the stroke
    // between two events need not follow the straight pieces exactly.
    EXPECT_LE(out.farthestPaintedFromStroke, out.brushRadius + 1.5) << "nothing painted away from the stroke";
    EXPECT_TRUE(out.overPaintChangedNothing);
    EXPECT_GT(out.circleAtPointer, 40)
        << "the brush circle shows under the pointer during a stroke that paints nothing";
    EXPECT_LT(out.circleWherePressed, 5) << "and not where the stroke began";
    EXPECT_EQ(out.paintedInsideErasure, 0) << "the right-button drag erased under its path";
    EXPECT_TRUE(out.strokeEndsStillPainted) << "and nothing beyond it";
    EXPECT_GT(out.trianglesTouchingPainted, 0);
    EXPECT_EQ(out.trianglesAfter, out.trianglesBefore - out.trianglesTouchingPainted)
        << "Delete painted removes exactly the triangles with a painted corner";
    EXPECT_EQ(out.keptTrianglesOnPaintedPoints, 0);
}

} // namespace cleanup_brush_e2e
