// A clinician designing a helmet walks the cranial step by clicks alone. On the head scan with a
// flattened back quadrant she draws one bump region on the crown (draw button, four clicks on
// the head, Return, Finish), builds the future head and helmet, reads the method and the CVAI
// before and after with the pressure/gap legend, confirms the target, takes the confirmation
// back with Ctrl+Z and again with Ctrl+Y. In the layers panel over the view she copies the
// layer with "+" and mirrors the copy across the sagittal plane, switches the symmetry map on,
// sands the flattened side with one mouse stroke and keeps it with "Apply strokes" (one history
// step that survives switching the map off). In the surface push step she draws a region on
// the face side, confirms it, places the push line, sets a depth on the slider and applies.
// Clicks and keys are real events on the real widgets; pictures come from the X screen.
#include "EndToEndSession.h"
#include "PlagiocephalicHead.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/commands/CommandManager.h"
#include "core/commands/ICommand.h"
#include "core/i18n/Lang.h"
#include "geometry/shellfeatures/SymmetryField.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModule.h"
#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"
#include "tools/region/ApplyRegionPushCommand.h"
#include "tools/region/RegionPushBridge.h"
#include "tools/shellfeatures/layers/HsdLayersBridge.h"
#include "ui/QuickItemSearch.h"
#include "ui/panels/CranialSymmetryControls.h"
#include "ui/panels/CrossSectionPanel.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWidget>
#include <QTemporaryDir>
#include <QTest>

#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace helmet_cranial_road_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;

using fendral::test::kHelmetProduct;
// Three minutes, in milliseconds, for the long work: preparing the step, building, confirming,
// colouring the map and pushing. Shorter reactions of the widgets get 10 to 30 seconds.
constexpr int kWorkMs = 180000;

QImage roadPicture(AppShellWindow* shell, const char* name)
{
    return fendral::test::grabScreen(shell, QStringLiteral("helmet_cranial_road_e2e_") + QLatin1String(name));
}

// Looks at the working mesh's bounding-box centre from 400 mm along the direction, with up as
// the view's up, and renders.
void lookAtHead(WorkspaceState& state, const double direction[3], const double up[3], double height = 0.5)
{
    double bounds[6];
    fendral::test::workingMesh(state)->polyData->GetBounds(bounds);
    // height is a share of the head's height: 0 is the bottom of the box, 1 the top. For a head
    // from z = 0 to 200, a height of 0.55 looks at z = 110.
    const double focus[3] = {(bounds[0] + bounds[1]) / 2, (bounds[2] + bounds[3]) / 2,
                             bounds[4] + height * (bounds[5] - bounds[4])};
    vtkRenderer* renderer = state.vtkWidget->mainRenderingHandler()->renderer();
    vtkCamera* camera = renderer->GetActiveCamera();
    camera->SetFocalPoint(focus);
    // The distance is 400 mm only if direction has length 1, which is why the slanted view passes
    // M_SQRT1_2 twice. The up vector must not be parallel to direction, so the view from above
    // takes +y where the side views take +z.
    camera->SetPosition(focus[0] + 400 * direction[0], focus[1] + 400 * direction[1], focus[2] + 400 * direction[2]);
    camera->SetViewUp(up);
    // The near and far planes still belong to the old camera place. Without this the head could be
    // cut off or vanish after the jump.
    renderer->ResetCameraClippingRange();
    state.vtkWidget->renderWindow()->Render();
    settle(300);
}

// In the widget's own pixels, as QTest expects them. The point that lookAtHead focuses on appears
// here, so offsets from this centre land around a known place on the head.
QPoint viewCentre(viewport::VtkWidget* view)
{
    return QPoint(view->width() / 2, view->height() / 2);
}

