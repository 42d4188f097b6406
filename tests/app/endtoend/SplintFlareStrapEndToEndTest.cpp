// A clinician opens an open splint shell (a noisy tube with a notch in its rim) in the splint
// product, flares one rim picked in the 3D view with the mouse, bridges the notch with three
// clicks, places a strap slot by a click on the shell and cuts
// it with Apply, then takes both back with Ctrl+Z, each in its own step. A second road places an
// add slot by a click, turns it by dragging the gizmo's arc, applies it before the wall exists
// (it waits), builds the 3 mm wall on the volume page (the waiting slot attaches), exports the
// STL, reads it back and undoes to the imported shell. Pages are reached by clicking their steps;
// picks and drags are real mouse input; pictures come from the X screen.
#include "EndToEndSession.h"
#include "ExportRoad.h"
#include "NotchedRim.h"
#include "ScanCorpus.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/commands/CommandManager.h"
#include "geometry/splint/RimLoops.h"
#include "geometry/splint/SplintToolIds.h"
#include "mesh/Mesh.h"
#include "mesh/boolean/MeshBooleans.h"
#include "mesh/geom/BoundaryLoops.h"
#include "mesh/repair/SelfIntersectionTest.h"
#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"
#include "tools/splint/SplintBridgeHandler.h"
#include "tools/splint/SplintFlareHandler.h"
#include "tools/splint/StrapSlotHandler.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/panels/ExportTool.h"
#include "ui/panels/SplintBridgeTool.h"
#include "ui/panels/SplintFlareTool.h"
#include "ui/panels/StrapSlotTool.h"
#include "ui/panels/VolumeTool.h"
#include "viewport/VtkWidget.h"
#include "workspace/ToolContainer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <vtkActor.h>
#include <vtkFeatureEdges.h>
#include <vtkMapper.h>
#include <vtkPolyData.h>
#include <vtkSTLReader.h>

#include <cmath>
#include <iostream>
#include <string>
#include <vector>

namespace splint_flare_strap_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;

// The prefix keeps this test's pictures apart by name. The returned image is also used as data:
// drive and driveAddRoad compare two of them to measure how much of the view changed.
QImage screenshot(AppShellWindow* shell, const char* name)
{
    return fendral::test::grabScreen(shell, QStringLiteral("splint_flare_strap_e2e_") + QLatin1String(name));
}

// What drive saw, judged by the test after the program has ended. drive leaves at its first
// failure, so the defaults are chosen to fail their checks: with both loop counts still 0, the
// test expects 0 to equal 0 + 1 and reports it.
struct Outcome {
    std::vector<std::string> failures;
    bool segmentPicked = false;
    bool flareCommitted = false;
    // Share of the 3D view's picture that differs between the picked rim and the flared one; the
    // test asks for more than 0.001.
    double flareViewChange = 0.0;
    bool slotPlaced = false;
    bool slotCut = false;
    // Counted after the bridge and before the slot, so that the cut alone accounts for the
    // difference to loopsAfterCut.
    std::size_t loopsBefore = 0;
    std::size_t loopsAfterCut = 0;
    bool bridgeSelected = false;
    bool bridgeCommitted = false;
    bool bridgeUndone = false;
    bool cutUndone = false;
    bool undoneExactly = false;
};

using fendral::test::clickPointsUntil;

// Points of the shell's side (between the rims), where a click lands on the wall.
std::vector<std::array<double, 3>> sidePoints(vtkPolyData* shell)
{
    // Copies of the coordinates, not pointers into the mesh, so the list stays usable while the
    // clicks change the scene.
    std::vector<std::array<double, 3>> onSide;
    // One point in 397 keeps the number of candidate clicks small: a shell of 11200 points gives
    // at most 29 candidates before the height test below.
    for (vtkIdType i = 0; i < shell->GetNumberOfPoints(); i += 397) {
        double p[3];
        shell->GetPoint(i, p);
        // The band is in the loaded mesh's own z, with both ends left out: 25.0 is skipped, 25.1
        // is taken. It fits a shell that stands along z between these heights; a shell loaded
        // elsewhere gives an empty list and therefore no click.
        if (p[2] > 25.0 && p[2] < 45.0)
            onSide.push_back({p[0], p[1], p[2]});
    }
    return onSide;
}

