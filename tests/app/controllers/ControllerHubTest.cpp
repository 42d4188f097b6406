/*
 * Checks how the hub ties its controllers together: signals of the session controller come out of
 * the hub, dependencies are handed on and taken back, and handlers are subscribed once per build.
 * A build clears the workspace subscriptions, rebinds the dependencies and then subscribes, in
 * that order. Unbinding drops the dependencies but keeps the bus.
 */
#include "app/controllers/ControllerHub.h"

#include "app/controllers/AppSessionController.h"
#include "app/controllers/HeadClinicalController.h"
#include "app/controllers/MeshEditingController.h"
#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "support/TestEnvironment.h"
#include "viewport/HeadClinicalEvents.h"
#include "workspace/ToolManager.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <algorithm>
#include <typeindex>

using namespace fendral;
using namespace fendral::app;

namespace {

using app::ControllerHub;

// Records the event type of every subscription made.
class RecordingBus : public core::EventBus {
public:
    // Duplicates are kept, because the number of entries per type is what the test counts.
    std::vector<std::type_index> subscribed;

protected:
    std::uint64_t subscribeImpl(std::type_index type, std::shared_ptr<void> handler, HandlerCall call,
                                core::SubscriptionLifetime lifetime) override
    {
        subscribed.push_back(type);
        // Passing the call on keeps the bus working, so an event published later still reaches the
        // recorded handlers.
        return core::EventBus::subscribeImpl(type, std::move(handler), call, lifetime);
    }
};

TEST(ControllerHub, TheSessionControllersSignalsAreForwarded)
{
    fendral::test::coreApp();
    ControllerHub hub(nullptr);
    QSignalSpy welcome(&hub, &ControllerHub::navigateToWelcomeRequested);
    QSignalSpy dark(&hub, &ControllerHub::workspaceDarkModeChanged);
    QSignalSpy succeeded(&hub, &ControllerHub::loginSucceeded);
    QSignalSpy failed(&hub, &ControllerHub::loginFailed);

    // The first signal is reached through the controller's own method, the other three are emitted
    // directly. A count of exactly 1 would also reveal a signal connected twice.
    hub.sessionController()->onWelcomeScreenRequested();
    emit hub.sessionController()->workspaceDarkModeChanged(true);
    emit hub.sessionController()->loginSucceeded(QStringLiteral("a@b"));
    emit hub.sessionController()->loginFailed(QStringLiteral("no"));

    EXPECT_EQ(welcome.count(), 1);
    EXPECT_EQ(dark.count(), 1);
    EXPECT_EQ(succeeded.count(), 1);
    EXPECT_EQ(failed.count(), 1);
}

TEST(ControllerHub, UnbindingLeavesOnlyTheBusAndResetsTheSculptState)
{
    fendral::test::coreApp();
    core::EventBus bus;
    ControllerHub hub(&bus);
    core::CommandManager commands;
    ControllerDeps deps;
    deps.commandManager = &commands;
    // An empty lookup is enough, as only the manager's address is compared.
    workspace::ToolManager tools(workspace::ToolManager::ToolLookup{}, nullptr);
    deps.toolManager = &tools;
    // deps.bus was left unset, so the bus expected below must come from the hub's constructor
    // argument.
    hub.rebind(deps);
    EXPECT_EQ(hub.deps().bus, &bus) << "the hub's own bus replaces a missing one";
    EXPECT_EQ(hub.sessionController()->deps().commandManager, &commands);

    MeshEditingController* editing = hub.meshEditingController();
    // Taken and given back before unbinding: this shows that a hold really makes the queue busy,
    // so the later check for an idle queue means something.
    core::CommandManager::AsyncJobHold elsewhere = core::CommandManager::AsyncJobHold::tryAcquire(commands);
    ASSERT_TRUE(elsewhere.isHeld());
    ASSERT_TRUE(commands.isBusy());
    elsewhere.release();

    hub.unbind();

    // Each controller has its own deps, so all four places are checked; one left out would keep
    // pointers to a command or tool manager that may already be gone.
    for (const ControllerDeps* seen :
         {&hub.deps(), &hub.sessionController()->deps(), &hub.headClinicalController()->deps(), &editing->deps()}) {
        EXPECT_EQ(seen->bus, &bus);
        EXPECT_EQ(seen->commandManager, nullptr);
        EXPECT_EQ(seen->toolManager, nullptr);
    }
    EXPECT_FALSE(editing->holdsQueue());
    EXPECT_FALSE(commands.isBusy());
    EXPECT_FALSE(editing->applyRunning());
    EXPECT_FALSE(editing->lastApplyValid());
    // -1 stands for no brush, matching the last apply being marked as not valid.
    EXPECT_EQ(editing->lastApplyBrush(), -1);
}

TEST(ControllerHub, EachBuildLeavesExactlyOneSubscriptionPerHandler)
{
    fendral::test::coreApp();
    RecordingBus bus;
    ControllerHub hub(&bus);
    for (int build = 0; build < 2; ++build) {
        // Clearing comes first, or the second build would add its handlers to those of the first
        // and an event would be handled twice.
        bus.clearWorkspaceSubscriptions();
        // The record is emptied as well, so the counts after the loop cover the second build
        // alone.
        bus.subscribed.clear();
        hub.rebind({});
        hub.subscribeToEventBus();
    }
    const auto count = [&](std::type_index type) {
        return std::count(bus.subscribed.begin(), bus.subscribed.end(), type);
    };
    EXPECT_EQ(count(typeid(viewport::HeadAlignmentHistoryReplayedEvent)), 1);
    EXPECT_EQ(count(typeid(viewport::HeadSlicerHoverMoveEvent)), 1);
    EXPECT_EQ(count(typeid(viewport::HeadMarkerPlacedEvent)), 1);

    // The counts show only that subscriptions were made; the flag set by this event shows that the
    // handler is live after the rebuild.
    bus.publish(viewport::HeadAlignmentHistoryReplayedEvent{});
    EXPECT_TRUE(hub.headClinicalController()->skipNextAlignment);
}

} // namespace
