// A clinician opens "Scoliosis", imports a torso scan standing turned and off centre, and on
// the spine alignment step picks C7, ASIS-L and ASIS-R by clicks on the torso: the third pick
// aligns the scan (pelvis level at z = 0, trunk along +Z). The analysis step measures the
// back's curve. The design step shows the automatic brace; a pad dragged on the brace map is
// one history entry and a new preview, and Ctrl+Z brings the automatic brace back. Ctrl+Z on
// the alignment step then puts the scan and the landmarks back.
// Pictures come from the X screen.
#include "EndToEndSession.h"
#include "ScoliosisRoad.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/commands/CommandManager.h"
#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "mesh/Mesh.h"
#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"
#include "tools/scoliosis/ScoliosisHandler.h"
#include "ui/components/SliceContourView.h"
#include "ui/panels/scoliosis/ScoliosisBraceMapWidget.h"
#include "ui/panels/scoliosis/ScoliosisClinicalPanel.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/ToolContainer.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCellPicker.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace scoliosis_alignment_e2e {

using namespace fendral;
using namespace fendral::app;
using core::Vec3;

namespace {

namespace sc = fendral::scoliosis;
using Panel = sc::ui::ScoliosisClinicalPanel;
using fendral::test::settle;
using fendral::test::waitUntil;
using fendral::test::widgetPointOf;
using fendral::test::workingCoordinates;
using fendral::test::workingMesh;
using fendral::test::scoliosis_road::distance;
using fendral::test::scoliosis_road::panelButton;
using fendral::test::scoliosis_road::panelShows;
using fendral::test::scoliosis_road::visibleAt;

// The fixed prefix marks the pictures of this test. The returned image has the shell's
// coordinates, so rectangles from onShell and shownArea can index into it directly.
QImage screenshot(AppShellWindow* shell, const char* name)
{
    return fendral::test::grabScreen(shell, QStringLiteral("scoliosis_alignment_e2e_") + QLatin1String(name));
}

// drive and its helpers fill this while the program runs, and the test body reads it after
// runProgramOnScan has returned. Many defaults are chosen to fail their expectation, such as false
// for a check or 9 for an error whose limit is 3, so a step that is not reached does not pass for
// one that worked.
struct Outcome {
    std::vector<std::string> failures;
    bool panelShown = false;
    QString meshStatusExpected;
    QString meshStatusShown;
    std::array<bool, 3> aimedByTheHandler{};
    // Only the first two entries are ever written. The third click aligns the scan at once, which
    // moves the landmarks away from the place that was clicked, so the last entry stays at 9 and
    // is not tested.
    std::array<double, 3> pickError{9, 9, 9};
    bool alignedAfterThirdClick = false;
    std::array<double, 3> alignedLandmarkZ{9, 9, 9};
    double asisYGap = 9;
    bool asisRightHasLargerX = false;
    double trunkUp = 0;
    bool meshMoved = false;
    bool panelSaysAligned = false;
    double cobb = 0;
    int lenke = 0;
    std::size_t curves = 0;
    bool analysisLineShown = false;
    bool lenkeShown = false;
    bool automaticDesignShown = false;
    bool validationListed = false;
    // History growth from just before the mouse press until well after the release; it has to be
    // exactly 1.
    std::size_t entriesPerDrag = 0;
    bool dragMovedThePad = false;
    bool previewUpdated = false;
    bool undoRestoresAutomaticDesign = false;
    bool undoRecomputed = false;
    int previewPixelsChanged = 0;
    // These counts come from redAndBluePixels, which samples every second row and column, so a
    // count is about a quarter of the real number of pixels. The limits in the test are set
    // against the sampled counts.
    int pressurePixels = -1; // red-dominated pixels of the 3D view, coloured by deviation
    int plainPressurePixels = -1; // the same in the design's own colour
    int plainDesignPixels = -1; // pixels of the design's blue
    int sectionBracePixels = -1; // pixels of the brace contour in the section view
    bool sectionFollowsLevel = false;
    bool planShown = false;
    int scanOverlayPixels = -1; // preview pixels changed by showing the scan over it
    qint64 previewChecksMs = 0;
    bool undoRestoresMesh = false;
    double undoLandmarkError = 9;
    double undoMarkerError = 9;
    bool undoClearsAlignedState = false;
};

// The brace map of the pads page that is on screen, or null.
sc::ui::ScoliosisBraceMapWidget* shownPadsMap(Panel* panel)
{
    // findChildren also returns hidden maps, so both visibility and mode are needed to find the
    // one a mouse can reach.
    for (auto* map : panel->findChildren<sc::ui::ScoliosisBraceMapWidget*>()) {
        if (map->isVisible() && map->mode() == sc::ui::ScoliosisBraceMapWidget::Pads)
            return map;
    }
    return nullptr;
}

// A shown list of the panel has a row that contains the text.
bool listShows(Panel* panel, const QString& part)
{
    for (QListWidget* list : panel->findChildren<QListWidget*>()) {
        // A match in a hidden list does not count. A matching row that is scrolled out of sight in
        // a visible list does.
        if (!list->isVisible())
            continue;
        for (int row = 0; row < list->count(); ++row) {
            if (list->item(row)->text().contains(part))
                return true;
        }
    }
    return false;
}

// Pixels (every second row and column) inside the area that differ between two pictures.
int differingPixels(const QImage& a, const QImage& b, const QRect& area)
{
    // Pictures of unequal size cannot be compared pixel by pixel and count as wholly different.
    // This result is not sampled: a 100 x 100 area gives 10000 here, while the loop below would
    // give at most 2500.
    if (a.size() != b.size())
        return area.width() * area.height();
    // Clipping keeps the coordinates valid for pixel(). If nothing is left of the area, the loops
    // do not run and the result is 0.
    const QRect inside = area.intersected(a.rect());
    int count = 0;
    for (int y = inside.top(); y <= inside.bottom(); y += 2) {
        for (int x = inside.left(); x <= inside.right(); x += 2)
            count += int(a.pixel(x, y) != b.pixel(x, y));
    }
    return count;
}

// Pixels (every second row and column) inside the area whose colour is led by red (pressure
// on the preview) or by blue (the design's default colour, relief), by at least 60 of 255.
std::pair<int, int> redAndBluePixels(const QImage& image, const QRect& area)
{
    const QRect inside = area.intersected(image.rect());
    std::pair<int, int> count{0, 0};
    for (int y = inside.top(); y <= inside.bottom(); y += 2) {
        for (int x = inside.left(); x <= inside.right(); x += 2) {
            const QRgb c = image.pixel(x, y);
            // Red must lead both other channels: (200, 80, 60) counts because 200 > 140 and 200 >
            // 120. Blue is compared with red alone, so (59, 130, 246) counts as blue in spite of
            // its green. No pixel can be in both counts, as red and blue cannot each exceed the
            // other by 60.
            count.first += int(qRed(c) > qGreen(c) + 60 && qRed(c) > qBlue(c) + 60);
            count.second += int(qBlue(c) > qRed(c) + 60);
        }
    }
    return count;
}

// Finds a widget by its "tutorialId" property rather than by its text, so the language of the
// interface does not matter. Hidden widgets with the same id are passed over, and null means that
// none is on screen.
template <typename W> W* shownWithTutorialId(Panel* panel, const char* tutorialId)
{
    for (W* widget : panel->findChildren<W*>()) {
        if (widget->isVisible() && widget->property("tutorialId").toString() == QLatin1String(tutorialId))
            return widget;
    }
    return nullptr;
}

QRect onShell(AppShellWindow* shell, QWidget* widget)
{
    return QRect(widget->mapTo(shell, QPoint(0, 0)), widget->size());
}

// Where the surface's bounding box shows on the shell, so the view's overlays stay out.
QRect shownArea(AppShellWindow* shell, viewport::VtkWidget* view, vtkPolyData* surface)
{
    // The projection uses the renderer's current camera, so the result holds only until the camera
    // moves. Callers set the view first and keep it unchanged for all pictures they compare within
    // this area.
    vtkRenderer* renderer = view->mainRenderingHandler()->renderer();
    double b[6];
    surface->GetBounds(b);
    const int height = renderer->GetRenderWindow()->GetSize()[1];
    QRect area;
    for (int corner = 0; corner < 8; ++corner) {
        // The three bits of the corner number choose minimum or maximum for x, y and z. Corner 5
        // is binary 101, so it takes b[1], b[2] and b[5]: largest x, smallest y, largest z.
        renderer->SetWorldPoint(b[corner & 1], b[2 + ((corner >> 1) & 1)], b[4 + ((corner >> 2) & 1)], 1.0);
        renderer->WorldToDisplay();
        double d[3];
        renderer->GetDisplayPoint(d);
        // VTK counts display rows from the bottom and Qt from the top, hence the flip: in a view
        // 600 high, display row 0 becomes widget row 599.
        const QPoint at = view->mapTo(shell, QPoint(int(d[0]), height - 1 - int(d[1])));
        // The area starts as a null rectangle, which united() ignores, so the first corner sets it
        // and the other seven widen it.
        area = area.united(QRect(at, QSize(1, 1)));
    }
    return area.intersected(onShell(shell, view));
}

// The colour choice of the design page by keys on its box, the preview seen on the screen in
// each colouring, and the section of the chosen level drawn on the page.
void previewAndSectionByKeys(WorkspaceState& state, AppShellWindow* shell, Panel* panel, sc::ScoliosisHandler* handler,
                             const QImage& deviationColoured, Outcome& out)
{
    viewport::VtkWidget* view = state.vtkWidget;
    // Computed once and used for every picture of the 3D view below, which requires the camera to
    // stay where viewFromBehind put it. The design must already be computed, since its surface
    // gives the area.
    const QRect viewArea = shownArea(shell, view, handler->designResults().mould.surface);
    // Measured on the picture taken before any key is pressed, while the preview still has its
    // first colouring.
    out.pressurePixels = redAndBluePixels(deviationColoured, viewArea).first;
    auto* colour = shownWithTutorialId<QComboBox>(panel, "tutorial.scoliosis.previewColor");
    auto* level = shownWithTutorialId<QComboBox>(panel, "tutorial.scoliosis.sectionLevel");
    auto* section = shownWithTutorialId<fendral::ui::SliceContourView>(panel, "tutorial.scoliosis.sectionView");
    if (!colour || !level || !section)
        return out.failures.push_back("the design page shows no preview colour, section level or section");
    // End selects the last entry of the box, which is expected to set colour mode 2. The result of
    // the wait is not kept; a choice that has no effect shows up in the pixel counts instead.
    QTest::keyClick(colour, Qt::Key_End);
    waitUntil([&] { return handler->colorMode() == 2; }, 5000);
    view->renderWindow()->Render();
    settle(300);
    const std::pair<int, int> plain = redAndBluePixels(screenshot(shell, "6b_design_colour"), viewArea);
    out.plainPressurePixels = plain.first;
    out.plainDesignPixels = plain.second;
    // Back to the first entry, mode 0. The scan overlay is compared with the deviation-coloured
    // picture, so the colouring has to be the same in both, or the colour change would be counted
    // as overlay.
    QTest::keyClick(colour, Qt::Key_Home);
    waitUntil([&] { return handler->colorMode() == 0; }, 5000);
    if (auto* showScan = shownWithTutorialId<QCheckBox>(panel, "tutorial.scoliosis.showScan")) {
        // The click aims at the box at the left end of the widget, 8 pixels in and at half height,
        // because the middle of a wide check box can lie beyond its text.
        QTest::mouseClick(showScan, Qt::LeftButton, {}, QPoint(8, showScan->height() / 2));
        waitUntil([&] { return handler->showScan(); }, 5000);
        view->renderWindow()->Render();
        settle(300);
        out.scanOverlayPixels = differingPixels(deviationColoured, screenshot(shell, "6d_scan_overlay"), viewArea);
        // The scan is switched off again, as the picture of the automatic design that the drag is
        // later compared with was taken without it.
        QTest::mouseClick(showScan, Qt::LeftButton, {}, QPoint(8, showScan->height() / 2));
        waitUntil([&] { return !handler->showScan(); }, 5000);
    }
    view->renderWindow()->Render();

    // The section is judged by pixels from the screen, so it has to be scrolled into sight. The
    // loop climbs the parents to the nearest scroll area and stops there.
    for (QWidget* up = section->parentWidget(); up; up = up->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
            scroll->ensureWidgetVisible(section, 0, 24);
            break;
        }
    }
    QTest::keyClick(level, Qt::Key_Down);
    // Read after the key press, so this is the newly selected level. The handler must reach the
    // same value, which ties the drawn section to what the box shows.
    const int chosen = level->currentData().toInt();
    out.sectionFollowsLevel =
        // The scan's outline and every piece of the brace's cut (an opening or a slot divides it).
        waitUntil([&] { return handler->sectionLevel() == chosen && section->contours().size() >= 2; }, 5000);
    settle(300);
    const QImage drawn = screenshot(shell, "6c_section");
    // Taken after the scrolling, which moves the widget within the shell.
    const QRect sectionArea = onShell(shell, section);
    int brace = 0;
    for (int y = sectionArea.top(); y <= sectionArea.bottom(); ++y) {
        for (int x = sectionArea.left(); x <= sectionArea.right(); ++x) {
            const QColor c = drawn.pixelColor(x, y);
            // Each channel may be off by less than 30 from (59, 130, 246), which allows for
            // blended edges. (80, 150, 250) counts with differences of 21, 20 and 4; a red of 95
            // is off by 36 and does not. Every pixel is visited here, since a contour is only a
            // thin line.
            brace +=
                int(std::abs(c.red() - 59) < 30 && std::abs(c.green() - 130) < 30 && std::abs(c.blue() - 246) < 30);
        }
    }
    out.sectionBracePixels = brace;
}

