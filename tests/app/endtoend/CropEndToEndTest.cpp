// A clinician loads a scan, goes to the crop step, places points on the surface with real
// clicks in the 3D view, closes them into a loop, applies the crop, picks the piece to keep,
// confirms, and takes the crop back and forth. Pictures come from the X screen.
#include "EndToEndSession.h"
#include "ScanCorpus.h"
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
#include <vtkMath.h>
#include <vtkPolyData.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <cmath>
#include <tuple>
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

// The crop step's page with its point tool on, and the crop handler behind it.
struct CropStep {
    ui::CropTool* page = nullptr;
    tools::crop::CropHandler* handler = nullptr;
};

bool goToCropStep(WorkspaceState& state, AppShellWindow* shell, CropStep& step, std::string& why)
{
    if (!fendral::test::goToStep(state, QStringLiteral("crop"), &why))
        return false;
    ui::CropTool*& page = step.page;
    if (!waitUntil(
            [&] {
                page = shell->findChild<ui::CropTool*>();
                return page && page->isVisible() && page->markerToolActive();
            },
            30000)) {
        why = "the crop page is not shown with the point tool on: page " +
              std::string(page ? (page->isVisible() ? "visible" : "hidden") : "missing") + ", point tool " +
              (page && page->markerToolActive() ? "on" : "off") + ", step " +
              state.workspace->model()->currentStepKey().toStdString();
        return false;
    }
    step.handler =
        state.toolContainer ? state.toolContainer->getTool<tools::crop::CropHandler>(core::ToolCrop) : nullptr;
    if (!step.handler) {
        why = "the crop handler was not made";
        return false;
    }
    return true;
}

struct LoopResult {
    int markersPlaced = 0;
    bool loopClosed = false;
    int pieces = 0;
    QPushButton* toggle = nullptr;
    QPushButton* confirm = nullptr;
};

