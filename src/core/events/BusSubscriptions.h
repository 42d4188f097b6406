#pragma once

#include "core/events/EventBus.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace fendral::core {

// Subscription ids kept by a bus subscriber so that it can drop them when it dies before
// the workspace's subscriptions are cleared. The buses must outlive the holder (the
// application's bus outlives every workspace object). GUI thread only.
class BusSubscriptions {
public:
    BusSubscriptions() = default;
    ~BusSubscriptions() { clear(); }
    BusSubscriptions(const BusSubscriptions&) = delete;
    BusSubscriptions& operator=(const BusSubscriptions&) = delete;

    void add(EventBus* bus, std::uint64_t id) { entries_.emplace_back(bus, id); }
    // Subscribes the handler on the bus and keeps the subscription; nothing without a bus. The
    // one way a subscriber of ours listens to a bus.
    template <typename Event>
    void listen(EventBus* bus, std::function<void(Event&)> handler,
                SubscriptionLifetime lifetime = SubscriptionLifetime::Workspace)
    {
        if (bus) {
            add(bus, bus->subscribe<Event>(std::move(handler), lifetime));
        }
    }
    void clear();
    bool empty() const { return entries_.empty(); }

private:
    std::vector<std::pair<EventBus*, std::uint64_t>> entries_;
};

} // namespace fendral::core
