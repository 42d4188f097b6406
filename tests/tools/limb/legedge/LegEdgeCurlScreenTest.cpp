// The curl tool in a real 3D view: a press and drag of the mouse on the view reach the tool
// through the view's input router, and what the drag does is checked on the X screen.

#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "core/tools/ToolId.h"
#include "geometry/limb/legedge/LegEdgeTestShells.h"
#include "mesh/ISceneView.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModule.h"
#include "support/ScreenPicture.h"
#include "tools/limb/legedge/LegEdgeCurlEvents.h"
#include "tools/limb/legedge/LegEdgeCurlHandler.h"
#include "tools/shellfeatures/ShellFeatureScreenApp.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/LegEdgeRequestEvents.h"
#include "workspace/WorkspaceEvents.h"

#include <gtest/gtest.h>

#include <QTest>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

#include <cmath>

using namespace fendral;
using namespace fendral::tools::legedge;
using namespace fendral::geometry::legedge;

namespace {

// Pixels of the arrows' blue in the rectangle.
int bluePixels(const QImage& picture, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            count += c.blue() > 150 && c.blue() > c.red() + 60 && c.blue() > c.green() + 25;
        }
    return count;
}

} // namespace

TEST(LegEdgeCurlScreen, DraggingTheBlueArrowCurlsTheRimOutwards)
{
    if (!test::startShellFeatureScreenApp())
        GTEST_SKIP() << "needs an X server";
    core::EventBus bus;
    mesh::MeshModule module(&bus);
    core::CommandManager history(&bus);
    viewport::VtkWidget view(nullptr, &bus, false);
    view.resize(900, 700);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, 30000));
    legedgetest::LegShellShape shellShape;
    shellShape.rings = 60;
    shellShape.length = 60.0;
    module.meshHandler()->setMesh("default", mesh::Mesh(legedgetest::legShell(shellShape)));
    mesh::Mesh* working = module.meshHandler()->getMesh("default");
    view.sceneView()->addProp(working->actor);
    vtkRenderer* renderer = view.mainRenderingHandler()->renderer();
    // From the side and a little above, so the rim's far half and its arrow show.
    renderer->GetActiveCamera()->SetPosition(0.0, -260.0, 140.0);
    renderer->GetActiveCamera()->SetFocalPoint(0.0, 0.0, 30.0);
    renderer->GetActiveCamera()->SetViewUp(0.0, 0.0, 1.0);
    renderer->ResetCameraClippingRange();

    LegEdgeCurlHandler handler(LegEdgeCurlDeps{&bus, &module, view.sceneView(), &history,
                                               [renderer]() -> vtkRenderer* { return renderer; },
                                               [&view](int mode) { view.interactorStyle()->setToolMode(mode); }});
    handler.subscribeToEvents();
    bus.publish(workspace::LegEdgeStepActiveChangedEvent{true});
    ASSERT_EQ(handler.openEdges().size(), 1u);
    const QImage before = test::settledScreenPictureOf(&view, "leg_edge_curl_entered");

    Vec3 base, direction;
    ASSERT_TRUE(handler.handleGeometry(0, 0, base, direction));
    const auto toWidget = [&](const Vec3& world) {
        renderer->SetWorldPoint(world[0], world[1], world[2], 1.0);
        renderer->WorldToDisplay();
        const double* d = renderer->GetDisplayPoint();
        const double ratio = view.devicePixelRatioF();
        const double deviceHeight = std::lround(view.height() * ratio);
        return QPointF(d[0] / ratio, (deviceHeight - 1 - d[1]) / ratio);
    };
    const QPointF grip = toWidget(base + direction * (7.2 * 1.6));
    const QPointF ahead = toWidget(base + direction * 10.0) - toWidget(base);
    const double aheadLength = std::hypot(ahead.x(), ahead.y());
    ASSERT_GT(aheadLength, 2.0) << "the arrow is seen from the side";
    const QPointF along = ahead / aheadLength;
    const QRect around(grip.toPoint() - QPoint(30, 30), QSize(61, 61));
    const QRect device(test::deviceRectIn(before, &view).topLeft() + around.topLeft() * view.devicePixelRatioF(),
                       around.size() * view.devicePixelRatioF());
    EXPECT_GT(bluePixels(before, device), 20) << "the blue arrow is on the screen where it is picked";

    const double rimBefore =
        std::hypot(working->polyData->GetPoint(60 * 96 + 72)[0], working->polyData->GetPoint(60 * 96 + 72)[1]);
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, grip.toPoint());
    for (int step = 1; step <= 6; ++step)
        QTest::mouseMove(&view, (grip + along * (10.0 * step)).toPoint());
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, (grip + along * 60.0).toPoint());
    const double angle = handler.edgeStates()[0].segments[0].angle;
    EXPECT_GT(angle, 5.0) << "the angle follows the drag";
    EXPECT_LE(angle, 30.0 + 1e-9);
    // Point 72 of the rim: at three quarters round, facing the camera's side.
    const double rimAfter =
        std::hypot(working->polyData->GetPoint(60 * 96 + 72)[0], working->polyData->GetPoint(60 * 96 + 72)[1]);
    EXPECT_GT(rimAfter, rimBefore + 0.5) << "the rim moves outwards";
    const QImage after = test::settledScreenPictureOf(&view, "leg_edge_curl_dragged");
    const QRect whole = test::deviceRectIn(after, &view);
    int changed = 0;
    for (int y = whole.top(); y <= whole.bottom(); y += 2)
        for (int x = whole.left(); x <= whole.right(); x += 2)
            changed += test::pixelDistance(before.pixel(x, y), after.pixel(x, y)) > 40.0;
    EXPECT_GT(changed, 200) << "the curled rim shows on the screen";

    bus.publish(workspace::LegEdgeStepActiveChangedEvent{false});
    EXPECT_EQ(view.interactorStyle()->mode(), 0);
}
