// A clinician opens "Splint" on a scan-like forearm and hand standing upright, as the view
// first shows it, picks the "Index" row and draws the Alt-lasso round the fingers at the top of
// the view, where the banner saying to hold Alt is shown. The mouse reaches the program through
// its window as the X server's events do, so the widget under the pointer takes the press and
// keeps the drag until its release: the lasso is taken into lasso editing (Confirm shown) and
// its outline leaves the view, as it does lower down. Confirmed, with rotation on, a drag
// along the handle's ring facing the viewer, through the banner's band, turns the finger about
// that ring's axis and leaves the camera where it was.
#include "EndToEndSession.h"
#include "ScanLikeBodies.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/geometry/Vec3.h"
#include "geometry/fingers/FingerToolIds.h"
#include "mesh/Mesh.h"
#include "support/TestEnvironment.h"
#include "tools/fingers/FingerRotationHandler.h"
#include "ui/panels/FingerRotationTool.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/ToolContainer.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <vtkCamera.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

#include <cmath>
#include <string>
#include <vector>

namespace finger_lasso_at_the_top_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;
using fendral::test::widgetPointOf;
using fendral::test::workingMesh;

// Sends a drag through the window's points, in the window's coordinates, to the window
// itself: Qt finds the widget under the press and gives it the whole drag.
void dragThroughWindow(QWindow* window, const std::vector<QPoint>& points, Qt::KeyboardModifiers modifiers)
{
    QTest::mousePress(window, Qt::LeftButton, modifiers, points.front());
    for (std::size_t i = 1; i < points.size(); ++i) {
        QMouseEvent move(QEvent::MouseMove, points[i], window->mapToGlobal(points[i]), Qt::NoButton, Qt::LeftButton,
                         modifiers);
        QGuiApplication::sendEvent(window, &move);
        QCoreApplication::processEvents();
    }
    QTest::mouseRelease(window, Qt::LeftButton, modifiers, points.back());
    QCoreApplication::processEvents();
}

QPoint inWindow(AppShellWindow* shell, QWidget* view, const QPoint& atView)
{
    return shell->windowHandle()->mapFromGlobal(view->mapToGlobal(atView));
}

struct Outcome {
    std::vector<std::string> failures;
    int lassoTop = -1, lassoBottom = -1, bannerHeight = 0; // in the view, px
    bool lassoEditing = false;
    int ringTop = -1; // the highest point of the dragged ring in the view, px
    double turnedDegrees = 0.0; // about the ring's axis
    double cameraMoved = -1.0; // mm
};

