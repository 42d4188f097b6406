// A clinician opens a tilted head scan in the head measuring product. On the alignment page
// they pick each landmark (left ear, right ear, nasion) and click it on the scan, then press
// Align: the head turns into its landmark frame; undo puts the scan back exactly, and a second
// Align turns it again. On the slicing page the slices come by themselves; the widest one
// reads AP 140 and ML 120 (cephalic index 85.7); previewing it shows the legend, and the
// pointer over its AP line shows the line's read-out. Clicks and moves are real events;
// pictures come from the X screen.
#include "EndToEndSession.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "geometry/head/HeadToolIds.h"
#include "mesh/AxesHandler.h"
#include "mesh/AxesTranslationGizmo.h"
#include "mesh/IMeshModule.h"
#include "mesh/Mesh.h"
#include "mesh/MeshModelStores.h"
#include "mesh/MeshModule.h"
#include "support/StepMarks.h"
#include "support/TestEnvironment.h"
#include "tools/head/HeadAlignmentHandler.h"
#include "tools/head/HeadSlicer.h"
#include "tools/head/HeadTestMeshes.h"
#include "ui/components/tools/CranialPhotoCaptureTool.h"
#include "ui/panels/HeadAlignmentTool.h"
#include "ui/panels/HeadSlicerTool.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/HeadClinicalEvents.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/GlobalContext.h"
#include "workspace/ToolContainer.h"
#include "workspace/ToolManager.h"
#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkLineSource.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace head_pages_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;
using Vec = std::array<double, 3>;

// The scan: an ellipsoid head 120 mm wide (x), 140 mm long (y) and 130 mm high (z), with
// scanner noise, turned 20 degrees about z, 8 about x and -6 about y.
const std::array<double, 16> kTilt = test::rigidMotion(20.0, 8.0, -6.0, 0.0, 0.0, 0.0);
// Landmarks and their outward normals on the untilted head: ears on x, nasion on +y.
const Vec kLeftEar{-60.0, 0.0, 0.0};
const Vec kRightEar{60.0, 0.0, 0.0};
const Vec kNasion{0.0, 70.0, 0.0};

// Uses only the turning part of the row-major 4x4 matrix and leaves out the shifts m[3], m[7] and
// m[11], so points and directions can both go through it. For points this is exact because kTilt
// is built with no shift.
Vec turned(const Vec& p)
{
    const auto& m = kTilt;
    return {m[0] * p[0] + m[1] * p[1] + m[2] * p[2], m[4] * p[0] + m[5] * p[1] + m[6] * p[2],
            m[8] * p[0] + m[9] * p[1] + m[10] * p[2]};
}

void screenshot(AppShellWindow* shell, const char* name)
{
    fendral::test::grabScreen(shell, QStringLiteral("head_pages_e2e_") + QLatin1String(name));
}

// The order is x min, x max, y min, y max, z min, z max, so axis k has its ends at 2k and 2k + 1.
// The values are copied, so they stay the same when the mesh moves later.
std::array<double, 6> boundsOf(vtkPolyData* surface)
{
    std::array<double, 6> b{};
    surface->GetBounds(b.data());
    return b;
}

// The page functions below fill this in turn and the test body checks it after the program has
// closed. A step that was not reached leaves its starting value, which the checks on the measured
// numbers reject.
struct Outcome {
    std::vector<std::string> failures;
    int markersPlaced = 0;
    std::vector<int> pagePlaced;
    std::array<double, 6> alignedBounds{};
    bool moved = false;
    bool undoExact = false;
    bool realigned = false;
    // Translate mode: a drag on the +x arrow.
    std::array<double, 3> arrowShift{};
    bool shiftRigid = false;
    bool shiftUndone = false;
    double ap = 0.0;
    double ml = 0.0;
    QString apText;
    QString mlText;
    QString legendTitle;
    QStringList legendKeys;
    QString hoverText;
    bool hoverHiddenOffTheLines = false;
    std::string doneBeforeSlices;
    std::string doneWithSlices;
    // -1 is no possible share, so it marks a bubble that was never looked at.
    double slicerGreenOnScreen = -1.0;
};

