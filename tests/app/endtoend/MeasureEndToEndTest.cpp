// A clinician measures a scan of a limb in a running program: a perimeter ring placed with
// a click on the 3D view reads the circumference on its card, dragging the ring moves it and
// the card follows; a surface distance between two clicked points shows on the distance card
// and switches to inches with the unit setting; Escape ends the active tool and asks to close
// the work only when no tool is active; a local smoothing stroke changes only the surface
// under the brush and undo puts it back exactly. A box volume on a closed sphere follows the
// box sliders of the tool panel, moved with the mouse. Pictures come from the X screen.
#include "EndToEndSession.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/events/EventBus.h"
#include "core/units/MeasurementFormat.h"
#include "geometry/brushes/BrushToolIds.h"
#include "geometry/measure/MeasureToolIds.h"
#include "mesh/Mesh.h"
#include "mesh/MeshFileLoader.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModule.h"
#include "support/RenderCounter.h"
#include "support/ScanCorpus.h"
#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"
#include "tools/brushes/LocalBrushTools.h"
#include "tools/measure/PointMeasureTools.h"
#include "tools/measure/SideToolPerimeterRingTool.h"
#include "tools/measure/SideToolVolumeMeasureTool.h"
#include "ui/measure/MeasurementCards.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/InputEvents.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/ToolContainer.h"
#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QQuickItem>
#include <QQuickWidget>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

#include <cmath>

namespace measure_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;
using fendral::test::workingCoordinates;

// In millimetres. The generated tube, the helix length, the smoothing limit and the expected
// circumference all use it, so a new radius needs no second edit there. The perimeter limits in
// ringSettled are written for 40 and would have to follow.
constexpr double kLimbRadius = 40.0;
// Millimetres along z. The driver turns it into a mouse path and the test adds it to the height
// before the drag.
constexpr double kRingDrag = 20.0;

void screenshot(AppShellWindow* shell, const char* name)
{
    fendral::test::grabScreen(shell, QStringLiteral("measure_e2e_") + QLatin1String(name));
}

// The first number of a card text ("251.3 mm" -> 251.3), NaN without one.
double firstNumber(const QString& text)
{
    // Takes a decimal point or a decimal comma. The text must carry no thousands separators: the
    // match ends after one separator and the digits behind it.
    static const QRegularExpression number(QStringLiteral("(-?\\d+(?:[.,]\\d+)?)"));
    const QRegularExpressionMatch match = number.match(text);
    return match.hasMatch() ? match.captured(1).replace(QLatin1Char(','), QLatin1Char('.')).toDouble() : std::nan("");
}

// Presses Escape on the view as a user would and answers "no" to a question it raises; true
// when a question (the close-the-work dialog) came up.
bool escapeAskedToClose(viewport::VtkWidget* view)
{
    // Declared before the timer that writes to it by reference, so the timer and its connection
    // are destroyed first and no tick can reach a dead variable.
    bool asked = false;
    QTimer answer;
    answer.setInterval(100);
    // The answer has to come from a timer: a modal dialog can run its own event loop inside
    // keyClick, and the lines after that call would then wait until somebody closes the dialog.
    QObject::connect(&answer, &QTimer::timeout, [&asked, view]() {
        for (QWidget* topLevel : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(topLevel);
            // Takes a visible dialog for the question, whatever its text, except when it is the
            // window that holds the view itself.
            if (dialog && dialog->isVisible() && topLevel != view->window()) {
                asked = true;
                dialog->reject();
            }
        }
    });
    answer.start();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Escape);
    // Leaves room for several ticks of the 100 ms timer, so a dialog that opens a little late is
    // still seen and closed.
    settle(600);
    return asked;
}

// What drive() saw, read by the test after the program has ended. Many start values are ones the
// test rejects, so a step that was skipped cannot pass: escapeAskedWithTool starts true where
// false is expected, modeAfterEscape starts as "?" where empty is expected, and smoothMovedOutside
// starts at -1 where 0 is expected.
struct Outcome {
    std::vector<std::string> failures;
    QString ringCardText;
    double ringPerimeter = 0.0;
    double ringHeightBefore = 0.0;
    double ringHeightAfter = 0.0;
    QString ringCardAfterDrag;
    double tiltedPerimeter = 0.0;
    QString ringCardTilted;
    QString ringCardUndone;
    double coronalBoxUndone = -1.0;
    QString distanceCardText;
    double distanceTool = 0.0;
    double distanceHelix = 0.0;
    QString distanceCardInches;
    bool escapeAskedWithTool = true;
    QString modeAfterEscape = QStringLiteral("?");
    bool escapeAskedWithoutTool = false;
    int smoothMovedOutside = -1;
    int smoothMoved = 0;
    bool smoothUndoExact = false;
    bool brushPanelShown = false;
    double brushSizeAfterPanelClick = 0.0;
    // Renders of the view for the second distance click and for Escape, and what each
    // changed on the screen.
    int secondPointRenders = -1;
    double secondPointOnScreen = 0.0;
    int escapeRenders = -1;
    double escapeOnScreen = 0.0;
};

