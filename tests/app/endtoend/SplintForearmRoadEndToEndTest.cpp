// A clinician makes a forearm splint from a scanned forearm and hand (noise, small holes, a
// loose pebble) in one sitting: grows it by the page's 2 mm, starts the palmar cut, drags a
// handle of its loop, previews and confirms it; flares the cut rim along the forearm, picked by
// a click beside it; on the hole step draws a region of four clicks
// on the palm side of the forearm, closes it, generates and applies the vents; places a strap
// slot by a click and cuts it; builds the wall on the volume page and exports the STL through
// the save dialog. The written file is read back with the tests' own reader. Clicks, drags and
// keys are real input on the program's widgets; pictures come from the X screen.
#include "EndToEndSession.h"
#include "ExportRoad.h"
#include "HoleStep.h"
#include "ScanCorpus.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "core/tools/ToolId.h"
#include "geometry/splint/RimLoops.h"
#include "geometry/splint/SplintToolIds.h"
#include "mesh/MarkerHandler.h"
#include "mesh/Mesh.h"
#include "mesh/MeshModule.h"
#include "mesh/geom/BoundaryLoops.h"
#include "mesh/repair/SelfIntersectionTest.h"
#include "support/ScreenPicture.h"
#include "support/StlSolidReading.h"
#include "support/TestEnvironment.h"
#include "tools/shellfeatures/holes/HoleEvents.h"
#include "tools/splint/PalmarCutHandler.h"
#include "tools/splint/SplintEvents.h"
#include "tools/splint/SplintFlareHandler.h"
#include "tools/splint/SplintGrowHandler.h"
#include "tools/splint/StrapSlotHandler.h"
#include "ui/panels/ExportTool.h"
#include "ui/panels/HsdHoleTool.h"
#include "ui/panels/PalmarCutTool.h"
#include "ui/panels/SplintFlareTool.h"
#include "ui/panels/SplintGrowTool.h"
#include "ui/panels/StrapSlotTool.h"
#include "viewport/VtkWidget.h"
#include "workspace/GlobalContext.h"
#include "workspace/ToolContainer.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkSTLReader.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <set>
#include <string>
#include <vector>

namespace splint_forearm_road_e2e {

using namespace fendral;
using namespace fendral::app;
using core::Vec3;
namespace holes = fendral::tools::shellfeatures;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;
using fendral::test::widgetPointOf;

QImage screenshot(AppShellWindow* shell, const char* name)
{
    return fendral::test::grabScreen(shell, QStringLiteral("splint_forearm_road_e2e_") + QLatin1String(name));
}

// Cells belong to one piece when they are linked through shared points. Two shells that touch
// without sharing a point id count as 2.
int piecesOf(vtkPolyData* surface)
{
    vtkNew<vtkPolyDataConnectivityFilter> pieces;
    pieces->SetInputData(surface);
    pieces->SetExtractionModeToAllRegions();
    pieces->Update();
    return pieces->GetNumberOfExtractedRegions();
}

// The loops are lists of point ids and make sense only with the surface they came from; after an
// edit they have to be extracted again. A cut through the shell shows up as one more loop.
std::vector<std::vector<mesh::geom::PointId>> rimsOf(vtkPolyData* surface)
{
    return mesh::geom::filterClosedLoops(mesh::geom::extractBoundaryLoops(surface, false), 3);
}

// The plain mean of the loop's points, not weighted by edge length. The ids must belong to the
// given surface, and an empty loop gives the origin because the division sits inside the loop.
Vec3 centroidOf(vtkPolyData* surface, const std::vector<mesh::geom::PointId>& loop)
{
    Vec3 c{0.0, 0.0, 0.0};
    for (mesh::geom::PointId id : loop) {
        // VTK may reuse the memory behind this pointer at the next GetPoint, so the values are
        // copied into a Vec3 at once.
        const double* p = surface->GetPoint(id);
        c = c + Vec3{p[0], p[1], p[2]} * (1.0 / double(loop.size()));
    }
    return c;
}

// The surface point nearest to p.
Vec3 nearestPoint(vtkPolyData* surface, const Vec3& p)
{
    // Larger than any real distance, so the first point always replaces it. A surface without
    // points returns p itself.
    double best = 1e300;
    Vec3 nearest = p;
    for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i) {
        const double* q = surface->GetPoint(i);
        const Vec3 v{q[0], q[1], q[2]};
        const double d = core::length(v - p);
        // Strictly smaller, so the first of two equally near points wins. The result is a vertex
        // of the mesh and not a point inside a triangle, so it can lie a little off the place
        // asked for.
        if (d < best) {
            best = d;
            nearest = v;
        }
    }
    return nearest;
}

