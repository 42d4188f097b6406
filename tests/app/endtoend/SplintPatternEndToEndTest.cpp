// A clinician opens a hand-splint shell in the splint product, clicks the pattern step on the
// step strip, builds the region curves (four rings round the closed shell),
// drags one ring's marker onto the shell with the mouse, lays a pattern out inside the rings
// and clears them; then generates ventilation openings over the whole shell at 10 mm spacing
// and applies them with clicks, and takes the cut back with Ctrl+Z. Pictures come from the X
// screen.
#include "EndToEndSession.h"
#include "ScanCorpus.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "geometry/splint/SplintToolIds.h"
#include "mesh/Mesh.h"
#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"
#include "tools/splint/SplintPatternHandler.h"
#include "tools/splint/ThroughWall.h"
#include "ui/panels/SplintPatternTool.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/ToolContainer.h"
#include "workspace/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <vtkCamera.h>
#include <vtkCellLocator.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace splint_pattern_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;

QImage screenshot(AppShellWindow* shell, const char* name)
{
    return fendral::test::grabScreen(shell, QStringLiteral("splint_pattern_e2e_") + QLatin1String(name));
}

// Share of the view's pixels (every second row and column) of which `colour` holds.
template <typename Colour> double colourShare(const QImage& picture, const QRect& view, Colour colour)
{
    // Only every second pixel in both directions is read, about a quarter of the view; a 100 by
    // 100 view gives 2500 samples, and 25 hits make 0.01. Hits and total use the same grid, so
    // shares of different pictures can be compared. An empty rectangle gives 0.
    int hits = 0;
    int total = 0;
    for (int y = view.top(); y <= view.bottom(); y += 2) {
        for (int x = view.left(); x <= view.right(); x += 2) {
            ++total;
            hits += colour(picture.pixelColor(x, y)) ? 1 : 0;
        }
    }
    return total ? double(hits) / total : 0.0;
}

// Clearly orange: the opening outlines.
double outlineShare(const QImage& picture, const QRect& view)
{
    // The limits on green and blue keep out white, grey and yellow: (255, 120, 40) counts, while
    // (255, 255, 255) fails on green and on blue.
    return colourShare(picture, view, [](const QColor& c) {
        return c.red() > 180 && c.green() > 50 && c.green() < 150 && c.blue() < 90;
    });
}

// Clearly green: the region curves.
double curveShare(const QImage& picture, const QRect& view)
{
    // Red and blue must both be low, so a pale or white highlight with strong green is not
    // counted.
    return colourShare(picture, view, [](const QColor& c) { return c.green() > 180 && c.red() < 90 && c.blue() < 90; });
}

// Left squared because the callers only rank distances or test them against a limit, which must
// then be squared as well.
double squaredDistance(const double a[3], const double b[3])
{
    return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
}

// Whether the segment reach either side of the opening's centre along its axis meets the surface.
bool axisMeetsSurface(vtkCellLocator* locator, const tools::PatternPoint& opening, double reach)
{
    const double* c = opening.position;
    const double* n = opening.normal;
    // The normal need not have unit length, but it must not be zero. For a normal of (0, 0, 2) and
    // a reach of 2.5, the division puts the ends 2.5 below and above the centre, not 5.
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    double from[3];
    double to[3];
    for (int k = 0; k < 3; ++k) {
        from[k] = c[k] - reach * n[k] / length;
        to[k] = c[k] + reach * n[k] / length;
    }
    double t = 0.0;
    double x[3];
    double pcoords[3];
    int subId = 0;
    vtkIdType cellId = -1;
    // Only whether there is a crossing matters here; the position, cell and parameters that the
    // locator fills in are dropped.
    return locator->IntersectWithLine(from, to, 0.0, t, x, pcoords, subId, cellId) != 0;
}

// Values expected to be small or zero start out failing: the shares after clearing and applying at
// 1.0, the counts of misplaced and blocked openings at -1. A run that stops early therefore cannot
// meet those expectations by default.
struct Outcome {
    std::vector<std::string> failures;
    bool active = false;
    int regionCurves = 0;
    std::size_t markers = 0;
    double curvesShown = 0.0;
    double curvesAfterClear = 1.0;
    bool markerDraggedOntoShell = false;
    int regionOpenings = 0;
    int regionOpeningsOutside = -1;
    int skinOpenings = 0;
    int blockedOpenings = -1;
    int openings = 0;
    double outlinesShown = 0.0;
    double outlinesAfterApply = 1.0;
    double viewChangedByCut = 0.0;
    bool cutCommitted = false;
    bool undoneExactly = false;
};

