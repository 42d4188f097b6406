// A clinician opens "Splint", imports a generated hand as a scanner gives it (noise across the
// plate, holes in the palm, a pinch vertex, slivers in the index finger and a stray shell),
// picks the "Index" row on the finger
// rotation step, draws a lasso around the index finger with Alt held and confirms it,
// switches rotation on, drags the gizmo's X ring a quarter turn, makes the pose permanent and
// takes the turn back with Ctrl+Z. Pictures come from the X screen.
#include "../../tools/fingers/HandTestMeshes.h"
#include "EndToEndSession.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/i18n/Lang.h"
#include "core/tools/ToolId.h"
#include "geometry/fingers/FingerToolIds.h"
#include "mesh/Mesh.h"
#include "support/RenderCounter.h"
#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"
#include "tools/fingers/FingerRotationHandler.h"
#include "tools/fingers/FingerRotationSelectionHandler.h"
#include "ui/panels/FingerRotationTool.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/ToolContainer.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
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

namespace finger_rotation_e2e {

using namespace fendral;
using namespace fendral::app;
using core::Vec3;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;
using fendral::test::widgetPointOf;
using fendral::test::workingCoordinates;
using fendral::test::workingMesh;

// The import may move the scan rigidly: the loaded frame from three lattice points.
struct Frame {
    Vec3 origin{}, ex{}, ey{}, ez{};
    Vec3 apply(const Vec3& p) const { return origin + ex * p[0] + ey * p[1] + ez * p[2]; }
};

void look(WorkspaceState& state, const Vec3& focus, const Vec3& from, const Vec3& up)
{
    fendral::test::lookAt(state, focus, from, up, 500.0, 300);
}

struct Outcome {
    std::vector<std::string> failures;
    std::size_t indexPoints = 0;
    std::size_t expectedIndexPoints = 0;
    double indexColourShare = 0.0;
    bool rotationEnabled = false;
    int activeTool = -1;
    double degrees = 0.0;
    double applyGreyShare = 0.0;
    double applyBlueShare = 0.0;
    bool poseKept = false;
    double degreesAfterApply = -1.0;
    QString applyStatus;
    bool restored = false;
    // Renders of the view for one click, and what the click changed on the screen.
    int rotationToggleRenders = -1;
    double gizmoOnScreen = 0.0;
    int applyRenders = -1;
};

// The share of the button's area painted in the colour, on the screen picture.
double buttonShare(const QImage& picture, AppShellWindow* shell, QWidget* button, const QColor& colour)
{
    const double ratio = shell->devicePixelRatioF();
    const QRect box(button->mapTo(shell, QPoint(0, 0)) * ratio, button->size() * ratio);
    return fendral::test::shareOfColour(picture, box, colour, 40.0);
}

void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath,
           const handtest::Hand& hand)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword, QStringLiteral("Splint"),
                                            scanPath, &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    vtkPolyData* loaded = workingMesh(state)->polyData;
    if (loaded->GetNumberOfPoints() != hand.surface->GetNumberOfPoints())
        return fail("the import changed the hand's points");
    // The hand's own (x, y, z) frame as loaded, fitted over all its points: two neighbours of
    // the noisy lattice would tilt it by their noise.
    const fendral::test::RigidMotion motion = fendral::test::motionBetween(hand.surface, loaded);
    Frame frame;
    frame.origin = motion.apply({0.0, 0.0, 0.0});
    frame.ex = motion.turn({1.0, 0.0, 0.0});
    frame.ey = motion.turn({0.0, 1.0, 0.0});
    frame.ez = motion.turn({0.0, 0.0, 1.0});

    auto* page =
        fendral::test::clickStepPage<ui::FingerRotationTool>(shell, state, QStringLiteral("finger_rotation"), &why);
    if (!page)
        return fail(why);
    if (!waitUntil([&] { return page->rowOf(3) >= 0; }, 30000))
        return fail("the page lists no Index row");
    look(state, frame.apply({40, 60, 0}), frame.ez, frame.ey);
    fendral::test::grabScreen(shell, QStringLiteral("finger_rotation_e2e_1_step"));

    QListWidget* list = page->segmentList();
    const QRect row = list->visualItemRect(list->item(page->rowOf(3)));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(row.left() + 4, row.center().y()));
    settle(200);
    if (list->currentRow() != page->rowOf(3))
        return fail("clicking the Index row did not select it");

    // Twelve points: a lasso of 24 or fewer is kept as drawn, corners included.
    std::vector<QPoint> lasso;
    const Vec3 corners[4] = {{17.5, 40.5, 0}, {26.5, 40.5, 0}, {26.5, 101, 0}, {17.5, 101, 0}};
    for (int side = 0; side < 4; ++side) {
        for (int k = 0; k < 3; ++k) {
            const Vec3 p = corners[side] + (corners[(side + 1) % 4] - corners[side]) * (k / 3.0);
            lasso.push_back(widgetPointOf(state.vtkWidget, frame.apply(p).data()));
        }
    }
    fendral::test::altDragThrough(state.vtkWidget, lasso);
    if (!waitUntil([&] { return page->confirmButton()->isVisible(); }, 10000))
        return fail("the lasso did not enter lasso editing");
    fendral::test::grabScreen(shell, QStringLiteral("finger_rotation_e2e_2_lasso"));
    QTest::mouseClick(page->confirmButton(), Qt::LeftButton);
    settle(300);
    const QImage painted = fendral::test::grabScreen(shell, QStringLiteral("finger_rotation_e2e_2b_painted"));
    out.applyGreyShare = buttonShare(painted, shell, page->applyButton(), QColor(0xcb, 0xd5, 0xe1));
    const double ratio = shell->devicePixelRatioF();
    const QRect view(state.vtkWidget->mapTo(shell, QPoint(0, 0)) * ratio, state.vtkWidget->size() * ratio);
    out.indexColourShare = fendral::test::shareOfColour(painted, view, QColor(249, 115, 22), 60.0);
    auto* selection =
        state.toolContainer->getTool<tools::fingers::FingerRotationSelectionHandler>(core::ToolFingerRotationSelection);
    auto* rotation = state.toolContainer->getTool<tools::fingers::FingerRotationHandler>(core::ToolFingerRotation);
    if (!selection || !rotation)
        return fail("the finger rotation tools are missing");
    for (const auto& s : selection->segments())
        if (s.id == 3)
            out.indexPoints = s.pointIds.size();
    out.expectedIndexPoints = hand.fingerPoints[1].size();
    const std::vector<double> scanBefore = workingCoordinates(state);

    out.rotationEnabled = page->rotationToggle()->isEnabled();
    {
        // Switching rotation on hands the view from the selection tool to the rotation tool
        // and shows the gizmo: each asks for a frame, the view draws one.
        fendral::test::RenderCounter renders(state.vtkWidget->renderWindow());
        QTest::mouseClick(page->rotationToggle(), Qt::LeftButton);
        if (!waitUntil([&] { return rotation->isActive() && rotation->gizmo().visible(); }, 10000))
            return fail("switching rotation on showed no gizmo");
        settle(300);
        out.rotationToggleRenders = renders.count;
    }
    out.gizmoOnScreen = fendral::test::changedShare(
        painted, fendral::test::grabScreen(shell, QStringLiteral("finger_rotation_e2e_2c_rotation_on")), view);
    const geometry::fingers::SegmentRotationState& record = rotation->states().at(3);
    const Vec3 pivot = record.pivot;
    const double r = rotation->gizmoRadius();
    // Look along the X ring's axis so it faces the viewer, then turn it from 45 to 135 degrees.
    look(state, pivot, record.axes[0], record.axes[2]);
    fendral::test::grabScreen(shell, QStringLiteral("finger_rotation_e2e_3_gizmo"));
    std::vector<QPoint> turn;
    for (double degrees = 45.0; degrees <= 135.0 + 1e-9; degrees += 7.5) {
        const double t = degrees * M_PI / 180.0;
        const Vec3 p = pivot + (record.axes[2] * std::cos(t) - record.axes[1] * std::sin(t)) * r;
        turn.push_back(widgetPointOf(state.vtkWidget, p.data()));
    }
    fendral::test::dragThrough(state.vtkWidget, turn);
    settle(300);
    const QImage turned = fendral::test::grabScreen(shell, QStringLiteral("finger_rotation_e2e_4_turned"));
    out.degrees = rotation->states().at(3).gizmoAngles[0] * 180.0 / M_PI;
    out.applyBlueShare = buttonShare(turned, shell, page->applyButton(), QColor(0x4a, 0x90, 0xe2));

    const std::vector<double> scanTurned = workingCoordinates(state);
    {
        fendral::test::RenderCounter renders(state.vtkWidget->renderWindow());
        QTest::mouseClick(page->applyButton(), Qt::LeftButton);
        settle(300);
        out.applyRenders = renders.count;
    }
    fendral::test::grabScreen(shell, QStringLiteral("finger_rotation_e2e_4b_permanent"));
    out.poseKept = workingCoordinates(state) == scanTurned;
    out.degreesAfterApply = rotation->states().at(3).gizmoAngles[0] * 180.0 / M_PI;
    if (page->statusLabel()->isVisible())
        out.applyStatus = page->statusLabel()->text();

    QTest::keyClick(shell, Qt::Key_Z, Qt::ControlModifier);
    waitUntil([&] { return workingCoordinates(state) == scanBefore; }, 10000);
    out.restored = workingCoordinates(state) == scanBefore;
    settle(300);
    fendral::test::grabScreen(shell, QStringLiteral("finger_rotation_e2e_5_undone"));
    shell->close();
}

} // namespace

