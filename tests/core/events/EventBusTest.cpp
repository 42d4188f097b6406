/*
 * Exercises the event bus from two sides: direct delivery, where publish runs the handlers on the
 * calling thread before it returns, and queued delivery, where a worker's publish is handed over
 * to the GUI thread. Handlers record what they saw in locals captured by reference, and the
 * assertions read those after publish returns, or after the event loop has been pumped. Test order
 * matters: one test asserts that no QCoreApplication exists, so it has to come before the ones
 * that call coreApp(). The last test covers the process-wide bus pointer, which must start out
 * empty.
 */
#include "core/events/EventBus.h"

#include "core/logging/LogManager.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QThread>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace fendral;
using namespace fendral::core;

namespace {

struct Ping {
    int value = 0;
};
struct Pong {
    std::string text;
};

// Keeps every event name but only the fields of the latest call, so lastFields belongs to
// events.back(). Nothing locks either member, so a test must read them only when no log call can
// be running.
class RecordingSink : public core::logging::ILogger {
public:
    void log(const QString& event, const core::logging::LogFields& fields) override
    {
        events.push_back(event);
        lastFields = fields;
    }
    std::vector<QString> events;
    core::logging::LogFields lastFields;
};

TEST(EventBus, HandlersRunInSubscriptionOrderAndClearingKeepsTheRest)
{
    EventBus bus;
    std::vector<char> calls;
    bus.subscribe<Ping>([&](Ping&) { calls.push_back('A'); });
    const auto b = bus.subscribe<Ping>([&](Ping&) { calls.push_back('B'); });
    bus.subscribe<Ping>([&](Ping&) { calls.push_back('C'); });

    bus.publish(Ping{});
    EXPECT_EQ(calls, (std::vector<char>{'A', 'B', 'C'}));

    calls.clear();
    ASSERT_TRUE(bus.unsubscribe(b));
    // D must go to the end, not into the slot B left: reusing that slot would give A, D, C.
    bus.subscribe<Ping>([&](Ping&) { calls.push_back('D'); });
    bus.publish(Ping{});
    EXPECT_EQ(calls, (std::vector<char>{'A', 'C', 'D'}));
}

TEST(EventBus, HandlersShareTheBusCopyAndThePublisherObjectIsUntouched)
{
    EventBus bus;
    int seenBySecond = 0;
    bus.subscribe<Ping>([](Ping& p) { p.value += 10; });
    bus.subscribe<Ping>([&](Ping& p) { seenBySecond = p.value; });

    // A named object, so the bus has to copy it. The first handler turns the copy's 1 into 11, the
    // second sees 11 through the same reference, and the original stays at 1.
    Ping original{1};
    bus.publish(original);
    EXPECT_EQ(seenBySecond, 11);
    EXPECT_EQ(original.value, 1);
}

TEST(EventBus, IdsRiseAcrossTypesAndAreNeverReused)
{
    EventBus bus;
    const auto first = bus.subscribe<Ping>([](Ping&) {});
    const auto second = bus.subscribe<Pong>([](Pong&) {});
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);

    EXPECT_TRUE(bus.unsubscribe(first));
    bus.clearWorkspaceSubscriptions();
    // No subscription is left at this point, yet the counter goes on to 3. A stale id held by a
    // caller therefore can't hit a newer handler.
    EXPECT_EQ(bus.subscribe<Ping>([](Ping&) {}), 3u);

    // All three are refused without effect: 0 is below the first id, the second was already
    // removed, and 999 was not handed out.
    EXPECT_FALSE(bus.unsubscribe(0));
    EXPECT_FALSE(bus.unsubscribe(first));
    EXPECT_FALSE(bus.unsubscribe(999));
}

TEST(EventBus, UnsubscribingALaterHandlerDuringDeliverySkipsIt)
{
    EventBus bus;
    std::uint64_t later = 0;
    int laterCalls = 0;
    int selfCalls = 0;
    std::uint64_t self = 0;
    // Captured by reference because the id is assigned only further down. On the second publish
    // this removes an id that is already gone, which must be harmless.
    bus.subscribe<Ping>([&](Ping&) { bus.unsubscribe(later); });
    // A handler may remove itself while it is running; the first publish counts it once and the
    // second no longer finds it.
    self = bus.subscribe<Ping>([&](Ping&) {
        ++selfCalls;
        bus.unsubscribe(self);
    });
    later = bus.subscribe<Ping>([&](Ping&) { ++laterCalls; });

    bus.publish(Ping{});
    bus.publish(Ping{});
    EXPECT_EQ(laterCalls, 0);
    EXPECT_EQ(selfCalls, 1);
}