// A real click on the chrome item at a share of its width (its vertical middle).
bool clickChromeItemAt(QQuickWidget* chrome, const QString& name, double shareOfWidth)
{
    // Returns false for an item that is missing or hidden, so no click is sent to a place where
    // nothing is shown.
    QQuickItem* item = fendral::test::findQuickItem(chrome->rootObject(), name);
    if (!item || !item->isVisible())
        return false;
    // For a slider 200 pixels wide, a share of 0.75 clicks 150 pixels from its left end. Scene
    // coordinates are also the coordinates of the QQuickWidget, which is why the click can go to
    // chrome.
    const QPointF at = item->mapToScene(QPointF(item->width() * shareOfWidth, item->height() / 2));
    QTest::mouseClick(chrome, Qt::LeftButton, Qt::NoModifier, at.toPoint());
    return true;
}

// The longest distance any point travelled, with points matched by their index. Moves of (0, 3, 4)
// and (0, 0, 1) give 5. Lists of different length cannot be matched and give -1, which is no
// possible distance; two empty lists give 0.
double largestMove(const std::vector<double>& before, const std::vector<double>& after)
{
    if (before.size() != after.size())
        return -1.0;
    double largest = 0.0;
    // Three numbers make one point, so both lists must hold whole x, y, z triples.
    for (size_t i = 0; i < before.size(); i += 3) {
        const double d = std::hypot(after[i] - before[i], after[i + 1] - before[i + 1], after[i + 2] - before[i + 2]);
        largest = std::max(largest, d);
    }
    return largest;
}

// Returns a copy, so a list taken before a step stays as it was while the mesh changes. A null
// surface gives an empty list.
std::vector<double> coordinatesOf(vtkPolyData* surface)
{
    std::vector<double> coordinates;
    if (!surface)
        return coordinates;
    coordinates.reserve(size_t(surface->GetNumberOfPoints()) * 3);
    for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i) {
        double p[3];
        surface->GetPoint(i, p);
        coordinates.insert(coordinates.end(), p, p + 3);
    }
    return coordinates;
}

// The newest command is at the back of the undo stack. The type is checked rather than the name;
// an empty stack or a null entry gives false.
bool lastCommandIsAPush(WorkspaceState& state)
{
    const auto& undo = state.commandManager->undoStack();
    return !undo.empty() && dynamic_cast<const tools::ApplyRegionPushCommand*>(undo.back().get()) != nullptr;
}

// An empty string stands for an empty stack or a null entry, so callers can compare it with a name
// without checking first.
std::string lastCommandName(WorkspaceState& state)
{
    const auto& undo = state.commandManager->undoStack();
    return undo.empty() || !undo.back() ? std::string() : undo.back()->name();
}

// Filled by the helpers below and judged by the test after the run. Many fields start at a value
// the test rejects, so a stage that was not reached shows up as a failed expectation.
struct Outcome {
    std::vector<std::string> failures;
    // Bump region.
    int regionsListed = 0;
    QString regionItem;
    // Build and confirm.
    QString buildStatus;
    bool legendShown = false;
    double legendOrangeOnScreen = 0.0;
    double legendBlueOnScreen = 0.0;
    QString confirmStatus;
    // These three start as the opposite of what is expected after confirming, undoing and redoing,
    // so none of them can pass unmeasured.
    bool confirmEnabledAfterConfirm = true;
    bool confirmEnabledAfterUndo = false;
    bool confirmEnabledAfterRedo = true;
    // Layers.
    int layersAfterPlus = 0;
    QString copyName;
    double copyMovedByMirror = 0.0;
    // The test wants a shift below 0.5 mm, so a zero here would pass without any mirroring. The
    // head's move below starts at -1 for the same reason, since exactly 0 is expected there.
    double copyCentreShift = 1e9;
    double headMovedByMirror = -1.0;
    // Symmetry.
    bool symmetryButtonsArmed = false;
    bool mapShown = false;
    double strokeMove = 0.0;
    std::string commandAfterCommit;
    double keptAfterMapOff = 0.0;
    double viewChangedByStroke = 0.0;
    // Surface push.
    int pushStage = 0;
    double pushDepth = 0.0;
    double pushMove = 0.0;
    int stageAfterApply = 0;
    bool pushRecorded = false;
};

