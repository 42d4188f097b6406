// A clinician opens an arm scan with a bump on it for an upper-extremity shell and crops a
// patch off its front, switches the 3D view's defeature tool on from its toolbar, clicks six
// points around the bump and one beside the first that closes the loop, presses Apply in the
// tool's options and sees the bump gone, takes it back with Ctrl+Z and has the cropped scan
// exactly as it was, and clears a new loop.
// Clicks and keys are real events; pictures come from the X screen.
#include "CrownCircleCrop.h"
#include "EndToEndSession.h"
#include "ScanCorpus.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/commands/CommandManager.h"
#include "geometry/region/RegionToolIds.h"
#include "mesh/ISceneView.h"
#include "mesh/Mesh.h"
#include "support/TestEnvironment.h"
#include "tools/region/DefeatureHandler.h"
#include "ui/panels/CropTool.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/ToolContainer.h"
#include "workspace/ToolManager.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <vtkCamera.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

#include <cmath>
#include <string>
#include <vector>

namespace defeature_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;
using fendral::test::widgetPointOf;

constexpr double kArmRadius = 40.0;
constexpr double kBumpCentreZ = 60.0;
constexpr double kBumpHeight = 5.0;
constexpr double kBumpWidth = 9.0;
constexpr double kLoopRing = 14.0;

void screenshot(AppShellWindow* shell, const char* name)
{
    fendral::test::grabScreen(shell, QStringLiteral("defeature_e2e_") + QLatin1String(name));
}

// An open arm-like tube with a smooth bump on its +X side at mid height.
vtkSmartPointer<vtkPolyData> armWithBump()
{
    auto arm = corpus::openCylinder(kArmRadius, 120.0, 80, 160);
    corpus::addScanNoise(arm, 0.1, 0.05, 9);
    vtkPoints* points = arm->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        const double r = std::hypot(p[0], p[1]);
        const double across = r * std::atan2(p[1], p[0]);
        const double d = std::hypot(across, p[2] - kBumpCentreZ);
        if (d < kBumpWidth && p[0] > 0.0) {
            const double lift = kBumpHeight * 0.5 * (1.0 + std::cos(3.14159265358979 * d / kBumpWidth));
            p[0] *= (r + lift) / r;
            p[1] *= (r + lift) / r;
            points->SetPoint(i, p);
        }
    }
    return arm;
}

// Where the arm and its bump lie once imported (the import centres the scan): the arm's axis
// runs along z through (x, y), the bump's apex faces `angle` at height z.
struct ArmFrame {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double angle = 0.0;

    static ArmFrame of(vtkPolyData* surface)
    {
        // The mean of the points: the bump moves too few of them to shift the axis.
        ArmFrame frame;
        const vtkIdType count = surface->GetNumberOfPoints();
        for (vtkIdType i = 0; i < count; ++i) {
            frame.x += surface->GetPoint(i)[0] / static_cast<double>(count);
            frame.y += surface->GetPoint(i)[1] / static_cast<double>(count);
        }
        double farthest = -1.0;
        for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i) {
            const double* p = surface->GetPoint(i);
            const double r = std::hypot(p[0] - frame.x, p[1] - frame.y);
            if (r > farthest) {
                farthest = r;
                frame.z = p[2];
                frame.angle = std::atan2(p[1] - frame.y, p[0] - frame.x);
            }
        }
        return frame;
    }

    // The arm's surface point `across` mm around from the bump and `up` mm above it.
    void onArm(double across, double up, double out[3]) const
    {
        const double a = angle + across / kArmRadius;
        out[0] = x + kArmRadius * std::cos(a);
        out[1] = y + kArmRadius * std::sin(a);
        out[2] = z + up;
    }

    // How far the surface rises above the arm's radius around the bump.
    double highestNearBump(vtkPolyData* surface) const
    {
        double highest = -1e9;
        for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i) {
            const double* p = surface->GetPoint(i);
            const double dx = p[0] - x;
            const double dy = p[1] - y;
            if (dx * std::cos(angle) + dy * std::sin(angle) > 0.0 && std::abs(p[2] - z) < 20.0)
                highest = std::max(highest, std::hypot(dx, dy) - kArmRadius);
        }
        return highest;
    }
};