// One session whose steps build on each other: the ring's anchor serves again as the front line
// for the smoothing check, the view's centre is the base of the later clicks, and each undo must
// find the edit just made on top. The first failed step is recorded and ends the function, because
// the later ones need its state.
void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::signInToWelcome(shell, email, fendral::test::kTestPassword, &why) ||
        !fendral::test::openProduct(app, QStringLiteral("Lower Extremity"), &why)) {
        return fail(why);
    }
    WorkspaceState& state = app.workspaceState();
    viewport::VtkWidget* view = state.vtkWidget;
    if (!view || !state.meshFileLoader || !state.toolContainer) {
        return fail("the workspace has no view, loader or tools");
    }
    state.meshFileLoader->loadMeshInBackground(scanPath.toStdString(), "", "");
    // Loading goes on in the background, so the mesh is polled for. The list holds three
    // coordinates per vertex, so more than 300 entries means more than 100 vertices.
    if (!waitUntil([&] { return workingCoordinates(state).size() > 300; }, 30000)) {
        return fail("the limb scan did not become the working mesh");
    }
    settle(800);
    mesh::Mesh* working = state.meshModule->meshHandler()->getMesh("default");
    double bounds[6];
    working->polyData->GetBounds(bounds);
    // The tube stands along z, so the middle of its bounds in x and y gives its centre line. The z
    // entry is not used.
    const std::array<double, 3> axis{(bounds[0] + bounds[1]) / 2, (bounds[2] + bounds[3]) / 2, 0.0};
    screenshot(shell, "1_limb_loaded");

    // Perimeter: switch the tool on in the toolbar and click the front of the limb.
    if (!fendral::test::clickItem(shell, QStringLiteral("workspace.chrome.tool.perimeter"))) {
        return fail("no perimeter button in the toolbar");
    }
    if (!waitUntil([&] { return view->activeToolMode() == QLatin1String("perimeter"); }, 30000)) {
        return fail("the perimeter tool did not become active");
    }
    auto* rings = state.toolContainer->getTool<tools::SideToolPerimeterRingTool>(core::ToolPerimeterMeasure);
    auto* ringCard = view->findChild<ui::PerimeterMeasurementCard*>();
    if (!rings || !ringCard) {
        return fail("no perimeter tool or card");
    }
    // In widget pixels. The front of the limb is expected here, and the distance clicks and the
    // smoothing stroke are offsets from this point.
    const QPoint centre(view->width() / 2, view->height() / 2);
    int picks = 0;
    // Counts picks for the failure text only, where it separates a click that hit nothing from a
    // pick that led to no ring. The handler holds a reference to a local variable, so both ways on
    // from the wait unsubscribe it.
    const std::uint64_t pickCounter = view->bus()->subscribe<viewport::DistanceMeasurePointPickedEvent>(
        [&picks](viewport::DistanceMeasurePointPickedEvent&) { ++picks; });
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, centre);
    // A ring can be in the list before its section has been computed, so the wait also asks for
    // hasContour. The perimeter is read only after that.
    if (!waitUntil(
            [&] { return ringCard->isVisible() && !rings->rings().empty() && rings->rings().front()->hasContour; },
            30000)) {
        view->bus()->unsubscribe(pickCounter);
        return fail("a click on the limb placed no ring with a section: picks " + std::to_string(picks) + ", rings " +
                    std::to_string(rings->rings().size()) + ", active " + std::to_string(rings->isActive()) +
                    ", section " + std::to_string(!rings->rings().empty() && rings->rings().front()->hasContour) +
                    ", card " + std::to_string(ringCard->isVisible()) + " " + ringCard->rowsText().toStdString());
    }
    view->bus()->unsubscribe(pickCounter);
    settle(300);
    // Kept for the test and also for the drag below, which waits until the card shows something
    // else.
    out.ringCardText = ringCard->rowsText();
    out.ringPerimeter = rings->rings().front()->perimeter;
    out.ringHeightBefore = rings->rings().front()->plane.origin[2];
    screenshot(shell, "2_ring_placed");

    // Drag the ring by its loop where it crosses the front of the limb, 20 mm up the limb
    // as the screen shows that direction.
    const std::array<double, 3> anchor = rings->rings().front()->anchor;
    // Grip the loop 35 degrees round from the front, away from the two tilt handles. The
    // tube is under three pixels thick on screen: take the pixel next to the projection
    // where the view's own ring pick finds the loop.
    const std::array<double, 3> ringCentre = rings->rings().front()->plane.origin;
    const double front = std::atan2(anchor[1] - ringCentre[1], anchor[0] - ringCentre[0]);
    // The point on the loop is found by turning about the ring's centre at the anchor's distance.
    // With the centre at (0, 0) and the anchor at (0, -40), front is -90 degrees, side is -125
    // degrees and the point is about (-22.9, -32.8).
    const double side = front - 35.0 * 3.14159265358979323846 / 180.0;
    const double reach = std::hypot(anchor[0] - ringCentre[0], anchor[1] - ringCentre[1]);
    const std::array<double, 3> onLoop{ringCentre[0] + reach * std::cos(side), ringCentre[1] + reach * std::sin(side),
                                       anchor[2]};
    QPoint grip = fendral::test::widgetPointOf(view, onLoop.data());
    // Tries the projected row first and then rows further and further away, up to three pixels, so
    // the nearest hit wins. Without a hit the grip stays on the projection.
    for (int dy : {0, -1, 1, -2, 2, -3, 3}) {
        const QPoint candidate = grip + QPoint(0, dy);
        // Qt counts y from the top of the widget and VTK from the bottom, hence the flip: in a
        // view 600 pixels high, row 0 becomes 599.
        const auto target = view->interactorStyle()->perimeterRings.pick(
            candidate.x(), view->height() - candidate.y() - 1, view->mainRenderingHandler()->renderer());
        if (target && target->part == 0) {
            grip = candidate;
            break;
        }
    }
    const double above[3] = {onLoop[0], onLoop[1], onLoop[2] + kRingDrag};
    // Projecting a second point 20 mm higher gives the drag in pixels for the current camera, so
    // neither zoom nor view direction has to be known.
    const QPoint up = fendral::test::widgetPointOf(view, above) - grip;
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, grip);
    for (int step = 1; step <= 10; ++step) {
        // Multiplying before dividing keeps the rounding from adding up. For up = (0, -47) the
        // first step is -5 and the tenth exactly -47; dividing first would end at -50.
        QTest::mouseMove(view, grip + up * step / 10);
        // Runs the event loop between the moves, so that the program can handle each one as it
        // would during a real drag.
        QTest::qWait(30);
    }
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, grip + up);
    // Running out of time is not reported here. The height and the card text read next are then
    // wrong or unchanged, and the test's expectations fail on them.
    waitUntil([&] { return !rings->dragging() && ringCard->rowsText() != out.ringCardText; }, 30000);
    settle(400);
    out.ringHeightAfter = rings->rings().empty() ? 0.0 : rings->rings().front()->plane.origin[2];
    out.ringCardAfterDrag = ringCard->rowsText();
    screenshot(shell, "3_ring_dragged");

    // Tilt the ring left-right by typing 30 into the card's coronal box: the section becomes
    // an ellipse and the card reads its circumference; undo levels the ring again.
    QDoubleSpinBox* coronal = ringCard->valueBox(ui::PerimeterMeasurementCard::CoronalTilt);
    // The card edits the selected ring, so the ring must still be selected after the drag for the
    // typed tilt to reach it.
    if (!ringCard->editorShown() || !coronal->isVisible()) {
        return fail("the ring card shows no editor for the selected ring");
    }
    QTest::mouseClick(coronal, Qt::LeftButton, Qt::NoModifier, coronal->rect().center() - QPoint(10, 0));
    // Selects the old value, so that the typed 30 replaces it and is not inserted between its
    // digits.
    QTest::keyClick(coronal, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(coronal, QStringLiteral("30"));
    QTest::keyClick(coronal, Qt::Key_Return);
    // Settled once the section of the new plane came back: a level ring reads about 251 mm,
    // one tilted 30 degrees about 271 mm.
    const auto ringSettled = [&](double tilt) {
        // The tilt alone is not enough to go by, because the plane can change before its section
        // does and the old perimeter would then be read as the new one. The perimeter has to fit
        // the tilt too.
        if (rings->rings().empty() || std::abs(rings->rings().front()->plane.coronalTilt - tilt) > 1e-9 ||
            !rings->rings().front()->hasContour) {
            return false;
        }
        const double perimeter = rings->rings().front()->perimeter;
        // The limits 256 and 262 lie between the two expected readings of about 251 and 271 mm.
        // The function therefore answers only for tilts of 0 and 30 degrees.
        return tilt == 0.0 ? perimeter < 256.0 : perimeter > 262.0;
    };
    if (!waitUntil([&] { return ringSettled(30.0); }, 30000)) {
        return fail("typing a coronal tilt did not tilt the ring");
    }
    settle(300);
    out.tiltedPerimeter = rings->rings().front()->perimeter;
    out.ringCardTilted = ringCard->rowsText();
    screenshot(shell, "3b_ring_tilted_by_the_card");
    // Moves the keyboard focus out of the coronal box before the undo, whose effect on that same
    // box is read below.
    view->setFocus();
    // One undo must take back the typed tilt as a whole. The drag before it is a separate edit and
    // is not checked again.
    state.workspace->model()->requestUndo();
    if (!waitUntil([&] { return ringSettled(0.0); }, 30000)) {
        return fail("undo did not level the ring");
    }
    settle(300);
    out.ringCardUndone = ringCard->rowsText();
    // Read from the box itself, not from the plane, to show that the editor follows an undo made
    // elsewhere.
    out.coronalBoxUndone = coronal->value();

    // Distance: two clicks on the front of the limb, the second lower and to the side.
    if (!fendral::test::clickItem(shell, QStringLiteral("workspace.chrome.tool.distance")) ||
        !waitUntil([&] { return view->activeToolMode() == QLatin1String("distance"); }, 30000)) {
        return fail("the distance tool did not become active");
    }
    auto* distance = state.toolContainer->getTool<tools::SideToolDistanceMeasureTool>(core::ToolDistanceMeasure);
    auto* distanceCard = view->findChild<ui::DistanceMeasurementCard*>();
    if (!distance || !distanceCard) {
        return fail("no distance tool or card");
    }
    // The first point lies 60 pixels above the centre and the second 70 below it and 25 to the
    // right, so the path runs along the limb and also round it.
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, centre - QPoint(0, 60));
    settle(300);
    const double ratio = shell->devicePixelRatioF();
    // The view's rectangle within the window, in device pixels, to match pictures taken from the
    // screen. At a ratio of 2, a view at (10, 50) starts at (20, 100).
    const QRect viewBox(view->mapTo(shell, QPoint(0, 0)) * ratio, view->size() * ratio);
    const QImage onePoint = fendral::test::grabScreen(shell, QStringLiteral("measure_e2e_4a_first_point"));
    {
        // The block keeps the counter to the second click and the settling after it. Taking the
        // pictures before and after stays outside.
        fendral::test::RenderCounter renders(view->renderWindow());
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, centre + QPoint(25, 70));
        if (!waitUntil([&] { return distance->points().size() == 2 && distanceCard->isVisible(); }, 30000)) {
            return fail("two clicks did not give a distance");
        }
        // Waits before reading the count, so that a late extra render is counted too; the test
        // expects exactly one.
        settle(300);
        out.secondPointRenders = renders.count;
    }
    out.distanceCardText = distanceCard->valueText();
    out.distanceTool = distance->totalLength();
    {
        const auto& a = distance->points()[0];
        const auto& b = distance->points()[1];
        // Unrolled, the tube is a plane in which the shortest path is the long side of a right
        // triangle, with the arc and the height difference as its legs. Points 0.25 rad and 30 mm
        // apart give hypot(10, 30), about 31.6 mm. The plain difference of the angles relies on
        // both points lying on the same side of atan2's jump at 180 degrees.
        const double angleA = std::atan2(a[1] - axis[1], a[0] - axis[0]);
        const double angleB = std::atan2(b[1] - axis[1], b[0] - axis[0]);
        out.distanceHelix = std::hypot(kLimbRadius * std::abs(angleB - angleA), b[2] - a[2]);
    }
    const QImage twoPoints = fendral::test::grabScreen(shell, QStringLiteral("measure_e2e_4_distance"));
    out.secondPointOnScreen = fendral::test::changedShare(onePoint, twoPoints, viewBox);
    // Written before the notification, so that whoever reacts to it finds the new unit in the
    // settings.
    QSettings().setValue(QStringLiteral("app/measurementUnit"), QStringLiteral("in"));
    core::measure::notifyUnitChanged();
    settle(200);
    out.distanceCardInches = distanceCard->valueText();
    screenshot(shell, "5_distance_in_inches");
    // Settings are stored beyond this step, so the unit goes back to millimetres for whatever runs
    // next.
    QSettings().setValue(QStringLiteral("app/measurementUnit"), QStringLiteral("mm"));
    core::measure::notifyUnitChanged();

    // Escape with the distance tool on ends the tool; with no tool on it asks to close the work.
    const QImage withTool = fendral::test::grabScreen(shell, QStringLiteral("measure_e2e_5a_distance_tool_on"));
    {
        // The count covers the whole helper, including its 600 ms of settling, so a second render
        // shortly after the key press would show.
        fendral::test::RenderCounter renders(view->renderWindow());
        out.escapeAskedWithTool = escapeAskedToClose(view);
        out.escapeRenders = renders.count;
    }
    // Has to be read before the second Escape, as it describes what the first one left behind.
    out.modeAfterEscape = view->activeToolMode();
    out.escapeOnScreen = fendral::test::changedShare(
        withTool, fendral::test::grabScreen(shell, QStringLiteral("measure_e2e_5b_escape_ended_the_tool")), viewBox);
    // Only meaningful after the first Escape has ended the tool. The helper rejects the dialog, so
    // the work stays open for the smoothing step.
    out.escapeAskedWithoutTool = escapeAskedToClose(view);

    // Local smoothing: one stroke across the front of the limb, then undo.
    if (!fendral::test::clickItem(shell, QStringLiteral("workspace.chrome.tool.smooth")) ||
        !waitUntil([&] { return view->activeToolMode() == QLatin1String("smooth"); }, 30000)) {
        return fail("the smoothing brush did not become active");
    }
    // Taken just before the press. Both the search for moved vertices and the exact undo check
    // compare with this copy.
    const std::vector<double> before = workingCoordinates(state);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, centre);
    for (int step = 1; step <= 10; ++step) {
        QTest::mouseMove(view, centre + QPoint(0, 4 * step));
        QTest::qWait(40);
    }
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, centre + QPoint(0, 40));
    settle(500);
    const std::vector<double> after = workingCoordinates(state);
    screenshot(shell, "6_smoothed");
    // Vertices are compared by index, which needs equal sizes. Otherwise smoothMovedOutside stays
    // at -1 and smoothMoved at 0, and the test fails on both.
    if (after.size() == before.size()) {
        // The brush (10 mm) ran from the centre pick down 40 pixels: everything moved lies
        // within its radius of the stroke's vertical line on the front of the limb.
        out.smoothMovedOutside = 0;
        vtkRenderer* renderer = view->mainRenderingHandler()->renderer();
        (void)renderer;
        for (std::size_t i = 0; i < before.size(); i += 3) {
            // Compared without a tolerance on purpose: a vertex the brush did not touch must keep
            // its coordinates to the last bit.
            const bool changed =
                before[i] != after[i] || before[i + 1] != after[i + 1] || before[i + 2] != after[i + 2];
            if (!changed) {
                continue;
            }
            ++out.smoothMoved;
            const double angle = std::atan2(before[i + 1] - axis[1], before[i] - axis[0]);
            // The anchor was copied when the ring was placed by a click at the view's centre, so
            // it marks the vertical line on which the stroke ran.
            const double frontAngle = std::atan2(anchor[1] - axis[1], anchor[0] - axis[0]);
            // Measures the distance round the tube only, not along it. std::remainder folds the
            // difference into half a turn either way: 170 and -170 degrees are 20 degrees apart,
            // about 14 mm at this radius, and not 340. The limit of 12 mm allows 2 mm over the
            // brush radius.
            if (kLimbRadius * std::abs(std::remainder(angle - frontAngle, 2.0 * 3.14159265358979323846)) > 12.0) {
                ++out.smoothMovedOutside;
            }
        }
    }
    state.workspace->model()->requestUndo();
    // The mesh is read straight after the request, with no wait, so the undo must be complete when
    // requestUndo returns. The single undo must also cover the whole stroke with its ten moves.
    out.smoothUndoExact = workingCoordinates(state) == before;
    screenshot(shell, "7_smooth_undone");

    // The smoothing brush's panel under the tool bar: a click near the right end of the size
    // slider makes the brush about its largest size.
    QQuickWidget* chrome = nullptr;
    // Also hands back the Quick widget that shows the item, because the mouse click has to be sent
    // to that widget and not to the item.
    QQuickItem* sizeSlider =
        fendral::test::findInWindow(shell, QStringLiteral("workspace.chrome.options.size"), &chrome);
    out.brushPanelShown = sizeSlider && sizeSlider->isVisible();
    if (sizeSlider && chrome) {
        // Three pixels inside the right end, so that the click still hits the slider. Scene
        // coordinates serve as positions in the Quick widget.
        const QPointF nearEnd = sizeSlider->mapToScene(QPointF(sizeSlider->width() - 3, sizeSlider->height() / 2));
        QTest::mouseClick(chrome, Qt::LeftButton, Qt::NoModifier, nearEnd.toPoint());
        settle(300);
        // Asks the tool, not the slider, so the test sees whether the value got through. Without a
        // tool the size stays 0 and the check fails.
        if (auto* smoothing = state.toolContainer->getTool<tools::SideToolLocalSmoothTool>(core::ToolLocalSmooth))
            out.brushSizeAfterPanelClick = smoothing->brush().size;
        screenshot(shell, "8_brush_panel");
    }
    shell->close();
}