// The camera is turned before the draw button is pressed, because the four clicks are placed by
// offsets from the view's centre and must hit the crown.
void drawBumpRegion(WorkspaceState& state, AppShellWindow* shell, ui::CrossSectionPanel* panel, Outcome& out)
{
    viewport::VtkWidget* view = state.vtkWidget;
    const double fromAbove[3] = {0.0, 0.0, 1.0};
    const double faceUp[3] = {0.0, 1.0, 0.0};
    lookAtHead(state, fromAbove, faceUp, 1.0);
    QTest::mouseClick(panel->drawRegionButton(), Qt::LeftButton);
    settle(300);
    const QPoint c = viewCentre(view);
    // In a view of 1200 x 900 pixels r is 75, which makes the region a square of 150 pixels.
    const int r = std::min(view->width(), view->height()) / 12;
    // The corners follow each other round the square; in a crossed order the outline would cut
    // through itself.
    for (const QPoint& offset : {QPoint(-r, -r), QPoint(r, -r), QPoint(r, r), QPoint(-r, r)}) {
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, c + offset);
        settle(250);
    }
    QTest::keyClick(view, Qt::Key_Return);
    // A disabled button ignores clicks, so the helper waits until Finish can be pressed.
    waitUntil([&] { return panel->finishButton()->isEnabled(); }, 10000);
    QTest::mouseClick(panel->finishButton(), Qt::LeftButton);
    waitUntil([&] { return panel->regionList()->count() > 0; }, 10000);
    out.regionsListed = panel->regionList()->count();
    // An empty list has no item 0 to read a text from.
    if (out.regionsListed > 0)
        out.regionItem = panel->regionList()->item(0)->text();
    roadPicture(shell, "1_bump_region");
}

void buildConfirmUndoRedo(AppShellWindow* shell, ui::CrossSectionPanel* panel, Outcome& out)
{
    QTest::mouseClick(panel->applyButton(), Qt::LeftButton);
    // Not being busy could also be true before the build has started, so the wait asks for an
    // enabled confirm button as well.
    waitUntil([&] { return !panel->busy() && panel->commitButton()->isEnabled(); }, kWorkMs);
    settle(600);
    const QImage built = roadPicture(shell, "2_built");
    out.buildStatus = panel->statusLabel()->text();
    out.legendShown = panel->legendBox()->isVisible();
    const QRect bar = fendral::test::deviceRectIn(built, panel->gradientBar());
    // The bar runs through shades between its end colours. The tolerance of 60 also counts the
    // shades near each end, not just the exact colour.
    out.legendOrangeOnScreen = fendral::test::shareOfColour(built, bar, QColor("#e08214"), 60.0);
    out.legendBlueOnScreen = fendral::test::shareOfColour(built, bar, QColor("#4393c3"), 60.0);

    QTest::mouseClick(panel->commitButton(), Qt::LeftButton);
    // The text is looked up by its key, so the wait works in whichever language the program runs.
    waitUntil([&] { return panel->statusLabel()->text() == core::Lang::s("hsd_commit_done"); }, kWorkMs);
    out.confirmStatus = panel->statusLabel()->text();
    out.confirmEnabledAfterConfirm = panel->commitButton()->isEnabled();
    roadPicture(shell, "3_confirmed");
    QTest::keyClick(shell, Qt::Key_Z, Qt::ControlModifier);
    // The confirm button tells the state of the history here: it is enabled again once the
    // confirmation is undone and disabled once it is redone. The redo must wait for the undo to
    // arrive, otherwise the next check would already find the button disabled.
    waitUntil([&] { return panel->commitButton()->isEnabled(); }, 30000);
    out.confirmEnabledAfterUndo = panel->commitButton()->isEnabled();
    QTest::keyClick(shell, Qt::Key_Y, Qt::ControlModifier);
    waitUntil([&] { return !panel->commitButton()->isEnabled(); }, 30000);
    out.confirmEnabledAfterRedo = panel->commitButton()->isEnabled();
}

