// The curl tool in a real 3D view: a press and drag of the mouse on the view reach the tool
// through the view's input router, and what the drag does is checked on the X screen; a hover
// that changes nothing on the screen leaves the view's frame as it was.

#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "core/tools/ToolId.h"
#include "geometry/limb/legedge/LegEdgeTestShells.h"
#include "mesh/ISceneView.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModule.h"
#include "mesh/ViewCoordinates.h"
#include "support/HoverWithPaints.h"
#include "support/RenderCounter.h"
#include "support/ScreenPicture.h"
#include "tools/limb/LimbExtensionRecipes.h"
#include "tools/limb/legedge/LegEdgeCurlEvents.h"
#include "tools/limb/legedge/LegEdgeCurlHandler.h"
#include "tools/shellfeatures/ShellFeatureScreenApp.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/InputEvents.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/LegEdgeRequestEvents.h"
#include "workspace/WorkspaceEvents.h"

#include <gtest/gtest.h>

#include <QTest>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

#include <cmath>
#include <memory>
#include <vector>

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

// The tool on a leg shell in a real view, seen from the side and a little above, so the rim's
// far half and its arrow show; the step is entered.
struct CurlScreen {
    core::EventBus bus;
    mesh::MeshModule module{&bus};
    core::CommandManager history{&bus};
    viewport::VtkWidget view{nullptr, &bus, false};
    vtkRenderer* renderer = nullptr;
    mesh::Mesh* working = nullptr;
    std::unique_ptr<LegEdgeCurlHandler> handler;

    CurlScreen()
    {
        view.resize(900, 700);
        view.show();
        legedgetest::LegShellShape shellShape;
        shellShape.rings = 60;
        shellShape.length = 60.0;
        module.meshHandler()->setMesh("default", mesh::Mesh(legedgetest::legShell(shellShape)));
        working = module.meshHandler()->getMesh("default");
        view.sceneView()->addProp(working->actor);
        view.interactorStyle()->installToolModeHandlers({&tools::limb::addLimbToolModeHandlers});
        renderer = view.mainRenderingHandler()->renderer();
        renderer->GetActiveCamera()->SetPosition(0.0, -260.0, 140.0);
        renderer->GetActiveCamera()->SetFocalPoint(0.0, 0.0, 30.0);
        renderer->GetActiveCamera()->SetViewUp(0.0, 0.0, 1.0);
        renderer->ResetCameraClippingRange();
        handler = std::make_unique<LegEdgeCurlHandler>(
            LegEdgeCurlDeps{&bus, &module, view.sceneView(), &history, [this]() -> vtkRenderer* { return renderer; },
                            [this](int mode) { view.interactorStyle()->setToolMode(mode); }});
        handler->subscribeToEvents();
        bus.publish(workspace::StepActiveChangedEvent{"leg_edge_curl", true});
    }

    // Where a world point shows in the widget, in its logical pixels.
    QPointF toWidget(const Vec3& world) const
    {
        const Vec3 d = mesh::worldToDisplay(renderer, world.data());
        const double ratio = view.devicePixelRatioF();
        const double deviceHeight = std::lround(view.height() * ratio);
        return QPointF(d[0] / ratio, (deviceHeight - 1 - d[1]) / ratio);
    }
};

} // namespace

TEST(LegEdgeCurlScreen, DraggingTheBlueArrowCurlsTheRimOutwards)
{
    if (!test::startShellFeatureScreenApp())
        GTEST_SKIP() << "needs an X server";
    CurlScreen screen;
    viewport::VtkWidget& view = screen.view;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, 30000));
    LegEdgeCurlHandler& handler = *screen.handler;
    mesh::Mesh* working = screen.working;
    ASSERT_EQ(handler.openEdges().size(), 1u);
    const QImage before = test::settledScreenPictureOf(&view, "leg_edge_curl_entered");

    Vec3 base, direction;
    ASSERT_TRUE(handler.handleGeometry(0, 0, base, direction));
    const QPointF grip = screen.toWidget(base + direction * (7.2 * 1.6));
    const QPointF ahead = screen.toWidget(base + direction * 10.0) - screen.toWidget(base);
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

    screen.bus.publish(workspace::StepActiveChangedEvent{"leg_edge_curl", false});
    EXPECT_EQ(view.interactorStyle()->mode(), 0);
}

// The tool finds the rim point under the pointer on every hover by converting the rim's points
// to the screen: converted through the renderer's own world and display points, that marked the
// renderer modified, and any later paint of the view (the chrome over it, a tooltip) drew the
// whole scene again.
TEST(LegEdgeCurlScreen, HoveringAwayFromTheRimLeavesTheFrameAsItWas)
{
    if (!test::startShellFeatureScreenApp())
        GTEST_SKIP() << "needs an X server";
    CurlScreen screen;
    viewport::VtkWidget& view = screen.view;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, 30000));
    ASSERT_EQ(screen.handler->openEdges().size(), 1u);
    test::settledScreenPictureOf(&view);

    int hovers = 0;
    screen.bus.subscribe<viewport::LegEdgeHoverEvent>([&](auto&) { ++hovers; });
    test::RenderCounter renders(view.renderWindow());
    // Over the background in the view's upper right: far from the shell in its middle, and
    // from the navigation cube in the upper left, which picks what it shows on a hover.
    constexpr int kMoves = 20;
    std::vector<QPoint> path;
    for (int move = 0; move < kMoves; ++move)
        path.push_back(QPoint(700 + 5 * move, 40 + 3 * move));
    ASSERT_TRUE(test::hoverWithPaints(&view, path));
    EXPECT_EQ(hovers, kMoves) << "each move reaches the tool";
    EXPECT_EQ(renders.count, 0) << "the view drew its scene again";

    // Onto a rim point, the tool shows its hover sphere.
    const double* rimPoint = screen.working->polyData->GetPoint(60 * 96 + 72);
    QTest::qWait(25);
    QTest::mouseMove(&view, screen.toWidget({rimPoint[0], rimPoint[1], rimPoint[2]}).toPoint());
    EXPECT_TRUE(test::waitUntil([&]() { return renders.count > 0; }, 10000)) << "the hover sphere is drawn";
}
