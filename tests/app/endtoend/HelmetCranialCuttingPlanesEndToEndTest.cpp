// A clinician designing a helmet opens the cranial step on a head scan with a flattened back
// quadrant, scrolls the side panel down to the cutting planes and clicks "Add cutting plane":
// a coloured line runs over the crown and the plane's section with its perimeter shows in the
// panel. She drags the line sideways on the head (the plane moves off the middle and its
// section shortens), turns the plane by typing an azimuth of 90 (the line swings round, the
// section and its perimeter change) and removes it again (the line is gone). Clicks and keys are real
// events on the real widgets; pictures come from the X screen.
#include "EndToEndSession.h"
#include "PlagiocephalicHead.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "mesh/Mesh.h"
#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"
#include "ui/components/SliceContourView.h"
#include "ui/panels/CranialCuttingPlaneControls.h"
#include "ui/panels/CrossSectionPanel.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

#include <string>
#include <vector>

namespace helmet_cranial_cutting_planes_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;

using fendral::test::kHelmetProduct;
// Three minutes, in milliseconds: the longest wait for the step's preparation. The waits after
// single clicks and drags allow 30 seconds.
constexpr int kWorkMs = 180000;
// The first cutting plane's line colour.
const QColor kFirstPlaneColour = QColor::fromRgbF(0.576f, 0.2f, 0.918f);
// The section is matched with the helper's default tolerance, while the line on the head is
// matched with an explicit 60.
const QColor kScanSectionColour("#16a34a");

// The number that starts each name keeps the pictures of one run in the order of the steps.
QImage cuttingPicture(AppShellWindow* shell, const char* name)
{
    return fendral::test::grabScreen(shell, QStringLiteral("helmet_cranial_cutting_e2e_") + QLatin1String(name));
}

// Puts the camera 400 mm above the top of the head. With +y as the view's up, the front of the
// head points to the top of the picture and +x to the right, so a drag to the right on the screen
// is a move towards +x. drive sets this view once and leaves it alone, otherwise the picture
// comparisons would measure the camera's move instead of the line's.
void lookFromAbove(WorkspaceState& state)
{
    double bounds[6];
    fendral::test::workingMesh(state)->polyData->GetBounds(bounds);
    const double focus[3] = {(bounds[0] + bounds[1]) / 2, (bounds[2] + bounds[3]) / 2, bounds[5]};
    vtkRenderer* renderer = state.vtkWidget->mainRenderingHandler()->renderer();
    vtkCamera* camera = renderer->GetActiveCamera();
    camera->SetFocalPoint(focus);
    camera->SetPosition(focus[0], focus[1], focus[2] + 400.0);
    camera->SetViewUp(0.0, 1.0, 0.0);
    renderer->ResetCameraClippingRange();
    state.vtkWidget->renderWindow()->Render();
    settle(300);
}

// Turns the mouse wheel over the panel until the widget is inside the scrolled view.
bool scrollIntoView(QScrollArea* scroll, QWidget* widget)
{
    // The whole widget has to lie inside the viewport, because its pixels are counted later. A
    // widget taller than the viewport can never satisfy this.
    const auto inView = [&] {
        const QRect shown = scroll->viewport()->rect();
        const QRect at(widget->mapTo(scroll->viewport(), QPoint(0, 0)), widget->size());
        return shown.contains(at);
    };
    // Each turn sends one wheel notch downwards (-120), so a widget above the shown part is not
    // reached. The limit of 60 turns ends the loop when the panel cannot scroll any further.
    for (int turn = 0; turn < 60 && !inView(); ++turn) {
        const QPoint centre = scroll->viewport()->rect().center();
        QWheelEvent wheel(centre, scroll->viewport()->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(scroll->viewport(), &wheel);
        settle(30);
    }
    return inView();
}

// The click gives the box the focus and Ctrl+A selects the old number, so the typed digits replace
// it instead of being inserted into it. Return makes the box take the value over.
void typeInto(QDoubleSpinBox* box, const QString& value)
{
    QTest::mouseClick(box, Qt::LeftButton);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, value);
    QTest::keyClick(box, Qt::Key_Return);
}

