// A clinician makes a hand splint from a generated flat hand with a scan's faults (noise, palm
// holes, a pinch vertex, slivers, a stray shell) in one sitting: on the finger
// rotation step they pick the "Pinky" row, draw a lasso round the little finger with Alt held,
// confirm it, switch rotation on and bend it 30 degrees by the gizmo's Y ring; on the bridge step
// they press Select Edges and click three points on the rim of the notch between index and
// middle finger, preview and apply the bridge; on the hole step they click four points on the
// palm, close the loop on the first, finish the region, generate and apply the ventilation
// holes; then Apply on the volume page and the STL export through the save dialog. The
// written file is read back with the tests' own STL reader. Clicks, drags and keys are real
// input on the program's widgets; pictures come from the X screen.
#include "../../tools/fingers/HandTestMeshes.h"
#include "EndToEndSession.h"
#include "ExportRoad.h"
#include "HoleStep.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "core/tools/ToolId.h"
#include "geometry/fingers/FingerToolIds.h"
#include "geometry/splint/SplintToolIds.h"
#include "mesh/MarkerHandler.h"
#include "mesh/Mesh.h"
#include "mesh/MeshModule.h"
#include "mesh/geom/BoundaryLoops.h"
#include "support/ScreenPicture.h"
#include "support/StlSolidReading.h"
#include "support/TestEnvironment.h"
#include "tools/fingers/FingerRotationHandler.h"
#include "tools/fingers/FingerRotationSelectionHandler.h"
#include "tools/shellfeatures/holes/HoleEvents.h"
#include "tools/splint/SplintBridgeHandler.h"
#include "ui/panels/ExportTool.h"
#include "ui/panels/FingerRotationTool.h"
#include "ui/panels/HsdHoleTool.h"
#include "ui/panels/SplintBridgeTool.h"
#include "viewport/VtkWidget.h"
#include "workspace/GlobalContext.h"
#include "workspace/ToolContainer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <vtkPolyData.h>

#include <cmath>
#include <iostream>
#include <string>
#include <vector>

namespace splint_hand_road_e2e {

using namespace fendral;
using namespace fendral::app;
using core::Vec3;
namespace holes = fendral::tools::shellfeatures;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;
using fendral::test::widgetPointOf;

constexpr int kPinky = 6;

QImage screenshot(AppShellWindow* shell, const char* name)
{
    return fendral::test::grabScreen(shell, QStringLiteral("splint_hand_road_e2e_") + QLatin1String(name));
}

// A press and release at the point, then up to timeoutMs for done().
bool clickAt(QWidget* view, QPoint at, const std::function<bool()>& done, int timeoutMs = 5000)
{
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at);
    return waitUntil(done, timeoutMs);
}

struct Outcome {
    std::vector<std::string> failures;
    // Finger rotation.
    std::size_t pinkyPoints = 0;
    std::size_t expectedPinkyPoints = 0;
    double turnedDegrees = 0.0;
    double pinkyTipMoved = 0.0;
    double palmMoved = 0.0;
    // Bridge.
    std::vector<int> bridgeStages;
    bool bridgePreviewed = false;
    bool bridgeCommitted = false;
    vtkIdType trianglesAddedByBridge = 0;
    // Ventilation holes.
    bool loopClosed = false;
    int regions = 0;
    std::vector<holes::HsdHolePreviewReadyEvent> previews;
    std::vector<holes::HsdHoleApplyFinishedEvent> applied;
    std::size_t rimsBeforeHoles = 0;
    std::size_t rimsAfterHoles = 0;
    // Volume and export.
    bool walled = false;
    QString volumeStatus;
    bool exported = false;
    QString exportQuestion;
    fendral::test::StlSolidCounts written;
    // The files written before and after the bridge (before the vents), and what the volume
    // page said of each.
    fendral::test::StlSolidCounts bridgeless;
    fendral::test::StlSolidCounts bridged;
    QString bridgelessStatus;
    QString bridgedStatus;
};

std::size_t rimCount(vtkPolyData* surface)
{
    return mesh::geom::filterClosedLoops(mesh::geom::extractBoundaryLoops(surface, false), 3).size();
}

