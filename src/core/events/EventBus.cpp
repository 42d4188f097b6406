/*
 * Keeps one immutable handler list per event type and swaps in a new list whenever a subscription
 * is added or removed. A publish takes the current list as a snapshot under the lock, then runs
 * the handlers after the lock is released, so a handler may itself subscribe, unsubscribe or
 * publish. Because a snapshot can still hold removed subscriptions, both delivery paths test the
 * alive flag just before each call. The global bus sits behind its own mutex as a weak reference
 * and does not prolong the bus's life.
 */
#include "core/events/EventBus.h"

#include "core/logging/LogManager.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <unordered_map>

namespace fendral::core {

EventBus::EventBus() = default;
EventBus::~EventBus() = default;

std::size_t EventBus::eventTypeSlot(std::type_index type)
{
    static std::mutex registryMutex;
    static std::unordered_map<std::type_index, std::size_t> registry;
    std::lock_guard<std::mutex> lock(registryMutex);
    // The size is read before the insertion, so new types get 0, 1, 2 and so on; a type already
    // registered keeps its number because emplace leaves the existing entry alone.
    return registry.emplace(type, registry.size()).first->second;
}

std::uint64_t EventBus::subscribeImpl(std::type_index type, std::shared_ptr<void> handler, HandlerCall call,
                                      SubscriptionLifetime lifetime)
{
    const std::size_t slot = eventTypeSlot(type);
    auto sub = std::make_shared<Subscription>();
    sub->id = nextId_.fetch_add(1);
    sub->handler = std::move(handler);
    sub->call = call;
    sub->lifetime = lifetime;
    // The subscription is built completely before the lock is taken, which keeps the spinning lock
    // short.
    std::lock_guard<ListLock> lock(mutex_);
    if (lists_.size() <= slot) {
        lists_.resize(slot + 1);
    }
    // Copies only the pointers to the subscriptions, so old snapshots and the new list share the
    // same alive flags.
    auto list = lists_[slot] ? std::make_shared<HandlerList>(*lists_[slot]) : std::make_shared<HandlerList>();
    list->push_back(sub);
    lists_[slot] = std::move(list);
    return sub->id;
}

// The predicate may run twice on one subscription, first in the search and then in the rebuild, so
// it must give the same answer both times.
void EventBus::removeWhere(const std::function<bool(const Subscription&)>& remove)
{
    for (DeliveryList& current : lists_) {
        if (!current || std::none_of(current->begin(), current->end(),
                                     [&remove](const std::shared_ptr<Subscription>& sub) { return remove(*sub); })) {
            continue;
        }
        auto kept = std::make_shared<HandlerList>();
        for (const std::shared_ptr<Subscription>& sub : *current) {
            if (remove(*sub)) {
                // Reaches deliveries that still hold the old list: they read this flag before
                // calling the handler.
                sub->alive.store(false, std::memory_order_release);
            } else {
                kept->push_back(sub);
            }
        }
        // An emptied list becomes null, which lets publish return early for a type without
        // subscribers.
        current = kept->empty() ? nullptr : DeliveryList(std::move(kept));
    }
}

bool EventBus::unsubscribe(std::uint64_t id)
{
    if (id == 0) {
        return false;
    }
    bool found = false;
    std::lock_guard<ListLock> lock(mutex_);
    removeWhere([id, &found](const Subscription& sub) {
        const bool match = sub.id == id;
        found = found || match;
        return match;
    });
    return found;
}

void EventBus::clearWorkspaceSubscriptions()
{
    std::lock_guard<ListLock> lock(mutex_);
    removeWhere([](const Subscription& sub) { return sub.lifetime != SubscriptionLifetime::Application; });
}

EventBus::DeliveryList EventBus::deliveryList(std::size_t slot)
{
    std::lock_guard<ListLock> lock(mutex_);
    // A type can have a slot number beyond this bus's vector, since numbers are shared by all
    // buses while the vector grows only on subscribing.
    return slot < lists_.size() ? lists_[slot] : nullptr;
}

bool EventBus::isGuiThreadOrNoApplication()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        return true;
    }
    // A thread's QThread object lives as long as the thread, so it is asked for once per thread:
    // every publish asks, and Qt's own lookup of it is a large share of a publish's cost.
    thread_local QThread* const current = QThread::currentThread();
    return current == app->thread();
}

void EventBus::deliver(const HandlerList& list, void* event)
{
    for (const std::shared_ptr<Subscription>& sub : list) {
        if (sub->alive.load(std::memory_order_acquire)) {
            sub->call(sub->handler.get(), event);
        }
    }
}

void EventBus::queueDelivery(DeliveryList list, Owned owned, const char* eventType)
{
    // The shared pointer takes over the typed deleter, so the event is destroyed as its real type
    // once the queued call is gone.
    std::shared_ptr<void> event(std::move(owned));
    QCoreApplication* app = QCoreApplication::instance();
    // The application object may have gone since publish checked for it; the event is then
    // dropped.
    if (!app) {
        return;
    }
    QMetaObject::invokeMethod(
        app,
        [list = std::move(list), event = std::move(event), eventType]() {
            for (const std::shared_ptr<Subscription>& sub : *list) {
                if (!sub->alive.load(std::memory_order_acquire)) {
                    continue;
                }
                // The try block sits inside the loop so that one throwing handler does not cost
                // the later ones their event.
                try {
                    sub->call(sub->handler.get(), event.get());
                } catch (const std::exception& error) {
                    reportQueuedHandlerFailure(eventType, error.what());
                } catch (...) {
                    reportQueuedHandlerFailure(eventType, "unknown exception");
                }
            }
        },
        Qt::QueuedConnection);
}

void EventBus::reportQueuedHandlerFailure(const char* eventType, const char* what)
{
    core::logging::LogManager::instance().log(QStringLiteral("event_handler_exception"),
                                              {{QStringLiteral("event_type"), QString::fromLatin1(eventType)},
                                               {QStringLiteral("what"), QString::fromUtf8(what)}});
}

namespace {
std::mutex g_globalBusMutex;
std::weak_ptr<EventBus> g_globalBus;
} // namespace

void setGlobalEventBus(const std::shared_ptr<EventBus>& bus)
{
    std::lock_guard<std::mutex> lock(g_globalBusMutex);
    g_globalBus = bus;
}

std::shared_ptr<EventBus> globalEventBus()
{
    std::lock_guard<std::mutex> lock(g_globalBusMutex);
    // Yields null once the bus is destroyed; otherwise the caller shares ownership while it holds
    // the result.
    return g_globalBus.lock();
}

} // namespace fendral::core