// Looks at the aligned torso from behind, where the thoracic pad sits.
void viewFromBehind(viewport::VtkWidget* view)
{
    // The fixed position makes sense only for an aligned scan, with the pelvis at z = 0 and the
    // trunk along +Z. The camera then looks along +Y at a point 250 above the pelvis.
    vtkRenderer* renderer = view->mainRenderingHandler()->renderer();
    vtkCamera* camera = renderer->GetActiveCamera();
    camera->SetFocalPoint(0, 0, 250);
    camera->SetPosition(0, -1500, 250);
    camera->SetViewUp(0, 0, 1);
    // Placing the camera by hand leaves the old clipping planes in force, which could cut the
    // torso away.
    renderer->ResetCameraClippingRange();
    view->renderWindow()->Render();
}

// The design steps by clicks: the automatic design, one pad drag on the brace map, Ctrl+Z.
// Leaves the history as it found it, so the alignment can be undone afterwards.
void designByClicks(WorkspaceState& state, AppShellWindow* shell, Panel* panel, sc::ScoliosisHandler* handler,
                    Outcome& out)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    std::string why;
    core::CommandManager& history = *state.commandManager;
    // The history depth to return to. Starting from 3, the depth goes to 4 with the automatic
    // design, 5 with the pad drag, 4 after the first Ctrl+Z and 3 after the second. A failure on
    // the way returns early without unwinding, and drive stops when it finds the failure.
    const std::size_t entries = history.undoStack().size();
    if (!fendral::test::clickStep(state, shell, QStringLiteral("scoliosis_design"), &why))
        return fail(why);
    // The wait comes first in the chain, so the actor and the history are looked at only once the
    // design is computed. Opening the step must add exactly one entry.
    out.automaticDesignShown = waitUntil([&] { return handler->designResults().computed(); }, 60000) &&
                               handler->designPreviewActor() && handler->designPreviewActor()->GetVisibility() &&
                               history.undoStack().size() == entries + 1;
    viewport::VtkWidget* view = state.vtkWidget;
    viewFromBehind(view);
    settle(500);
    const QImage automatic = screenshot(shell, "6_automatic_design");
    if (!out.automaticDesignShown)
        return fail("the design step shows no automatic design");
    QElapsedTimer previewChecks;
    previewChecks.start();
    previewAndSectionByKeys(state, shell, panel, handler, automatic, out);
    out.previewChecksMs = previewChecks.elapsed();
    // A copy, not a reference: it has to keep the automatic values while the drag changes the
    // handler's design, and it is compared with the design again after Ctrl+Z.
    const sc::BraceDesign automaticDesign = handler->design();
    // Kept only to tell by its address whether a later result has a new surface.
    vtkPolyData* automaticSurface = handler->designResults().mould.surface;

    if (!fendral::test::clickStep(state, shell, QStringLiteral("scoliosis_pads"), &why))
        return fail(why);
    settle(500);
    sc::ui::ScoliosisBraceMapWidget* map = shownPadsMap(panel);
    if (!map || automaticDesign.pads.empty())
        return fail("the pads step shows no brace map with pads");
    using Map = sc::ui::ScoliosisBraceMapWidget;
    // The pad's angle is converted to the map's own angle, and its height comes from the computed
    // results, because the design stores only an offset. Pad 0 of the design and entry 0 of
    // padHeights have to be the same pad.
    const QPoint grab =
        map->mapToPixel(Map::toMapAngle(automaticDesign.pads[0].angle), handler->designResults().padHeights[0])
            .toPoint();
    if (map->padAt(grab) != 0)
        return fail("the first pad is not under its centre on the map");
    const std::size_t beforeDrag = history.undoStack().size();
    QTest::mousePress(map, Qt::LeftButton, {}, grab);
    // Four moves of 10 pixels each carry the pad 40 pixels up, since y grows downwards in Qt. The
    // pauses let the event loop handle each move as in a real drag, and the release is at the
    // point of the last move.
    for (int step = 1; step <= 4; ++step) {
        QTest::mouseMove(map, grab + QPoint(0, -10 * step));
        QTest::qWait(40);
    }
    QTest::mouseRelease(map, Qt::LeftButton, {}, grab + QPoint(0, -40));
    waitUntil([&] { return history.undoStack().size() > beforeDrag; }, 10000);
    // The wait above ends at the first new entry. This pause gives a surplus entry time to arrive,
    // so that a drag recorded more than once is noticed in the count.
    settle(1500);
    out.entriesPerDrag = history.undoStack().size() - beforeDrag;
    out.dragMovedThePad = handler->design().pads[0].offsetZ != automaticDesign.pads[0].offsetZ;
    out.previewUpdated = waitUntil(
        [&] {
            // The new surface is the decisive part. The old results are still computed, and before
            // the job starts nothing is running, so the first two conditions alone could be true
            // at once with the old preview.
            return !handler->designJobs().running() && handler->designResults().computed() &&
                   handler->designResults().mould.surface.Get() != automaticSurface;
        },
        60000);
    view->renderWindow()->Render();
    settle(500);
    const QImage dragged = screenshot(shell, "7_pad_dragged");
    out.previewPixelsChanged =
        differingPixels(automatic, dragged, QRect(view->mapTo(shell, QPoint(0, 0)), view->size()));

    QTest::keyClick(shell, Qt::Key_Z, Qt::ControlModifier);
    // The whole design is compared with the copy, not just the offset of the dragged pad.
    out.undoRestoresAutomaticDesign = waitUntil([&] { return handler->design() == automaticDesign; }, 10000);
    vtkPolyData* draggedSurface = handler->designResults().mould.surface;
    // Restoring the design's values is not enough: the preview must also be built anew, which
    // again shows as a different surface with no job running.
    out.undoRecomputed = waitUntil(
        [&] {
            return !handler->designJobs().running() && handler->designResults().computed() &&
                   handler->designResults().mould.surface.Get() != draggedSurface;
        },
        60000);
    settle(500);
    screenshot(shell, "8_drag_undone");

    if (!fendral::test::clickStep(state, shell, QStringLiteral("scoliosis_final"), &why))
        return fail(why);
    const double deepest = handler->designResults().mould.deepestPressure;
    // Repeats the grading expected in the validation list. Both limits are exclusive: 15.0 is
    // still ok, 17 and 20.0 give the warning, and 20.5 gives the error.
    const char* pressureKey = deepest > 20.0   ? "scv_compression_error"
                              : deepest > 15.0 ? "scv_compression_warn"
                                               : "scv_compression_ok";
    // Keeps the text before the first placeholder, as the list shows the message with its values
    // filled in. The same is done for the two plan texts below.
    const QString pressure = core::Lang::s(pressureKey).section('%', 0, 0).trimmed();
    out.validationListed = waitUntil([&] { return listShows(panel, pressure); }, 10000);
    const QString planSummary = core::Lang::s("scg_mfg_plan_summary").section('%', 0, 0);
    const QString planSheet = core::Lang::s("scg_mfg_plan_sheet").section('%', 0, 0);
    // Both texts have to be in one and the same visible label; finding them in two separate labels
    // does not count.
    for (QLabel* label : panel->findChildren<QLabel*>())
        out.planShown = out.planShown || (label->isVisible() && label->text().contains(planSummary) &&
                                          label->text().contains(planSheet));
    settle(300);
    screenshot(shell, "9_validation");
    // The automatic design too, so that the alignment is next in the history.
    QTest::keyClick(shell, Qt::Key_Z, Qt::ControlModifier);
    waitUntil([&] { return history.undoStack().size() == entries; }, 10000);
    settle(300);
}

