#include "core/events/EventBus.h"

#include "core/logging/LogManager.h"

#include <QThread>

namespace fendral::core {

EventBus::EventBus() = default;
EventBus::~EventBus() = default;

std::uint64_t EventBus::subscribeImpl(std::type_index type, std::shared_ptr<void> handler,
                                      SubscriptionLifetime lifetime)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const std::uint64_t id = nextId_.fetch_add(1);
    table_[type].push_back(Subscription{id, std::move(handler), std::make_shared<std::atomic<bool>>(true), lifetime});
    return id;
}

bool EventBus::unsubscribe(std::uint64_t id)
{
    if (id == 0) {
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (auto it = table_.begin(); it != table_.end(); ++it) {
        auto& list = it->second;
        bool found = false;
        for (auto sub = list.begin(); sub != list.end();) {
            if (sub->id == id) {
                sub->alive->store(false);
                sub = list.erase(sub);
                found = true;
            } else {
                ++sub;
            }
        }
        if (found) {
            if (list.empty()) {
                table_.erase(it);
            }
            return true;
        }
    }
    return false;
}

void EventBus::clearWorkspaceSubscriptions()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (auto it = table_.begin(); it != table_.end();) {
        auto& list = it->second;
        for (auto sub = list.begin(); sub != list.end();) {
            if (sub->lifetime != SubscriptionLifetime::Application) {
                sub->alive->store(false);
                sub = list.erase(sub);
            } else {
                ++sub;
            }
        }
        it = list.empty() ? table_.erase(it) : std::next(it);
    }
}

bool EventBus::takeDeliveryList(std::type_index type, DeliveryList& out)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const auto it = table_.find(type);
    if (it == table_.end()) {
        return false;
    }
    out.reserve(it->second.size());
    for (const Subscription& sub : it->second) {
        out.emplace_back(sub.handler, sub.alive);
    }
    return true;
}

bool EventBus::isGuiThreadOrNoApplication()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app == nullptr || QThread::currentThread() == app->thread();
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
    return g_globalBus.lock();
}

} // namespace fendral::core