// Add Slot, then clicks on the shell's side until the strap tool lists a slot.
bool placeSlotByClicks(ui::StrapSlotTool* page, tools::splint::StrapSlotHandler* strap, viewport::VtkWidget* view,
                       vtkPolyData* shell)
{
    // The page has to be in its placing state before the first click on the shell, so the button
    // comes before the search starts.
    QTest::mouseClick(page->addSlotButton(), Qt::LeftButton);
    // The condition is more than a check: while the handler lists no slot it presses Add Slot
    // again, so that the next candidate point is clicked with placing switched on. Call this with
    // an empty slot list, because a slot that is already there ends the search as if a click had
    // placed it.
    return clickPointsUntil(view, sidePoints(shell), [&] {
        if (!strap->slotList().empty())
            return true;
        QTest::mouseClick(page->addSlotButton(), Qt::LeftButton);
        return false;
    });
}

// Signs in and opens the splint product on the scan; shows the screen under the name when it fails.
bool openSplint(ApplicationManager& app, const std::string& email, const QString& scanPath, const char* name,
                std::string* why)
{
    // On failure the reason is left in why for the caller to record; the picture is taken here
    // because the window still shows the screen that stopped the sign-in or the import.
    if (fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword, QStringLiteral("Splint"), scanPath,
                                           why)) {
        settle(500);
        return true;
    }
    screenshot(app.shellWindow(), name);
    return false;
}

// The splint shell both roads open: a noisy tube with a notch in one rim.
QString writeNotchedSplintScan(const QTemporaryDir& files)
{
    // The scan lies in the caller's temporary directory, which deletes its contents when it goes
    // out of scope. The tests therefore hold that directory until the program has finished.
    const QString scanPath = files.filePath(QStringLiteral("splint_tube.ply"));
    auto tube = corpus::notchedTube(35.0, 70.0, 20.0, 25.0, 70, 160);
    // The noise goes into the mesh before it is written, so the imported coordinates that the undo
    // checks compare with already contain it.
    corpus::addScanNoise(tube, 0.1, 0.1, 9);
    // A failed write comes back as an empty name, which the tests assert on before they start the
    // program.
    return fendral::test::writeScanFile(tube, scanPath) ? scanPath : QString();
}