// What drive measured, judged only after the program has run. A perimeter or tilt of -1 cannot be
// a real reading, and planesAfterRemove starts at -1 so that a run that ended early does not look
// like an emptied list.
struct Outcome {
    std::vector<std::string> failures;
    double lineColourBefore = 0.0;
    double lineColourAdded = 0.0;
    double lineColourRemoved = 0.0;
    double sectionGreenOnScreen = 0.0;
    int planesListed = 0;
    double tiltShown = -1.0;
    double perimeterAdded = -1.0;
    double perimeterDragged = -1.0;
    double viewChangedByDrag = 0.0;
    double perimeterTurned = -1.0;
    double viewChangedByTurn = 0.0;
    double sectionChangedByTurn = 0.0;
    int planesAfterRemove = -1;
};

// Plays the whole session and only records. A step without which the rest makes no sense ends it
// through fail; the waits after the drag, the turn and the removal ignore a timeout, so the value
// reached by then goes to the test's expectations.
void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword, kHelmetProduct, scanPath, &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    settle(500);
    if (!fendral::test::clickStep(state, shell, QStringLiteral("hsd_cranial"), &why))
        return fail(why);
    auto* panel = shell->findChild<ui::CrossSectionPanel*>();
    // The null check comes first, so the wait never touches a missing panel.
    if (!panel || !waitUntil([&] { return panel->isVisible() && panel->prepReady(); }, kWorkMs))
        return fail("the cranial step never got ready");
    ui::CranialCuttingPlaneControls* cutting = panel->cuttingPlaneControls();
    auto* scroll = panel->findChild<QScrollArea*>(QStringLiteral("cranialScroll"));
    if (!scroll || !scrollIntoView(scroll, cutting->sectionView()))
        return fail("the cutting planes could not be scrolled into view");
    lookFromAbove(state);
    settle(500);
    const QImage before = cuttingPicture(shell, "1_before");
    // This rectangle is used for all five pictures, so the view must keep its place and size in
    // the window until the end.
    const QRect view = fendral::test::deviceRectIn(before, state.vtkWidget);
    out.lineColourBefore = fendral::test::shareOfColour(before, view, kFirstPlaneColour, 60.0);

    QTest::mouseClick(cutting->addButton(), Qt::LeftButton);
    // A row in the list alone does not show that a section was computed, so the wait also asks for
    // a perimeter above zero.
    if (!waitUntil([&] { return cutting->planeList()->count() == 1 && cutting->selectedPerimeterMm() > 0.0; }, 30000))
        return fail("no plane reached the panel");
    settle(800);
    const QImage added = cuttingPicture(shell, "2_added");
    out.planesListed = cutting->planeList()->count();
    out.tiltShown = cutting->tiltBox()->value();
    out.perimeterAdded = cutting->selectedPerimeterMm();
    out.lineColourAdded = fendral::test::shareOfColour(added, view, kFirstPlaneColour, 60.0);
    const QRect section = fendral::test::deviceRectIn(added, cutting->sectionView());
    out.sectionGreenOnScreen = fendral::test::shareOfColour(added, section, kScanSectionColour);

    // Grab the line a third of the way to the front of the head and drag it to the right.
    double bounds[6];
    fendral::test::workingMesh(state)->polyData->GetBounds(bounds);
    // For a head from y = -85 to 85 this gives (-85 + 170) / 3 = 28.3, a third of the way from the
    // middle to the front. The camera stands over the middle x, so a point there falls on the same
    // screen column whatever its height.
    const double onLine[3] = {(bounds[0] + bounds[1]) / 2, (bounds[2] + 2 * bounds[3]) / 3, bounds[5]};
    const QPoint grab = fendral::test::widgetPointOf(state.vtkWidget, onLine);
    std::vector<QPoint> path;
    // 21 points, 3 pixels apart: the mouse ends 60 pixels to the right of where it pressed.
    for (int step = 0; step <= 20; ++step)
        path.push_back(grab + QPoint(3 * step, 0));
    fendral::test::dragThrough(state.vtkWidget, path);
    // One millimetre only shows that the new section has begun to arrive. The value is read after
    // the settle, and the test then asks for 5 mm.
    waitUntil([&] { return cutting->selectedPerimeterMm() < out.perimeterAdded - 1.0; }, 30000);
    settle(800);
    const QImage dragged = cuttingPicture(shell, "3_dragged");
    out.perimeterDragged = cutting->selectedPerimeterMm();
    out.viewChangedByDrag = fendral::test::changedShare(added, dragged, view);

    typeInto(cutting->azimuthBox(), QStringLiteral("90"));
    // Any difference from the dragged perimeter counts as an answer, since the turn itself does
    // not say in which direction the length changes.
    waitUntil([&] { return cutting->selectedPerimeterMm() != out.perimeterDragged; }, 30000);
    settle(800);
    const QImage turned = cuttingPicture(shell, "4_turned");
    out.perimeterTurned = cutting->selectedPerimeterMm();
    out.viewChangedByTurn = fendral::test::changedShare(dragged, turned, view);
    // The section's rectangle comes from the second picture, so the panel must not have scrolled
    // since then.
    out.sectionChangedByTurn = fendral::test::changedShare(dragged, turned, section);

    QTest::mouseClick(cutting->removeButton(), Qt::LeftButton);
    waitUntil([&] { return cutting->planeList()->count() == 0; }, 30000);
    settle(800);
    const QImage removed = cuttingPicture(shell, "5_removed");
    out.planesAfterRemove = cutting->planeList()->count();
    // Same rectangle, colour and tolerance as in the first picture, so both shares can be held to
    // the same limit.
    out.lineColourRemoved = fendral::test::shareOfColour(removed, view, kFirstPlaneColour, 60.0);
    shell->close();
}

} // namespace