// Runs inside the live program, called back from runProgramOnScan. It records results in out
// instead of asserting, and the first step that cannot go on adds a reason to failures and
// returns, because later steps build on it.
void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath,
           const fendral::test::scoliosis_road::TurnedTorsoScan& turned)
{
    vtkPolyData* file = turned.scan;
    const std::array<Vec3, 3>& fileLandmarks = turned.landmarks;
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    sc::ScoliosisHandler* handler = nullptr;
    Panel* panel = nullptr;
    if (!fendral::test::scoliosis_road::openScoliosisWithScan(app, email, scanPath, &handler, &panel, &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    // The reference for two later checks: alignment must change these coordinates, and Ctrl+Z must
    // bring back exactly the same numbers. It therefore has to be read before the first pick.
    const std::vector<double> imported = workingCoordinates(state);
    // The landmarks are known in the file's coordinates, but the import may move the scan. This
    // motion carries them to where they lie on the working mesh.
    const fendral::test::RigidMotion import = fendral::test::motionBetween(file, workingMesh(state)->polyData);
    // The import page's scan line as soon as the scan is in: the loaded surface's own figures.
    {
        vtkPolyData* loaded = workingMesh(state)->polyData;
        double b[6];
        loaded->GetBounds(b);
        // The expected text is built from the mesh itself: points, cells and the extent along z
        // (b[5] - b[4]) with one decimal.
        out.meshStatusExpected = core::Lang::s("scs_mesh_info")
                                     .arg(loaded->GetNumberOfPoints())
                                     .arg(loaded->GetNumberOfCells())
                                     .arg(core::measure::formatLength(b[5] - b[4], 1) + QStringLiteral(" mm"));
        // Read without waiting and before the next step is clicked, because the line must already
        // be right when the scan has loaded. Hidden labels are accepted here.
        for (QLabel* label : panel->findChildren<QLabel*>())
            if (label->property("tutorialId").toString() == QLatin1String("tutorial.scoliosis.meshStatus"))
                out.meshStatusShown = label->text();
    }
    if (!fendral::test::clickStep(state, shell, QStringLiteral("spine_alignment"), &why))
        return fail(why);
    settle(300);
    out.panelShown = panel->isVisible();
    QPushButton* c7Button = panelButton(panel, "tutorial.scoliosis.lmC7");
    if (!c7Button)
        return fail("the landmark page has no C7 button");
    screenshot(shell, "1_imported");
    // Only the C7 button is pressed. The handler is expected to go on to ASIS-L and ASIS-R by
    // itself, which the wait at the start of each round checks.
    QTest::mouseClick(c7Button, Qt::LeftButton);
    settle(300);

    viewport::VtkWidget* view = state.vtkWidget;
    std::array<Vec3, 3> scanTargets{};
    for (int i = 0; i < 3; ++i) {
        const Vec3 target = import.apply(fileLandmarks[std::size_t(i)]);
        scanTargets[std::size_t(i)] = target;
        if (!waitUntil([&] { return handler->pickingLandmark() == i; }, 10000))
            return fail("landmark " + std::to_string(i) + " is not being picked");
        view->renderWindow()->Render();
        settle(200);
        // The surface point seen at the target's pixel is compared with the target. If another
        // part of the torso lies in front, the two are far apart and the view has to be turned
        // before the click.
        out.aimedByTheHandler[std::size_t(i)] = distance(visibleAt(view, target), target) < 3.0;
        if (!out.aimedByTheHandler[std::size_t(i)]) {
            // Turn the view to the point, as the clinician would before clicking.
            fendral::test::scoliosis_road::faceLandmark(view, import, turned, i);
        }
        // The pixel is worked out only now, because faceLandmark may have changed the camera.
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, widgetPointOf(view, target.data()));
        if (!waitUntil([&] { return handler->landmarks().placed[std::size_t(i)]; }, 30000))
            return fail("the click for landmark " + std::to_string(i) + " placed nothing");
        // The third point is left out, as it may already have been moved by the alignment when it
        // is read.
        if (i < 2)
            out.pickError[std::size_t(i)] = distance(handler->landmarks().points[std::size_t(i)], target);
        if (i == 1)
            screenshot(shell, "2_c7_and_asis_l");
    }
    out.alignedAfterThirdClick = waitUntil([&] { return handler->aligned(); }, 30000);
    if (!out.alignedAfterThirdClick)
        return fail("the third pick did not align the scan");
    settle(300);
    const sc::UserLandmarks& lm = handler->landmarks();
    for (int i = 0; i < 3; ++i)
        out.alignedLandmarkZ[std::size_t(i)] = lm.points[std::size_t(i)][2];
    out.asisYGap = std::abs(lm.points[sc::asisL][1] - lm.points[sc::asisR][1]);
    out.asisRightHasLargerX = lm.points[sc::asisR][0] > lm.points[sc::asisL][0];
    // Measured from the file to the aligned mesh, so it contains both the import and the
    // alignment.
    const fendral::test::RigidMotion alignment = fendral::test::motionBetween(file, workingMesh(state)->polyData);
    // The z part of the turned up direction is the cosine of the trunk's tilt: 1 is upright, and
    // the limit of 0.98 allows about 11 degrees.
    out.trunkUp = alignment.turn({0, 0, 1})[2];
    out.meshMoved = workingCoordinates(state) != imported;
    out.panelSaysAligned = panelShows(panel, core::Lang::s("scg_app_aligned_set_ready"));
    screenshot(shell, "3_aligned");

    if (!fendral::test::clickStep(state, shell, QStringLiteral("scoliosis_analysis"), &why))
        return fail(why);
    if (!waitUntil([&] { return handler->analysisReady(); }, 30000))
        return fail("the analysis step did not analyse");
    settle(300);
    out.curves = handler->surfaceCurves().curves.size();
    // With no curve found, the angle is reported as 0 instead of reading an empty list; the
    // expectations on curve count and angle then fail.
    out.cobb = out.curves ? handler->surfaceCurves().curves[0].cobb : 0.0;
    out.lenke = handler->analysis().lenkeType;
    out.analysisLineShown =
        panelShows(panel, QString::number(handler->analysis().mt.cobb, 'f', 1) + QStringLiteral("°"));
    // The analysis page itself shows the classification the handler reached.
    out.lenkeShown = waitUntil([&] { return panelShows(panel, QStringLiteral("Lenke %1").arg(out.lenke)); }, 10000);
    screenshot(shell, "4_analysis");

    // Relies on the history coming back to its present depth. Otherwise the Ctrl+Z below would
    // undo a design change instead of the alignment.
    designByClicks(state, shell, panel, handler, out);
    if (!out.failures.empty())
        return;

    if (!fendral::test::clickStep(state, shell, QStringLiteral("spine_alignment"), &why))
        return fail(why);
    settle(300);
    QTest::keyClick(shell, Qt::Key_Z, Qt::ControlModifier);
    out.undoRestoresMesh = waitUntil([&] { return workingCoordinates(state) == imported; }, 30000);
    // The largest of the three distances is kept, so a single misplaced landmark is enough to
    // fail. The markers are measured in the same way.
    double worst = 0;
    for (int i = 0; i < 3; ++i)
        worst = std::max(worst, distance(handler->landmarks().points[std::size_t(i)], scanTargets[std::size_t(i)]));
    out.undoLandmarkError = worst;
    worst = 0;
    for (int i = 0; i < 3; ++i) {
        vtkActor* marker = handler->landmarkActor(i);
        if (!marker) {
            // A missing marker gets a huge distance, so it fails the limit instead of being
            // skipped.
            worst = 1e9;
            break;
        }
        // The centre of the actor's bounds in world coordinates, so this checks where the marker
        // is drawn and not just the stored landmark.
        const double* centre = marker->GetCenter();
        worst = std::max(worst, distance({centre[0], centre[1], centre[2]}, scanTargets[std::size_t(i)]));
    }
    out.undoMarkerError = worst;
    out.undoClearsAlignedState = !handler->aligned() && !handler->analysisReady();
    settle(300);
    screenshot(shell, "5_undone");
    shell->close();
}

} // namespace