// Looks at the landmark along its outward normal and clicks it.
bool clickLandmark(app::WorkspaceState& state, const Vec& landmark, const Vec& normal)
{
    // The head's own vertical, turned with the scan. The landmarks' normals have no z part on the
    // untilted head, so this stays at right angles to the viewing direction and the camera always
    // has a usable up vector.
    const Vec up = turned({0.0, 0.0, 1.0});
    return fendral::test::clickHeadLandmark(state, landmark.data(), normal.data(), up.data());
}

// Translate mode on, the view looking at the face, a drag outwards along the +x arrow: the
// head moves along x alone, as one step that a single undo takes back.
void dragTheXArrow(app::WorkspaceState& state, ui::HeadAlignmentTool* page, AppShellWindow* shell, Outcome& out)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    QTest::mouseClick(page->translateToggle(), Qt::LeftButton);
    settle(200);
    const mesh::AxesTranslationGizmo* gizmo = state.meshModule->axesHandler()->translationGizmo.get();
    // Covers both a gizmo that does not exist and one that exists but is hidden.
    if (!gizmo || !gizmo->isShown())
        return fail("translate mode showed no arrows");
    viewport::VtkWidget* view = state.vtkWidget;
    vtkRenderer* renderer = view->mainRenderingHandler()->renderer();
    const double* centre = gizmo->centre();
    vtkCamera* camera = renderer->GetActiveCamera();
    camera->SetFocalPoint(centre);
    // From here, with z up, the x axis runs straight across the picture with +x to the right, so
    // the pointer's way along the arrow is not shortened by perspective.
    camera->SetPosition(centre[0], centre[1] - 500.0, centre[2]);
    camera->SetViewUp(0.0, 0.0, 1.0);
    // The camera was placed by hand, so the clipping range must be fitted again or parts of the
    // scene could be cut away. The render that follows draws the view from the new place before
    // screen points are computed.
    renderer->ResetCameraClippingRange();
    view->renderWindow()->Render();
    settle(300);
    screenshot(shell, "3b_translate_mode");

    const std::vector<double> before = fendral::test::workingCoordinates(state);
    // Distance from the gizmo's centre to a point near the arrow's end: an arrow placed 10 from
    // the centre and 50 long would be gripped at 10 + 0.8 * 50 = 50.
    const double onArrow =
        gizmo->arrowActors()[0]->GetPosition()[0] - centre[0] + 0.8 * gizmo->arrowLength(); // the tip
    std::vector<QPoint> path;
    // Gives 25 points, 0.5 apart, so the drag covers 24 * 0.5 = 12 along x. They are all turned
    // into widget points before the drag starts, so the gizmo moving along with the head cannot
    // bend the path.
    for (int i = 0; i <= 24; ++i) {
        const double along[3] = {centre[0] + onArrow + 0.5 * i, centre[1], centre[2]};
        path.push_back(fendral::test::widgetPointOf(view, along));
    }
    fendral::test::dragThrough(view, path);
    if (!waitUntil([&] { return fendral::test::workingCoordinates(state) != before; }, 30000))
        return fail("a drag on the +x arrow did not move the head");
    settle(300);
    screenshot(shell, "3c_moved_along_x");
    const std::vector<double> after = fendral::test::workingCoordinates(state);
    // The shift of the first point is the measure for all the others.
    for (int k = 0; k < 3; ++k)
        out.arrowShift[static_cast<std::size_t>(k)] =
            after[static_cast<std::size_t>(k)] - before[static_cast<std::size_t>(k)];
    // The sizes are compared first, so the loop below cannot read past the end of the older list.
    out.shiftRigid = after.size() == before.size();
    // The coordinates lie in one flat list, so i % 3 is the axis: entry 7 is the y of the third
    // point. The loop ends at the first point that moved differently.
    for (std::size_t i = 0; out.shiftRigid && i < after.size(); ++i)
        out.shiftRigid = std::abs(after[i] - before[i] - out.arrowShift[i % 3]) < 1e-4; // float coordinates

    state.workspace->model()->requestUndo();
    waitUntil([&] { return fendral::test::workingCoordinates(state) == before; }, 30000);
    // Compared exactly and not within a tolerance. Subtracting the shift again could leave
    // rounding in some points, and that would fail here.
    out.shiftUndone = fendral::test::workingCoordinates(state) == before;
    // Leaves translate mode, so the slicing page is opened without it.
    QTest::mouseClick(page->translateToggle(), Qt::LeftButton);
    settle(100);
}