void copyAndMirrorLayer(WorkspaceState& state, AppShellWindow* shell, QQuickWidget* chrome,
                        tools::shellfeatures::HsdLayersBridge* layers, Outcome& out)
{
    // Taken before the copy exists, to show at the end that mirroring the copy left the scan where
    // it was.
    const std::vector<double> head = fendral::test::workingCoordinates(state);
    if (!fendral::test::clickChromeItem(chrome, QStringLiteral("workspace.chrome.layers.add"))) {
        out.failures.push_back("no + in the layers panel");
        return;
    }
    waitUntil([&] { return layers->layers().size() == 2; }, 10000);
    out.layersAfterPlus = int(layers->layers().size());
    // The copy is expected first in the list. If the list is empty, value(0) gives an invalid
    // variant and the name becomes an empty string instead of crashing.
    out.copyName = layers->layers().value(0).toMap().value(QStringLiteral("name")).toString();
    // With an active id of 2 the name is hsd_layer_2. This relies on the new copy being the active
    // layer after the click.
    const std::string copyMesh = "hsd_layer_" + std::to_string(layers->activeId());
    mesh::Mesh* copy = nullptr;
    // The lookup is repeated until the mesh exists, and the assignment inside the condition keeps
    // the last result in copy. After a timeout it is still null, which the next check catches.
    waitUntil([&] { return (copy = state.meshModule->meshHandler()->getMesh(copyMesh)) != nullptr; }, 10000);
    if (!copy || !copy->polyData) {
        out.failures.push_back("the copy " + copyMesh + " was not made");
        return;
    }
    const std::vector<double> before = coordinatesOf(copy->polyData);
    double boundsBefore[6];
    copy->polyData->GetBounds(boundsBefore);
    if (!fendral::test::clickChromeItem(chrome, QStringLiteral("workspace.chrome.layers.mirror0"))) {
        out.failures.push_back("no sagittal mirror button");
        return;
    }
    // The points are read anew on each poll, through copy->polyData, so a surface replaced by the
    // mirroring is seen too.
    waitUntil([&] { return largestMove(before, coordinatesOf(copy->polyData)) > 1.0; }, 10000);
    out.copyMovedByMirror = largestMove(before, coordinatesOf(copy->polyData));
    double boundsAfter[6];
    copy->polyData->GetBounds(boundsAfter);
    // Half the difference of the sums is the shift of the box's middle along x. A box from -70 to
    // 70 that becomes -68 to 72 has shifted by (4 - 0) / 2 = 2 mm; mirrored about its own middle
    // it stays at 0.
    out.copyCentreShift = std::abs((boundsAfter[0] + boundsAfter[1]) - (boundsBefore[0] + boundsBefore[1])) / 2;
    out.headMovedByMirror = largestMove(head, fendral::test::workingCoordinates(state));
    settle(400);
    roadPicture(shell, "4_layer_mirrored");
}