TEST(FingerRotationEndToEnd, LassoTheIndexTurnTheXRingAQuarterMakeItPermanentAndUndo)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    const handtest::Hand hand = handtest::makeHand(true);
    const std::string email = "finger-rotation-e2e@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("hand_scan.ply"), hand.surface, email,
        [&](ApplicationManager& app, const QString& scanPath) { drive(app, out, email, scanPath, hand); },
        out.failures));
    EXPECT_EQ(out.indexPoints, out.expectedIndexPoints);
    EXPECT_GT(out.indexColourShare, 0.002) << "the lassoed index shows in its orange on the screen";
    EXPECT_TRUE(out.rotationEnabled);
    EXPECT_EQ(out.rotationToggleRenders, 1) << "switching rotation on draws the view once";
    EXPECT_GT(out.gizmoOnScreen, 0.001) << "and the gizmo reaches the screen";
    EXPECT_EQ(out.applyRenders, 1) << "making the pose permanent draws the view once";
    EXPECT_NEAR(out.degrees, 90.0, 1e-6);
    EXPECT_GT(out.applyGreyShare, 0.3) << "Make Permanent is shown unusable before rotation is on";
    EXPECT_GT(out.applyBlueShare, 0.3) << "and usable while rotating";
    EXPECT_TRUE(out.poseKept) << "making the pose permanent leaves the turned index where it is";
    EXPECT_NEAR(out.degreesAfterApply, 0.0, 1e-9) << "the next turn starts from the permanent pose";
    EXPECT_EQ(out.applyStatus, core::Lang::s("finger_rotation_applied"));
    EXPECT_TRUE(out.restored) << "Ctrl+Z puts the scan back exactly";
}

} // namespace finger_rotation_e2e