// Filled by drive step by step and read after the program has ended. The test stops at the first
// recorded failure, so the fields of steps that were not reached are not judged.
struct Outcome {
    std::vector<std::string> failures;
    bool grown = false;
    // The texts are copied out of the events, because the recorded events themselves are gone when
    // drive returns.
    std::vector<std::string> palmarStatuses;
    int handles = 0;
    bool handleDragged = false;
    bool previewShown = false;
    // Triangles left after the palmar cut divided by those of the grown scan: 30000 of 60000 gives
    // 0.5, inside the test's range of 0.3 to 0.8.
    double keptShare = 0.0;
    int piecesAfterCut = 0;
    bool flareSegmentPicked = false;
    bool flared = false;
    bool flareMovedRim = false;
    // Vents: the region's corners in the forearm's frame (across, along) and the new rims' centres.
    bool loopClosed = false;
    int regions = 0;
    std::vector<std::array<double, 2>> ventCentres;
    std::size_t rimsBeforeVents = 0;
    std::size_t rimsAfterVents = 0;
    bool ventsCut = false;
    bool slotPlaced = false;
    bool slotCut = false;
    std::size_t rimsAfterSlot = 0;
    bool walled = false;
    QString volumeStatus;
    bool exported = false;
    QString exportQuestion;
    fendral::test::StlSolidCounts written;
    // Stays at -1 until the written file has been read, so an unread file cannot pass for one with
    // 0 crossings.
    std::int64_t writtenCrossingPairs = -1;
    // The file written before the slot was cut, and what the volume page said of it.
    fendral::test::StlSolidCounts slotless;
    QString slotlessStatus;
};

// drive places the four clicks with these constants and the test judges the vents by them, so a
// change here moves both together. The region is 20 mm wide and 40 mm long.
constexpr double kRegionAcross = 10.0; // the drawn region: |across| <= 10 mm
constexpr double kRegionFrom = 60.0; // and 60 <= along <= 100 mm up the forearm
constexpr double kRegionTo = 100.0;