// Needs the copy's stage to be over: that one leaves the copy active, and this one makes layer 1
// active before it takes the working mesh.
void sandAndCommit(WorkspaceState& state, AppShellWindow* shell, QQuickWidget* chrome,
                   tools::shellfeatures::HsdLayersBridge* layers, ui::CrossSectionPanel* panel, Outcome& out)
{
    // Back to the scan's own layer: the brush works on the working mesh.
    layers->setActive(1);
    mesh::Mesh* working = fendral::test::workingMesh(state);
    if (!clickChromeItemAt(chrome, QStringLiteral("workspace.chrome.layers.symmetry"), 0.1)) {
        out.failures.push_back("no symmetry switch in the layers panel");
        return;
    }
    out.mapShown = waitUntil(
        [&] {
            // Visible scalars alone could belong to another colouring, so the array's name is
            // compared too. The name is checked for null first, because a std::string must not be
            // built from a null pointer.
            return working->mapper->GetScalarVisibility() && working->mapper->GetArrayName() &&
                   std::string(working->mapper->GetArrayName()) == geometry::shellfeatures::kCranialSymmetryArray;
        },
        kWorkMs);
    out.symmetryButtonsArmed = panel->symmetryControls()->commitButton()->isEnabled();

    // The flattened quarter (back right, x > 0, y < 0) seen from outside at mid height.
    const double fromFlatSide[3] = {M_SQRT1_2, -M_SQRT1_2, 0.0};
    const double up[3] = {0.0, 0.0, 1.0};
    lookAtHead(state, fromFlatSide, up, 0.55);
    const QImage before = roadPicture(shell, "5_symmetry_map");
    // The reference for both later measurements: how far the stroke moved the head, and how much
    // of that is left after the map is switched off.
    const std::vector<double> unsanded = fendral::test::workingCoordinates(state);
    viewport::VtkWidget* view = state.vtkWidget;
    const QPoint c = viewCentre(view);
    const int reach = std::min(view->width(), view->height()) / 10;
    std::vector<QPoint> stroke;
    // 25 points from left to right through the centre. With a reach of 90 the x offset is -90 at
    // step 0, 0 at step 12 and 90 at step 24, while y alternates between 0 and 2 pixels.
    for (int step = 0; step <= 24; ++step)
        stroke.push_back(c + QPoint(-reach + 2 * reach * step / 24, (step % 2) * 2));
    fendral::test::dragThrough(view, stroke);
    waitUntil([&] { return largestMove(unsanded, fendral::test::workingCoordinates(state)) > 0.05; }, 20000);
    out.strokeMove = largestMove(unsanded, fendral::test::workingCoordinates(state));
    settle(600);
    const QImage sanded = roadPicture(shell, "6_sanded");
    out.viewChangedByStroke =
        fendral::test::changedShare(before, sanded, fendral::test::deviceRectIn(sanded, state.vtkWidget));

    QTest::mouseClick(panel->symmetryControls()->commitButton(), Qt::LeftButton);
    // The stroke has already moved the mesh before this click, so the geometry cannot show that it
    // was applied. The new entry in the history does.
    waitUntil([&] { return lastCommandName(state) == "CranialSandStrokeCommand"; }, 10000);
    out.commandAfterCommit = lastCommandName(state);
    // Switching the map off throws away only what was not applied.
    clickChromeItemAt(chrome, QStringLiteral("workspace.chrome.layers.symmetry"), 0.1);
    waitUntil([&] { return !working->mapper->GetScalarVisibility(); }, 20000);
    settle(300);
    // Measured from the same unsanded points as strokeMove, so equal values mean that nothing of
    // the applied stroke was lost.
    out.keptAfterMapOff = largestMove(unsanded, fendral::test::workingCoordinates(state));
}

