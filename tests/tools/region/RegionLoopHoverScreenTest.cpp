// The region tools' marker loops in a real 3D view, with the pointer moved on the X screen:
// every hover picks the scan to see whether it is near the loop's first marker. A hover that
// changes nothing on the screen leaves the view's frame as it was; one that shows the hint
// line that would close the loop draws it, once.

#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "core/tools/ITool.h"
#include "core/tools/ToolId.h"
#include "geometry/region/RegionToolIds.h"
#include "mesh/MeshModule.h"
#include "mesh/ViewCoordinates.h"
#include "support/BallOnScreen.h"
#include "support/HoverWithPaints.h"
#include "support/RenderCounter.h"
#include "tools/SharedToolModeHandlers.h"
#include "tools/region/DefeatureHandler.h"
#include "tools/region/RegionPushHandler.h"
#include "tools/region/RegionSelectHandler.h"
#include "tools/shellfeatures/ShellFeatureScreenApp.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/InputEvents.h"
#include "viewport/VtkWidget.h"

#include <gtest/gtest.h>

#include <QTest>

#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkRenderer.h>

#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

using namespace fendral;
using namespace fendral::tools;

namespace {

constexpr double kBallRadius = 40.0;
constexpr double kLoopElevation = 0.5;

// A point on the ball's front, `below` mm under the loop's first marker and `across` mm to
// its right.
core::Vec3 besideTheFirstMarker(double below, double across)
{
    const double elevation = kLoopElevation - below / kBallRadius;
    const double azimuth = -0.5 + across / kBallRadius;
    return {kBallRadius * std::sin(azimuth) * std::cos(elevation),
            -kBallRadius * std::cos(azimuth) * std::cos(elevation), kBallRadius * std::sin(elevation)};
}

// One region tool: how it is made, which pointer events reach it and whether its hint shows.
struct LoopTool {
    const char* name;
    int mode;
    std::function<std::unique_ptr<core::ITool>(const RegionToolDeps&)> make;
    std::function<void(core::EventBus&, double, double, vtkRenderer*)> click;
    std::function<bool(const core::ITool&)> hintShown;
    std::function<int(core::EventBus&, int&)> countHovers;
};

void PrintTo(const LoopTool& tool, std::ostream* os)
{
    *os << tool.name;
}

template <typename Handler> std::unique_ptr<core::ITool> makeTool(const RegionToolDeps& deps)
{
    auto handler = std::make_unique<Handler>(deps);
    handler->subscribeToEvents();
    handler->activate();
    return handler;
}

template <typename Press, typename Release> void clickOn(core::EventBus& bus, double x, double y, vtkRenderer* renderer)
{
    bus.publish(Press{{x, y, renderer}});
    bus.publish(Release{});
}

template <typename Hover> int countHovers(core::EventBus& bus, int& hovers)
{
    return bus.subscribe<Hover>([&hovers](Hover&) { ++hovers; });
}

// A region tool on a noisy ball in a real view, seen from the front, with four markers of an
// open loop placed across the ball's upper front.
struct RegionScreen {
    core::EventBus bus;
    mesh::MeshModule module{&bus};
    core::CommandManager history{&bus};
    viewport::VtkWidget view{nullptr, &bus, false};
    vtkRenderer* renderer = nullptr;
    std::unique_ptr<core::ITool> tool;

    explicit RegionScreen(const LoopTool& kind)
    {
        view.interactorStyle()->installToolModeHandlers({&tools::addSharedToolModeHandlers});
        renderer = test::showNoisyBallFromFront(module, view, kBallRadius);
        tool = kind.make(RegionToolDeps{&module, &bus, &view, &history, nullptr, view.sceneView(), {}});
        for (const double across : {0.0, 12.0, 24.0, 36.0}) {
            const core::Vec3 d = mesh::worldToDisplay(renderer, besideTheFirstMarker(0.0, across).data());
            kind.click(bus, d[0], d[1], renderer);
        }
        view.interactorStyle()->setToolMode(kind.mode);
    }

    QPoint toWidget(const core::Vec3& world) const { return test::widgetPointOfWorld(view, world); }
};

class RegionLoopHoverScreen : public ::testing::TestWithParam<LoopTool> { };

} // namespace