// Leaves the head aligned for measureOnTheSlicer: the second Align is not undone, and the drag
// after it is. The slicing step needs this, because the slice at height 0 is the widest one only
// in the landmark frame.
void alignOnThePage(app::WorkspaceState& state, AppShellWindow* shell, Outcome& out)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    std::string why;
    auto* page = fendral::test::showStepPage<ui::HeadAlignmentTool>(shell, state, QStringLiteral("head_align"), &why);
    if (!page)
        return fail(why);
    // Where the import put the head: the tilted ellipsoid's box centre.
    const auto box = boundsOf(fendral::test::workingMesh(state)->polyData);
    // The ellipsoid was built around the origin and its turned box is still centred there, so the
    // box centre now is the import's shift. A box from 38 to 162 along x means the head was moved
    // by 100.
    const Vec offset{(box[0] + box[1]) / 2, (box[2] + box[3]) / 2, (box[4] + box[5]) / 2};
    screenshot(shell, "1_alignment_page");

    // The numbers are the landmark types the page's buttons are asked for, and the same ones come
    // back from placedLandmarks().
    const struct {
        int type;
        Vec point;
    } landmarks[] = {{3, kLeftEar}, {4, kRightEar}, {5, kNasion}};
    for (const auto& landmark : landmarks) {
        QTest::mouseClick(page->landmarkButton(landmark.type), Qt::LeftButton);
        settle(100);
        // Dividing by the half axes gives unit vectors: the left ear becomes (-1, 0, 0) and the
        // nasion (0, 1, 0). A direction is only turned and gets no offset.
        const Vec normal = turned({landmark.point[0] / 60.0, landmark.point[1] / 70.0, 0.0});
        Vec at = turned(landmark.point);
        // Added after the turn, in the order the scan itself went through: tilted in the file,
        // then moved by the import.
        for (int k = 0; k < 3; ++k)
            at[k] += offset[k];
        if (!clickLandmark(state, at, normal)) {
            auto* tool =
                state.toolContainer->getTool<tools::headanalysis::HeadAlignmentHandler>(core::ToolHeadAlignment);
            // The message carries the tool, view mode and pending marker at that moment, to tell a
            // click that missed the head from a landmark button that did not take effect. A
            // pending value of -1 can also mean that the tool was not found.
            return fail("landmark " + std::to_string(landmark.type) + " was not placed; active tool " +
                        std::to_string(state.toolManager->activeTool()) + ", view mode " +
                        std::to_string(state.vtkWidget->interactorStyle()->mode()) + ", pending " +
                        std::to_string(tool ? tool->pendingHeadMarkerType() : -1));
        }
        settle(200);
    }
    // The markers kept by the mesh module and the landmarks the page reports are recorded
    // separately, so a page that falls out of step with the markers is noticed.
    out.markersPlaced = static_cast<int>(state.meshModule->headMarkerHandler()->markers.size());
    out.pagePlaced = page->placedLandmarks();
    screenshot(shell, "2_landmarks_placed");

    // The scan before any alignment. All three later comparisons use it: Align must differ from
    // it, undo must equal it and the second Align must differ again.
    const std::vector<double> scan = fendral::test::workingCoordinates(state);
    QTest::mouseClick(page->alignToggle(), Qt::LeftButton);
    if (!waitUntil([&] { return fendral::test::workingCoordinates(state) != scan; }, 30000))
        return fail("Align did not move the head");
    out.moved = true;
    settle(500);
    // Taken before the undo, while the head is in its landmark frame.
    out.alignedBounds = boundsOf(fendral::test::workingMesh(state)->polyData);
    screenshot(shell, "3_aligned");

    state.workspace->model()->requestUndo();
    waitUntil([&] { return fendral::test::workingCoordinates(state) == scan; }, 30000);
    out.undoExact = fendral::test::workingCoordinates(state) == scan;
    screenshot(shell, "4_undone");

    QTest::mouseClick(page->alignToggle(), Qt::LeftButton);
    // One click has to be enough, so after the undo the toggle must be ready to align again.
    out.realigned = waitUntil([&] { return fendral::test::workingCoordinates(state) != scan; }, 30000);
    settle(300);
    // When the second Align fails the drag is left out, and the arrow shift stays 0 and fails its
    // lower limit of 5.
    if (out.realigned)
        dragTheXArrow(state, page, shell, out);
}

