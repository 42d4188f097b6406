#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace fendral::core {

class EventBus;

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
    void clear();
    bool empty() const { return entries_.empty(); }

private:
    std::vector<std::pair<EventBus*, std::uint64_t>> entries_;
};

} // namespace fendral::core
