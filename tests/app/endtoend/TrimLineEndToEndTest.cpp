// A clinician loads a lower-leg scan, goes to the crop step, picks the reference point just
// below the knee with a real click in the 3D view, fetches the leg trim line, sees it as a
// closed crop loop on the scan and applies the crop. Pictures come from the X screen.
#include "EndToEndSession.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "mesh/MarkerHandler.h"
#include "mesh/Mesh.h"
#include "mesh/MeshModule.h"
#include "support/ScanCorpus.h"
#include "support/TestEnvironment.h"
#include "tools/crop/CropHandler.h"
#include "tools/trimlines/TrimLineHandler.h"
#include "ui/panels/CropTool.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/GlobalContext.h"
#include "workspace/ToolContainer.h"
#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPolyData.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <cmath>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;
using fendral::test::widgetPointOf;
using fendral::test::workingCoordinates;
using fendral::test::workingMesh;

constexpr double kLegRadius = 45.0;

QImage screenshot(AppShellWindow* shell, const char* name)
{
    return fendral::test::grabScreen(shell, QStringLiteral("trimline_e2e_") + QLatin1String(name));
}

// Orange marker pixels (the reference sphere) within a small square around a window point.
int orangePixelsNear(const QImage& picture, const QPoint& at, int half)
{
    int count = 0;
    for (int y = at.y() - half; y <= at.y() + half; ++y) {
        for (int x = at.x() - half; x <= at.x() + half; ++x) {
            if (!picture.valid(x, y)) {
                continue;
            }
            const QColor c = picture.pixelColor(x, y);
            if (c.red() > 180 && c.green() > 70 && c.green() < 190 && c.blue() < 90) {
                ++count;
            }
        }
    }
    return count;
}

struct Outcome {
    std::vector<std::string> failures;
    bool legSectionShown = false;
    bool generateEnabledBeforePick = true;
    bool generateEnabledAfterPick = false;
    int referenceMarkers = 0;
    int orangeBefore = 0;
    int orangeAfter = 0;
    double pickedHeight = 0.0;
    double expectedHeight = 0.0;
    int cropMarkers = 0;
    bool loopClosed = false;
    QString legStatus;
    int pieces = 0;
};

void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword, QStringLiteral("Lower Extremity"),
                                            scanPath, &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();

    if (!fendral::test::goToStep(state, QStringLiteral("crop"), &why))
        return fail(why);
    ui::CropTool* page = nullptr;
    if (!waitUntil(
            [&] {
                page = shell->findChild<ui::CropTool*>();
                return page && page->isVisible() && page->legSection()->isVisible();
            },
            30000))
        return fail("the crop page does not show the leg trim-line section");
    out.legSectionShown = true;
    out.generateEnabledBeforePick = page->legGenerateButton()->isEnabled();
    auto* trimLines = state.toolContainer
                          ? state.toolContainer->getTool<tools::trimlines::TrimLineHandler>(core::ToolTrimLine)
                          : nullptr;
    auto* crop = state.toolContainer ? state.toolContainer->getTool<tools::crop::CropHandler>(core::ToolCrop) : nullptr;
    if (!trimLines || !crop)
        return fail("the trim-line or crop handler was not made");

    // Look at the leg from the front (-y towards +y), upright.
    vtkRenderer* renderer = state.vtkWidget->mainRenderingHandler()->renderer();
    const double* bounds = workingMesh(state)->polyData->GetBounds();
    const double centre[3] = {(bounds[0] + bounds[1]) / 2, (bounds[2] + bounds[3]) / 2, (bounds[4] + bounds[5]) / 2};
    vtkCamera* camera = renderer->GetActiveCamera();
    camera->SetFocalPoint(centre);
    camera->SetPosition(centre[0], centre[1] - 1000.0, centre[2]);
    camera->SetViewUp(0.0, 0.0, 1.0);
    renderer->ResetCamera();
    state.vtkWidget->renderWindow()->Render();
    settle(300);

    // The reference point: on the front of the leg, 75 % of the way up.
    const double reference[3] = {centre[0], centre[1] - kLegRadius, bounds[4] + 0.75 * (bounds[5] - bounds[4])};
    out.expectedHeight = reference[2];
    const QPoint at = widgetPointOf(state.vtkWidget, reference);
    const QPoint inWindow = state.vtkWidget->mapTo(shell, at);
    out.orangeBefore = orangePixelsNear(screenshot(shell, "1_leg_section"), inWindow, 6);

    QTest::mouseClick(page->legPickButton(), Qt::LeftButton);
    settle(200);
    QTest::mouseClick(state.vtkWidget, Qt::LeftButton, Qt::NoModifier, at);
    if (!waitUntil([&] { return !trimLines->referencePoints().empty(); }, 30000))
        return fail("the click on the leg picked no reference point");
    out.pickedHeight = trimLines->referencePoints().front()[2];
    out.referenceMarkers = static_cast<int>(trimLines->referenceMarkers().size());
    out.generateEnabledAfterPick = page->legGenerateButton()->isEnabled();
    settle(300);
    out.orangeAfter = orangePixelsNear(screenshot(shell, "2_reference_picked"), inWindow, 6);

    if (!page->legGenerateButton()->isEnabled())
        return fail("Auto-Fetch Line is not enabled after the pick");
    QTest::mouseClick(page->legGenerateButton(), Qt::LeftButton);
    if (!waitUntil([&] { return crop->loopClosed(); }, 30000))
        return fail("the fetched line did not become a closed crop loop");
    out.cropMarkers = static_cast<int>(state.meshModule->markerHandler()->markers.size());
    out.loopClosed = crop->loopClosed();
    out.legStatus = page->legStatus()->text();
    settle(300);
    screenshot(shell, "3_line_fetched");

    if (!fendral::test::applyCrop(page, &why))
        return fail(why);
    out.pieces = crop->pieceCount();
    settle(300);
    screenshot(shell, "4_pieces");
    shell->close();
}

} // namespace

TEST(TrimLineEndToEnd, PickBelowTheKneeFetchTheLegLineAndCropAlongIt)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    vtkSmartPointer<vtkPolyData> leg = corpus::openCylinder(kLegRadius, 400.0, 200, 96);
    corpus::addScanNoise(leg, 0.2, 0.3, 17);
    const std::string email = "trimline-e2e@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("leg_scan.ply"), leg, email,
        [&](ApplicationManager& app, const QString& scanPath) { drive(app, out, email, scanPath); }, out.failures));

    EXPECT_TRUE(out.legSectionShown);
    EXPECT_FALSE(out.generateEnabledBeforePick) << "no line without the reference point";
    EXPECT_TRUE(out.generateEnabledAfterPick);
    EXPECT_EQ(out.referenceMarkers, 1);
    EXPECT_NEAR(out.pickedHeight, out.expectedHeight, 3.0) << "the pick lands where the click was";
    EXPECT_EQ(out.orangeBefore, 0);
    EXPECT_GT(out.orangeAfter, 4) << "the orange reference sphere shows on the screen";
    EXPECT_EQ(out.cropMarkers, 12) << "the leg line's twelve points become the crop loop";
    EXPECT_TRUE(out.loopClosed);
    EXPECT_EQ(out.legStatus.toStdString(), core::Lang::s("leg_lines_status_ready").toStdString());
    EXPECT_EQ(out.pieces, 2) << "the loop around the leg cuts it in two";
}