struct Outcome {
    std::vector<std::string> failures;
    int cropPieces = 0;
    vtkIdType cellsScanned = 0;
    vtkIdType cellsCropped = 0;
    bool toolActive = false;
    int markers = -1;
    bool closed = false;
    double bumpBefore = 0.0;
    double bumpAfter = 0.0;
    int markerCommandsAfterApply = -1;
    bool undoExact = false;
    int markersAfterClear = -1;
    int markerCommandsAfterClear = -1;
};

int markerCommands(const core::CommandManager& manager)
{
    int count = 0;
    for (const auto& command : manager.undoStack())
        count += command->category() == tools::DefeatureHandler::kCategory ? 1 : 0;
    return count;
}

void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword, QStringLiteral("Upper Extremity"),
                                            scanPath, &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    settle(500);
    auto* handler = state.toolContainer->getTool<tools::DefeatureHandler>(core::ToolDefeature);
    mesh::Mesh* working = fendral::test::workingMesh(state);
    if (!handler || !working)
        return fail("the workspace lacks the defeature handler or the scan");
    const ArmFrame arm = ArmFrame::of(working->polyData);
    out.bumpBefore = arm.highestNearBump(working->polyData);
    out.cellsScanned = working->polyData->GetNumberOfCells();

    // Face the bump.
    const auto faceTheBump = [&] {
        vtkRenderer* renderer = state.vtkWidget->mainRenderingHandler()->renderer();
        double apex[3];
        arm.onArm(0.0, -15.0, apex);
        for (vtkCamera* camera : {renderer->GetActiveCamera(), state.vtkWidget->sharedCamera()}) {
            camera->SetFocalPoint(apex);
            camera->SetPosition(apex[0] + 300.0 * std::cos(arm.angle), apex[1] + 300.0 * std::sin(arm.angle), apex[2]);
            camera->SetViewUp(0.0, 0.0, 1.0);
        }
        renderer->ResetCameraClippingRange();
        state.vtkWidget->sceneView()->render();
        settle(300);
    };

    // Crop a patch off the arm's front below the bump, keeping the arm.
    fendral::test::CropStep crop;
    if (!fendral::test::goToCropStep(state, shell, crop, why))
        return fail(why);
    faceTheBump();
    std::vector<QPoint> cropClicks;
    // The seventh click lands on the first point: released where it was, it closes the loop.
    for (int i = 0; i < 7; ++i) {
        const double a = 2.0 * 3.14159265358979 * (i % 6) / 6.0;
        double p[3];
        arm.onArm(8.0 * std::cos(a), -38.0 + 8.0 * std::sin(a), p);
        cropClicks.push_back(widgetPointOf(state.vtkWidget, p));
    }
    fendral::test::LoopResult cropLoop;
    if (!fendral::test::clickLoopAndApply(state, shell, crop, cropClicks, QStringLiteral("defeature_e2e_crop_"),
                                          cropLoop, why))
        return fail(why);
    out.cropPieces = cropLoop.pieces;
    QTest::mouseClick(cropLoop.confirm, Qt::LeftButton);
    waitUntil([&] { return !crop.page->selectionShown(); }, 30000);
    working = fendral::test::workingMesh(state);
    if (!working)
        return fail("the crop left no working mesh");
    out.cellsCropped = working->polyData->GetNumberOfCells();
    const std::vector<double> scan = fendral::test::workingCoordinates(state);
    faceTheBump();

    if (!fendral::test::clickItem(shell, QStringLiteral("workspace.chrome.tool.defeature")))
        return fail("the toolbar has no defeature button");
    waitUntil([&] { return handler->isActive(); }, 10000);
    out.toolActive = handler->isActive() && state.toolManager->activeTool() == core::ToolDefeature;
    settle(300);
    screenshot(shell, "1_tool_on");

    for (int i = 0; i < 7; ++i) {
        double p[3];
        if (i < 6) {
            const double a = 2.0 * 3.14159265358979 * i / 6.0;
            arm.onArm(kLoopRing * std::cos(a), kLoopRing * std::sin(a), p);
        } else {
            arm.onArm(kLoopRing - 0.5, 3.0, p);
        }
        QTest::mouseClick(state.vtkWidget, Qt::LeftButton, Qt::NoModifier, widgetPointOf(state.vtkWidget, p));
        settle(250);
    }
    out.markers = static_cast<int>(handler->markers().markers.size());
    out.closed = handler->loopClosed();
    screenshot(shell, "2_loop_closed");

    if (!fendral::test::clickItem(shell, QStringLiteral("workspace.chrome.options.defeature.apply")))
        return fail("the options panel has no Apply");
    if (!waitUntil([&] { return handler->markers().markers.empty() && !handler->computing(); }, 120000))
        return fail("the defeature was not applied");
    settle(500);
    out.bumpAfter = arm.highestNearBump(working->polyData);
    out.markerCommandsAfterApply = markerCommands(*state.commandManager);
    screenshot(shell, "3_defeatured");

    QTest::keyClick(state.vtkWidget, Qt::Key_Z, Qt::ControlModifier);
    settle(500);
    out.undoExact = fendral::test::workingCoordinates(state) == scan;
    screenshot(shell, "4_undone");

    // A new loop, then Clear: the markers and their steps go.
    for (int i = 0; i < 3; ++i) {
        double p[3];
        const double a = 2.0 * 3.14159265358979 * i / 3.0;
        arm.onArm(kLoopRing * std::cos(a), kLoopRing * std::sin(a), p);
        QTest::mouseClick(state.vtkWidget, Qt::LeftButton, Qt::NoModifier, widgetPointOf(state.vtkWidget, p));
        settle(200);
    }
    if (!fendral::test::clickItem(shell, QStringLiteral("workspace.chrome.options.defeature.clear")))
        return fail("the options panel has no Clear");
    settle(300);
    out.markersAfterClear = static_cast<int>(handler->markers().markers.size());
    out.markerCommandsAfterClear = markerCommands(*state.commandManager);
    screenshot(shell, "5_cleared");
    shell->close();
}

} // namespace