// Each step works on the shell the previous one left behind. The palm side is known only after the
// palmar cut, when the remaining shell lies to one side of the forearm's axis; the flare, the
// vents and the slot are all aimed through that direction. scan is the mesh that was written to
// the file and serves to find out how the import moved it.
void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath,
           const QString& exportPath, const QString& slotlessPath, vtkPolyData* scan)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword, QStringLiteral("Splint"),
                                            scanPath, &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    viewport::VtkWidget* view = state.vtkWidget;
    core::EventBus* bus = state.context->eventBus;
    vtkPolyData* loaded = fendral::test::workingMesh(state)->polyData;
    // The motion below is worked out from the two meshes as a pair, so a different number of
    // points would leave it without meaning.
    if (loaded->GetNumberOfPoints() != scan->GetNumberOfPoints())
        return fail("the import changed the scan's points");
    // The import may move the scan rigidly: the forearm's own frame (its axis along z) as loaded.
    const fendral::test::RigidMotion motion = fendral::test::motionBetween(scan, loaded);
    // turn only rotates, which suits a direction; apply in onAxis rotates and shifts, which suits
    // a point. onAxis(0.0) is the frame's origin as loaded and onAxis(60.0) lies 60 mm further up
    // the axis.
    const Vec3 axis = motion.turn({0.0, 0.0, 1.0});
    const auto onAxis = [&](double along) { return motion.apply(Vec3{0.0, 0.0, along}); };
    auto* grow = state.toolContainer->getTool<tools::splint::SplintGrowHandler>(core::ToolSplintGrow);
    auto* palmar = state.toolContainer->getTool<tools::splint::PalmarCutHandler>(core::ToolSplintPalmarCut);
    auto* strap = state.toolContainer->getTool<tools::splint::StrapSlotHandler>(core::ToolStrapSlot);
    auto* flare = state.toolContainer->getTool<tools::splint::SplintFlareHandler>(core::ToolSplintFlare);
    if (!grow || !palmar || !strap || !flare)
        return fail("the splint workspace lacks the grow, palmar cut, flare or strap slot handler");
    screenshot(shell, "1_imported");

    // Grow by the page's 2 mm.
    auto* growPage =
        fendral::test::clickStepPage<ui::SplintGrowTool>(shell, state, QStringLiteral("splint_grow"), &why);
    if (!growPage)
        return fail(why);
    // The size before the click; the grow counts as committed once the stack is larger and the
    // handler has stopped working.
    std::size_t history = state.commandManager->undoStack().size();
    QTest::mouseClick(growPage->applyButton(), Qt::LeftButton);
    out.grown = waitUntil([&] { return !grow->busy() && state.commandManager->undoStack().size() > history; }, 120000);
    if (!out.grown)
        return fail("the grow did not commit");
    // The denominator of keptShare, read after the grow so that only the palmar cut changes the
    // count.
    const vtkIdType scanCells = fendral::test::workingMesh(state)->polyData->GetNumberOfCells();

    // Palmar cut: Start, a handle dragged along the loop, Preview, Confirm.
    std::vector<tools::splint::PalmarCutStatusEvent> statuses;
    // Recording starts before the step is opened, so messages sent while it opens are caught as
    // well.
    const auto statusId = fendral::test::recordEvents(bus, &statuses);
    auto* cutPage = fendral::test::clickStepPage<ui::PalmarCutTool>(shell, state, QStringLiteral("palmar_cut"), &why);
    if (!cutPage)
        return fail(why);
    QTest::mouseClick(cutPage->startButton(), Qt::LeftButton);
    // Three conditions together: the field is there, no loop task is still running, and the field
    // is not empty. An empty keep field means that the loop does not divide the surface into a
    // part to keep and a part to remove.
    const bool loopReady = waitUntil(
        [&] { return palmar->fieldReady() && !palmar->loopTaskRunning() && !palmar->keepField().empty(); }, 120000);
    // Read before the result is checked, so the number of handles is known even when the loop is
    // refused.
    out.handles = static_cast<int>(palmar->handles().controlPoints().size());
    screenshot(shell, "2_palmar_started");
    if (!loopReady) {
        bus->unsubscribe(statusId);
        // The messages are handed over on this path too, since they are the best hint at why the
        // loop was refused.
        for (const auto& s : statuses)
            out.palmarStatuses.push_back(s.message);
        return fail("the palmar cut's loop gives no keep field");
    }
    {
        const auto& points = palmar->handles().controlPoints();
        const QPoint middle(view->width() / 2, view->height() / 2);
        int chosen = -1;
        double nearest = 1e300;
        // The last handle is never chosen, because the drag goes towards handle i + 1. With 12
        // handles, i runs from 0 to 10.
        for (int i = 0; i + 1 < out.handles; ++i) {
            const QPoint at = widgetPointOf(view, points[static_cast<std::size_t>(i)].data());
            const double d = std::hypot(at.x() - middle.x(), at.y() - middle.y());
            // The handle must lie at least 20 pixels inside the view, so that press and drag stay
            // on the widget; among those the one nearest to the middle wins.
            if (view->rect().adjusted(20, 20, -20, -20).contains(at) && d < nearest) {
                nearest = d;
                chosen = i;
            }
        }
        // When no handle is far enough inside the view there is no drag; handleDragged stays false
        // and the test reports it.
        if (chosen >= 0) {
            // A copy, because the drag changes the handler's own points and the old position is
            // needed to measure the movement.
            const auto handle = points[static_cast<std::size_t>(chosen)];
            const QPoint from = widgetPointOf(view, handle.data());
            const QPoint to = widgetPointOf(view, points[static_cast<std::size_t>(chosen + 1)].data());
            // Stops a third of the way to the neighbour, so the two handles neither meet nor
            // change their order along the loop. From (300, 200) towards (360, 200) the mouse
            // passes (315, 200) and ends at (320, 200).
            fendral::test::dragThrough(view, {from, from + (to - from) / 4, from + (to - from) / 3});
            waitUntil([&] { return !palmar->loopTaskRunning(); }, 60000);
            const auto& moved = palmar->handles().controlPoints()[static_cast<std::size_t>(chosen)];
            // Two demands: the handle moved by more than 0.5 in the mesh's units, and the changed
            // loop still yields a part to keep.
            out.handleDragged = std::hypot(moved[0] - handle[0], moved[1] - handle[1], moved[2] - handle[2]) > 0.5 &&
                                !palmar->keepField().empty();
        }
    }
    QTest::mouseClick(cutPage->previewButton(), Qt::LeftButton);
    // The button is asked for as well because the next action is a click on it.
    out.previewShown =
        waitUntil([&] { return palmar->previewActive() && cutPage->confirmButton()->isVisible(); }, 120000);
    bus->unsubscribe(statusId);
    for (const auto& s : statuses)
        out.palmarStatuses.push_back(s.message);
    screenshot(shell, "3_palmar_preview");
    if (!out.previewShown)
        return fail("the cut preview did not show");
    QTest::mouseClick(cutPage->confirmButton(), Qt::LeftButton);
    if (!waitUntil([&] { return !palmar->previewActive(); }, 30000))
        return fail("confirm did not end the preview");
    settle(300);
    // Kept as a variable that the helpers below capture by reference; it is set anew after the
    // flare.
    vtkPolyData* cut = fendral::test::workingMesh(state)->polyData;
    // The coordinates just before the flare, for the check that the flare really moved something.
    const std::vector<double> flareBefore = fendral::test::workingCoordinates(state);
    out.keptShare = double(cut->GetNumberOfCells()) / double(scanCells);
    out.piecesAfterCut = piecesOf(cut);
    screenshot(shell, "4_palmar_confirmed");

    // The palm side: from the forearm's axis towards the kept shell's middle.
    Vec3 middle{0.0, 0.0, 0.0};
    // The mean of the vertices. On a shell all around the arm it would lie near the axis; with the
    // back cut away it shifts towards the side that was kept.
    for (vtkIdType i = 0; i < cut->GetNumberOfPoints(); ++i) {
        const double* p = cut->GetPoint(i);
        middle = middle + Vec3{p[0], p[1], p[2]} * (1.0 / double(cut->GetNumberOfPoints()));
    }
    // Removes the part that runs along the axis. With the axis along z through the origin and a
    // middle of (0, -20, 80), the foot point is (0, 0, 80) and the rest is (0, -20, 0), so palm
    // becomes (0, -1, 0) and across becomes (1, 0, 0).
    const Vec3 offAxis = middle - onAxis(core::dot(middle - onAxis(0.0), axis));
    const Vec3 palm = offAxis * (1.0 / core::length(offAxis));
    const Vec3 across = core::cross(axis, palm);
    // Starts 60 mm out from the axis on the palm side and takes the nearest vertex, so the search
    // comes from outside and finds the palm surface rather than the far side.
    const auto onPalmSide = [&](double sideways, double along) {
        return nearestPoint(cut, onAxis(along) + palm * 60.0 + across * sideways);
    };
    // The counterpart of onPalmSide: sideways and along position of a point, with its distance
    // from the axis dropped. In the frame of the example above, (5, -30, 70) gives 5 and 70.
    const auto frameOf = [&](const Vec3& p) {
        const Vec3 d = p - onAxis(0.0);
        return std::array<double, 2>{core::dot(d, across), core::dot(d, axis)};
    };

    // Rim flare: Add Edge, a click on the shell just inside its cut rim along the forearm, Apply.
    auto* flarePage =
        fendral::test::clickStepPage<ui::SplintFlareTool>(shell, state, QStringLiteral("splint_flare"), &why);
    if (!flarePage)
        return fail(why);
    // The picks are mouse clicks at screen positions, so the palm side has to face the viewer
    // before the first of them.
    fendral::test::lookAt(state, onPalmSide(0.0, 60.0), palm, axis, 400.0, 300);
    QTest::mouseClick(flarePage->addEdgeButton(), Qt::LeftButton);
    std::vector<geometry::splint::RimLoop> rims = geometry::splint::extractRimLoops(cut);
    // The rim with the most points is taken as the cut rim. Small holes left from the scan have
    // rims as well, but with far fewer points.
    const auto cutRim = std::max_element(
        rims.begin(), rims.end(), [](const auto& a, const auto& b) { return a.points.size() < b.points.size(); });
    if (cutRim == rims.end())
        return fail("the cut shell has no rim");
    std::vector<Vec3> nearRim;
    for (std::size_t k = 0; k < cutRim->points.size(); k += 6) {
        const Vec3 p = cutRim->points[k];
        const double along = core::dot(p - onAxis(0.0), axis);
        // Keeps to the stretch along the forearm; 30.0 and 120.0 themselves still pass.
        if (along < 30.0 || along > 120.0)
            continue;
        const Vec3 inwards = onPalmSide(0.0, along) - p;
        // Goes 2.5 mm from the rim towards the middle of the palm side at the same height and then
        // to the nearest vertex, so the click meets the shell and not the open edge. For a
        // distance of 50 mm the factor is 0.05.
        nearRim.push_back(nearestPoint(cut, p + inwards * (2.5 / core::length(inwards))));
    }
    out.flareSegmentPicked =
        fendral::test::clickPointsUntil(view, nearRim, [&] { return flarePage->segmentList()->count() == 1; });
    if (!out.flareSegmentPicked)
        return fail("no rim segment was picked by the clicks");
    history = state.commandManager->undoStack().size();
    QTest::mouseClick(flarePage->applyButton(), Qt::LeftButton);
    out.flared =
        waitUntil([&] { return !flare->busy() && state.commandManager->undoStack().size() > history; }, 120000);
    if (!out.flared)
        return fail("the flare did not commit");
    settle(300);
    screenshot(shell, "4b_flared");
    // onPalmSide reads this variable through its reference, so from here on it returns points of
    // the flared shell, which the region's corners need.
    cut = fendral::test::workingMesh(state)->polyData;
    // A new entry in the history does not prove a change in shape; a single differing coordinate
    // does.
    out.flareMovedRim = fendral::test::workingCoordinates(state) != flareBefore;

    // Vents inside a drawn region: region drawing on, four clicks on the palm side of the
    // forearm, the first again to close the loop, Finish region, Generate, Apply.
    std::vector<holes::HsdHoleRegionLoopStateChangedEvent> loopStates;
    std::vector<holes::HsdHoleRegionListChangedEvent> lists;
    std::vector<holes::HsdHolePreviewReadyEvent> previews;
    std::vector<holes::HsdHoleApplyFinishedEvent> applied;
    // The recorders are in place before the hole step opens, so none of its events can be missed.
    const auto loopsId = fendral::test::recordEvents(bus, &loopStates);
    const auto listsId = fendral::test::recordEvents(bus, &lists);
    const auto previewsId = fendral::test::recordEvents(bus, &previews);
    const auto appliedId = fendral::test::recordEvents(bus, &applied);
    // The recorders write into vectors of this function, so they have to be off the bus before it
    // returns. Each early return up to the applied vents calls this first.
    const auto unsubscribe = [&] {
        for (const auto id : {loopsId, listsId, previewsId, appliedId})
            bus->unsubscribe(id);
    };
    ui::HsdHoleTool* holePage = fendral::test::clickHoleStep(state, shell, &why);
    if (!holePage) {
        unsubscribe();
        return fail(why);
    }
    // Aims at the middle of the region, 80 mm up the forearm, so that the four corners come into
    // view together.
    fendral::test::lookAt(state, onPalmSide(0.0, 0.5 * (kRegionFrom + kRegionTo)), palm, axis, 300.0, 300);
    QTest::mouseClick(holePage->regionToggle(), Qt::LeftButton);
    // Without this check a click meant as a corner could go to the view while region drawing is
    // off.
    if (!waitUntil([&] { return holePage->regionToggle()->isChecked(); }, 5000)) {
        unsubscribe();
        return fail("region drawing did not switch on");
    }
    settle(300);
    mesh::MarkerHandler* markers = state.meshModule->markerHandler();
    // Walks around the rectangle: (-10, 60), (10, 60), (10, 100), (-10, 100). Swapping two
    // neighbours would make the outline cross itself. The corners are computed before the first
    // click and the first one is used again to close the loop.
    const Vec3 corners[4] = {onPalmSide(-kRegionAcross, kRegionFrom), onPalmSide(kRegionAcross, kRegionFrom),
                             onPalmSide(kRegionAcross, kRegionTo), onPalmSide(-kRegionAcross, kRegionTo)};
    for (const Vec3& corner : corners) {
        // Exactly one more marker is asked for after each click, so a missed click is noticed at
        // its own corner and not later as a wrong outline.
        const std::size_t count = markers->markers.size();
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, widgetPointOf(view, corner.data()));
        if (!waitUntil([&] { return markers->markers.size() == count + 1; }, 10000)) {
            unsubscribe();
            return fail("a click on the palm side placed no marker");
        }
    }
    // Placing markers can send loop events too; only those after this count can tell that the
    // closing click worked.
    const std::size_t statesBefore = loopStates.size();
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, widgetPointOf(view, corners[0].data()));
    waitUntil([&] { return loopStates.size() > statesBefore && loopStates.back().closed; }, 10000);
    // Evaluated again after the wait, because the wait's own result is not kept.
    out.loopClosed = loopStates.size() > statesBefore && loopStates.back().closed;
    settle(300);
    screenshot(shell, "5_region_closed");
    const std::size_t listsBefore = lists.size();
    QTest::mouseClick(holePage->finishRegionButton(), Qt::LeftButton);
    waitUntil([&] { return lists.size() > listsBefore; }, 10000);
    // The latest event holds the current number of regions; 0 stands for no event at all.
    out.regions = lists.empty() ? 0 : lists.back().count;
    QTest::mouseClick(holePage->generateButton(), Qt::LeftButton);
    waitUntil([&] { return !previews.empty(); }, 60000);
    settle(300);
    screenshot(shell, "6_vents_preview");
    // Read before Apply: these are the openings that were there before the vents, among them the
    // outer rim.
    const std::vector<std::vector<mesh::geom::PointId>> rimsBefore =
        rimsOf(fendral::test::workingMesh(state)->polyData);
    out.rimsBeforeVents = rimsBefore.size();
    std::set<std::array<long, 3>> oldRims;
    // Rims are recognised by place, since the cut may renumber the points. The centre is rounded
    // to 0.1 mm: (12.34, -5.06, 80.0) becomes (123, -51, 800).
    const auto rimKey = [](const Vec3& c) {
        return std::array<long, 3>{std::lround(c[0] * 10), std::lround(c[1] * 10), std::lround(c[2] * 10)};
    };
    for (const auto& loop : rimsBefore)
        oldRims.insert(rimKey(centroidOf(fendral::test::workingMesh(state)->polyData, loop)));
    if (previews.empty() || !previews.back().ok) {
        unsubscribe();
        return fail("the vent preview did not come");
    }
    QTest::mouseClick(holePage->applyButton(), Qt::LeftButton);
    // The event tells that the cut has ended, and the enabled button that the page is ready again;
    // the mesh is read only after both.
    waitUntil([&] { return !applied.empty() && holePage->applyButton()->isEnabled(); }, 120000);
    settle(300);
    screenshot(shell, "7_vents_cut");
    unsubscribe();
    out.ventsCut = !applied.empty() && applied.back().ok;
    if (!out.ventsCut)
        return fail("the vents were not cut");
    vtkPolyData* vented = fendral::test::workingMesh(state)->polyData;
    const std::vector<std::vector<mesh::geom::PointId>> rimsAfter = rimsOf(vented);
    out.rimsAfterVents = rimsAfter.size();
    for (const auto& loop : rimsAfter) {
        const Vec3 c = centroidOf(vented, loop);
        // A rim whose rounded centre was not there before is counted as a vent. Its centre is
        // stored in the forearm's frame, where the test can compare it with the drawn region.
        if (!oldRims.count(rimKey(c)))
            out.ventCentres.push_back(frameOf(c));
    }

    // The same shell without its slot, walled and written, then the wall undone by the tool bar.
    if (!fendral::test::wallExportAndUndo(shell, state, slotlessPath, &out.slotless, &out.slotlessStatus, &why))
        return fail(why);

    // Strap slot: Add Slot, a click on the palm side near the wrist, Apply (a cut slot).
    auto* strapPage = fendral::test::clickStepPage<ui::StrapSlotTool>(shell, state, QStringLiteral("strap_slot"), &why);
    if (!strapPage)
        return fail(why);
    // Turns the view to 30 mm up the forearm, well below the vents, which start at 60.
    fendral::test::lookAt(state, onPalmSide(0.0, 30.0), palm, axis, 300.0, 300);
    QTest::mouseClick(strapPage->addSlotButton(), Qt::LeftButton);
    std::vector<Vec3> slotTargets;
    // The four heights stay at or below 40 mm, so the slot is placed on the part of the shell
    // without vents.
    for (double along : {30.0, 35.0, 25.0, 40.0})
        slotTargets.push_back(onPalmSide(0.0, along));
    // As long as no slot is listed, the condition presses Add Slot again, so each further target
    // is clicked with placing switched on.
    out.slotPlaced = fendral::test::clickPointsUntil(view, slotTargets, [&] {
        if (!strap->slotList().empty())
            return true;
        QTest::mouseClick(strapPage->addSlotButton(), Qt::LeftButton);
        return false;
    });
    if (!out.slotPlaced)
        return fail("no slot was placed by the clicks");
    settle(300);
    screenshot(shell, "8_slot_placed");
    history = state.commandManager->undoStack().size();
    QTest::mouseClick(strapPage->applyButton(), Qt::LeftButton);
    out.slotCut =
        waitUntil([&] { return !strap->busy() && state.commandManager->undoStack().size() > history; }, 120000);
    if (!out.slotCut)
        return fail("the slot cut did not commit");
    // Compared with the count after the vents. The wall exported and undone in between must
    // therefore have left the rims as they were.
    out.rimsAfterSlot = rimsOf(fendral::test::workingMesh(state)->polyData).size();
    settle(300);
    screenshot(shell, "9_slot_cut");

    // Volume: Apply with the page's wall.
    out.walled = fendral::test::wallByTheVolumePage(shell, state, 300000, &out.volumeStatus, &why);
    screenshot(shell, "10_walled");
    if (!out.walled)
        return fail(why);

    // Export through the page's button and the save dialog.
    auto* exportPage = fendral::test::clickStepPage<ui::ExportTool>(shell, state, QStringLiteral("export"), &why);
    if (!exportPage)
        return fail(why);
    bool answered = false;
    out.exported = fendral::test::exportFromPage(exportPage, exportPath, {Qt::Key_Escape, 20000, 20000, 180000, 500},
                                                 &out.exportQuestion, &answered);
    screenshot(shell, "11_exported");
    // The file is read twice for different questions: readStlSolid gives pieces, volume and
    // collapsed triangles, and the VTK reader supplies the mesh for the crossing test.
    if (out.exported) {
        out.written = fendral::test::readStlSolid(exportPath.toStdString());
        vtkNew<vtkSTLReader> reader;
        reader->SetFileName(exportPath.toLocal8Bit().constData());
        reader->Update();
        out.writtenCrossingPairs = mesh::detectSelfIntersections(reader->GetOutput(), {}).intersectingPairs;
    }
    shell->close();
}

} // namespace