void measureOnTheSlicer(app::WorkspaceState& state, AppShellWindow* shell, Outcome& out)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    std::string why;
    workspace::WorkspaceModel* model = state.workspace->model();
    // Read before the page opens, since opening it is enough to start the slicing and could
    // already complete the step.
    out.doneBeforeSlices = fendral::test::doneSteps(*model);
    auto* page = fendral::test::showStepPage<ui::HeadSlicerTool>(shell, state, QStringLiteral("head_slicer"), &why);
    if (!page)
        return fail(why);
    QStandardItemModel* rows = page->sliceModel();
    int widest = -1;
    const bool filled = waitUntil(
        [&] {
            // Searched afresh on every poll. The table may be refilled in between, and a row
            // number from an earlier look could then point to another slice.
            widest = -1;
            for (int row = 0; row < rows->rowCount(); ++row) {
                // Height 0 goes through the ellipsoid's centre, where it is widest. At height 10
                // both measures shrink by the factor sqrt(1 - (10/65)^2), about 0.988, which gives
                // AP 138.3 and ML 118.6.
                const double z = rows->item(row, 0)->data(ui::HeadSlicerTool::kHeightRole).toDouble();
                if (std::abs(z) < 0.5 && rows->item(row, 1)->data(ui::HeadSlicerTool::kValueRole).isValid())
                    widest = row;
            }
            // Waits for the busy label as well, so that the values are not read while the page is
            // still at work.
            return widest >= 0 && page->busyLabel()->isHidden();
        },
        60000);
    if (!filled)
        return fail("the slicing page shows no measured slice at height 0");
    // Both the stored numbers and the shown texts are kept: the numbers are checked within 1 mm,
    // the texts must match exactly.
    out.ap = rows->item(widest, 1)->data(ui::HeadSlicerTool::kValueRole).toDouble();
    out.ml = rows->item(widest, 2)->data(ui::HeadSlicerTool::kValueRole).toDouble();
    out.apText = rows->item(widest, 1)->text();
    out.mlText = rows->item(widest, 2)->text();
    screenshot(shell, "5_slices");

    // The rectangle is in viewport coordinates, so the click is sent to the table's viewport. The
    // row is picked before Preview is pressed, so that this slice is the one shown.
    const QRect cell = page->sliceTable()->visualRect(rows->index(widest, 0));
    QTest::mouseClick(page->sliceTable()->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    settle(100);
    QTest::mouseClick(page->previewButton(), Qt::LeftButton);
    viewport::VtkWidget* view = state.vtkWidget;
    // Six rows are the complete legend, one for each key the test lists.
    if (!waitUntil([&] { return view->hudLegendRows().size() == 6; }, 30000))
        return fail("previewing the slice showed no legend");
    out.legendTitle = view->hudLegendTitle();
    for (const QVariant& row : view->hudLegendRows())
        out.legendKeys.append(row.toMap().value(QStringLiteral("key")).toString());
    settle(500);
    screenshot(shell, "6_preview");

    // The pointer three quarters out along the AP line, tried a pixel around to meet its width.
    auto* slicer = state.toolContainer->ownedHandler<tools::headanalysis::HeadSlicer>();
    // Finds the slicer's own slice by the same height limit as the table row, so the line hovered
    // below belongs to the slice that was measured. -1 means none was found.
    const int sliceId = [&] {
        for (int id : slicer->sliceIds()) {
            if (std::abs(slicer->findSlice(id)->z) < 0.5)
                return id;
        }
        return -1;
    }();
    if (sliceId < 0)
        return fail("no slice at height 0 in the slicer");
    const tools::headanalysis::HeadSlice* slice = slicer->findSlice(sliceId);
    const double* end = slice->apLine.source->GetPoint1();
    // Starting at the slice's centre, three quarters of the way to one end: with the end at y 70
    // that is y 52.5. This keeps clear of the centre, where the lines meet, and of the line's very
    // end.
    const double onLine[3] = {slice->center[0] + 0.75 * (end[0] - slice->center[0]),
                              slice->center[1] + 0.75 * (end[1] - slice->center[1]), slice->z};
    const QPoint target = fendral::test::widgetPointOf(view, onLine);
    // The view makes its floating label on the first read-out.
    const auto label = [view]() { return view->floatingLabel(); };
    // These counters only feed the failure message. They tell whether the pointer moves never
    // arrived or arrived without causing a read-out.
    int moves = 0;
    std::string firstMove;
    int infos = 0;
    core::EventBus* bus = state.context->eventBus;
    const auto moveId = bus->subscribe<viewport::HeadSlicerHoverMoveEvent>(
        [&](viewport::HeadSlicerHoverMoveEvent& e) {
            if (moves++ == 0)
                firstMove = std::to_string(e.x) + "," + std::to_string(e.y);
        },
        core::SubscriptionLifetime::Application);
    const auto infoId = bus->subscribe<viewport::HeadSlicerHoverInfoEvent>(
        [&](viewport::HeadSlicerHoverInfoEvent&) { ++infos; }, core::SubscriptionLifetime::Application);
    // Up to nine places within two pixels of the target, each given 400 ms; the first read-out
    // ends the search.
    for (const QPoint& nudge : {QPoint(0, 0), QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1), QPoint(2, 0),
                                QPoint(-2, 0), QPoint(0, 2), QPoint(0, -2)}) {
        QTest::mouseMove(view, target + nudge);
        if (waitUntil([&] { return label() && label()->isVisible(); }, 400)) {
            out.hoverText = label()->text();
            break;
        }
    }
    screenshot(shell, "7_hover");
    // This failure is recorded without returning, so the handlers below are still unsubscribed and
    // the remaining checks still run.
    if (out.hoverText.isEmpty()) {
        vtkRenderer* renderer = view->mainRenderingHandler()->renderer();
        renderer->SetWorldPoint(onLine[0], onLine[1], onLine[2], 1.0);
        renderer->WorldToDisplay();
        double display[3];
        // VTK counts display rows from the bottom and Qt widget rows from the top, so the two y
        // values in the message are expected to differ: in a view 600 pixels high, a display y of
        // 200 lies near widget y 400.
        renderer->GetDisplayPoint(display);
        fail("no read-out: " + std::to_string(moves) + " pointer moves, " + std::to_string(infos) +
             " read-out messages, first move at " + firstMove + ", line at " + std::to_string(display[0]) + "," +
             std::to_string(display[1]) + " widget " + std::to_string(target.x()) + "," + std::to_string(target.y()) +
             " centre " + std::to_string(slice->center[0]) + "," + std::to_string(slice->center[1]) + " end " +
             std::to_string(end[0]) + "," + std::to_string(end[1]));
    }
    QTest::mouseMove(view, QPoint(5, 5));
    // A label that was never made does not count as hidden, so this stays false when no read-out
    // ever appeared.
    out.hoverHiddenOffTheLines = waitUntil([&] { return label() && !label()->isVisible(); }, 30000);
    // Both handlers write to local variables of this function, so they must be gone before it
    // returns. For that reason there is no return between subscribing and this point.
    bus->unsubscribe(moveId);
    bus->unsubscribe(infoId);

    // The measured slices are the step's work: the strip shows it done once the next step is open.
    out.doneWithSlices = fendral::test::doneSteps(*model);
    if (!fendral::test::clickStepPage<ui::CranialPhotoCaptureTool>(shell, state, QStringLiteral("cranial_capture"),
                                                                   &why))
        return fail(why);
    settle(500);
    // Uses a new picture taken after the next step has opened, because the bubble does not show
    // the step as done while that step is still the open one.
    out.slicerGreenOnScreen =
        fendral::test::stepBubbleShare(fendral::test::grabScreen(shell, QStringLiteral("head_pages_8_slicer_done")),
                                       shell, model, QStringLiteral("head_slicer"), fendral::test::kStepDoneGreen);
}