TEST(EventBus, HandlerSubscribedDuringDeliveryWaitsForTheNextPublish)
{
    EventBus bus;
    int newHandlerCalls = 0;
    bool subscribed = false;
    bus.subscribe<Ping>([&](Ping&) {
        if (!subscribed) {
            subscribed = true;
            bus.subscribe<Ping>([&](Ping&) { ++newHandlerCalls; });
        }
    });
    bus.publish(Ping{});
    EXPECT_EQ(newHandlerCalls, 0);
    bus.publish(Ping{});
    EXPECT_EQ(newHandlerCalls, 1);
}

TEST(EventBus, NestedPublishIsDeliveredBeforeTheOuterDeliveryContinues)
{
    EventBus bus;
    std::vector<std::string> order;
    bus.subscribe<Ping>([&](Ping&) {
        order.push_back("ping1");
        // The inner publish runs its handlers to the end before it returns, so "nested" lands
        // between the two Ping handlers.
        bus.publish(Pong{"nested"});
    });
    bus.subscribe<Ping>([&](Ping&) { order.push_back("ping2"); });
    bus.subscribe<Pong>([&](Pong& p) { order.push_back(p.text); });
    bus.publish(Ping{});
    EXPECT_EQ(order, (std::vector<std::string>{"ping1", "nested", "ping2"}));
}

TEST(EventBus, ClearingWorkspaceSubscriptionsKeepsApplicationOnesInOrder)
{
    EventBus bus;
    std::vector<int> calls;
    bus.subscribe<Ping>([&](Ping&) { calls.push_back(1); }, SubscriptionLifetime::Application);
    bus.subscribe<Ping>([&](Ping&) { calls.push_back(2); }, SubscriptionLifetime::Workspace);
    bus.subscribe<Ping>([&](Ping&) { calls.push_back(3); }, SubscriptionLifetime::Application);
    // A second event type shows that clearing covers every type, not just the one published first.
    bus.subscribe<Pong>([&](Pong&) { calls.push_back(4); }, SubscriptionLifetime::Workspace);

    bus.clearWorkspaceSubscriptions();
    bus.publish(Ping{});
    bus.publish(Pong{});
    EXPECT_EQ(calls, (std::vector<int>{1, 3}));
}

TEST(EventBus, ClearingDuringDeliveryStopsTheRemainingWorkspaceHandlers)
{
    EventBus bus;
    std::vector<int> calls;
    bus.subscribe<Ping>(
        [&](Ping&) {
            calls.push_back(1);
            bus.clearWorkspaceSubscriptions();
        },
        SubscriptionLifetime::Application);
    // No lifetime is given, yet the handler is expected to be cleared: the default is Workspace.
    bus.subscribe<Ping>([&](Ping&) { calls.push_back(2); });
    bus.subscribe<Ping>([&](Ping&) { calls.push_back(3); }, SubscriptionLifetime::Application);
    bus.publish(Ping{});
    EXPECT_EQ(calls, (std::vector<int>{1, 3}));
}

TEST(EventBus, WithoutApplicationObjectAnyThreadDeliversAtOnce)
{
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    EventBus bus;
    std::thread::id handlerThread;
    bus.subscribe<Ping>([&](Ping&) { handlerThread = std::this_thread::get_id(); });
    std::thread::id publisherThread;
    std::thread worker([&] {
        publisherThread = std::this_thread::get_id();
        bus.publish(Ping{});
    });
    // Joining first makes it safe to read both ids written on the worker.
    worker.join();
    EXPECT_EQ(handlerThread, publisherThread);
}

TEST(EventBus, ImmediateHandlerExceptionReachesThePublisher)
{
    EventBus bus;
    int laterCalls = 0;
    bus.subscribe<Ping>([](Ping&) { throw std::runtime_error("boom"); });
    bus.subscribe<Ping>([&](Ping&) { ++laterCalls; });
    // With direct delivery the exception leaves through publish itself, so the remaining handlers
    // are skipped.
    EXPECT_THROW(bus.publish(Ping{}), std::runtime_error);
    EXPECT_EQ(laterCalls, 0);
}