// Results of the box session, with volumes in cubic millimetres from the tool and cubic
// centimetres from the card. lowerFraction starts at -1, outside the slider's range, so an
// untouched slider cannot pass for the middle.
struct BoxOutcome {
    std::vector<std::string> failures;
    double wholeCardCm3 = 0.0;
    double wholeVolume = 0.0;
    double lowerFraction = -1.0;
    double cutZ = 0.0;
    double boxCardCm3 = 0.0;
    double boxVolume = 0.0;
    double sphereTop = 0.0;
};

// The volume tool's answers as the card gets them.
struct VolumeResults {
    // Rises with every answer, which lets the driver tell a new result from the one it already
    // has, even if the volumes are equal.
    int count = 0;
    ui::VolumeMeasurementCalculatedEvent last;
};

// Measures the whole sphere first, then drags the lower z handle and measures what is left. Each
// volume is taken both from the event on the bus and from the text on the card, so the test can
// check the tool against geometry and the card against the tool.
void driveBoxVolume(ApplicationManager& app, BoxOutcome& out, const std::string& email, const QString& scanPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword, QStringLiteral("Lower Extremity"),
                                            scanPath, &why)) {
        return fail(why);
    }
    WorkspaceState& state = app.workspaceState();
    viewport::VtkWidget* view = state.vtkWidget;
    settle(800);
    // The z range of the mesh turns the slider's fraction into a height further down, and its
    // upper end is the top of the cap.
    double bounds[6];
    state.meshModule->meshHandler()->getMesh("default")->polyData->GetBounds(bounds);
    out.sphereTop = bounds[5];

    VolumeResults results;
    // Subscribed before the tool is switched on, so that its first answer cannot be missed. The
    // handler writes to a local variable, and for that reason each later return unsubscribes
    // first.
    const std::uint64_t listener = view->bus()->subscribe<ui::VolumeMeasurementCalculatedEvent>(
        [&results](ui::VolumeMeasurementCalculatedEvent& e) {
            ++results.count;
            results.last = e;
        });
    auto* card = view->findChild<ui::VolumeMeasurementCard*>();
    if (!card || !fendral::test::clickItem(shell, QStringLiteral("workspace.chrome.tool.volume")) ||
        !waitUntil([&] { return view->activeToolMode() == QLatin1String("volume"); }, 30000)) {
        view->bus()->unsubscribe(listener);
        return fail("the volume tool did not become active");
    }
    if (!waitUntil([&] { return results.count > 0 && results.last.valid && card->isVisible(); }, 20000)) {
        view->bus()->unsubscribe(listener);
        return fail("the volume card showed no volume for the whole sphere");
    }
    settle(400);
    out.wholeVolume = results.last.volume;
    out.wholeCardCm3 = firstNumber(card->volumeText());
    screenshot(shell, "9_volume_whole_sphere");

    // Drag the lower handle of the z range from the bottom to the middle of its track.
    QQuickWidget* chrome = nullptr;
    QQuickItem* zRange = fendral::test::findInWindow(shell, QStringLiteral("workspace.chrome.options.box.z"), &chrome);
    // A range slider has two handles, and "first" is the lower one. A missing link in the chain
    // gives a null pointer that passes down to handle, so the single check below covers all of
    // them.
    auto* first = zRange ? zRange->property("first").value<QObject*>() : nullptr;
    auto* handle = first ? first->property("handle").value<QQuickItem*>() : nullptr;
    if (!handle || !chrome || !zRange->isVisible()) {
        view->bus()->unsubscribe(listener);
        return fail("the tool panel shows no box range for z");
    }
    const QPoint from = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
    const double padding = zRange->property("leftPadding").toDouble();
    const double track = zRange->property("availableWidth").toDouble();
    // The track begins after the left padding: with a padding of 6 and an available width of 200,
    // the middle is at x = 106.
    const QPoint to = zRange->mapToScene(QPointF(padding + track / 2, zRange->height() / 2)).toPoint();
    // Taken before the drag, so that the wait below cannot be satisfied by the answer for the
    // whole sphere.
    const int before = results.count;
    std::vector<QPoint> path;
    for (int step = 0; step <= 12; ++step) {
        path.push_back(from + (to - from) * step / 12);
    }
    fendral::test::dragThrough(chrome, path);
    // The value reached is read back instead of being assumed to be 0.5, as the handle may stop
    // slightly off the middle. The expected cap is computed from it.
    out.lowerFraction = first->property("value").toDouble();
    auto* volumeTool = state.toolContainer->getTool<tools::SideToolVolumeMeasureTool>(core::ToolVolumeMeasure);
    // A drag can give several answers on its way. A new count together with a tool that is no
    // longer measuring means that the last one belongs to the final position.
    if (!waitUntil([&] { return results.count > before && volumeTool && !volumeTool->measuring(); }, 20000)) {
        view->bus()->unsubscribe(listener);
        return fail("moving the z range gave no new volume");
    }
    settle(500);
    view->bus()->unsubscribe(listener);
    // The fraction runs from the bottom of the mesh to its top: for z from -80 to 80, a value of
    // 0.5 cuts at 0 and 0.525 at 4.
    out.cutZ = bounds[4] + out.lowerFraction * (bounds[5] - bounds[4]);
    out.boxVolume = results.last.volume;
    out.boxCardCm3 = firstNumber(card->volumeText());
    screenshot(shell, "10_volume_upper_half");
    shell->close();
}

} // namespace