TEST(HelmetCranialEndToEnd, ACuttingPlaneAddedTurnedAndRemovedByClicksShowsOnTheHeadAndInThePanel)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    const std::string email = "helmet-cranial-cutting-e2e@clinic.test";
    Outcome out;
    // If the run itself fails, the assertion ends the test here and the starting values in Outcome
    // are not judged as measurements.
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("flattened_head.ply"), fendral::test::plagiocephalicHead(60, 96, 0.12, 44u, true), email,
        [&](ApplicationManager& app, const QString& scanPath) { drive(app, out, email, scanPath); }, out.failures));

    EXPECT_EQ(out.planesListed, 1);
    EXPECT_DOUBLE_EQ(out.tiltShown, 90.0) << "the first plane stands upright";
    // The line runs across the whole crown seen from above: some 500 pixels of its colour.
    EXPECT_LT(out.lineColourBefore, 0.00005) << "nothing of the plane's colour before";
    // In a view of 1,250,000 pixels this limit is 500 pixels, while the 0.00005 allowed without a
    // plane is about 62.
    EXPECT_GT(out.lineColourAdded, 0.0004) << "the plane's line shows on the head";
    EXPECT_GT(out.sectionGreenOnScreen, 0.002) << "the plane's section of the scan is drawn in the panel";
    EXPECT_GT(out.perimeterAdded, 200.0) << "a head's upright section runs over the crown";
    EXPECT_LT(out.perimeterDragged, out.perimeterAdded - 5.0) << "dragged off the middle, the section is shorter";
    EXPECT_GT(out.viewChangedByDrag, 0.0005) << "the line moved with the mouse";
    // Compared with the first section and not with the dragged one, which had already become
    // shorter.
    EXPECT_LT(out.perimeterTurned, out.perimeterAdded) << "across the head is shorter than along it";
    EXPECT_GT(out.viewChangedByTurn, 0.0005) << "the line swung round";
    EXPECT_GT(out.sectionChangedByTurn, 0.01) << "the new section reaches the screen";
    EXPECT_EQ(out.planesAfterRemove, 0);
    EXPECT_LT(out.lineColourRemoved, 0.00005) << "the removed plane's line is gone";
}

} // namespace helmet_cranial_cutting_planes_e2e
