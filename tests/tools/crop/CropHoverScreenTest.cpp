// The crop tool's line in a real 3D view: every hover picks the scan under the pointer to see
// whether it is near the line's first point. A hover that changes nothing on the screen leaves
// the view's frame as it was; one that shows the closing line draws it.

#include "core/commands/ApplyJobGate.h"
#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "core/tools/ToolId.h"
#include "mesh/ISceneView.h"
#include "mesh/MarkerHandler.h"
#include "mesh/Mesh.h"
#include "mesh/MeshEvents.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModule.h"
#include "mesh/ViewCoordinates.h"
#include "support/BallOnScreen.h"
#include "support/HoverWithPaints.h"
#include "support/ManualDispatcher.h"
#include "support/RenderCounter.h"
#include "tools/crop/CropHandler.h"
#include "tools/crop/CropSpline.h"
#include "tools/shellfeatures/ShellFeatureScreenApp.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/InputEvents.h"
#include "viewport/RenderingHandler.h"
#include "viewport/SessionToolIds.h"
#include "viewport/SessionToolModeHandlers.h"
#include "viewport/VtkWidget.h"

#include <gtest/gtest.h>

#include <QTest>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkRenderer.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace fendral;
using namespace fendral::tools::crop;

namespace {

constexpr double kRadius = 40.0;

// The crop tool on a noisy ball in a real view, seen from the front, with four points of a
// line placed across the ball's upper front.
struct CropScreen {
    core::EventBus bus;
    mesh::MeshModule module{&bus};
    core::CommandManager history{&bus};
    viewport::VtkWidget view{nullptr, &bus, false};
    test::ManualDispatcher dispatcher;
    core::ApplyJobGate gate;
    std::unique_ptr<CropSpline> spline;
    std::unique_ptr<CropHandler> handler;
    vtkRenderer* renderer = nullptr;

    CropScreen()
    {
        view.interactorStyle()->installToolModeHandlers({&viewport::addSessionToolModeHandlers});
        renderer = test::showNoisyBallFromFront(module, view, kRadius);
        spline = std::make_unique<CropSpline>(CropSplineDeps{&bus, view.sceneView(), &module});
        handler = std::make_unique<CropHandler>(
            CropHandlerDeps{&module, &bus, view.sceneView(), &history, &dispatcher, &gate, renderer, {}});
        handler->setSpline(spline.get());
        spline->registerEvents();
        handler->subscribeToEvents();
        for (const double angle : {-0.5, -0.2, 0.1, 0.4})
            bus.publish(mesh::MarkerInsertOnSplineRequestedEvent{kRadius * std::sin(angle) * std::cos(0.5),
                                                                 -kRadius * std::cos(angle) * std::cos(0.5),
                                                                 kRadius * std::sin(0.5), 4.0});
        view.interactorStyle()->setToolMode(core::ToolMarker);
    }

    ~CropScreen() { handler->waitForBackgroundTasks(); }

    QPoint toWidget(const core::Vec3& world) const { return test::widgetPointOfWorld(view, world); }
};

} // namespace

TEST(CropHoverScreen, HoveringOverTheScanAwayFromTheFirstPointLeavesTheFrameAsItWas)
{
    if (!test::startShellFeatureScreenApp())
        GTEST_SKIP() << "needs an X server";
    CropScreen screen;
    viewport::VtkWidget& view = screen.view;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, 30000));
    ASSERT_EQ(screen.module.markerHandler()->markers.size(), 4u);
    test::settledScreenPictureOf(&view);

    int hovers = 0;
    screen.bus.subscribe<viewport::CropMarkerHoverEvent>([&](auto&) { ++hovers; });
    test::RenderCounter renders(view.renderWindow());
    // Over the ball's lower half, far from the line.
    constexpr int kMoves = 40;
    std::vector<QPoint> path;
    for (int move = 0; move < kMoves; ++move) {
        const double angle = -0.6 + 0.03 * move;
        path.push_back(screen.toWidget({kRadius * 0.8 * std::sin(angle), -kRadius * 0.6, -kRadius * 0.4}));
    }
    ASSERT_TRUE(test::hoverWithPaints(&view, path));
    EXPECT_TRUE(test::waitUntil([&]() { return hovers == kMoves; }, 10000)) << "each move reaches the tool: " << hovers;
    EXPECT_EQ(renders.count, 0) << "the view drew its scene again";

    // Onto the scan 6 mm below the first point, beside its marker: the tool shows the line
    // that would close the loop.
    const auto besideTheFirstPoint = [&](double below, double across) {
        const double elevation = 0.5 - below / kRadius;
        const double azimuth = -0.5 + across / kRadius;
        return screen.toWidget({kRadius * std::sin(azimuth) * std::cos(elevation),
                                -kRadius * std::cos(azimuth) * std::cos(elevation), kRadius * std::sin(elevation)});
    };
    ASSERT_TRUE(test::hoverWithPaints(&view, {besideTheFirstPoint(6.0, 0.0)}));
    EXPECT_TRUE(test::waitUntil([&]() { return screen.spline->closingPreviewShown(); }, 10000));
    EXPECT_TRUE(test::waitUntil([&]() { return renders.count > 0; }, 10000)) << "the closing line is drawn";

    // Further hovers near the first point keep the same line on the screen.
    QTest::qWait(300);
    const int drawn = renders.count;
    std::vector<QPoint> near;
    for (int move = 0; move < 10; ++move)
        near.push_back(besideTheFirstPoint(6.0 + 0.2 * move, 0.3 * move));
    ASSERT_TRUE(test::hoverWithPaints(&view, near));
    EXPECT_TRUE(screen.spline->closingPreviewShown());
    EXPECT_EQ(renders.count, drawn) << "the view drew the same closing line again";
}