// Runs drive() on a generated tube and compares its records with the geometry of a cylinder. The
// expectations stand after the run, so that one wrong reading does not hide the others.
TEST(MeasureEndToEnd, RingAndDistanceByClicksOnTheViewReadOnTheCardsAndALocalStrokeUndoes)
{
    if (const std::string skip = fendral::test::endToEndSkipReason(); !skip.empty()) {
        GTEST_SKIP() << skip;
    }
    // Must outlive the run, as the scan is kept in it; the directory is deleted when the test
    // ends.
    QTemporaryDir files;
    // A limb-like tube of radius 40 mm, 300 mm long, with scanner noise.
    auto limb = corpus::openCylinder(kLimbRadius, 300.0, 150, 256);
    corpus::addScanNoise(limb, 0.2, 0.02, 21u);
    const std::string email = "measure-e2e@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("limb.ply"), limb, email,
        [&](ApplicationManager& app, const QString& scanPath) { drive(app, out, email, scanPath); }, out.failures));

    const double circumference = 2.0 * 3.14159265358979323846 * kLimbRadius; // 251.3 mm
    // The tolerance of 0.2 percent is about 0.5 mm, which leaves room for the noise and the flat
    // facets of the mesh.
    EXPECT_NEAR(out.ringPerimeter, circumference, circumference * 0.002);
    // section(..., 1) drops everything before the first run of three spaces, so a number in that
    // leading part is not taken for the circumference.
    EXPECT_NEAR(firstNumber(out.ringCardText.section(QStringLiteral("   "), 1)), circumference, 0.2)
        << out.ringCardText.toStdString();
    EXPECT_NEAR(out.ringHeightAfter, out.ringHeightBefore + kRingDrag, 2.0)
        << "the ring follows the cursor up the limb";
    EXPECT_NE(out.ringCardAfterDrag, out.ringCardText) << out.ringCardAfterDrag.toStdString();
    // A plane tilted 30 degrees cuts the tube in an ellipse of semi-axes 40 and 40 / cos 30.
    const double a = kLimbRadius;
    const double b = kLimbRadius / std::cos(30.0 * 3.14159265358979323846 / 180.0);
    // Ramanujan's approximation for the circumference of an ellipse. With semi-axes of 40 and
    // 46.19 mm it gives about 271.1 mm.
    const double ellipse = 3.14159265358979323846 * (3 * (a + b) - std::sqrt((3 * a + b) * (a + 3 * b)));
    EXPECT_NEAR(out.tiltedPerimeter, ellipse, ellipse * 0.003);
    // Compared with the tool's own value, not with the ellipse. A text with one decimal is off by
    // at most 0.05, so 0.06 allows for rounding and little else.
    EXPECT_NEAR(firstNumber(out.ringCardTilted.section(QStringLiteral("   "), 1)), out.tiltedPerimeter, 0.06)
        << out.ringCardTilted.toStdString();
    EXPECT_NEAR(firstNumber(out.ringCardUndone.section(QStringLiteral("   "), 1)), circumference, 0.3)
        << out.ringCardUndone.toStdString();
    EXPECT_EQ(out.coronalBoxUndone, 0.0) << "the card's box follows the undone tilt";
    EXPECT_TRUE(out.distanceCardText.endsWith(QStringLiteral("mm"))) << out.distanceCardText.toStdString();
    EXPECT_NEAR(firstNumber(out.distanceCardText), out.distanceTool, 0.06) << out.distanceCardText.toStdString();
    EXPECT_NEAR(out.distanceTool, out.distanceHelix, out.distanceHelix * 0.02)
        << "the shortest way on a tube is a helix";
    EXPECT_TRUE(out.distanceCardInches.endsWith(QStringLiteral("in"))) << out.distanceCardInches.toStdString();
    // The tool's length stays in millimetres whatever the setting, so the card alone converts: 127
    // mm must read as 5 in.
    EXPECT_NEAR(firstNumber(out.distanceCardInches), out.distanceTool / 25.4, 0.01)
        << out.distanceCardInches.toStdString();
    // Exactly one: 0 would mean that the point was never drawn, 2 that the same change was drawn
    // twice, and -1 that the driver did not get this far.
    EXPECT_EQ(out.secondPointRenders, 1) << "the second point draws the view once";
    EXPECT_GT(out.secondPointOnScreen, 0.0005) << "and its point and path reach the screen";
    EXPECT_EQ(out.escapeRenders, 1) << "ending the tool with Escape draws the view once";
    EXPECT_GT(out.escapeOnScreen, 0.0005) << "and the points leave the screen";
    EXPECT_FALSE(out.escapeAskedWithTool) << "Escape with a tool on does not ask to close the work";
    EXPECT_TRUE(out.modeAfterEscape.isEmpty()) << "Escape ended " << out.modeAfterEscape.toStdString();
    EXPECT_TRUE(out.escapeAskedWithoutTool) << "with no tool on, Escape asks to close the work";
    EXPECT_GT(out.smoothMoved, 0) << "the stroke smoothed something";
    EXPECT_EQ(out.smoothMovedOutside, 0) << "only points under the brush moved";
    EXPECT_TRUE(out.smoothUndoExact);
    EXPECT_TRUE(out.brushPanelShown) << "the smoothing brush shows its settings";
    EXPECT_GT(out.brushSizeAfterPanelClick, 45.0) << "the panel's size reaches the brush";
}