TEST_P(RegionLoopHoverScreen, HoversDrawTheViewOnlyWhenTheClosingHintChanges)
{
    if (!test::startShellFeatureScreenApp())
        GTEST_SKIP() << "needs an X server";
    const LoopTool& kind = GetParam();
    RegionScreen screen(kind);
    viewport::VtkWidget& view = screen.view;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, 30000));
    test::settledScreenPictureOf(&view);
    ASSERT_FALSE(kind.hintShown(*screen.tool));

    int hovers = 0;
    kind.countHovers(screen.bus, hovers);
    test::RenderCounter renders(view.renderWindow());
    // Over the ball's lower half, far from the loop.
    constexpr int kMoves = 40;
    std::vector<QPoint> path;
    for (int move = 0; move < kMoves; ++move) {
        const double angle = -0.6 + 0.03 * move;
        path.push_back(screen.toWidget({kBallRadius * 0.8 * std::sin(angle), -kBallRadius * 0.6, -kBallRadius * 0.4}));
    }
    ASSERT_TRUE(test::hoverWithPaints(&view, path));
    EXPECT_TRUE(test::waitUntil([&]() { return hovers == kMoves; }, 10000)) << "each move reaches the tool: " << hovers;
    EXPECT_FALSE(kind.hintShown(*screen.tool));
    EXPECT_EQ(renders.count, 0) << "the view drew its scene again";

    // Onto the scan 5 mm below the first marker: the tool shows the line that would close the loop.
    ASSERT_TRUE(test::hoverWithPaints(&view, {screen.toWidget(besideTheFirstMarker(5.0, 0.0))}));
    EXPECT_TRUE(test::waitUntil([&]() { return kind.hintShown(*screen.tool); }, 10000));
    EXPECT_TRUE(test::waitUntil([&]() { return renders.count > 0; }, 10000)) << "the hint is drawn";

    // Further hovers near the first marker keep the same hint on the screen.
    QTest::qWait(300);
    const int drawn = renders.count;
    std::vector<QPoint> near;
    for (int move = 0; move < 10; ++move)
        near.push_back(screen.toWidget(besideTheFirstMarker(5.0 + 0.2 * move, 0.3 * move)));
    ASSERT_TRUE(test::hoverWithPaints(&view, near));
    EXPECT_TRUE(kind.hintShown(*screen.tool));
    EXPECT_EQ(renders.count, drawn) << "the view drew the same hint again";

    // Away again: the hint goes, and the view draws without it.
    ASSERT_TRUE(test::hoverWithPaints(&view, {path[kMoves / 2]}));
    EXPECT_TRUE(test::waitUntil([&]() { return !kind.hintShown(*screen.tool); }, 10000));
    EXPECT_TRUE(test::waitUntil([&]() { return renders.count > drawn; }, 10000)) << "the hint is taken away";
}

INSTANTIATE_TEST_SUITE_P(
    Tools, RegionLoopHoverScreen,
    ::testing::Values(LoopTool{"RegionSelect", core::ToolRegionSelect, makeTool<RegionSelectHandler>,
                               clickOn<viewport::RegionSelectPressEvent, viewport::RegionSelectReleaseEvent>,
                               [](const core::ITool& tool) {
                                   return static_cast<const RegionSelectHandler&>(tool).visual().closingHintShown();
                               },
                               countHovers<viewport::RegionSelectHoverEvent>},
                      LoopTool{"Defeature", core::ToolDefeature, makeTool<DefeatureHandler>,
                               clickOn<viewport::DefeaturePressEvent, viewport::DefeatureReleaseEvent>,
                               [](const core::ITool& tool) {
                                   return static_cast<const DefeatureHandler&>(tool).loopVisual().closingHintShown();
                               },
                               countHovers<viewport::DefeatureHoverEvent>},
                      LoopTool{"RegionPush", core::ToolRegionPush, makeTool<RegionPushHandler>,
                               clickOn<viewport::RegionPushPressEvent, viewport::RegionPushReleaseEvent>,
                               [](const core::ITool& tool) {
                                   return static_cast<const RegionPushHandler&>(tool).loopVisual().closingHintShown();
                               },
                               countHovers<viewport::RegionPushHoverEvent>}),
    [](const ::testing::TestParamInfo<LoopTool>& info) { return std::string(info.param.name); });