void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword, QStringLiteral("Splint"),
                                            scanPath, &why)) {
        screenshot(shell, "0_not_opened");
        return fail(why);
    }
    WorkspaceState& state = app.workspaceState();
    settle(500);
    // The handler is read for its state and results; changes to the pattern go through the page's
    // controls and the view.
    auto* handler = state.toolContainer->getTool<tools::splint::SplintPatternHandler>(core::ToolSplintPattern);
    if (!handler)
        return fail("the splint workspace lacks the pattern handler");
    // A full copy of the coordinates before any step has touched the mesh. The undo at the end is
    // compared with it value by value, without a tolerance.
    const std::vector<double> imported = fendral::test::workingCoordinates(state);

    // The pattern step's bubble on the step strip brings the page up.
    auto* page =
        fendral::test::clickStepPage<ui::SplintPatternTool>(shell, state, QStringLiteral("splint_pattern"), &why);
    if (!page)
        return fail(why);
    out.active = waitUntil([&] { return handler->isActive(); }, 5000);
    screenshot(shell, "1_page");

    // The region road: four rings round the closed shell, one marker dragged onto it.
    QTest::mouseClick(page->regionCurvesButton(), Qt::LeftButton);
    // The overlay is asked for only after the click on the curves button, and the null test stands
    // first so that the wait does not start without it.
    tools::splint::PatternRegionOverlay* overlay = handler->regionOverlay();
    if (!overlay || !waitUntil([&] { return page->regionPatternButton()->isEnabled(); }, 10000))
        return fail("Generate Region Curves did not enable Generate Pattern in Region");
    out.regionCurves = static_cast<int>(overlay->regionCurves().size());
    out.markers = overlay->markerCount();
    settle(500);
    const QImage curves = screenshot(shell, "1b_region_curves");
    // The rectangle is worked out once and used for the later pictures too, which holds as long as
    // the window is neither moved nor resized during the run.
    const QRect view = fendral::test::deviceRectIn(curves, state.vtkWidget);
    out.curvesShown = curveShare(curves, view);

    vtkRenderer* renderer = state.vtkWidget->mainRenderingHandler()->renderer();
    // This points into the camera's own position, so it follows the camera if that moves. Both
    // searches below use it before the drag.
    const double* eye = renderer->GetActiveCamera()->GetPosition();
    vtkPolyData* surface = fendral::test::workingMesh(state)->polyData;
    // The marker nearest the eye (nothing hides it) and the shell vertex nearest the eye.
    int marker = -1;
    // The start value is larger than any real squared distance, so the first marker is taken and
    // later ones replace it only when they are nearer.
    double markerDistance = 1e300;
    for (int id = 0; id < static_cast<int>(out.markers); ++id) {
        const double d = squaredDistance(overlay->markerActor(id)->GetPosition(), eye);
        if (d < markerDistance) {
            markerDistance = d;
            marker = id;
        }
    }
    vtkIdType front = 0;
    double frontDistance = 1e300;
    for (vtkIdType id = 0; id < surface->GetNumberOfPoints(); ++id) {
        const double d = squaredDistance(surface->GetPoint(id), eye);
        if (d < frontDistance) {
            frontDistance = d;
            front = id;
        }
    }
    double target[3];
    // The coordinates are copied out because the pointer form of GetPoint may be overwritten by
    // the next call, and the target is needed again after the drag.
    surface->GetPoint(front, target);
    const QPoint from = fendral::test::widgetPointOf(state.vtkWidget, overlay->markerActor(marker)->GetPosition());
    const QPoint to = fendral::test::widgetPointOf(state.vtkWidget, target);
    std::vector<QPoint> path;
    // Nine points in equal eighths, both ends included: from (100, 100) to (180, 140) the second
    // is (110, 105) and the last is the target itself. Each is worked out from the start, so
    // rounding does not add up along the path.
    for (int step = 0; step <= 8; ++step)
        path.push_back(from + (to - from) * step / 8);
    fendral::test::dragThrough(state.vtkWidget, path);
    settle(300);
    // Marker ids run on from one curve to the next, so the id is turned into a curve and an index
    // within it. With eight points on each curve, id 19 passes the first two (first becomes 16)
    // and is point 3 of the third. The position read is the curve's control point, not the
    // marker's actor, so the drag must have reached the curve itself.
    const core::Vec3 moved = [&] {
        int first = 0;
        for (const auto& curve : overlay->regionCurves()) {
            const int count = static_cast<int>(curve.controlPoints.size());
            if (marker < first + count)
                return curve.controlPoints[static_cast<std::size_t>(marker - first)].position;
            first += count;
        }
        return core::Vec3{0.0, 0.0, 0.0};
    }();
    // The control point must lie within 3 mm of the vertex the mouse was released on; the limit is
    // squared to match the distance.
    out.markerDraggedOntoShell = squaredDistance(moved.data(), target) < 3.0 * 3.0;
    screenshot(shell, "1c_marker_dragged");

    page->spacingSlider()->setValue(10);
    QTest::mouseClick(page->regionPatternButton(), Qt::LeftButton);
    // An idle layout alone would also be true before one has started, so the Apply button must be
    // enabled as well.
    if (!waitUntil([&] { return !handler->layoutRunning() && page->applyButton()->isEnabled(); }, 60000))
        return fail("the region layout did not finish");
    out.regionOpenings = static_cast<int>(handler->patternPoints().size());
    // The allowed points are asked for with the border value the page's slider shows, which this
    // run leaves as it is.
    const std::vector<vtkIdType> inside = overlay->regionPointIds(page->borderSlider()->value());
    out.regionOpeningsOutside = 0;
    for (const tools::PatternPoint& opening : handler->patternPoints()) {
        // The layout is expected to place openings exactly on mesh points, so the limit only
        // absorbs rounding: 1e-12 squared is a distance of 1e-6. Each opening is compared with the
        // allowed ids until one matches.
        const bool atAllowedPoint = std::any_of(inside.begin(), inside.end(), [&](vtkIdType id) {
            return squaredDistance(surface->GetPoint(id), opening.position) < 1e-12;
        });
        out.regionOpeningsOutside += atAllowedPoint ? 0 : 1;
    }
    settle(500);
    screenshot(shell, "1d_region_pattern");
    QTest::mouseClick(page->clearSplinesButton(), Qt::LeftButton);
    settle(500);
    // Measured in the same rectangle as before and judged against the earlier share: if the rings
    // covered 0.01 of the view, less than 0.002 may stay green.
    out.curvesAfterClear = curveShare(screenshot(shell, "1e_curves_cleared"), view);

    page->spacingSlider()->setValue(10);
    QTest::mouseClick(page->generateWholeButton(), Qt::LeftButton);
    if (!waitUntil([&] { return !handler->layoutRunning() && page->applyButton()->isEnabled(); }, 60000))
        return fail("the layout did not finish");
    out.openings = static_cast<int>(handler->patternPoints().size());
    settle(500);
    // Kept for two uses: the outlines are counted in it, and the picture after the cut is compared
    // with it.
    const QImage generated = screenshot(shell, "2_generated");
    out.outlinesShown = outlineShare(generated, view);
    // The wall under each opening, measured on the shell before the cut (axis centre moved to
    // the middle of the wall, half depth half the wall plus 0.5 mm).
    const std::vector<tools::PatternPoint> walls = tools::splint::throughWallOpenings(
        fendral::test::workingMesh(state)->polyData, handler->patternPoints(), 10.0, 0.5);

    const std::size_t historyBefore = state.commandManager->undoStack().size();
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    // The longer undo stack shows that the cut was committed as a command, which Ctrl+Z needs
    // later. Waiting for the apply to stop running as well keeps the next picture and measurements
    // off a cut in progress.
    out.cutCommitted = waitUntil(
        [&] { return !handler->applyRunning() && state.commandManager->undoStack().size() > historyBefore; }, 120000);
    if (!out.cutCommitted)
        return fail("the cut did not commit");
    settle(500);
    const QImage applied = screenshot(shell, "3_applied");
    out.outlinesAfterApply = outlineShare(applied, view);
    out.viewChangedByCut = fendral::test::changedShare(generated, applied, view);
    // Every opening that sat on one skin of the 3 mm wall (the other skin 2 to 4 mm away along
    // its axis) leaves nothing along that axis through the wall.
    vtkNew<vtkCellLocator> crossings;
    // The working mesh is fetched again, since the surface taken earlier belongs to the time
    // before the cut. The locator must be built before the first line is tested.
    crossings->SetDataSet(fendral::test::workingMesh(state)->polyData);
    crossings->BuildLocator();
    out.skinOpenings = 0;
    out.blockedOpenings = 0;
    for (const tools::PatternPoint& measured : walls) {
        // The half depth is half the wall plus 0.5 mm, so a 3 mm wall gives 2.0, and the limits
        // 1.5 and 2.5 stand for walls of 2 and 4 mm. Openings outside this range, where the axis
        // did not measure the plain wall, are left out of the count.
        if (measured.halfDepth < 1.5 || measured.halfDepth > 2.5)
            continue;
        ++out.skinOpenings;
        // The centre is the middle of the wall, so a reach of 2.5 mm passes both skins of a 3 mm
        // wall by 1 mm and those of a 4 mm wall by 0.5 mm. A hit on either skin means the opening
        // is still blocked.
        out.blockedOpenings += axisMeetsSurface(crossings, measured, 2.5) ? 1 : 0;
    }

    // A single undo has to bring the imported shell back, so the whole cut must be one step in the
    // history.
    QTest::keyClick(shell, Qt::Key_Z, Qt::ControlModifier);
    waitUntil([&] { return fendral::test::workingCoordinates(state) == imported; }, 30000);
    settle(300);
    // Compared again after the pause, so a change that arrives late still shows up as a failure.
    out.undoneExactly = fendral::test::workingCoordinates(state) == imported;
    screenshot(shell, "4_undone");
    shell->close();
}

} // namespace