TEST(EventBus, WorkerPublishIsQueuedToTheGuiThreadAndRechecksAliveFlags)
{
    fendral::test::coreApp();
    EventBus bus;
    std::vector<int> calls;
    QThread* handlerThread = nullptr;
    bus.subscribe<Ping>([&](Ping& p) {
        calls.push_back(p.value);
        handlerThread = QThread::currentThread();
    });
    const auto removed = bus.subscribe<Ping>([&](Ping&) { calls.push_back(-1); });

    std::thread worker([&] { bus.publish(Ping{7}); });
    worker.join();
    EXPECT_TRUE(calls.empty()) << "a worker publish must return before any handler runs";

    // Removed after the publish, before the GUI thread delivers: must not be called.
    bus.unsubscribe(removed);
    // Added after the publish: must not receive the queued event.
    bus.subscribe<Ping>([&](Ping&) { calls.push_back(-2); });

    ASSERT_TRUE(fendral::test::waitUntil([&] { return !calls.empty(); }));
    // The wait ends at the first recorded call; one more round gives a wrongly kept -1 or -2 the
    // chance to show up.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, (std::vector<int>{7}));
    EXPECT_EQ(handlerThread, QCoreApplication::instance()->thread());
}

// The bus owns the copy of a queued event and the handlers it keeps: each is freed once, when
// its delivery is over or its subscription removed, and never while still in use.
TEST(EventBus, AQueuedEventsCopyAndARemovedHandlerAreFreedOnce)
{
    struct Carried {
        std::shared_ptr<int> token;
        std::string text;
    };
    fendral::test::coreApp();
    const auto eventToken = std::make_shared<int>(5);
    const auto handlerToken = std::make_shared<int>(9);
    {
        // The inner scope destroys the bus before the last count is taken.
        EventBus bus;
        std::vector<std::string> seen;
        long usesDuringDelivery = 0;
        const auto id = bus.subscribe<Carried>([&, handlerToken](Carried& event) {
            seen.push_back(event.text + std::to_string(*event.token));
            usesDuringDelivery = eventToken.use_count();
        });
        // One owner is the local, the other the closure kept by the bus; an extra copy left behind
        // would make it 3.
        EXPECT_EQ(handlerToken.use_count(), 2);

        std::thread worker([&] { bus.publish(Carried{eventToken, std::string(40, 'x')}); });
        worker.join();
        EXPECT_EQ(eventToken.use_count(), 2) << "the queued copy holds the event until it is delivered";
        ASSERT_TRUE(fendral::test::waitUntil([&] { return !seen.empty(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(seen, (std::vector<std::string>{std::string(40, 'x') + "5"}));
        // Still the local and the queued copy: the handler gets a reference to that copy, not
        // another one.
        EXPECT_EQ(usesDuringDelivery, 2);
        EXPECT_EQ(eventToken.use_count(), 1) << "the queued copy is freed after its delivery";

        EXPECT_TRUE(bus.unsubscribe(id));
        EXPECT_EQ(handlerToken.use_count(), 1) << "a removed handler is freed";
        bus.subscribe<Carried>([handlerToken](Carried&) {});
        EXPECT_EQ(handlerToken.use_count(), 2);
    }
    EXPECT_EQ(handlerToken.use_count(), 1) << "the bus frees the handlers it still holds";
}

TEST(EventBus, QueuedHandlerExceptionIsLoggedAndTheNextHandlerRuns)
{
    qputenv("FENDRAL_LOG_SYNC", "1");
    fendral::test::coreApp();
    RecordingSink sink;
    core::logging::LogManager::instance().addSink(&sink, false);

    EventBus bus;
    int laterCalls = 0;
    bus.subscribe<Ping>([](Ping&) { throw std::runtime_error("handler broke"); });
    bus.subscribe<Ping>([&](Ping&) { ++laterCalls; });

    std::thread worker([&] { bus.publish(Ping{}); });
    worker.join();
    // The second handler runs only after the first has thrown, so its count also shows that
    // delivery went on.
    ASSERT_TRUE(fendral::test::waitUntil([&] { return laterCalls == 1; }));
    core::logging::LogManager::instance().removeSink(&sink);

    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.events.front(), QStringLiteral("event_handler_exception"));
    EXPECT_EQ(sink.lastFields.value(QStringLiteral("what")), QStringLiteral("handler broke"));
}

TEST(EventBus, GlobalBusIsAWeakReference)
{
    EXPECT_EQ(globalEventBus(), nullptr);
    auto bus = std::make_shared<EventBus>();
    setGlobalEventBus(bus);
    EXPECT_EQ(globalEventBus(), bus);
    // Drops the only strong owner; had the global kept one too, the next call would still return
    // the bus.
    bus.reset();
    EXPECT_EQ(globalEventBus(), nullptr);
}

} // namespace