// The order is fixed: the region is confirmed before the line is placed, and the line before the
// depth is set. The same kind of click on the head marks a corner first and a line point later.
void pushTheFace(WorkspaceState& state, AppShellWindow* shell, QQuickWidget* chrome, tools::RegionPushBridge* push,
                 Outcome& out)
{
    std::string why;
    if (!fendral::test::clickStep(state, shell, QStringLiteral("hsd_region_push"), &why)) {
        out.failures.push_back(why);
        return;
    }
    settle(800);
    const double fromFace[3] = {0.0, 1.0, 0.0};
    const double up[3] = {0.0, 0.0, 1.0};
    // Seen from +y, the face side, slightly above mid height, so the clicks round the view's
    // centre fall on the face.
    lookAtHead(state, fromFace, up, 0.55);
    viewport::VtkWidget* view = state.vtkWidget;
    const QPoint c = viewCentre(view);
    const int r = std::min(view->width(), view->height()) / 10;
    for (const QPoint& offset : {QPoint(-r, -r), QPoint(r, -r), QPoint(r, r), QPoint(-r, r)}) {
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, c + offset);
        settle(250);
    }
    fendral::test::clickChromeItem(chrome, QStringLiteral("workspace.chrome.regionPush.confirmRegion"));
    settle(300);
    // The line's two points lie at a third of r on either side of the centre, well inside the
    // region: for r = 90 at -30 and 30 pixels.
    for (const QPoint& offset : {QPoint(-r / 3, 0), QPoint(r / 3, 0)}) {
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, c + offset);
        settle(250);
    }
    // Taken before the depth is set, since the mesh already moves while the slider is being used
    // and not only on Apply.
    const std::vector<double> unpushed = fendral::test::workingCoordinates(state);
    fendral::test::clickChromeItem(chrome, QStringLiteral("workspace.chrome.regionPush.confirmLine"));
    out.pushStage = push->step();
    // Three quarters along the depth slider (-10 .. 10 mm).
    clickChromeItemAt(chrome, QStringLiteral("workspace.chrome.regionPush.depth"), 0.75);
    // Read back instead of assumed. The click falls on a whole pixel, so the depth is only near
    // -10 + 0.75 * 20 = 5 mm.
    out.pushDepth = push->depth();
    // For a depth of 5 the largest move must pass 4 mm before Apply is clicked.
    waitUntil([&] { return largestMove(unpushed, fendral::test::workingCoordinates(state)) > 0.8 * out.pushDepth; },
              kWorkMs);
    settle(800);
    roadPicture(shell, "7_pushed");
    fendral::test::clickChromeItem(chrome, QStringLiteral("workspace.chrome.regionPush.apply"));
    // The mesh has moved by now, so only the history shows whether Apply has finished.
    waitUntil([&] { return lastCommandIsAPush(state); }, kWorkMs);
    settle(400);
    out.pushMove = largestMove(unpushed, fendral::test::workingCoordinates(state));
    out.stageAfterApply = push->step();
    out.pushRecorded = lastCommandIsAPush(state);
    roadPicture(shell, "8_applied");
}

// Runs the stages on one session, each working on what the earlier ones left. A failed start ends
// the run through fail, but a stage that gives up only notes its reason and returns, and the
// following stages still run.
void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword, kHelmetProduct, scanPath, &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    settle(500);
    QQuickWidget* chrome = state.vtkWidget ? state.vtkWidget->chromeOverlay() : nullptr;
    auto* layers =
        qobject_cast<tools::shellfeatures::HsdLayersBridge*>(fendral::test::chromeObject(state.vtkWidget, "hsdLayers"));
    auto* push = qobject_cast<tools::RegionPushBridge*>(fendral::test::chromeObject(state.vtkWidget, "regionPush"));
    // qobject_cast gives null for a missing object as well as for one of another type. Checking
    // all three here lets the stages use them without further tests.
    if (!chrome || !layers || !push)
        return fail("the 3D view has no chrome or no layers or push bridge");
    if (!fendral::test::clickStep(state, shell, QStringLiteral("hsd_cranial"), &why))
        return fail(why);
    auto* panel = shell->findChild<ui::CrossSectionPanel*>();
    if (!panel || !waitUntil([&] { return panel->isVisible() && panel->prepReady(); }, kWorkMs))
        return fail("the cranial step never got ready");
    settle(500);

    drawBumpRegion(state, shell, panel, out);
    buildConfirmUndoRedo(shell, panel, out);
    copyAndMirrorLayer(state, shell, chrome, layers, out);
    sandAndCommit(state, shell, chrome, layers, panel, out);
    pushTheFace(state, shell, chrome, push, out);
    shell->close();
}

} // namespace

