// A clinician opens the AFO for milling on a scan-like lower leg with its foot, goes to the
// mould step, presses "Select Anatomical Landmarks" and clicks the first landmark near the
// knee, at the top of the view, where the banner naming the landmark to click is shown. The
// click reaches the program through its window as the X server's clicks do: a plain click,
// with no hover before or after it, places the landmark where it was made.
#include "EndToEndSession.h"
#include "ScanLikeBodies.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/geometry/Vec3.h"
#include "core/tools/ToolId.h"
#include "geometry/mold/MoldToolIds.h"
#include "mesh/Mesh.h"
#include "support/TestEnvironment.h"
#include "tools/mold/MoldHandler.h"
#include "ui/panels/MoldTool.h"
#include "viewport/VtkWidget.h"
#include "workspace/ToolContainer.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <vtkPolyData.h>

#include <cmath>
#include <string>
#include <vector>

namespace mould_landmark_click_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;
using fendral::test::widgetPointOf;
using fendral::test::workingMesh;

struct Outcome {
    std::vector<std::string> failures;
    int clickHeight = -1; // in the view, px
    std::size_t landmarksAfterClick = 0;
    double fromTheClick = -1.0; // px, the landmark as the view shows it from the click
};

void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword, QStringLiteral("AFO"), scanPath,
                                            &why, QStringLiteral("cnc")))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    auto* page = fendral::test::clickStepPage<ui::MoldTool>(shell, state, QStringLiteral("mold"), &why);
    if (!page)
        return fail(why);
    auto* mould = state.toolContainer->getTool<tools::mold::MoldHandler>(core::ToolMold);
    if (!mould)
        return fail("the mould tool is missing");
    QTest::mouseClick(page->pickButton(), Qt::LeftButton);
    if (!waitUntil([&] { return mould->pickingLandmarks(); }, 10000))
        return fail("Select Anatomical Landmarks did not start the picking");
    settle(400);

    // The front of the leg 15 mm below its open top, aimed at as a person does.
    double b[6];
    workingMesh(state)->polyData->GetBounds(b);
    const double aim[3] = {0.5 * (b[0] + b[1]), b[2], b[5] - 15.0};
    viewport::VtkWidget* view = state.vtkWidget;
    const QPoint at = widgetPointOf(view, aim);
    out.clickHeight = at.y();
    fendral::test::grabScreen(shell, QStringLiteral("mould_landmark_e2e_1_picking"));
    const QPoint inWindow = shell->windowHandle()->mapFromGlobal(view->mapToGlobal(at));
    QTest::mouseClick(shell->windowHandle(), Qt::LeftButton, Qt::NoModifier, inWindow);
    QCoreApplication::processEvents();
    settle(300);
    fendral::test::grabScreen(shell, QStringLiteral("mould_landmark_e2e_2_clicked"));
    out.landmarksAfterClick = mould->landmarks().size();
    if (!mould->landmarks().empty()) {
        const core::Vec3& p = mould->landmarks().front();
        const QPoint shown = widgetPointOf(view, p.data());
        out.fromTheClick = std::hypot(double(shown.x() - at.x()), double(shown.y() - at.y()));
    }
    shell->close();
}

} // namespace

TEST(MouldLandmarkClickEndToEnd, APlainClickNearTheKneeUnderTheBannerPlacesTheLandmark)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    vtkSmartPointer<vtkPolyData> leg =
        fendral::test::bodies::asScanned(fendral::test::bodies::legAndFoot(3.0), 0.25, 6, 10, 53u);
    const std::string email = "mould-landmark-e2e@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("leg_and_foot_scan.ply"), leg, email,
        [&](ApplicationManager& app, const QString& scanPath) { drive(app, out, email, scanPath); }, out.failures));
    ASSERT_GE(out.clickHeight, 0);
    EXPECT_LT(out.clickHeight, 160) << "the click is made in the banner's band at the top of the view";
    ASSERT_EQ(out.landmarksAfterClick, 1u) << "the click at " << out.clickHeight << " px placed no landmark";
    EXPECT_LT(out.fromTheClick, 3.0) << "the landmark lies where the click was made";
    std::printf("click at %d px in the view, landmark shown %.1f px from it\n", out.clickHeight, out.fromTheClick);
}

} // namespace mould_landmark_click_e2e