// Clicks the points into the 3D view, applies the crop and finds the selection's buttons;
// the pictures' names start with `picture`.
bool clickLoopAndApply(WorkspaceState& state, AppShellWindow* shell, const CropStep& step,
                       const std::vector<QPoint>& clicks, const std::string& picture, LoopResult& result,
                       std::string& why)
{
    mesh::MarkerHandler* markers = state.meshModule->markerHandler();
    for (const QPoint& at : clicks) {
        QTest::mouseClick(state.vtkWidget, Qt::LeftButton, Qt::NoModifier, at);
        settle(400);
    }
    result.markersPlaced = static_cast<int>(markers->markers.size());
    result.loopClosed = step.handler->loopClosed();
    screenshot(shell, (picture + "2_loop_closed").c_str());
    if (!fendral::test::applyCrop(step.page, &why))
        return false;
    result.pieces = step.handler->pieceCount();
    settle(300);
    screenshot(shell, (picture + "3_pieces").c_str());
    result.toggle = step.page->selectionPage()->findChildren<QPushButton*>().value(0);
    result.confirm = step.page->findChild<QPushButton*>(QStringLiteral("tutorial.insoles.crop.confirmButton"));
    if (!result.toggle || !result.confirm) {
        why = "the selection page lacks its buttons";
        return false;
    }
    return true;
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

    CropStep step;
    if (!goToCropStep(state, shell, step, why))
        return fail(why);
    ui::CropTool* page = step.page;
    tools::crop::CropHandler* handler = step.handler;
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
    LoopResult loop;
    if (!clickLoopAndApply(state, shell, step, clicks, "", loop, why))
        return fail(why);
    out.markersPlaced = loop.markersPlaced;
    out.loopClosed = loop.loopClosed;
    out.pieces = loop.pieces;
    QPushButton* toggle = loop.toggle;
    QPushButton* confirm = loop.confirm;

    // Keep the cap inside the loop: the smaller piece, second in the list.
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

// A head-like scan: a dome of 100 mm with a fan of 400 slivers at its crown and 0.3 mm of
// noise. Import and alignment may move it, so its rim and crown are found on the working
// mesh: ten clicks on the circle 40 degrees from the crown, seen from above the crown, and an
// eleventh next to the first to close the loop.
struct CrownOutcome {
    std::vector<std::string> failures;
    int markersPlaced = 0;
    bool loopClosed = false;
    int pieces = 0;
    double circleHeight = 0.0; // of the clicked circle above the rim
    double chosenLowest = 0.0; // heights above the rim, along the dome's axis
    double chosenHighest = 0.0;
    double otherHighest = 0.0;
    double keptLowest = 0.0;
    double domeHeight = 0.0;
};

constexpr double kCrownPolar = 40.0 * crop_test::kPi / 180.0;

struct DomeFrame {
    double rimCentre[3] = {0.0, 0.0, 0.0};
    double axis[3] = {0.0, 0.0, 1.0}; // from the rim's centre to the crown
    double radius = 0.0;

    double heightOf(const double* x) const
    {
        return (x[0] - rimCentre[0]) * axis[0] + (x[1] - rimCentre[1]) * axis[1] + (x[2] - rimCentre[2]) * axis[2];
    }

    std::pair<double, double> heightRange(vtkPolyData* piece) const
    {
        double low = 1e300;
        double high = -1e300;
        for (vtkIdType i = 0; piece && i < piece->GetNumberOfPoints(); ++i) {
            const double h = heightOf(piece->GetPoint(i));
            low = std::min(low, h);
            high = std::max(high, h);
        }
        return {low, high};
    }
};

// The dome's axis is the short side of its bounds (alignment keeps it on a world axis); its
// rim is the end of that side where the points spread widest.
DomeFrame frameOfDome(vtkPolyData* dome)
{
    double bounds[6];
    dome->GetBounds(bounds);
    int k = 0;
    for (int i = 1; i < 3; ++i) {
        if (bounds[2 * i + 1] - bounds[2 * i] < bounds[2 * k + 1] - bounds[2 * k])
            k = i;
    }
    const double centre[3] = {(bounds[0] + bounds[1]) / 2, (bounds[2] + bounds[3]) / 2, (bounds[4] + bounds[5]) / 2};
    double spreadLow = 0.0;
    double spreadHigh = 0.0;
    const double extent = bounds[2 * k + 1] - bounds[2 * k];
    for (vtkIdType i = 0; i < dome->GetNumberOfPoints(); ++i) {
        const double* p = dome->GetPoint(i);
        double across = 0.0;
        for (int m = 0; m < 3; ++m)
            across += m == k ? 0.0 : (p[m] - centre[m]) * (p[m] - centre[m]);
        if (p[k] < bounds[2 * k] + 0.05 * extent)
            spreadLow = std::max(spreadLow, across);
        if (p[k] > bounds[2 * k + 1] - 0.05 * extent)
            spreadHigh = std::max(spreadHigh, across);
    }
    DomeFrame frame;
    const bool rimLow = spreadLow > spreadHigh;
    for (int m = 0; m < 3; ++m) {
        frame.rimCentre[m] = centre[m];
        frame.axis[m] = 0.0;
    }
    frame.rimCentre[k] = rimLow ? bounds[2 * k] : bounds[2 * k + 1];
    frame.axis[k] = rimLow ? 1.0 : -1.0;
    frame.radius = extent;
    return frame;
}

void driveCrownCircle(ApplicationManager& app, CrownOutcome& out, const std::string& email, const QString& scanPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword, QStringLiteral("Upper Extremity"),
                                            scanPath, &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    CropStep step;
    if (!goToCropStep(state, shell, step, why))
        return fail(why);
    tools::crop::CropHandler* handler = step.handler;
    const DomeFrame frame = frameOfDome(workingMesh(state)->polyData);
    out.domeHeight = frame.radius;
    // Two directions across the axis.
    double across[3] = {1.0, 0.0, 0.0};
    if (std::abs(frame.axis[0]) > 0.9) {
        across[0] = 0.0;
        across[1] = 1.0;
    }
    double u[3];
    vtkMath::Cross(frame.axis, across, u);
    vtkMath::Normalize(u);
    double v[3];
    vtkMath::Cross(frame.axis, u, v);
    vtkRenderer* renderer = state.vtkWidget->mainRenderingHandler()->renderer();
    double focal[3];
    double eye[3];
    for (int k = 0; k < 3; ++k) {
        focal[k] = frame.rimCentre[k] + 0.6 * frame.radius * frame.axis[k];
        eye[k] = frame.rimCentre[k] + 6.0 * frame.radius * frame.axis[k];
    }
    for (vtkCamera* camera : {renderer->GetActiveCamera(), state.vtkWidget->sharedCamera()}) {
        camera->SetFocalPoint(focal);
        camera->SetPosition(eye);
        camera->SetViewUp(u);
    }
    renderer->ResetCameraClippingRange();
    state.vtkWidget->update();
    settle(300);
    screenshot(shell, "crown_1_from_above");

    const double ring = frame.radius * std::sin(kCrownPolar);
    out.circleHeight = frame.radius * std::cos(kCrownPolar);
    std::vector<QPoint> clicks;
    for (int i = 0; i < 11; ++i) {
        // The eleventh lands 8 mm from the first point (the spacing is about 40 mm).
        const double angle = i < 10 ? i * 2.0 * crop_test::kPi / 10.0 : -8.0 / ring;
        double p[3];
        for (int k = 0; k < 3; ++k)
            p[k] = frame.rimCentre[k] + out.circleHeight * frame.axis[k] +
                   ring * (std::cos(angle) * u[k] + std::sin(angle) * v[k]);
        clicks.push_back(widgetPointOf(state.vtkWidget, p));
    }
    LoopResult loop;
    if (!clickLoopAndApply(state, shell, step, clicks, "crown_", loop, why))
        return fail(why);
    out.markersPlaced = loop.markersPlaced;
    out.loopClosed = loop.loopClosed;
    out.pieces = loop.pieces;
    // Toggle until the crown is the piece to keep (at most once round the pieces).
    const double crownHeight = frame.radius - 1.0;
    for (int k = 0; k < out.pieces && frame.heightRange(handler->piece(handler->selectedIndex())).second < crownHeight;
         ++k) {
        QTest::mouseClick(loop.toggle, Qt::LeftButton);
        settle(200);
    }
    vtkPolyData* chosen = handler->piece(handler->selectedIndex());
    if (!chosen)
        return fail("no piece is selected");
    std::tie(out.chosenLowest, out.chosenHighest) = frame.heightRange(chosen);
    out.otherHighest = -1e300;
    for (int k = 0; k < out.pieces; ++k) {
        if (k != handler->selectedIndex())
            out.otherHighest = std::max(out.otherHighest, frame.heightRange(handler->piece(k)).second);
    }
    screenshot(shell, "crown_4_crown_chosen");
    QTest::mouseClick(loop.confirm, Qt::LeftButton);
    waitUntil([&] { return !step.page->selectionShown(); }, 30000);
    out.keptLowest = frame.heightRange(workingMesh(state)->polyData).first;
    settle(300);
    screenshot(shell, "crown_5_confirmed");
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

TEST(CropEndToEnd, TenPointCircleAroundTheCrownOfANoisyDomeCutsAlongTheCircle)
{
    if (const std::string skip = fendral::test::endToEndSkipReason(); !skip.empty())
        GTEST_SKIP() << skip;
    QTemporaryDir files;
    const QString scanPath = files.filePath(QStringLiteral("noisy_dome.ply"));
    auto dome = corpus::openDome(100.0, 250, 400);
    corpus::addScanNoise(dome, 0.2, 0.3, 1);
    ASSERT_TRUE(fendral::test::writeScanFile(dome, scanPath));
    const std::string email = "crop-crown-e2e@clinic.test";
    CrownOutcome out;
    ASSERT_TRUE(fendral::test::runProgramWithBackend(
        email, [&](ApplicationManager& app) { driveCrownCircle(app, out, email, scanPath); }, out.failures));

    EXPECT_EQ(out.markersPlaced, 10);
    EXPECT_TRUE(out.loopClosed);
    EXPECT_EQ(out.pieces, 2) << "the circle parts the dome in two: the crown and the rest";
    // The spline between ten points bulges and dips a few millimetres about the circle.
    EXPECT_GT(out.chosenHighest, out.domeHeight - 1.0) << "the crown is the piece kept";
    EXPECT_GT(out.chosenLowest, out.circleHeight - 8.0) << "the kept piece stops at the circle";
    EXPECT_LT(out.otherHighest, out.circleHeight + 8.0) << "the rest holds nothing of the crown";
    EXPECT_NEAR(out.keptLowest, out.chosenLowest, 1e-6) << "confirm keeps the crown side";
}