TEST(HelmetCranialRoadEndToEnd, BumpBuildConfirmUndoRedoLayerMirrorSandCommitAndPushByClicks)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    const std::string email = "helmet-cranial-road-e2e@clinic.test";
    Outcome out;
    // drive fills out through the reference captured here. If the run fails, the assertion ends
    // the test before the measurements are judged.
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("flattened_head.ply"), fendral::test::plagiocephalicHead(60, 96, 0.12, 44u, true), email,
        [&](ApplicationManager& app, const QString& scanPath) { drive(app, out, email, scanPath); }, out.failures));

    EXPECT_EQ(out.regionsListed, 1) << "one bump region drawn by four clicks";
    // Only the start is compared, so whatever follows the translated word in the item is left
    // open.
    EXPECT_TRUE(out.regionItem.startsWith(core::Lang::s("hsd_bump_region_item"))) << out.regionItem.toStdString();

    EXPECT_FALSE(out.buildStatus.isEmpty());
    EXPECT_TRUE(out.buildStatus.contains(QStringLiteral("CVAI"))) << out.buildStatus.toStdString();
    EXPECT_TRUE(out.legendShown) << "the pressure/gap legend shows after the build";
    EXPECT_GT(out.legendOrangeOnScreen, 0.05) << "its orange end is on the screen";
    EXPECT_GT(out.legendBlueOnScreen, 0.05) << "its blue end is on the screen";
    EXPECT_EQ(out.confirmStatus, core::Lang::s("hsd_commit_done"));
    EXPECT_FALSE(out.confirmEnabledAfterConfirm);
    EXPECT_TRUE(out.confirmEnabledAfterUndo) << "Ctrl+Z takes the confirmation back";
    EXPECT_FALSE(out.confirmEnabledAfterRedo) << "Ctrl+Y confirms again";

    EXPECT_EQ(out.layersAfterPlus, 2);
    // The copy's name is put together from the default layer name, the number 1 of the copied
    // layer and the translated suffix.
    EXPECT_EQ(out.copyName, core::Lang::s("hsd_layers_default_name") + QStringLiteral(" 1 ") +
                                core::Lang::s("hsd_layers_copy_suffix"));
    EXPECT_GT(out.copyMovedByMirror, 3.0) << "the flattened quarter moved to the other side";
    EXPECT_LT(out.copyCentreShift, 0.5) << "mirrored about its own middle";
    // Exact zero is right here: points that nobody touched are equal bit for bit, and rounding
    // plays no part.
    EXPECT_DOUBLE_EQ(out.headMovedByMirror, 0.0) << "the scan itself is not mirrored";

    EXPECT_TRUE(out.mapShown) << "the head is coloured by its deviation";
    EXPECT_TRUE(out.symmetryButtonsArmed) << "the panel's symmetry buttons follow the switch";
    EXPECT_GT(out.strokeMove, 0.05) << "the stroke pushed the flattened side out";
    // The upper limit catches a stroke that throws single points far out of the surface.
    EXPECT_LT(out.strokeMove, 15.0);
    EXPECT_GT(out.viewChangedByStroke, 0.0005) << "the sanded head reaches the screen";
    EXPECT_EQ(out.commandAfterCommit, "CranialSandStrokeCommand");
    EXPECT_NEAR(out.keptAfterMapOff, out.strokeMove, 1e-9) << "applied strokes survive switching the map off";

    EXPECT_EQ(out.pushStage, 3);
    // The 1 mm leaves room for the click's rounding to a whole pixel and for the slider's own
    // geometry.
    EXPECT_NEAR(out.pushDepth, 5.0, 1.0) << "three quarters along -10 .. 10 mm";
    EXPECT_GT(out.pushMove, 0.8 * out.pushDepth) << "the face side was pushed in by about the depth";
    // At a depth of 5 mm the two limits allow a largest move between 4 and 8 mm.
    EXPECT_LT(out.pushMove, 1.5 * out.pushDepth + 0.5);
    EXPECT_EQ(out.stageAfterApply, 1) << "Apply starts a new push";
    EXPECT_TRUE(out.pushRecorded) << "Apply is one history step";
}

} // namespace helmet_cranial_road_e2e