// Runs flare, bridge and slot in that order, each on the result of the one before, and keeps a
// copy of the coordinates ahead of each edit. The undo part walks these copies backwards: bridged,
// flared, imported. It makes no gtest checks itself; findings go into out, and a step that fails
// ends the road because the next one would have nothing to work on.
void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath)
{
    // Returns void, so "return fail(...)" records the reason and leaves drive in one statement.
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!openSplint(app, email, scanPath, "0_not_opened", &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    // The handlers tell when work is running and what was picked, while the pages are only
    // clicked. The bridge handler is fetched later, at its own step.
    auto* flare = state.toolContainer->getTool<tools::splint::SplintFlareHandler>(core::ToolSplintFlare);
    auto* strap = state.toolContainer->getTool<tools::splint::StrapSlotHandler>(core::ToolStrapSlot);
    if (!flare || !strap)
        return fail("the splint workspace lacks the flare or the strap slot handler");
    // A full copy taken before the first edit; the last undo must give back exactly these numbers.
    const std::vector<double> imported = fendral::test::workingCoordinates(state);
    // Borrowed from the working mesh and read only until the flare is applied. The later steps ask
    // workingMesh again after each edit instead of keeping this pointer.
    vtkPolyData* importedMesh = fendral::test::workingMesh(state)->polyData;

    // Flare: Add Edge, then a click on the shell next to a rim.
    auto* flarePage =
        fendral::test::clickStepPage<ui::SplintFlareTool>(shell, state, QStringLiteral("splint_flare"), &why);
    if (!flarePage)
        return fail(why);
    // Picking has to be switched on first, otherwise the clicks beside the rim would not be meant
    // for a segment.
    QTest::mouseClick(flarePage->addEdgeButton(), Qt::LeftButton);
    std::vector<std::array<double, 3>> nearRim;
    for (const geometry::splint::RimLoop& loop : geometry::splint::extractRimLoops(importedMesh)) {
        // Every eighth rim point is enough to try: a rim of 160 points gives 20 candidates.
        for (std::size_t k = 0; k < loop.points.size(); k += 8) {
            auto p = loop.points[k];
            // Moves the target off the open edge and onto the wall. A point at z 70 on a rim whose
            // centroid is at 70 passes both tests (70 > 69 and 70 > 40) and goes down to 68; a
            // point on a rim at z 0 goes up to 2.
            p[2] += p[2] > loop.centroid[2] - 1.0 && loop.centroid[2] > 40.0 ? -2.0 : 2.0;
            nearRim.push_back(p);
        }
    }
    // Asks for exactly one segment in the page's list, so the flare below works on a single known
    // pick.
    out.segmentPicked =
        clickPointsUntil(state.vtkWidget, nearRim, [&] { return flarePage->segmentList()->count() == 1; });
    if (!out.segmentPicked) {
        screenshot(shell, "1_no_segment");
        return fail("no rim segment was picked by the clicks");
    }
    settle(300);
    // The baseline for the view change is taken after the pick, so the marks of the pick itself do
    // not count as a change made by the flare.
    const QImage picked = screenshot(shell, "1_segment_picked");
    // Limits the comparison to the 3D view in the picture's own pixels; buttons and texts that
    // change on the page would otherwise raise the share.
    const QRect view = fendral::test::deviceRectIn(picked, state.vtkWidget);
    // Read before the click: a commit is recognised by the stack growing past this size, and a
    // value read afterwards could already include it.
    std::size_t history = state.commandManager->undoStack().size();
    QTest::mouseClick(flarePage->applyButton(), Qt::LeftButton);
    // Both halves are needed. A handler that is not busy may simply not have started yet, and the
    // grown stack shows that a command was really committed.
    out.flareCommitted =
        waitUntil([&] { return !flare->busy() && state.commandManager->undoStack().size() > history; }, 60000);
    if (!out.flareCommitted)
        return fail("the flare did not commit");
    settle(500);
    const QImage flared = screenshot(shell, "2_flared");
    // The state that undoing the bridge must restore.
    const std::vector<double> flaredPoints = fendral::test::workingCoordinates(state);
    out.flareViewChange = fendral::test::changedShare(picked, flared, view);

    // Bridge: Select Edges, three clicks on the rim: beside the notch, its bottom, the other side.
    auto* bridge = state.toolContainer->getTool<tools::splint::SplintBridgeHandler>(core::ToolSplintBridge);
    auto* bridgePage =
        fendral::test::clickStepPage<ui::SplintBridgeTool>(shell, state, QStringLiteral("splint_bridge"), &why);
    // Two different things can be missing here. A page that did not open has filled why, while a
    // missing handler leaves it empty, and then the fixed text is reported.
    if (!bridge || !bridgePage)
        return fail(why.empty() ? "the splint workspace lacks the bridge handler" : why);
    settle(500);
    QTest::mouseClick(bridgePage->pickButton(), Qt::LeftButton);
    // The rims are read from the flared mesh, since the flare has moved rim points and the
    // imported positions would no longer lie on the shell.
    vtkPolyData* flaredMesh = fendral::test::workingMesh(state)->polyData;
    const std::vector<geometry::splint::RimLoop> rims = geometry::splint::extractRimLoops(flaredMesh);
    // One rim has to carry the notch and the other gives the direction across the wall, so any
    // other count leaves the picks below undefined.
    if (rims.size() != 2)
        return fail("the flared shell has " + std::to_string(rims.size()) + " rims, not 2");
    const fendral::test::NotchedRim rim = fendral::test::findNotchedRim(rims);
    const geometry::splint::RimLoop& notchRim = *rim.notch;
    const geometry::splint::RimLoop& otherRim = *rim.other;
    // 1 to 2.5 mm from the rim towards the other rim, so the click lands on the wall.
    double axis[3];
    // Points from the notched rim's centroid to the other rim's, so it runs down the wall
    // whichever end of the tube has the notch.
    for (int c = 0; c < 3; ++c)
        axis[c] = otherRim.centroid[c] - notchRim.centroid[c];
    // Dividing by this length turns the offsets into distances in mesh units. With centroids at z
    // 70 and z 0 the axis is (0, 0, -70), and an offset of 1.5 lowers a point by exactly 1.5.
    const double axisLength = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    const auto clickTargets = [&](long k) {
        const auto p = notchRim.points[static_cast<std::size_t>(k)];
        std::vector<std::array<double, 3>> around;
        // Several depths for the same rim point give a pick further chances when one click misses
        // the wall.
        for (const double d : {1.5, 2.5, 1.0})
            around.push_back(
                {p[0] + d * axis[0] / axisLength, p[1] + d * axis[1] / axisLength, p[2] + d * axis[2] / axisLength});
        return around;
    };
    // The targets are worked out together before the first click, from one state of the mesh. The
    // order is the selection's order: one top corner of the notch, its bottom, the other top
    // corner.
    const std::vector<std::array<double, 3>> picks[3] = {clickTargets(rim.sideTop(-1)), clickTargets(rim.bottom),
                                                         clickTargets(rim.sideTop(1))};
    for (int i = 0; i < 3; ++i) {
        // Each pick must raise the stage above its value just before that pick; a click that hits
        // nothing leaves it unchanged and the next depth is tried.
        const int before = bridge->stage();
        if (!clickPointsUntil(state.vtkWidget, picks[i], [&] { return bridge->stage() > before; })) {
            screenshot(shell, "3_bridge_pick_missed");
            return fail("bridge pick " + std::to_string(i + 1) + " did not land");
        }
    }
    // Rising three times is not sufficient; the handler has to stand at stage 4 when the picks are
    // done.
    out.bridgeSelected = bridge->stage() == 4;
    QTest::mouseClick(bridgePage->previewButton(), Qt::LeftButton);
    settle(300);
    screenshot(shell, "3_bridge_preview");
    // Read after the preview, so that only what Apply commits can end the wait below.
    history = state.commandManager->undoStack().size();
    QTest::mouseClick(bridgePage->applyButton(), Qt::LeftButton);
    out.bridgeCommitted = waitUntil([&] { return state.commandManager->undoStack().size() > history; }, 30000);
    if (!out.bridgeCommitted)
        return fail("the bridge did not commit");
    settle(500);
    screenshot(shell, "4_bridged");
    // The state that undoing the slot cut must restore.
    const std::vector<double> bridgedPoints = fendral::test::workingCoordinates(state);
    // Counts the holes of the bridged shell, because the bridge has changed the notched rim and a
    // count from the import would mix both edits.
    out.loopsBefore = mesh::geom::filterClosedLoops(
                          mesh::geom::extractBoundaryLoops(fendral::test::workingMesh(state)->polyData, false), 3)
                          .size();

    // Strap slot: Add Slot, a click on the shell's side, Apply (a cut slot).
    auto* strapPage = fendral::test::clickStepPage<ui::StrapSlotTool>(shell, state, QStringLiteral("strap_slot"), &why);
    if (!strapPage)
        return fail(why);
    // Takes the current mesh, so the candidate points lie on the bridged shell.
    out.slotPlaced = placeSlotByClicks(strapPage, strap, state.vtkWidget, fendral::test::workingMesh(state)->polyData);
    if (!out.slotPlaced) {
        screenshot(shell, "3_no_slot");
        return fail("no slot was placed by the clicks");
    }
    settle(300);
    screenshot(shell, "5_slot_placed");
    history = state.commandManager->undoStack().size();
    QTest::mouseClick(strapPage->applyButton(), Qt::LeftButton);
    // The cut runs while the program goes on, so the wait covers both the end of the work and the
    // new entry in the history.
    out.slotCut =
        waitUntil([&] { return !strap->busy() && state.commandManager->undoStack().size() > history; }, 60000);
    if (!out.slotCut)
        return fail("the slot cut did not commit");
    settle(500);
    screenshot(shell, "6_slot_cut");
    out.loopsAfterCut = mesh::geom::filterClosedLoops(
                            mesh::geom::extractBoundaryLoops(fendral::test::workingMesh(state)->polyData, false), 3)
                            .size();

    // Each step keeps its own history: the cut is undone in the strap step, the bridge and the
    // flare in theirs.
    QTest::keyClick(shell, Qt::Key_Z, Qt::ControlModifier);
    // Compares the whole coordinate list without a tolerance. A different number of points also
    // makes the lists unequal, so points added by the cut must be gone as well.
    out.cutUndone = waitUntil([&] { return fendral::test::workingCoordinates(state) == bridgedPoints; }, 30000);
    // The next Ctrl+Z has to reach the bridge's history, which needs its step to be the open one.
    if (!fendral::test::clickStep(state, shell, QStringLiteral("splint_bridge"), &why))
        return fail(why);
    settle(300);
    QTest::keyClick(shell, Qt::Key_Z, Qt::ControlModifier);
    out.bridgeUndone = waitUntil([&] { return fendral::test::workingCoordinates(state) == flaredPoints; }, 30000);
    if (!fendral::test::clickStep(state, shell, QStringLiteral("splint_flare"), &why))
        return fail(why);
    settle(300);
    QTest::keyClick(shell, Qt::Key_Z, Qt::ControlModifier);
    out.undoneExactly = waitUntil([&] { return fendral::test::workingCoordinates(state) == imported; }, 30000);
    screenshot(shell, "7_undone");
    shell->close();
}

// What driveAddRoad saw. Some defaults are set to wrong values on purpose of the checks: one slot
// still queued, -1 slots shown and -1 bad edges all differ from the expected 0, so a step that was
// never reached cannot pass.
struct AddRoad {
    std::vector<std::string> failures;
    bool slotPlaced = false;
    double turnedDeg = 0.0;
    double turnViewChange = 0.0;
    std::size_t queuedBeforeVolume = 0;
    QString queuedNotice;
    std::size_t queuedAfterVolume = 1;
    int slotsShownInVolumeStep = -1;
    bool wallBuilt = false;
    // Growth of the triangle count through the attach, relative to the walled shell: from 40000 to
    // 41000 cells gives 0.025, printed as 2.5 %.
    double addedShare = 0.0;
    bool exported = false;
    vtkIdType exportedTriangles = 0;
    vtkIdType exportedOpenEdges = -1;
    vtkIdType exportedNonManifoldEdges = -1;
    std::int64_t exportedCrossingPairs = -1;
    bool exportedWatertight = false;
    bool undoneToImport = false;
    int undoPresses = 0;
};

// The edges of a surface used once (open) and more than twice (non-manifold).
void countBadEdges(vtkPolyData* surface, vtkIdType& open, vtkIdType& nonManifold)
{
    // Edges are matched by point ids, so the surface must share its points. Twelve loose
    // triangles, each with points of its own, would count as 36 open edges even if they formed a
    // closed box.
    vtkNew<vtkFeatureEdges> edges;
    edges->SetInputData(surface);
    edges->BoundaryEdgesOn();
    edges->NonManifoldEdgesOff();
    // vtkFeatureEdges also extracts sharp creases by default; left on, they would be counted as
    // bad edges on a perfectly closed part.
    edges->FeatureEdgesOff();
    edges->ManifoldEdgesOff();
    edges->Update();
    // Must be read before the second Update, which refills the same output with the non-manifold
    // edges.
    open = edges->GetOutput()->GetNumberOfCells();
    edges->BoundaryEdgesOff();
    edges->NonManifoldEdgesOn();
    edges->Update();
    nonManifold = edges->GetOutput()->GetNumberOfCells();
}

// Edit Mode, then a press on the middle of the active slot's rotation arc and a drag around the
// slot centre by about a quarter turn; the slot's angle afterwards.
double turnSlotByTheGizmo(ui::StrapSlotTool* page, tools::splint::StrapSlotHandler* strap, viewport::VtkWidget* view)
{
    // The button is a toggle, so a click while it is checked would switch Edit Mode off again.
    if (!page->editModeButton()->isChecked())
        QTest::mouseClick(page->editModeButton(), Qt::LeftButton);
    settle(300);
    // A negative index means that no slot is active; the first one is taken then.
    const int active = strap->overlay().activeIndex() >= 0 ? strap->overlay().activeIndex() : 0;
    vtkActor* arc = strap->overlay().arc(active);
    vtkPolyData* tube =
        arc && arc->GetMapper() ? vtkPolyData::SafeDownCast(arc->GetMapper()->GetInputAsDataSet()) : nullptr;
    // Without a drawn arc there is nothing to grip. The 0.0 returned here fails the test's demand
    // for more than 10 degrees.
    if (!tube || tube->GetNumberOfPoints() == 0)
        return 0.0;
    double grip[3];
    // The middle of the point list is used as the grip, so an arc of 200 points is gripped at
    // point 100.
    tube->GetPoint(tube->GetNumberOfPoints() / 2, grip);
    const std::array<double, 3> centre = strap->overlay().slotCentre(active);
    const QPoint from = fendral::test::widgetPointOf(view, grip);
    const QPoint pivot = fendral::test::widgetPointOf(view, centre.data());
    // Radius and angles are measured in widget pixels, because the path is a mouse path on the
    // screen and not a curve in the scene.
    const double radius = std::hypot(from.x() - pivot.x(), from.y() - pivot.y());
    // Widget y grows downwards, so a rising angle runs clockwise on the screen. The sign of the
    // resulting turn is left open; the test takes its absolute value.
    const double start = std::atan2(from.y() - pivot.y(), from.x() - pivot.x());
    std::vector<QPoint> path;
    for (int step = 0; step <= 24; ++step) {
        // 24 steps of 3.75 degrees make the quarter turn, and step 0 is the grip itself. With the
        // grip 100 pixels to the right of the pivot, step 12 lies 71 right and 71 below it, and
        // step 24 lies 100 straight below.
        const double a = start + step * (3.14159265358979323846 / 2.0) / 24.0;
        path.emplace_back(pivot.x() + static_cast<int>(std::lround(radius * std::cos(a))),
                          pivot.y() + static_cast<int>(std::lround(radius * std::sin(a))));
    }
    fendral::test::dragThrough(view, path);
    settle(300);
    return strap->slotList().empty() ? 0.0 : strap->slotList().front().rotationDeg;
}

// The order is the point of this road: the slot is applied while there is no wall, so it has to
// wait, and building the wall must then attach it. Only after that does the export show whether
// both became one closed surface.
void driveAddRoad(ApplicationManager& app, AddRoad& out, const std::string& email, const QString& scanPath,
                  const QString& exportPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!openSplint(app, email, scanPath, "add_0_not_opened", &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    auto* strap = state.toolContainer->getTool<tools::splint::StrapSlotHandler>(core::ToolStrapSlot);
    if (!strap)
        return fail("the splint workspace lacks the strap slot handler");
    const std::vector<double> imported = fendral::test::workingCoordinates(state);

    // Strap slot, Add tab: a slot placed by a click, turned by the gizmo, applied before the wall.
    auto* strapPage = fendral::test::clickStepPage<ui::StrapSlotTool>(shell, state, QStringLiteral("strap_slot"), &why);
    if (!strapPage)
        return fail(why);
    // Clicks the tab where a user would. tabRect is in the tab bar's own coordinates, which is
    // what a click sent to the tab bar needs.
    QTest::mouseClick(strapPage->modeTabs(), Qt::LeftButton, Qt::NoModifier,
                      strapPage->modeTabs()->tabRect(1).center());
    if (strapPage->modeTabs()->currentIndex() != 1)
        return fail("a click on the Add tab did not select it");
    out.slotPlaced = placeSlotByClicks(strapPage, strap, state.vtkWidget, fendral::test::workingMesh(state)->polyData);
    if (!out.slotPlaced) {
        screenshot(shell, "add_1_no_slot");
        return fail("no slot was placed by the clicks");
    }
    settle(300);
    // Taken right before the drag, so its comparison with the turned picture holds the turn and
    // not the placing of the slot.
    const QImage placed = screenshot(shell, "add_1_slot_placed");
    out.turnedDeg = turnSlotByTheGizmo(strapPage, strap, state.vtkWidget);
    const QImage turned = screenshot(shell, "add_2_slot_turned");
    out.turnViewChange =
        fendral::test::changedShare(placed, turned, fendral::test::deviceRectIn(turned, state.vtkWidget));
    const std::size_t historyBeforeApply = state.commandManager->undoStack().size();
    // Set up before the click, because a modal alert raised by Apply would keep the click from
    // returning until somebody answers it.
    fendral::test::answerNextAlert(&out.queuedNotice, 20000);
    QTest::mouseClick(strapPage->applyButton(), Qt::LeftButton);
    // The result of the wait is not used; the size read below goes to the test, which reports a
    // queue that stayed empty.
    waitUntil([&] { return !strap->queuedAddSlots().empty(); }, 10000);
    settle(300);
    out.queuedBeforeVolume = strap->queuedAddSlots().size();
    screenshot(shell, "add_3_queued");
    // Waiting must leave no trace in the history: an added entry would mean that the surface was
    // edited before it had a wall.
    if (state.commandManager->undoStack().size() != historyBeforeApply)
        return fail("an add slot applied before the wall changed the surface");

    // Volume: 3 mm typed, Apply Volume; the waiting slot attaches to the walled shell.
    auto* volumePage = fendral::test::clickStepPage<ui::VolumeTool>(shell, state, QStringLiteral("volume"), &why);
    if (!volumePage)
        return fail(why);
    settle(300);
    out.slotsShownInVolumeStep = strap->overlay().slotCount();
    ui::LengthSpinBox* thickness = volumePage->thicknessBox();
    thickness->setFocus();
    // Selects the old text so that the typed 3 replaces it; otherwise the digit would join the
    // number already there. Return then commits the entry.
    QTest::keyClick(thickness, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(thickness, QStringLiteral("3"));
    QTest::keyClick(thickness, Qt::Key_Return);
    if (std::abs(thickness->value() - 3.0) > 1e-9)
        return fail("typing 3 did not set the wall thickness");
    QTest::mouseClick(volumePage->applyButton(), Qt::LeftButton);
    // The mesh is fetched anew at each check instead of being kept from before the click. The
    // enabled button is asked for as well, so the page has finished its work and not just marked
    // the mesh.
    out.wallBuilt = waitUntil(
        [&] {
            mesh::Mesh* mesh = fendral::test::workingMesh(state);
            return volumePage->applyButton()->isEnabled() && mesh && mesh->volumeApplied;
        },
        300000);
    if (!out.wallBuilt)
        return fail("Apply Volume built no wall: " + volumePage->statusLabel()->text().toStdString());
    // The baseline for addedShare, so it has to be read before the waits for the attach; a count
    // taken after them would already contain the strap part.
    const vtkIdType walledCells = fendral::test::workingMesh(state)->polyData->GetNumberOfCells();
    // The attach runs on a worker once the wall is announced; a failed one keeps the slot queued.
    waitUntil([&] { return strap->queuedAddSlots().empty() || strap->busy(); }, 20000);
    // Second half of a double wait. The first half ends when the attach has started or is already
    // done; waiting for "not busy" alone would succeed at once if the worker had not begun.
    waitUntil([&] { return !strap->busy(); }, 300000);
    settle(800);
    out.queuedAfterVolume = strap->queuedAddSlots().size();
    screenshot(shell, "add_4_walled_with_strap");
    const vtkIdType attachedCells = fendral::test::workingMesh(state)->polyData->GetNumberOfCells();
    // The guard avoids dividing by zero on an empty mesh; the share is then 0 and fails the test's
    // check.
    out.addedShare = walledCells > 0 ? double(attachedCells - walledCells) / double(walledCells) : 0.0;

    // Export: the page's button, the save dialog answered with the STL type and the path.
    auto* exportPage = fendral::test::clickStepPage<ui::ExportTool>(shell, state, QStringLiteral("export"), &why);
    if (!exportPage)
        return fail(why);
    bool answered = false;
    QString question;
    out.exported = fendral::test::exportFromPage(exportPage, exportPath, {}, &question, &answered);
    screenshot(shell, "add_5_exported");
    if (!out.exported)
        return fail("nothing was exported to the chosen file" +
                    (question.isEmpty() ? std::string() : ": asked " + question.toStdString()));
    vtkNew<vtkSTLReader> reader;
    // The reader takes a narrow file name, so the path goes through the local encoding. The
    // temporary bytes last until the call returns, and the reader keeps its own copy.
    reader->SetFileName(exportPath.toLocal8Bit().constData());
    reader->Update();
    vtkPolyData* read = reader->GetOutput();
    out.exportedTriangles = read->GetNumberOfCells();
    // An STL file stores each triangle with its own corners. vtkSTLReader merges equal points by
    // default, which lets the edge count see neighbours at all.
    countBadEdges(read, out.exportedOpenEdges, out.exportedNonManifoldEdges);
    out.exportedWatertight = mesh::isWatertight(read);
    // A separate question from the edges: a surface can have exactly two triangles on each edge
    // and still pass through itself.
    out.exportedCrossingPairs = mesh::detectSelfIntersections(read, {}).intersectingPairs;

    // Undo back to the imported shell by clicks: the attach and the wall in the volume step,
    // then whatever the strap step holds.
    for (const char* step : {"volume", "strap_slot"}) {
        // The newest edits belong to the volume step, so its history is emptied first.
        if (!fendral::test::clickStep(state, shell, QLatin1String(step), &why))
            return fail(why);
        settle(300);
        // Four presses per step is the limit, and the loop stops as soon as the import is reached.
        // The strap step is still opened after that, but gets no further press.
        for (int press = 0; press < 4 && !out.undoneToImport; ++press) {
            // The tool bar's Undo: after the save dialog closes, with no window manager, the shell
            // is not always the active window again, and Ctrl+Z would go nowhere.
            const std::vector<double> before = fendral::test::workingCoordinates(state);
            if (!fendral::test::clickShownItem(shell, QStringLiteral("toolbarUndoButton")))
                return fail("the tool bar has no Undo button");
            ++out.undoPresses;
            // No change within the wait is taken to mean that this step has nothing left to undo,
            // and the road moves on to the next step.
            if (!waitUntil([&] { return fendral::test::workingCoordinates(state) != before; }, 30000))
                break;
            out.undoneToImport = fendral::test::workingCoordinates(state) == imported;
        }
    }
    settle(300);
    screenshot(shell, "add_6_undone");
    shell->close();
}

} // namespace

// out lives outside the callback because drive fills it by reference while the program runs and
// the checks read it afterwards. Most checks are EXPECT, so one run reports each step that went
// wrong and not just the first.
TEST(SplintFlareStrapEndToEnd, FlareARimPickedInTheViewCutASlotPlacedByAClickAndUndoBoth)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    const QString scanPath = writeNotchedSplintScan(files);
    ASSERT_FALSE(scanPath.isEmpty());
    const std::string email = "splint-flare-strap-e2e@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramWithBackend(
        email, [&](ApplicationManager& app) { drive(app, out, email, scanPath); }, out.failures));

    EXPECT_TRUE(out.segmentPicked) << "a click next to the rim adds a segment";
    EXPECT_TRUE(out.flareCommitted);
    EXPECT_GT(out.flareViewChange, 0.001) << "the flared rim shows on screen";
    EXPECT_TRUE(out.bridgeSelected) << "three clicks select both arcs";
    EXPECT_TRUE(out.bridgeCommitted);
    EXPECT_TRUE(out.bridgeUndone) << "Ctrl+Z in the bridge step gives the flared shell back exactly";
    EXPECT_TRUE(out.slotPlaced) << "a click on the shell places a slot";
    EXPECT_TRUE(out.slotCut);
    // Compares counts and not positions: 2 rims before the cut must become 3.
    EXPECT_EQ(out.loopsAfterCut, out.loopsBefore + 1) << "the slot opens one hole";
    EXPECT_TRUE(out.cutUndone) << "Ctrl+Z in the strap step gives the bridged shell back exactly";
    EXPECT_TRUE(out.undoneExactly) << "Ctrl+Z in the flare step gives the imported shell back exactly";
}