TEST(ScoliosisAlignmentEndToEnd, ThreeClicksAlignTheTorsoTheAnalysisMeasuresItAndCtrlZPutsItBack)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    const fendral::test::scoliosis_road::TurnedTorsoScan file = fendral::test::scoliosis_road::turnedTorsoScan();
    vtkPolyData* scan = file.scan;
    const std::string email = "scoliosis-align-e2e@clinic.test";
    Outcome out;
    // The assertion stops the test if the run failed, so the expectations below are not judged on
    // half-filled results. The lambda refers to local variables, which outlive the call.
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("torso_scan.ply"), scan, email,
        [&](ApplicationManager& app, const QString& scanPath) { drive(app, out, email, scanPath, file); },
        out.failures));

    EXPECT_TRUE(out.panelShown);
    EXPECT_EQ(out.meshStatusShown.toStdString(), out.meshStatusExpected.toStdString())
        << "the scan line follows the load at once";
    EXPECT_FALSE(out.meshStatusShown.startsWith(core::Lang::s("scg_mesh_status")))
        << "the row's own label is not repeated in its text";
    for (int i = 0; i < 2; ++i)
        EXPECT_LT(out.pickError[std::size_t(i)], 3.0) << "the click lands on the landmark " << i;
    EXPECT_TRUE(out.alignedAfterThirdClick);
    // The tolerance is only rounding error, since both ASIS points define the level z = 0. The
    // picks themselves are allowed to be 3 off.
    EXPECT_NEAR(out.alignedLandmarkZ[1], 0.0, 1e-9);
    EXPECT_NEAR(out.alignedLandmarkZ[2], 0.0, 1e-9);
    EXPECT_GT(out.alignedLandmarkZ[0], 400.0) << "C7 stands above the pelvis";
    EXPECT_LT(out.asisYGap, 1e-9);
    EXPECT_TRUE(out.asisRightHasLargerX);
    EXPECT_GT(out.trunkUp, 0.98) << "the torso stands along +Z (the scan's own up is trusted within a few degrees)";
    EXPECT_TRUE(out.meshMoved);
    EXPECT_TRUE(out.panelSaysAligned);
    EXPECT_EQ(out.curves, 1u);
    // The angle between the steepest tangents of a sine wave with amplitude 20 and half-length
    // 450: the slope is pi * 20 / 450 = 0.1396, its arctangent doubled is 0.2775 rad, and the last
    // factor turns that into about 15.9 degrees. Results from about 14.4 to 17.4 pass.
    EXPECT_NEAR(out.cobb, 2 * std::atan(M_PI * 20 / 450) * 57.29577951308232, 1.5);
    EXPECT_EQ(out.lenke, 1);
    EXPECT_TRUE(out.analysisLineShown);
    EXPECT_TRUE(out.lenkeShown) << "the analysis page names the Lenke type";
    EXPECT_TRUE(out.automaticDesignShown) << "the design step shows the automatic design";
    EXPECT_EQ(out.entriesPerDrag, 1u) << "one pad drag is one history entry";
    EXPECT_TRUE(out.dragMovedThePad);
    EXPECT_TRUE(out.previewUpdated);
    EXPECT_GT(out.previewPixelsChanged, 200) << "the 3D view on the screen shows the new brace";
    EXPECT_TRUE(out.validationListed) << "the validation list is on screen";
    EXPECT_GT(out.pressurePixels, 200) << "the preview on the screen shows the pads' pressure in red";
    // Relative to the deviation colouring, because a little red may come from elsewhere in the
    // area. With 1000 red pixels there, fewer than 100 may remain here.
    EXPECT_LT(out.plainPressurePixels, out.pressurePixels / 10) << "the design's own colour has no pressure red";
    EXPECT_GT(out.plainDesignPixels, 2000) << "the design's own colour is its blue";
    EXPECT_GT(out.scanOverlayPixels, 2000) << "the translucent scan shows over the preview";
    EXPECT_TRUE(out.sectionFollowsLevel) << "the level box asks for the section it shows";
    EXPECT_GT(out.sectionBracePixels, 100) << "the section view draws the brace contour";
    EXPECT_TRUE(out.planShown) << "the final page shows the manufacturing plan";
    EXPECT_TRUE(out.undoRestoresAutomaticDesign);
    EXPECT_TRUE(out.undoRecomputed) << "Ctrl+Z recomputes the restored design";
    EXPECT_TRUE(out.undoRestoresMesh);
    EXPECT_LT(out.undoLandmarkError, 3.0) << "the landmarks are back on the scan as picked";
    EXPECT_LT(out.undoMarkerError, 3.0) << "the markers sit on the restored scan";
    EXPECT_TRUE(out.undoClearsAlignedState);
    // Reported, not required: whether the automatic camera alone showed each landmark.
    RecordProperty("aimed_c7", out.aimedByTheHandler[0]);
    RecordProperty("aimed_asis_l", out.aimedByTheHandler[1]);
    RecordProperty("aimed_asis_r", out.aimedByTheHandler[2]);
    // The counts are printed on passing runs too, which shows how far they are from their limits.
    std::cout << "preview pixels changed by the drag: " << out.previewPixelsChanged << "\n";
    std::cout << "preview pixels red by deviation / red, blue in the design colour / section brace: "
              << out.pressurePixels << " / " << out.plainPressurePixels << ", " << out.plainDesignPixels << " / "
              << out.sectionBracePixels << ", scan overlay " << out.scanOverlayPixels << " (colour and section checks "
              << out.previewChecksMs << " ms)\n";
    std::cout << "auto camera showed C7/ASIS-L/ASIS-R: " << out.aimedByTheHandler[0] << out.aimedByTheHandler[1]
              << out.aimedByTheHandler[2] << "\n";
}

} // namespace scoliosis_alignment_e2e
