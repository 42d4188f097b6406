// A clinician loads a scan, goes to the crop step, places points on the surface with real
// clicks in the 3D view, closes them into a loop, applies the crop, picks the piece to keep,
// confirms, and takes the crop back and forth. Pictures come from the X screen.
#include "EndToEndSession.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "mesh/MarkerHandler.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModule.h"
#include "support/TestEnvironment.h"
#include "tools/crop/CropHandler.h"
#include "tools/crop/CropTestMeshes.h"
#include "tools/crop/CutCellHelpers.h"
#include "ui/panels/CropTool.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/ToolContainer.h"
#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <vtkCamera.h>
#include <vtkPolyData.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <cmath>
#include <vector>

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;
using fendral::test::widgetPointOf;
using fendral::test::workingCoordinates;
using fendral::test::workingMesh;

void screenshot(AppShellWindow* shell, const char* name)
{
    fendral::test::grabScreen(shell, QStringLiteral("crop_e2e_") + QLatin1String(name));
}

double workingArea(WorkspaceState& state)
{
    mesh::Mesh* mesh = workingMesh(state);
    return mesh ? tools::crop::polygonArea(mesh->polyData) : 0.0;
}

struct Outcome {
    std::vector<std::string> failures;
    int markersPlaced = 0;
    bool loopClosed = false;
    int pieces = 0;
    double chosenArea = 0.0;
    double areaAfterConfirm = 0.0;
    double scanArea = 0.0;
    bool undoExact = false;
    bool redoExact = false;
};

void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword, QStringLiteral("Upper Extremity"),
                                            scanPath, &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    const std::vector<double> scan = workingCoordinates(state);
    out.scanArea = workingArea(state);

    if (!fendral::test::goToStep(state, QStringLiteral("crop"), &why))
        return fail(why);
    ui::CropTool* page = nullptr;
    if (!waitUntil(
            [&] {
                page = shell->findChild<ui::CropTool*>();
                return page && page->isVisible() && page->markerToolActive();
            },
            30000))
        return fail("the crop page is not shown with the point tool on: page " +
                    std::string(page ? (page->isVisible() ? "visible" : "hidden") : "missing") + ", point tool " +
                    (page && page->markerToolActive() ? "on" : "off") + ", step " +
                    state.workspace->model()->currentStepKey().toStdString());
    auto* handler =
        state.toolContainer ? state.toolContainer->getTool<tools::crop::CropHandler>(core::ToolCrop) : nullptr;
    if (!handler)
        return fail("the crop handler was not made");
    state.vtkWidget->resetCameraToScene();
    settle(300);
    screenshot(shell, "1_crop_page");

    // Six points around the front of the sphere, seen along the camera.
    vtkRenderer* renderer = state.vtkWidget->mainRenderingHandler()->renderer();
    double toCamera[3];
    renderer->GetActiveCamera()->GetDirectionOfProjection(toCamera);
    double up[3];
    renderer->GetActiveCamera()->GetViewUp(up);
    const double side[3] = {toCamera[1] * up[2] - toCamera[2] * up[1], toCamera[2] * up[0] - toCamera[0] * up[2],
                            toCamera[0] * up[1] - toCamera[1] * up[0]};
    const double radius = 40.0;
    const double ring = 22.0;
    const double depth = std::sqrt(radius * radius - ring * ring);
    const double* bounds = workingMesh(state)->polyData->GetBounds();
    const double centre[3] = {(bounds[0] + bounds[1]) / 2, (bounds[2] + bounds[3]) / 2, (bounds[4] + bounds[5]) / 2};
    std::vector<QPoint> clicks;
    // The seventh click lands 8 mm from the first point (the spacing is 22 mm): it closes the
    // loop, where a click on the point itself would grab it.
    for (int i = 0; i < 7; ++i) {
        const double angle = i < 6 ? i * 2.0 * crop_test::kPi / 6.0 : -8.0 / ring;
        double p[3];
        for (int k = 0; k < 3; ++k)
            p[k] = centre[k] - toCamera[k] * depth + ring * (std::cos(angle) * side[k] + std::sin(angle) * up[k]);
        clicks.push_back(widgetPointOf(state.vtkWidget, p));
    }
    mesh::MarkerHandler* markers = state.meshModule->markerHandler();
    for (const QPoint& at : clicks) {
        QTest::mouseClick(state.vtkWidget, Qt::LeftButton, Qt::NoModifier, at);
        settle(400);
    }
    out.markersPlaced = static_cast<int>(markers->markers.size());
    out.loopClosed = handler->loopClosed();
    screenshot(shell, "2_loop_closed");

    if (!fendral::test::applyCrop(page, &why))
        return fail(why);
    out.pieces = handler->pieceCount();
    settle(300);
    screenshot(shell, "3_pieces");

    // Keep the cap inside the loop: the smaller piece, second in the list.
    auto* toggle = page->selectionPage()->findChildren<QPushButton*>().value(0);
    auto* confirm = page->findChild<QPushButton*>(QStringLiteral("tutorial.insoles.crop.confirmButton"));
    if (!toggle || !confirm)
        return fail("the selection page lacks its buttons");
    QTest::mouseClick(toggle, Qt::LeftButton);
    out.chosenArea = tools::crop::polygonArea(handler->piece(handler->selectedIndex()));
    screenshot(shell, "4_cap_chosen");
    QTest::mouseClick(confirm, Qt::LeftButton);
    waitUntil([&] { return !page->selectionShown(); }, 30000);
    out.areaAfterConfirm = workingArea(state);
    const std::vector<double> cropped = workingCoordinates(state);
    settle(300);
    screenshot(shell, "5_confirmed");

    state.workspace->model()->requestUndo();
    out.undoExact = workingCoordinates(state) == scan;
    settle(300);
    screenshot(shell, "6_after_undo");
    state.workspace->model()->requestRedo();
    out.redoExact = workingCoordinates(state) == cropped;
    screenshot(shell, "7_after_redo");
    shell->close();
}

} // namespace

TEST(CropEndToEnd, ClickALoopOnTheScanApplyKeepTheCapConfirmUndoRedo)
{
    if (const std::string skip = fendral::test::endToEndSkipReason(); !skip.empty())
        GTEST_SKIP() << skip;
    QTemporaryDir files;
    const QString scanPath = files.filePath(QStringLiteral("sphere_scan.ply"));
    ASSERT_TRUE(fendral::test::writeScanFile(crop_test::icosphere(40.0, 4), scanPath));
    const std::string email = "crop-e2e@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramWithBackend(
        email, [&](ApplicationManager& app) { drive(app, out, email, scanPath); }, out.failures));

    EXPECT_EQ(out.markersPlaced, 6) << "six clicks place six points, the seventh closes the loop";
    EXPECT_TRUE(out.loopClosed);
    EXPECT_EQ(out.pieces, 2);
    // The cap of a sphere of radius 40 inside a ring of radius 22: 2 pi r h, h = r - sqrt(r^2 - 22^2).
    const double cap = 2.0 * crop_test::kPi * 40.0 * (40.0 - std::sqrt(40.0 * 40.0 - 22.0 * 22.0));
    EXPECT_NEAR(out.chosenArea, cap, cap * 0.2);
    EXPECT_NEAR(out.areaAfterConfirm, out.chosenArea, 1e-6) << "the working mesh is the piece chosen";
    EXPECT_TRUE(out.undoExact) << "undo restores the whole scan exactly";
    EXPECT_TRUE(out.redoExact);
}