// The order is fixed: open the scan, align it, then measure it. A failure while opening ends the
// run at once; one on the pages still reaches the close at the end.
void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath)
{
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword,
                                            QStringLiteral("Zazo Duroda Zezezozi"), scanPath, &why)) {
        out.failures.push_back(why);
        return;
    }
    WorkspaceState& state = app.workspaceState();
    settle(500);
    alignOnThePage(state, shell, out);
    // Measuring a head that was not aligned would only add misleading failures, so any earlier one
    // skips it.
    if (out.failures.empty())
        measureOnTheSlicer(state, shell, out);
    shell->close();
}

} // namespace

TEST(HeadPagesEndToEnd, PlaceLandmarksAlignUndoThenMeasureTheWidestSliceAndHoverItsLine)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    test::EllipsoidShape shape;
    // These are half axes, so the full sizes are twice as large: ML 2 * 60 = 120 and AP 2 * 70 =
    // 140. The noise below is the reason why the measured values are checked with a tolerance.
    shape.a = 60.0;
    shape.b = 70.0;
    shape.c = 65.0;
    shape.noiseMm = 0.15;
    const std::string email = "head-pages-e2e@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("head_scan.ply"), test::transformedCopy(test::makeEllipsoid(shape), kTilt), email,
        [&](ApplicationManager& app, const QString& scanPath) { drive(app, out, email, scanPath); }, out.failures));

    EXPECT_EQ(out.markersPlaced, 3);
    // The extra brackets are needed: the macro would otherwise take the commas in the list as
    // separators of its own arguments.
    EXPECT_EQ(out.pagePlaced, (std::vector<int>{3, 4, 5}));
    EXPECT_TRUE(out.moved);
    // Aligned, the head stands in its own frame again: its box is the untilted one.
    const double half[3] = {60.0, 70.0, 65.0};
    // For k = 1 this checks entries 2 and 3, the y range, against -70 and 70.
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(out.alignedBounds[2 * k], -half[k], 1.5) << "axis " << k;
        EXPECT_NEAR(out.alignedBounds[2 * k + 1], half[k], 1.5) << "axis " << k;
    }
    EXPECT_TRUE(out.undoExact) << "undo restores every point of the scan exactly";
    EXPECT_TRUE(out.realigned);
    // 12 mm of pointer travel along +x, snapped to the 5 mm steps while held near one.
    EXPECT_GE(out.arrowShift[0], 5.0);
    // Leaves half a millimetre above the 12 of pointer travel, and a head snapped to 5 or 10
    // passes as well.
    EXPECT_LE(out.arrowShift[0], 12.5);
    EXPECT_NEAR(out.arrowShift[1], 0.0, 1e-4);
    EXPECT_NEAR(out.arrowShift[2], 0.0, 1e-4);
    EXPECT_TRUE(out.shiftRigid) << "every point moves by the same offset";
    EXPECT_TRUE(out.shiftUndone) << "one undo takes the whole drag back";

    EXPECT_NEAR(out.ap, 140.0, 1.0);
    EXPECT_NEAR(out.ml, 120.0, 1.0);
    EXPECT_EQ(out.apText, QStringLiteral("140"));
    EXPECT_EQ(out.mlText, QStringLiteral("120"));
    // Cephalic index from what the page shows: ML / AP * 100.
    EXPECT_NEAR(out.ml / out.ap * 100.0, 85.7, 0.6);
    EXPECT_EQ(out.legendTitle, core::Lang::s("head_slicer_legend_title"));
    EXPECT_EQ(out.legendKeys, (QStringList{"AP", "ML", "D1", "D2", "Rmin", "Rmax"}));
    // The read-out names the line and its length: "AP 139.9" (Rmax runs along half of it).
    const QStringList readOut = out.hoverText.split(QLatin1Char(' '));
    // Stops the test here, because both parts of the read-out are indexed below.
    ASSERT_EQ(readOut.size(), 2) << out.hoverText.toStdString();
    const double length = QString(readOut[1]).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
    if (readOut[0] == QLatin1String("AP"))
        EXPECT_NEAR(length, 140.0, 1.0);
    else
        EXPECT_EQ(readOut[0], QStringLiteral("Rmax"));
    EXPECT_TRUE(out.hoverHiddenOffTheLines);
    // Read together with the next check: the step is missing from the list before the slices exist
    // and present once they are measured, so it was completed on this page.
    EXPECT_EQ(out.doneBeforeSlices.find("head_slicer"), std::string::npos) << out.doneBeforeSlices;
    EXPECT_NE(out.doneWithSlices.find("head_slicer"), std::string::npos) << out.doneWithSlices;
    EXPECT_GT(out.slicerGreenOnScreen, 0.2) << "the slicer's bubble is done-green on the X screen";
}

} // namespace head_pages_e2e