TEST(DefeatureEndToEnd, OutlineABumpFromTheToolbarApplyItAwayAndUndo)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    const std::string email = "defeature-e2e@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("arm_bump.ply"), armWithBump(), email,
        [&](ApplicationManager& app, const QString& scanPath) { drive(app, out, email, scanPath); }, out.failures));

    EXPECT_EQ(out.cropPieces, 2) << "the crop loop cuts a patch off the arm";
    EXPECT_LT(out.cellsCropped, out.cellsScanned) << "the crop kept the arm without the patch";
    EXPECT_GT(out.cellsCropped, out.cellsScanned / 2);
    EXPECT_TRUE(out.toolActive) << "the toolbar button switches the defeature tool on";
    EXPECT_EQ(out.markers, 6) << "six clicks place six markers, the seventh closes";
    EXPECT_TRUE(out.closed);
    EXPECT_GT(out.bumpBefore, kBumpHeight - 0.5);
    EXPECT_LT(out.bumpAfter, 1.0) << "the bump is gone";
    EXPECT_EQ(out.markerCommandsAfterApply, 0) << "the apply took the marker steps out of the history";
    EXPECT_TRUE(out.undoExact) << "Ctrl+Z restores every point of the cropped scan exactly";
    EXPECT_EQ(out.markersAfterClear, 0);
    EXPECT_EQ(out.markerCommandsAfterClear, 0) << "Clear takes the loop's steps out of the history";
}

} // namespace defeature_e2e
