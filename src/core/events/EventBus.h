#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

namespace fendral::core {

// How long a subscription lives: workspace subscriptions are dropped whenever a
// workspace is built; application subscriptions stay until unsubscribed.
enum class SubscriptionLifetime : std::int32_t {
    Workspace = 0,
    Application = 1,
};

// The process-wide typed publish/subscribe channel.
//
// An event is a plain value struct; its type alone routes it. Handlers of one type run
// in subscription order, always on the GUI thread once a Qt application object exists:
// a publish from another thread is queued to the application object and each handler's
// alive flag is checked again at delivery. No handler ever runs under the bus's lock.
// Thread-safe: any thread may subscribe, unsubscribe, clear or publish.
class EventBus {
public:
    EventBus();
    virtual ~EventBus();
    EventBus(const EventBus&) = delete;
    EventBus& operator=(const EventBus&) = delete;

    // Returns the subscription id (unique for the run, never 0). The handler is any callable
    // that takes an E&.
    template <typename E, typename F>
    std::uint64_t subscribe(F&& handler, SubscriptionLifetime lifetime = SubscriptionLifetime::Workspace)
    {
        using Handler = std::decay_t<F>;
        Owned holder(new Handler(std::forward<F>(handler)), &destroy<Handler>);
        return subscribeImpl(std::type_index(typeid(E)), std::shared_ptr<void>(std::move(holder)),
                             &callHandler<E, Handler>, lifetime);
    }
    // The same, for a std::function whose event type is deduced.
    template <typename E>
    std::uint64_t subscribe(std::function<void(E&)> handler,
                            SubscriptionLifetime lifetime = SubscriptionLifetime::Workspace)
    {
        return subscribe<E, std::function<void(E&)>>(std::move(handler), lifetime);
    }

    // Delivers at once on the GUI thread (or before the application object exists);
    // from any other thread the delivery is queued to the GUI thread. Handlers see the
    // bus's own copy of the event, shared by every handler of the delivery.
    // An exception thrown by a handler of an immediate delivery reaches the publisher;
    // in a queued delivery it is logged and the next handler runs.
    // Cost: one lock and one reference count for the handler list, then one call per handler.
    template <typename E> void publish(E event)
    {
        static const std::size_t slot = eventTypeSlot(std::type_index(typeid(E)));
        DeliveryList list = deliveryList(slot);
        if (!list) {
            return;
        }
        if (isGuiThreadOrNoApplication()) {
            deliver(*list, &event);
            return;
        }
        queueDelivery(std::move(list), Owned(new E(std::move(event)), &destroy<E>), typeid(E).name());
    }

    // True when a subscription with that id was found and removed.
    virtual bool unsubscribe(std::uint64_t id);

    // Drops every subscription whose lifetime is not Application.
    void clearWorkspaceSubscriptions();

    static bool isGuiThreadOrNoApplication();

protected:
    // Calls a kept handler with an event of the type it was subscribed for.
    using HandlerCall = void (*)(void* handler, void* event);
    virtual std::uint64_t subscribeImpl(std::type_index type, std::shared_ptr<void> handler, HandlerCall call,
                                        SubscriptionLifetime lifetime);

private:
    // One subscription; its alive flag turns false when it is removed, so a delivery already
    // under way skips it.
    struct Subscription {
        std::uint64_t id = 0;
        std::shared_ptr<void> handler; // a callable taking its event type
        HandlerCall call = nullptr;
        std::atomic<bool> alive{true};
        SubscriptionLifetime lifetime = SubscriptionLifetime::Workspace;
    };
    using HandlerList = std::vector<std::shared_ptr<Subscription>>;
    // The handlers of one event type in subscription order. A list is never changed once
    // published: subscribing and removing build a new one, so a delivery holds its snapshot
    // with one reference count and never copies the handlers.
    using DeliveryList = std::shared_ptr<const HandlerList>;

    // The templates above hand their handlers and queued events to the bus in these untyped
    // forms, so that a subscription adds two one-line functions to the file that makes it and a
    // publish one, rather than std::function's, a shared pointer's and a queued call's code,
    // which were a large share of what the build generated.
    using Owned = std::unique_ptr<void, void (*)(void*)>;
    template <typename T> static void destroy(void* object) { delete static_cast<T*>(object); }
    template <typename E, typename F> static void callHandler(void* handler, void* event)
    {
        (*static_cast<F*>(handler))(*static_cast<E*>(event));
    }
    // Runs the living handlers of the list in order; a handler's exception reaches the caller.
    static void deliver(const HandlerList& list, void* event);
    // Delivers on the GUI thread later, each living handler in turn; a handler's exception is
    // logged with the event's type name and the next handler runs.
    static void queueDelivery(DeliveryList list, Owned event, const char* eventType);

    // A dense number per event type, the same in every bus and every library of the process.
    static std::size_t eventTypeSlot(std::type_index type);
    DeliveryList deliveryList(std::size_t slot);
    // Takes the subscriptions remove picks out of every list and marks them not alive.
    // Called under the lock.
    void removeWhere(const std::function<bool(const Subscription&)>& remove);
    static void reportQueuedHandlerFailure(const char* eventType, const char* what);

    // Held only to read or swap a list pointer and to build a new list, never while a handler
    // runs: a publish takes it without a system call in both directions.
    class ListLock {
    public:
        void lock()
        {
            while (held_.exchange(true, std::memory_order_acquire)) {
                while (held_.load(std::memory_order_relaxed)) {
                    std::this_thread::yield();
                }
            }
        }
        void unlock() { held_.store(false, std::memory_order_release); }

    private:
        std::atomic<bool> held_{false};
    };
    ListLock mutex_;
    std::vector<DeliveryList> lists_; // by event type slot; null where nobody subscribes
    std::atomic<std::uint64_t> nextId_{1};
};

// Publishes on `bus` when there is one: an object made without a bus (a handler built alone in
// a test) publishes nothing. The one way a subscriber of ours publishes through a bus it may
// lack.
template <typename E> void publishOn(EventBus* bus, E event)
{
    if (bus) {
        bus->publish(std::move(event));
    }
}

// The process-wide bus, held as a weak reference: set once at start-up by the
// application manager; empty before that and after the bus is destroyed.
void setGlobalEventBus(const std::shared_ptr<EventBus>& bus);
std::shared_ptr<EventBus> globalEventBus();

} // namespace fendral::core