// Uses a closed sphere, because the volume of the part above a flat cut is known exactly for every
// height of the cut.
TEST(MeasureEndToEnd, BoxVolumeOfASphereFollowsTheBoxSliderMovedWithTheMouse)
{
    if (const std::string skip = fendral::test::endToEndSkipReason(); !skip.empty()) {
        GTEST_SKIP() << skip;
    }
    QTemporaryDir files;
    constexpr double kRadius = 80.0;
    const std::string email = "measure-box-e2e@clinic.test";
    BoxOutcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("sphere.ply"), corpus::sphere(kRadius, 120, 240), email,
        [&](ApplicationManager& app, const QString& scanPath) { driveBoxVolume(app, out, email, scanPath); },
        out.failures));

    const double pi = 3.14159265358979323846;
    const double sphere = 4.0 / 3.0 * pi * kRadius * kRadius * kRadius; // 2,144,661 mm3
    // Flat facets between points on the sphere enclose slightly less than the sphere itself, and
    // the 0.5 percent covers that.
    EXPECT_NEAR(out.wholeVolume, sphere, sphere * 0.005);
    EXPECT_NEAR(out.wholeCardCm3, out.wholeVolume / 1000.0, 0.1) << "the card shows the whole sphere in cm3";
    EXPECT_NEAR(out.lowerFraction, 0.5, 0.05) << "the handle followed the mouse to the middle";
    // The box keeps the cap above the cut: pi h^2 (3r - h) / 3 with h its height.
    const double h = out.sphereTop - out.cutZ;
    // At h = 80 the formula gives 1,072,330 mm3, exactly half the sphere. It uses the cut actually
    // reached, so a handle slightly off the middle does not count as an error.
    const double cap = pi * h * h * (3.0 * kRadius - h) / 3.0;
    EXPECT_NEAR(out.boxVolume, cap, sphere * 0.005);
    // Independent of the cap formula but coarser. At the largest fraction allowed above, 0.55, the
    // cap is 72 mm high and falls short of the half by about 7.5 percent of the sphere, just
    // inside the 8 percent.
    EXPECT_NEAR(out.boxVolume, sphere / 2.0, sphere * 0.08) << "about the upper half";
    EXPECT_NEAR(out.boxCardCm3, out.boxVolume / 1000.0, 0.1) << "the card shows the box's volume";
}

} // namespace measure_e2e