void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath,
           const QString& exportPath, const QString& bridgelessPath, const QString& bridgedPath,
           const handtest::Hand& hand)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword, QStringLiteral("Splint"),
                                            scanPath, &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    viewport::VtkWidget* view = state.vtkWidget;
    vtkPolyData* loaded = fendral::test::workingMesh(state)->polyData;
    if (loaded->GetNumberOfPoints() != hand.surface->GetNumberOfPoints())
        return fail("the import changed the hand's points");
    // The import may move the scan rigidly: the hand's own (x, y, 0) frame as loaded.
    const fendral::test::RigidMotion motion = fendral::test::motionBetween(hand.surface, loaded);
    const auto world = [&motion](double x, double y) { return motion.apply(Vec3{x, y, 0.0}); };
    const Vec3 normal = motion.turn({0.0, 0.0, 1.0});
    const Vec3 along = motion.turn({0.0, 1.0, 0.0});
    const auto screenOf = [&](double x, double y) {
        const Vec3 p = world(x, y);
        return widgetPointOf(view, p.data());
    };
    const vtkIdType pinkyTip = hand.fingerPoints[4].back();
    const vtkIdType palmPoint = 0;
    const auto positionOf = [](vtkPolyData* surface, vtkIdType id) {
        const double* p = surface->GetPoint(id);
        return Vec3{p[0], p[1], p[2]};
    };
    const Vec3 tipBefore = positionOf(loaded, pinkyTip);
    const Vec3 palmBefore = positionOf(loaded, palmPoint);

    // Finger rotation: the Pinky row, an Alt-lasso round the little finger, Confirm, rotation on,
    // the X ring turned from 45 to 75 degrees.
    auto* fingers =
        fendral::test::clickStepPage<ui::FingerRotationTool>(shell, state, QStringLiteral("finger_rotation"), &why);
    if (!fingers)
        return fail(why);
    if (!waitUntil([&] { return fingers->rowOf(kPinky) >= 0; }, 30000))
        return fail("the page lists no Pinky row");
    fendral::test::lookAt(state, world(40, 60), normal, along, 500.0, 300);
    QListWidget* list = fingers->segmentList();
    const QRect row = list->visualItemRect(list->item(fingers->rowOf(kPinky)));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(row.left() + 4, row.center().y()));
    settle(200);
    if (list->currentRow() != fingers->rowOf(kPinky))
        return fail("clicking the Pinky row did not select it");
    std::vector<QPoint> lasso;
    const double corners[4][2] = {{71.5, 40.5}, {80.5, 40.5}, {80.5, 101}, {71.5, 101}};
    for (int side = 0; side < 4; ++side)
        for (int k = 0; k < 3; ++k) {
            const double* a = corners[side];
            const double* b = corners[(side + 1) % 4];
            lasso.push_back(screenOf(a[0] + (b[0] - a[0]) * k / 3.0, a[1] + (b[1] - a[1]) * k / 3.0));
        }
    fendral::test::altDragThrough(view, lasso);
    if (!waitUntil([&] { return fingers->confirmButton()->isVisible(); }, 10000))
        return fail("the lasso did not enter lasso editing");
    QTest::mouseClick(fingers->confirmButton(), Qt::LeftButton);
    settle(300);
    screenshot(shell, "1_pinky_lassoed");
    auto* selection =
        state.toolContainer->getTool<tools::fingers::FingerRotationSelectionHandler>(core::ToolFingerRotationSelection);
    auto* rotation = state.toolContainer->getTool<tools::fingers::FingerRotationHandler>(core::ToolFingerRotation);
    if (!selection || !rotation)
        return fail("the finger rotation tools are missing");
    for (const auto& s : selection->segments())
        if (s.id == kPinky)
            out.pinkyPoints = s.pointIds.size();
    out.expectedPinkyPoints = hand.fingerPoints[4].size();
    QTest::mouseClick(fingers->rotationToggle(), Qt::LeftButton);
    if (!waitUntil([&] { return rotation->isActive() && rotation->gizmo().visible(); }, 10000))
        return fail("switching rotation on showed no gizmo");
    const geometry::fingers::SegmentRotationState& record = rotation->states().at(kPinky);
    const Vec3 pivot = record.pivot;
    const double r = rotation->gizmoRadius();
    // Look along the Y ring's axis (across the finger, in the hand's plane) so it faces the
    // viewer, then bend the finger out of the plane: a turn in the plane would fold the palm's
    // triangles at its base.
    fendral::test::lookAt(state, pivot, record.axes[1], record.axes[0], 500.0, 300);
    std::vector<QPoint> turn;
    for (double degrees = 45.0; degrees <= 75.0 + 1e-9; degrees += 5.0) {
        const double t = degrees * M_PI / 180.0;
        const Vec3 p = pivot + (record.axes[0] * std::cos(t) - record.axes[2] * std::sin(t)) * r;
        turn.push_back(widgetPointOf(view, p.data()));
    }
    fendral::test::dragThrough(view, turn);
    settle(300);
    screenshot(shell, "2_pinky_turned");
    out.turnedDegrees = rotation->states().at(kPinky).gizmoAngles[1] * 180.0 / M_PI;
    vtkPolyData* turned = fendral::test::workingMesh(state)->polyData;
    out.pinkyTipMoved = core::length(positionOf(turned, pinkyTip) - tipBefore);
    out.palmMoved = core::length(positionOf(turned, palmPoint) - palmBefore);
    // Rotation off again, so the next step's clicks are not the gizmo's.
    QTest::mouseClick(fingers->rotationToggle(), Qt::LeftButton);
    settle(300);

    // The hand without its bridge, walled and written, the wall undone by the tool bar.
    if (!fendral::test::wallExportAndUndo(shell, state, bridgelessPath, &out.bridgeless, &out.bridgelessStatus, &why))
        return fail(why);

    // Bridge: Select Edges, then three clicks just inside the rim of the notch between index
    // and middle finger: beside it on the index, its bottom, beside it on the middle finger.
    auto* bridge = state.toolContainer->getTool<tools::splint::SplintBridgeHandler>(core::ToolSplintBridge);
    auto* bridgePage =
        fendral::test::clickStepPage<ui::SplintBridgeTool>(shell, state, QStringLiteral("splint_bridge"), &why);
    if (!bridge || !bridgePage)
        return fail(why.empty() ? "the splint workspace lacks the bridge handler" : why);
    fendral::test::lookAt(state, world(31, 65), normal, along, 200.0, 300);
    QTest::mouseClick(bridgePage->pickButton(), Qt::LeftButton);
    if (!waitUntil([&] { return bridge->stage() == 1; }, 10000))
        return fail("Select Edges did not start picking");
    const double picks[3][2] = {{25.6, 92.0}, {31.0, 39.6}, {36.4, 92.0}};
    for (const auto& p : picks) {
        const int before = bridge->stage();
        clickAt(view, screenOf(p[0], p[1]), [&] { return bridge->stage() > before; });
        out.bridgeStages.push_back(bridge->stage());
    }
    screenshot(shell, "3_bridge_edges");
    if (bridge->stage() != 4)
        return fail("the three rim clicks did not select both edges");
    if (!waitUntil([&] { return bridgePage->previewButton()->isEnabled(); }, 5000))
        return fail("Preview stays disabled after both edges");
    QTest::mouseClick(bridgePage->previewButton(), Qt::LeftButton);
    out.bridgePreviewed = waitUntil([&] { return bridge->previewActor() != nullptr; }, 30000);
    settle(300);
    screenshot(shell, "4_bridge_preview");
    const vtkIdType cellsBeforeBridge = fendral::test::workingMesh(state)->polyData->GetNumberOfCells();
    std::size_t history = state.commandManager->undoStack().size();
    QTest::mouseClick(bridgePage->applyButton(), Qt::LeftButton);
    out.bridgeCommitted = waitUntil([&] { return state.commandManager->undoStack().size() > history; }, 30000);
    if (!out.bridgeCommitted)
        return fail("the bridge did not commit");
    settle(300);
    out.trianglesAddedByBridge = fendral::test::workingMesh(state)->polyData->GetNumberOfCells() - cellsBeforeBridge;
    screenshot(shell, "5_bridged");
    // And with it, before the vents.
    if (!fendral::test::wallExportAndUndo(shell, state, bridgedPath, &out.bridged, &out.bridgedStatus, &why))
        return fail(why);

    // Ventilation holes: region drawing on, four clicks on the palm, the first clicked again to
    // close the loop, Finish region, Generate, Apply.
    core::EventBus* bus = state.context->eventBus;
    std::vector<holes::HsdHoleRegionLoopStateChangedEvent> loopStates;
    std::vector<holes::HsdHoleRegionListChangedEvent> lists;
    const auto loopsId = fendral::test::recordEvents(bus, &loopStates);
    const auto listsId = fendral::test::recordEvents(bus, &lists);
    const auto previewsId = fendral::test::recordEvents(bus, &out.previews);
    const auto appliedId = fendral::test::recordEvents(bus, &out.applied);
    ui::HsdHoleTool* holePage = fendral::test::clickHoleStep(state, shell, &why);
    if (!holePage)
        return fail(why);
    fendral::test::lookAt(state, world(30, 20), normal, along, 250.0, 300);
    QTest::mouseClick(holePage->regionToggle(), Qt::LeftButton);
    if (!waitUntil([&] { return holePage->regionToggle()->isChecked(); }, 5000))
        return fail("region drawing did not switch on");
    settle(300);
    mesh::MarkerHandler* markers = state.meshModule->markerHandler();
    const double region[4][2] = {{12.0, 8.0}, {48.0, 8.0}, {48.0, 32.0}, {12.0, 32.0}};
    for (const auto& corner : region) {
        const std::size_t count = markers->markers.size();
        if (!clickAt(
                view, screenOf(corner[0], corner[1]), [&] { return markers->markers.size() == count + 1; }, 10000))
            return fail("a click on the palm placed no marker");
    }
    const std::size_t statesBefore = loopStates.size();
    clickAt(
        view, screenOf(region[0][0], region[0][1]),
        [&] { return loopStates.size() > statesBefore && loopStates.back().closed; }, 10000);
    out.loopClosed = loopStates.size() > statesBefore && loopStates.back().closed;
    settle(300);
    screenshot(shell, "6_region_closed");
    const std::size_t listsBefore = lists.size();
    QTest::mouseClick(holePage->finishRegionButton(), Qt::LeftButton);
    waitUntil([&] { return lists.size() > listsBefore; }, 10000);
    out.regions = lists.empty() ? 0 : lists.back().count;
    QTest::mouseClick(holePage->generateButton(), Qt::LeftButton);
    waitUntil([&] { return !out.previews.empty(); }, 60000);
    settle(300);
    screenshot(shell, "7_holes_preview");
    out.rimsBeforeHoles = rimCount(fendral::test::workingMesh(state)->polyData);
    if (out.previews.empty() || !out.previews.back().ok)
        return fail("the hole preview did not come");
    QTest::mouseClick(holePage->applyButton(), Qt::LeftButton);
    waitUntil([&] { return !out.applied.empty() && holePage->applyButton()->isEnabled(); }, 120000);
    settle(300);
    screenshot(shell, "8_holes_cut");
    out.rimsAfterHoles = rimCount(fendral::test::workingMesh(state)->polyData);
    bus->unsubscribe(loopsId);
    bus->unsubscribe(listsId);
    bus->unsubscribe(previewsId);
    bus->unsubscribe(appliedId);
    if (out.applied.empty() || !out.applied.back().ok)
        return fail("the holes were not cut");

    // Volume: Apply with the page's wall.
    out.walled = fendral::test::wallByTheVolumePage(shell, state, 120000, &out.volumeStatus, &why);
    screenshot(shell, "9_walled");
    if (!out.walled)
        return fail(why);

    // Export: the page's button, the save dialog answered with the STL type and the path.
    auto* exportPage = fendral::test::clickStepPage<ui::ExportTool>(shell, state, QStringLiteral("export"), &why);
    if (!exportPage)
        return fail(why);
    bool answered = false;
    out.exported = fendral::test::exportFromPage(exportPage, exportPath, {Qt::Key_Escape, 20000, 20000, 120000, 500},
                                                 &out.exportQuestion, &answered);
    screenshot(shell, "10_exported");
    if (out.exported)
        out.written = fendral::test::readStlSolid(exportPath.toStdString());
    shell->close();
}

} // namespace