// Follows one slot from the click to the written file. The temporary directory holds the scan and
// the STL, so the file is still there when driveAddRoad reads it back.
TEST(SplintFlareStrapEndToEnd, AnAddSlotTurnedByTheGizmoWaitsForTheWallAttachesAndExportsClosed)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    const QString scanPath = writeNotchedSplintScan(files);
    ASSERT_FALSE(scanPath.isEmpty());
    const QString exportPath = files.filePath(QStringLiteral("splint.stl"));
    const std::string email = "splint-strap-add-e2e@clinic.test";
    AddRoad out;
    ASSERT_TRUE(fendral::test::runProgramWithBackend(
        email, [&](ApplicationManager& app) { driveAddRoad(app, out, email, scanPath, exportPath); }, out.failures));

    // Printed ahead of the checks, so the measured values are there for a failed run too.
    std::cout << "[ note ] turned " << out.turnedDeg << " deg, strap added " << 100.0 * out.addedShare
              << " % triangles, exported " << out.exportedTriangles << " triangles, " << out.undoPresses
              << " undo presses\n";
    EXPECT_TRUE(out.slotPlaced) << "a click on the shell places a slot";
    // The mouse travels a quarter turn, but the bound is only 10 degrees: the check is that the
    // gizmo follows, not how closely.
    EXPECT_GT(std::abs(out.turnedDeg), 10.0) << "dragging the gizmo's arc turns the slot";
    EXPECT_GT(out.turnViewChange, 0.001) << "the turned part shows on screen";
    EXPECT_EQ(out.queuedBeforeVolume, 1u) << "an add slot applied before the wall waits";
    EXPECT_FALSE(out.queuedNotice.isEmpty()) << "the page says the slot waits for the volume step";
    EXPECT_EQ(out.slotsShownInVolumeStep, 0) << "the strap gizmo leaves the view with its step";
    EXPECT_TRUE(out.wallBuilt);
    EXPECT_EQ(out.queuedAfterVolume, 0u) << "the wall attaches the waiting slot";
    EXPECT_GT(out.addedShare, 0.0) << "the strap part is united with the wall";
    // Stops here when nothing was written, since the counts below would still hold their -1
    // defaults and say nothing about a file.
    ASSERT_TRUE(out.exported);
    EXPECT_GT(out.exportedTriangles, 0);
    EXPECT_EQ(out.exportedOpenEdges, 0) << "the exported STL is closed";
    EXPECT_EQ(out.exportedNonManifoldEdges, 0) << "the exported STL is manifold";
    EXPECT_TRUE(out.exportedWatertight);
    EXPECT_EQ(out.exportedCrossingPairs, 0) << "no two triangles of the exported STL cross";
    EXPECT_TRUE(out.undoneToImport) << "Undo gives the imported shell back exactly (" << out.undoPresses << " presses)";
}

} // namespace splint_flare_strap_e2e