// Drives one scan through the entire product and judges the written file. The same mesh goes to
// the program as a file and to drive as an object, which lets drive compare the imported scan with
// it. Two files are written, with and without the slot, so that the slot's effect can be measured.
TEST(SplintForearmRoadEndToEnd, GrowCutThePalmSideVentARegionCutASlotThenWallAndExportOneClosedSolid)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    vtkSmartPointer<vtkPolyData> scan = corpus::scanLikeForearmAndHand(300, 240, 17);
    const QString exportPath = files.filePath(QStringLiteral("forearm_splint.stl"));
    const QString slotlessPath = files.filePath(QStringLiteral("forearm_splint_without_slot.stl"));
    const std::string email = "splint-forearm-road-e2e@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("forearm_scan.ply"), scan, email,
        [&](ApplicationManager& app, const QString& scanPath) {
            drive(app, out, email, scanPath, exportPath, slotlessPath, scan);
        },
        out.failures));
    // Printed before the failures are checked, so a refused loop explains itself in the output.
    for (const std::string& s : out.palmarStatuses)
        std::cout << "[ note ] palmar cut said \"" << s << "\"\n";
    // A road that broke off leaves the later fields at their defaults, and checking them would
    // only bury the real reason.
    ASSERT_TRUE(out.failures.empty()) << out.failures.front();

    std::cout << "[ note ] kept " << out.keptShare << " of the grown scan, vents " << out.ventCentres.size()
              << ", rims " << out.rimsBeforeVents << " -> " << out.rimsAfterVents << " -> " << out.rimsAfterSlot
              << ", volume: \"" << out.volumeStatus.toStdString() << "\", written: " << out.written.text()
              << ", crossing pairs " << out.writtenCrossingPairs << "\n";
    EXPECT_TRUE(out.grown);
    for (const std::string& s : out.palmarStatuses) {
        // Compared through the translation table, so the check holds in whichever language the
        // program runs. None of the recorded messages may be one of these two, including those
        // sent during the drag.
        EXPECT_NE(s, core::Lang::s("palmar_cut_status_loop_no_split").toStdString());
        EXPECT_NE(s, core::Lang::s("palmar_cut_status_loop_unusable").toStdString());
    }
    EXPECT_GE(out.handles, 12);
    EXPECT_TRUE(out.handleDragged) << "a handle follows the mouse and its loop still splits the surface";
    EXPECT_TRUE(out.previewShown);
    // The two bounds together show that the right amount was cut: near 1 nothing would have been
    // removed, and near 0 the wrong side would have been kept.
    EXPECT_GT(out.keptShare, 0.3) << "the palm side is kept";
    EXPECT_LT(out.keptShare, 0.8) << "the back of the arm is cut away";
    EXPECT_EQ(out.piecesAfterCut, 1) << "one shell, no sliver beside it";
    EXPECT_TRUE(out.flareSegmentPicked) << "a click beside the cut rim picks a segment of it";
    EXPECT_TRUE(out.flared);
    EXPECT_TRUE(out.flareMovedRim) << "the flare reshapes the shell";
    EXPECT_TRUE(out.loopClosed);
    EXPECT_EQ(out.regions, 1);
    EXPECT_TRUE(out.ventsCut);
    EXPECT_GT(out.ventCentres.size(), 2u) << "the region gets several vents";
    for (const auto& c : out.ventCentres) {
        // The first value is across and the second along. With 1 mm of slack a vent's centre may
        // lie up to 11 mm to either side and between 59 and 101 mm up the forearm.
        EXPECT_LE(std::abs(c[0]), kRegionAcross + 1.0) << "a vent outside the drawn region, along " << c[1];
        EXPECT_GE(c[1], kRegionFrom - 1.0);
        EXPECT_LE(c[1], kRegionTo + 1.0);
    }
    EXPECT_TRUE(out.slotCut);
    EXPECT_EQ(out.rimsAfterSlot, out.rimsAfterVents + 1) << "the slot opens one hole";
    EXPECT_TRUE(out.walled);
    // The checks below read the written file, so they make sense only if there is one.
    ASSERT_TRUE(out.exported) << "asked: " << out.exportQuestion.toStdString();
    EXPECT_TRUE(out.written.oneClosedSolid()) << out.written.text();
    EXPECT_EQ(out.written.pieces, 1);
    EXPECT_EQ(out.written.collapsedTriangles, 0);
    EXPECT_EQ(out.writtenCrossingPairs, 0);

    // The slot is in the file: its walls add triangles, its opening takes material away, and
    // the volume page says the shell holds it (and did not say so before it was cut).
    std::cout << "[ note ] without the slot: " << out.slotless.text() << "\n";
    EXPECT_TRUE(out.slotless.oneClosedSolid()) << out.slotless.text();
    EXPECT_GT(out.written.triangles, out.slotless.triangles);
    // The margin of 1 cubic millimetre keeps a mere rounding difference between the two volumes
    // from passing as a slot.
    EXPECT_LT(out.written.volumeMm3, out.slotless.volumeMm3 - 1.0);
    const QString slotsHeld =
        core::Lang::s("volume_elements_held_fmt").arg(core::Lang::s("volume_element_strap_slots"));
    EXPECT_TRUE(out.volumeStatus.contains(slotsHeld)) << out.volumeStatus.toStdString();
    // Looks for the bare name of the element and not for the whole sentence, so the slot may not
    // be mentioned in any wording before it was cut.
    EXPECT_FALSE(out.slotlessStatus.contains(core::Lang::s("volume_element_strap_slots")))
        << out.slotlessStatus.toStdString();
}

} // namespace splint_forearm_road_e2e
