#include "tools/region/RegionPushBridge.h"

#include "core/events/EventBus.h"
#include "core/tools/ToolEvents.h"
#include "support/TestEnvironment.h"
#include "tools/region/RegionPushEvents.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::tools;

namespace {

class RegionPushBridgeTest : public ::testing::Test {
protected:
    RegionPushBridgeTest()
    {
        test::coreApp();
        bus->subscribe<core::SetActiveToolEvent>(
            [this](core::SetActiveToolEvent& e) { seen.push_back("tool " + std::to_string(e.toolId)); });
        bus->subscribe<RegionPushSetModeEvent>(
            [this](RegionPushSetModeEvent& e) { seen.push_back("mode " + std::to_string(e.mode)); });
        bus->subscribe<RegionPushConfirmRegionEvent>([this](auto&) { seen.push_back("confirm region"); });
        bus->subscribe<RegionPushConfirmLineEvent>([this](auto&) { seen.push_back("confirm line"); });
        bus->subscribe<RegionPushApplyEvent>([this](RegionPushApplyEvent& e) {
            char text[64];
            std::snprintf(text, sizeof text, "apply %.1f %.1f", e.depth, e.profile);
            seen.push_back(text);
        });
        bus->subscribe<RegionPushCommitEvent>([this](auto&) { seen.push_back("commit"); });
        bus->subscribe<RegionPushClearEvent>([this](auto&) { seen.push_back("clear"); });
    }

    std::shared_ptr<core::EventBus> bus = std::make_shared<core::EventBus>();
    RegionPushBridge bridge{bus.get(), nullptr};
    std::vector<std::string> seen;
};

TEST_F(RegionPushBridgeTest, TheStagesPublishTheirRequestsInOrder)
{
    EXPECT_EQ(bridge.step(), 1);
    EXPECT_DOUBLE_EQ(bridge.depth(), 3.0);
    EXPECT_DOUBLE_EQ(bridge.profile(), 1.0);
    QSignalSpy params(&bridge, &RegionPushBridge::paramsChanged);
    QSignalSpy steps(&bridge, &RegionPushBridge::stepChanged);
    bridge.commit();
    bridge.setDepth(3.0);
    EXPECT_TRUE(seen.empty()) << "nothing to commit at stage 1, and an unchanged depth";
    EXPECT_EQ(params.count(), 0);

    bridge.confirmRegion();
    bridge.confirmLine();
    EXPECT_EQ(seen, (std::vector<std::string>{"confirm region", "mode 1", "confirm line", "apply 3.0 1.0"}));
    EXPECT_EQ(bridge.step(), 3);
    seen.clear();
    // Each slider move at stage 3 asks for a preview with both current values.
    bridge.setDepth(-2.5);
    bridge.setProfile(2.0);
    bridge.commit();
    EXPECT_EQ(seen, (std::vector<std::string>{"apply -2.5 1.0", "apply -2.5 2.0", "commit"}));
    EXPECT_EQ(bridge.step(), 1);
    EXPECT_DOUBLE_EQ(bridge.depth(), -2.5) << "the next push starts with the last parameters";
    EXPECT_EQ(steps.count(), 3);

    seen.clear();
    bridge.setDepth(1.5);
    bridge.clear();
    EXPECT_EQ(seen, (std::vector<std::string>{"clear"})) << "no preview before stage 3";
    EXPECT_EQ(steps.count(), 3) << "clearing at stage 1 stays there";
}

TEST_F(RegionPushBridgeTest, LeavingTheStepAndComingBackResumesTheStage)
{
    bridge.activate();
    EXPECT_EQ(seen, (std::vector<std::string>{"tool 44", "mode 0"}));
    bridge.confirmRegion();
    seen.clear();
    bridge.deactivate();
    bridge.activate();
    EXPECT_EQ(seen, (std::vector<std::string>{"tool 49", "tool 44", "mode 1"}));
    EXPECT_EQ(bridge.step(), 2);
}

TEST(RegionPushBridgeWithoutBus, ConfirmationsWaitAndTheParametersStillChange)
{
    test::coreApp();
    RegionPushBridge bridge(nullptr, nullptr);
    bridge.activate();
    bridge.confirmRegion();
    bridge.confirmLine();
    EXPECT_EQ(bridge.step(), 1);
    bridge.setDepth(5.0);
    EXPECT_DOUBLE_EQ(bridge.depth(), 5.0);
}

} // namespace