void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword, QStringLiteral("Splint"),
                                            scanPath, &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    auto* page =
        fendral::test::clickStepPage<ui::FingerRotationTool>(shell, state, QStringLiteral("finger_rotation"), &why);
    if (!page)
        return fail(why);
    if (!waitUntil([&] { return page->rowOf(3) >= 0; }, 30000))
        return fail("the page lists no Index row");
    QListWidget* list = page->segmentList();
    const QRect row = list->visualItemRect(list->item(page->rowOf(3)));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(row.left() + 4, row.center().y()));
    settle(300);

    // The hand's top 40 mm as the view shows it (the fingers), the lasso a little round them.
    double b[6];
    workingMesh(state)->polyData->GetBounds(b);
    const double cx = 0.5 * (b[0] + b[1]), cy = 0.5 * (b[2] + b[3]);
    viewport::VtkWidget* view = state.vtkWidget;
    const double tip[3] = {cx, cy, b[5]}, knuckles[3] = {cx, cy, b[5] - 40.0};
    const double side[3] = {b[1], cy, b[5]};
    const QPoint top = widgetPointOf(view, tip), bottom = widgetPointOf(view, knuckles);
    const int half = std::max(20, std::abs(widgetPointOf(view, side).x() - top.x()) + 20);
    const int y0 = std::max(4, top.y() - 15), y1 = bottom.y();
    out.lassoTop = y0;
    out.lassoBottom = y1;
    out.bannerHeight = 160;
    std::vector<QPoint> lasso;
    const QPoint corners[4] = {{top.x() - half, y0}, {top.x() + half, y0}, {top.x() + half, y1}, {top.x() - half, y1}};
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 4; ++k)
            lasso.push_back(shell->windowHandle()->mapFromGlobal(
                view->mapToGlobal(corners[c] + (corners[(c + 1) % 4] - corners[c]) * (k / 4.0))));
    lasso.push_back(lasso.front());
    fendral::test::grabScreen(shell, QStringLiteral("finger_lasso_top_e2e_1_row_picked"));
    dragThroughWindow(shell->windowHandle(), lasso, Qt::AltModifier);
    out.lassoEditing = waitUntil([&] { return page->confirmButton()->isVisible(); }, 5000);
    settle(300);
    fendral::test::grabScreen(shell, QStringLiteral("finger_lasso_top_e2e_2_lasso_drawn"));
    if (!out.lassoEditing) {
        shell->close();
        return;
    }

    QTest::mouseClick(page->confirmButton(), Qt::LeftButton);
    settle(300);
    auto* rotation = state.toolContainer->getTool<tools::fingers::FingerRotationHandler>(core::ToolFingerRotation);
    if (!rotation)
        return fail("the finger rotation tool is missing");
    QTest::mouseClick(page->rotationToggle(), Qt::LeftButton);
    if (!waitUntil([&] { return rotation->isActive() && rotation->gizmo().visible() && rotation->states().count(3); },
                   10000))
        return fail("switching rotation on showed no handle for the index finger");
    settle(300);
    fendral::test::grabScreen(shell, QStringLiteral("finger_lasso_top_e2e_3_handle"));
    // The ring facing the viewer: the one whose axis lies nearest the line of sight.
    vtkCamera* camera = view->mainRenderingHandler()->renderer()->GetActiveCamera();
    double eye[3], focal[3];
    camera->GetPosition(eye);
    camera->GetFocalPoint(focal);
    const geometry::fingers::SegmentRotationState& record = rotation->states().at(3);
    const core::Vec3 sight{focal[0] - eye[0], focal[1] - eye[1], focal[2] - eye[2]};
    int facing = 0;
    for (int k = 1; k < 3; ++k)
        if (std::abs(core::dot(record.axes[k], sight)) > std::abs(core::dot(record.axes[facing], sight)))
            facing = k;
    const core::Vec3 u = record.axes[(facing + 1) % 3], v = record.axes[(facing + 2) % 3];
    const double r = rotation->gizmoRadius();
    // A quarter of the ring through its highest point on the screen, under the banner.
    std::vector<QPoint> along;
    double topAngle = 0.0;
    int highest = 1 << 30;
    for (int d = 0; d < 360; d += 5) {
        const double t = d * M_PI / 180.0;
        const core::Vec3 p = record.pivot + (u * std::cos(t) + v * std::sin(t)) * r;
        const QPoint at = widgetPointOf(view, p.data());
        if (at.y() < highest) {
            highest = at.y();
            topAngle = t;
        }
    }
    out.ringTop = highest;
    for (double t = topAngle - M_PI / 4; t <= topAngle + M_PI / 4 + 1e-9; t += M_PI / 36) {
        const core::Vec3 p = record.pivot + (u * std::cos(t) + v * std::sin(t)) * r;
        along.push_back(inWindow(shell, view, widgetPointOf(view, p.data())));
    }
    const core::Vec3 anglesBefore = record.gizmoAngles;
    dragThroughWindow(shell->windowHandle(), along, Qt::NoModifier);
    settle(300);
    fendral::test::grabScreen(shell, QStringLiteral("finger_lasso_top_e2e_4_turned"));
    out.turnedDegrees = std::abs(rotation->states().at(3).gizmoAngles[facing] - anglesBefore[facing]) * 180.0 / M_PI;
    double eyeAfter[3];
    camera->GetPosition(eyeAfter);
    out.cameraMoved = core::distance({eye[0], eye[1], eye[2]}, {eyeAfter[0], eyeAfter[1], eyeAfter[2]});
    shell->close();
}

} // namespace

TEST(FingerLassoAtTheTopEndToEnd, ALassoDrawnUnderTheAltBannerIsTakenIntoLassoEditing)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    vtkSmartPointer<vtkPolyData> arm =
        fendral::test::bodies::asScanned(fendral::test::bodies::forearmAndHand(2.5), 0.25, 6, 10, 41u);
    const std::string email = "finger-lasso-top-e2e@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("forearm_scan.ply"), arm, email,
        [&](ApplicationManager& app, const QString& scanPath) { drive(app, out, email, scanPath); }, out.failures));
    ASSERT_GE(out.lassoTop, 0);
    EXPECT_LT(out.lassoTop, out.bannerHeight) << "the lasso starts under the banner at the top of the view";
    ASSERT_TRUE(out.lassoEditing) << "the lasso drawn from " << out.lassoTop << " to " << out.lassoBottom
                                  << " px was not taken into lasso editing";
    EXPECT_LT(out.ringTop, out.bannerHeight) << "the ring dragged reaches under the banner";
    EXPECT_GT(out.turnedDegrees, 45.0) << "a quarter of the ring dragged turns the finger";
    EXPECT_LT(out.turnedDegrees, 135.0);
    EXPECT_NEAR(out.cameraMoved, 0.0, 1e-6) << "the drag on the handle moved the camera";
    std::printf("lasso %d-%d px, ring's top %d px, turned %.1f degrees, camera moved %.3f mm\n", out.lassoTop,
                out.lassoBottom, out.ringTop, out.turnedDegrees, out.cameraMoved);
}

} // namespace finger_lasso_at_the_top_e2e
