/*
 * Drives ToolManager through its event bus, using tools that write each hook call into a shared
 * trace. The manager turns a tool id into a tool with a lookup function that may return null, and
 * it reacts to requests for a tool and to step changes. The bus announcements go into the same
 * trace, so one comparison covers both hooks and events in order. Tests clear the trace after
 * their setup event to leave only the action being checked.
 */
#include "workspace/ToolManager.h"

#include "core/events/EventBus.h"
#include "core/tools/ITool.h"
#include "core/tools/ToolEvents.h"
#include "geometry/crop/CropToolIds.h"
#include "geometry/limb/LimbToolIds.h"
#include "geometry/volume/VolumeToolIds.h"
#include "mesh/NeighbourEvents.h"
#include "viewport/SessionToolIds.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

using namespace fendral;
using namespace fendral::workspace;

namespace {

class TracedTool : public core::ITool {
public:
    TracedTool(int id, std::vector<std::string>* trace, bool throwOnDeactivate = false)
        : id_(std::to_string(id))
        , trace_(trace)
        , throwOnDeactivate_(throwOnDeactivate)
    { }
    void activate() override { trace_->push_back("activate " + id_); }
    void deactivate() override
    {
        // Recorded before the throw, so that the failed call still appears in the trace.
        trace_->push_back("deactivate " + id_);
        if (throwOnDeactivate_)
            throw std::runtime_error("cannot clean up");
    }
    void onActivated(core::EventBus*) override { trace_->push_back("onActivated " + id_); }
    void onDeactivated(core::EventBus*) override { trace_->push_back("onDeactivated " + id_); }

private:
    std::string id_;
    std::vector<std::string>* trace_;
    bool throwOnDeactivate_;
};

class ToolManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The number is the tool's label in the trace, written by hand to match its id: "activate
        // 9" then stands beside "changed 9", which comes from the event.
        tools[core::ToolMarker] = std::make_unique<TracedTool>(4, &trace);
        tools[core::ToolRing] = std::make_unique<TracedTool>(9, &trace);
        tools[core::ToolCrop] = std::make_unique<TracedTool>(6, &trace, true);
        bus.subscribe<core::ActiveToolChangedEvent>(
            [this](core::ActiveToolChangedEvent& e) { trace.push_back("changed " + std::to_string(e.toolId)); });
        bus.subscribe<core::ToolsDeactivatedEvent>(
            [this](core::ToolsDeactivatedEvent&) { trace.push_back("deactivated all"); });
        manager.registerEvents();
    }

    // The order of these members matters. They are destroyed in reverse, so the manager goes
    // before the tools and the bus it uses, and the tools go before the trace they point to.
    core::EventBus bus;
    std::vector<std::string> trace;
    std::map<core::ToolId, std::unique_ptr<core::ITool>> tools;
    // Checks count first, because operator[] would insert an empty entry for an unknown id.
    ToolManager manager{[this](core::ToolId id) { return tools.count(id) ? tools[id].get() : nullptr; }, &bus};
};

TEST_F(ToolManagerTest, SwitchingEndsTheOldToolAndStartsTheNewInHookOrder)
{
    bus.publish(core::SetActiveToolEvent{core::ToolMarker});
    trace.clear();
    bus.publish(core::SetActiveToolEvent{core::ToolRing});
    // The old tool has ended completely before the new one starts, and the change is announced
    // last, so a listener finds the new tool already running.
    EXPECT_EQ(trace, (std::vector<std::string>{"onDeactivated 4", "deactivate 4", "activate 9", "onActivated 9",
                                               "changed 9"}));
    EXPECT_EQ(manager.activeTool(), core::ToolRing);
}

TEST_F(ToolManagerTest, TheActiveToolAgainChangesNothing)
{
    bus.publish(core::SetActiveToolEvent{core::ToolMarker});
    trace.clear();
    bus.publish(core::SetActiveToolEvent{core::ToolMarker});
    EXPECT_TRUE(trace.empty());
}

TEST_F(ToolManagerTest, AModeWithoutAToolIsOnlyRecorded)
{
    bus.publish(core::SetActiveToolEvent{core::ToolVolume});
    // The lookup returns null for this id: no hook runs, but the id is stored and announced.
    EXPECT_EQ(trace, std::vector<std::string>{"changed 12"});
    EXPECT_EQ(manager.activeTool(), core::ToolVolume);
}

TEST_F(ToolManagerTest, AStepChangeDeactivatesWithoutTheHookAndAnnouncesIt)
{
    bus.publish(mesh::workspaceStepChangedEvent{});
    EXPECT_EQ(trace, std::vector<std::string>{"deactivated all"}) << "even with no active tool";

    bus.publish(core::SetActiveToolEvent{core::ToolMarker});
    trace.clear();
    bus.publish(mesh::workspaceStepChangedEvent{});
    // Unlike a switch, this path has no "onDeactivated 4". Cleanup that must also happen on a step
    // change belongs in deactivate.
    EXPECT_EQ(trace, (std::vector<std::string>{"deactivate 4", "deactivated all"}));
    EXPECT_EQ(manager.activeTool(), core::ToolNone);
}

TEST_F(ToolManagerTest, AToolThatThrowsOnDeactivationDoesNotStopTheSwitch)
{
    bus.publish(core::SetActiveToolEvent{core::ToolCrop});
    trace.clear();
    manager.deactivateActiveTool();
    // The exception stays inside the manager. The tool is dropped and the announcement still goes
    // out, although deactivate did not finish.
    EXPECT_EQ(trace, (std::vector<std::string>{"deactivate 6", "deactivated all"}));
    EXPECT_EQ(manager.activeTool(), core::ToolNone);
}

} // namespace