TEST(SplintPatternEndToEnd, GenerateOverTheWholeShellApplyByClicksAndUndoWithCtrlZ)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    // The 3.0 is the wall thickness in mm on which the choice of measured openings and the reach
    // of their axis test in drive depend; change them together.
    auto shellScan = corpus::curvedPalmPlate(160.0, 40.0, 100.0, 3.0, 80, 80);
    corpus::addScanNoise(shellScan, 0.1, 0.1, 4);
    const std::string email = "splint-pattern-e2e@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("splint_shell.ply"), shellScan, email,
        [&](ApplicationManager& app, const QString& scanPath) { drive(app, out, email, scanPath); }, out.failures));

    RecordProperty("region_openings", out.regionOpenings);
    RecordProperty("openings", out.openings);
    RecordProperty("openings_on_a_skin", out.skinOpenings);
    // Properties are recorded as whole numbers, so the share is scaled to thousandths and cut off:
    // 0.0123 is stored as 12.
    RecordProperty("view_changed_by_cut_permille", static_cast<int>(1000.0 * out.viewChangedByCut));
    EXPECT_TRUE(out.active) << "showing the page activates the pattern tool";
    EXPECT_EQ(out.regionCurves, 4) << "a closed shell gets four rings";
    // The markers of all four rings together.
    EXPECT_EQ(out.markers, 32u);
    EXPECT_GT(out.curvesShown, 0.0005) << "the green rings show on screen";
    EXPECT_TRUE(out.markerDraggedOntoShell) << "a marker dragged with the mouse lands on the shell";
    EXPECT_GT(out.regionOpenings, 10);
    EXPECT_EQ(out.regionOpeningsOutside, 0) << "region openings sit on points inside the curves";
    EXPECT_LT(out.curvesAfterClear, 0.2 * out.curvesShown) << "Clear Splines takes the rings off the screen";
    EXPECT_GT(out.openings, 20);
    // The 0.06 % named in the message is a share of 0.0006, so the limit is about half of what is
    // expected.
    EXPECT_GT(out.outlinesShown, 0.0003)
        << "the opening outlines show on screen (thin lines: about 0.06 % of the view)";
    EXPECT_LT(out.outlinesAfterApply, 0.5 * out.outlinesShown) << "the outlines go with the apply";
    EXPECT_GT(out.viewChangedByCut, 0.001) << "the openings are cut on screen";
    EXPECT_GT(out.skinOpenings, 20);
    EXPECT_EQ(out.blockedOpenings, 0) << "every opening goes through both skins of the 3 mm wall";
    EXPECT_TRUE(out.cutCommitted);
    EXPECT_TRUE(out.undoneExactly) << "Ctrl+Z gives the imported shell back exactly";
}

} // namespace splint_pattern_e2e
