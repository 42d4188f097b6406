// The lid step as the user sees it: the green seam and the grey lock ghosts drawn by the lid
// handler in the program's 3D view over a helmet band, the seam gone and the ghosts turned
// light blue after the cut, everything gone after undo; pictures from the X screen.
#include "core/commands/ApplyJobGate.h"
#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "mesh/ISceneView.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModule.h"
#include "support/ManualDispatcher.h"
#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"
#include "tools/shellfeatures/ShellFeatureScreenApp.h"
#include "tools/shellfeatures/lid/HsdLidHandler.h"
#include "tools/shellfeatures/lid/LidTestMeshes.h"
#include "viewport/NavCube.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkOpenGLWidget.h"
#include "viewport/VtkWidget.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSurfaceFormat>
#include <QTest>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include <cstdlib>
#include <functional>

using namespace fendral;
using namespace fendral::tools::shellfeatures;

namespace {

// The seam tubes' green, whatever the shading.
bool lidScreenSeamGreen(QRgb pixel)
{
    return qGreen(pixel) > qRed(pixel) + 60 && qGreen(pixel) > qBlue(pixel) + 40;
}

// The applied locks' light blue over the orange band: clearly bluer than the band anywhere.
bool lidScreenAppliedBlue(QRgb pixel)
{
    return qBlue(pixel) > qRed(pixel) - 10 && qBlue(pixel) > 130;
}

// The grey ghosts over the orange band: red, green and blue close together and brighter than
// the view's dark grey background.
bool lidScreenGhostGrey(QRgb pixel)
{
    return std::abs(qRed(pixel) - qGreen(pixel)) < 25 && std::abs(qGreen(pixel) - qBlue(pixel)) < 25 &&
           qRed(pixel) > 130;
}

int lidScreenCount(const QImage& picture, const QRect& area, const std::function<bool(QRgb)>& wanted)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            count += wanted(picture.pixel(x, y)) ? 1 : 0;
        }
    }
    return count;
}

} // namespace

TEST(HsdLidScreen, SeamAndLockGhostsShowOnThePreviewTurnOnTheCutAndLeaveWithUndo)
{
    if (!test::startShellFeatureScreenApp()) {
        GTEST_SKIP() << "needs an X server ($DISPLAY) for OpenGL";
    }
    core::EventBus bus;
    viewport::VtkWidget view(nullptr, nullptr, false);
    view.resize(480, 400);
    view.show();
    ASSERT_TRUE(test::waitUntil([&view]() { return view.navCube()->isInitialised(); }));
    vtkRenderer* renderer = view.mainRenderingHandler()->renderer();
    ASSERT_NE(renderer, nullptr);

    // The band seen from the patient's right, where the first lock sits over the ear.
    mesh::MeshModule meshes(&bus);
    meshes.meshHandler()->setMesh("default", mesh::Mesh(test::lidBand()));
    mesh::Mesh* working = meshes.meshHandler()->getMesh("default");
    working->actor->GetProperty()->SetColor(0.95, 0.5, 0.15);
    renderer->AddActor(working->actor);
    vtkCamera* camera = renderer->GetActiveCamera();
    camera->SetFocalPoint(0.0, 0.0, 45.0);
    camera->SetPosition(600.0, 0.0, 45.0);
    camera->SetViewUp(0.0, 0.0, 1.0);
    renderer->ResetCamera();

    core::CommandManager history(&bus);
    core::ApplyJobGate gate;
    test::ManualDispatcher dispatcher;
    ShellCutDeps deps;
    deps.commandManager = &history;
    deps.bus = &bus;
    deps.meshModule = &meshes;
    deps.view = view.sceneView();
    deps.dispatcher = &dispatcher;
    deps.gate = &gate;
    HsdLidHandler handler(deps);
    handler.subscribeToEvents();

    const auto showAndTake = [&](const QString& name) {
        view.sceneView()->render();
        return test::settledScreenPictureOf(&view, name);
    };
    const QImage before = showAndTake(QStringLiteral("lid_before"));
    // Right of the navigation cube in the top left corner.
    const QRect view3d = test::deviceRectIn(before, &view);
    const QRect area = view3d.adjusted(view3d.width() / 5, 0, 0, 0);
    const int greyBefore = lidScreenCount(before, area, lidScreenGhostGrey);
    EXPECT_EQ(lidScreenCount(before, area, lidScreenSeamGreen), 0);
    const int blueBefore = lidScreenCount(before, area, lidScreenAppliedBlue);
    EXPECT_LT(greyBefore, 200) << "neither the band nor the background looks like a ghost";
    EXPECT_LT(blueBefore, 200);

    bus.publish(HsdLidAutoPreviewRequestedEvent{});
    do {
        handler.waitForPreview();
        dispatcher.runAll();
    } while (handler.previewRunning());
    ASSERT_TRUE(handler.seamValid());
    const QImage previewed = showAndTake(QStringLiteral("lid_preview"));
    EXPECT_GT(lidScreenCount(previewed, area, lidScreenSeamGreen), 100) << "the seam crosses the band";
    EXPECT_GT(lidScreenCount(previewed, area, lidScreenGhostGrey), greyBefore + 300) << "the lock ghost";

    bus.publish(HsdLidAutoApplyRequestedEvent{});
    handler.waitForCut();
    dispatcher.runAll();
    ASSERT_TRUE(handler.applied());
    const QImage cut = showAndTake(QStringLiteral("lid_applied"));
    EXPECT_EQ(lidScreenCount(cut, area, lidScreenSeamGreen), 0) << "the seam tubes leave with the cut";
    EXPECT_GT(lidScreenCount(cut, area, lidScreenAppliedBlue), blueBefore + 300) << "the locks turn light blue";

    ASSERT_TRUE(history.undo());
    const QImage undone = showAndTake(QStringLiteral("lid_undone"));
    EXPECT_EQ(lidScreenCount(undone, area, lidScreenSeamGreen), 0);
    EXPECT_LT(lidScreenCount(undone, area, lidScreenAppliedBlue), blueBefore + 50);
    EXPECT_LT(lidScreenCount(undone, area, lidScreenGhostGrey), greyBefore + 50);
}
