// A clinician opens "Splint" on a scan-like forearm and hand standing upright, as the view
// first shows it, picks the "Index" row and draws the Alt-lasso round the fingers at the top of
// the view, where the banner saying to hold Alt is shown. The mouse reaches the program through
// its window as the X server's events do, so the widget under the pointer takes the press and
// keeps the drag until its release: the lasso is taken into lasso editing (Confirm shown) and
// its outline leaves the view, as it does lower down.
#include "EndToEndSession.h"
#include "ScanLikeBodies.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "mesh/Mesh.h"
#include "support/TestEnvironment.h"
#include "ui/panels/FingerRotationTool.h"
#include "viewport/VtkWidget.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <vtkPolyData.h>

#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;
using fendral::test::widgetPointOf;
using fendral::test::workingMesh;

// Sends an Alt-held drag through the window's points, in the window's coordinates, to the
// window itself: Qt finds the widget under the press and gives it the whole drag.
void altDragThroughWindow(QWindow* window, const std::vector<QPoint>& points)
{
    QTest::mousePress(window, Qt::LeftButton, Qt::AltModifier, points.front());
    for (std::size_t i = 1; i < points.size(); ++i) {
        QMouseEvent move(QEvent::MouseMove, points[i], window->mapToGlobal(points[i]), Qt::NoButton, Qt::LeftButton,
                         Qt::AltModifier);
        QGuiApplication::sendEvent(window, &move);
        QCoreApplication::processEvents();
    }
    QTest::mouseRelease(window, Qt::LeftButton, Qt::AltModifier, points.back());
    QCoreApplication::processEvents();
}

struct Outcome {
    std::vector<std::string> failures;
    int lassoTop = -1, lassoBottom = -1, bannerHeight = 0; // in the view, px
    bool lassoEditing = false;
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
    altDragThroughWindow(shell->windowHandle(), lasso);
    out.lassoEditing = waitUntil([&] { return page->confirmButton()->isVisible(); }, 5000);
    settle(300);
    fendral::test::grabScreen(shell, QStringLiteral("finger_lasso_top_e2e_2_lasso_drawn"));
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
    EXPECT_TRUE(out.lassoEditing) << "the lasso drawn from " << out.lassoTop << " to " << out.lassoBottom
                                  << " px was not taken into lasso editing";
}