TEST(SplintHandRoadEndToEnd, TurnAFingerBridgeANotchCutVentsInARegionThenWallAndExportOneClosedSolid)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    const handtest::Hand hand = handtest::makeHand(true);
    const QString exportPath = files.filePath(QStringLiteral("hand_splint.stl"));
    const QString bridgelessPath = files.filePath(QStringLiteral("hand_splint_without_bridge.stl"));
    const QString bridgedPath = files.filePath(QStringLiteral("hand_splint_with_bridge.stl"));
    const std::string email = "splint-hand-road-e2e@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("hand_scan.ply"), hand.surface, email,
        [&](ApplicationManager& app, const QString& scanPath) {
            drive(app, out, email, scanPath, exportPath, bridgelessPath, bridgedPath, hand);
        },
        out.failures));
    ASSERT_TRUE(out.failures.empty()) << out.failures.front();

    std::cout << "[ note ] pinky tip moved " << out.pinkyTipMoved << " mm, bridge added " << out.trianglesAddedByBridge
              << " triangles, rims " << out.rimsBeforeHoles << " -> " << out.rimsAfterHoles << ", volume: \""
              << out.volumeStatus.toStdString() << "\", written: " << out.written.text() << "\n";
    EXPECT_EQ(out.pinkyPoints, out.expectedPinkyPoints) << "the lasso takes the little finger, all of it";
    EXPECT_NEAR(std::abs(out.turnedDegrees), 30.0, 1e-6);
    EXPECT_GT(out.pinkyTipMoved, 20.0) << "the finger's tip turns with it";
    EXPECT_LT(out.palmMoved, 1e-9) << "the palm stays where it was";
    EXPECT_EQ(out.bridgeStages, (std::vector<int>{2, 3, 4})) << "each rim click takes its point";
    EXPECT_TRUE(out.bridgePreviewed);
    EXPECT_TRUE(out.bridgeCommitted);
    EXPECT_GT(out.trianglesAddedByBridge, 0);
    EXPECT_TRUE(out.loopClosed) << "the click on the first point closes the loop";
    EXPECT_EQ(out.regions, 1);
    ASSERT_FALSE(out.applied.empty());
    EXPECT_TRUE(out.applied.back().ok) << out.applied.back().statusKey;
    EXPECT_GT(out.rimsAfterHoles, out.rimsBeforeHoles) << "the holes open the palm";
    EXPECT_TRUE(out.walled);
    ASSERT_TRUE(out.exported) << "asked: " << out.exportQuestion.toStdString();
    EXPECT_TRUE(out.written.oneClosedSolid()) << out.written.text();
    EXPECT_EQ(out.written.pieces, 1);
    EXPECT_EQ(out.written.openEdges, 0);
    EXPECT_EQ(out.written.wronglyWoundEdges, 0);

    // The bridge is in the file: the walled bridge changes the triangles and adds material to the one solid,
    // and the volume page says the shell holds it (and did not before it was made).
    std::cout << "[ note ] without the bridge: " << out.bridgeless.text() << "; with it: " << out.bridged.text()
              << "\n";
    EXPECT_TRUE(out.bridgeless.oneClosedSolid()) << out.bridgeless.text();
    EXPECT_TRUE(out.bridged.oneClosedSolid()) << out.bridged.text();
    EXPECT_NE(out.bridged.triangles, out.bridgeless.triangles);
    EXPECT_GT(out.bridged.volumeMm3, out.bridgeless.volumeMm3 + 1.0);
    const QString bridgeHeld = core::Lang::s("volume_elements_held_fmt").arg(core::Lang::s("volume_element_bridge"));
    EXPECT_TRUE(out.bridgedStatus.contains(bridgeHeld)) << out.bridgedStatus.toStdString();
    EXPECT_FALSE(out.bridgelessStatus.contains(core::Lang::s("volume_element_bridge")))
        << out.bridgelessStatus.toStdString();
}

} // namespace splint_hand_road_e2e
