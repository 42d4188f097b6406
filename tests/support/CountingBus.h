#pragma once

#include "core/events/EventBus.h"

#include <cstdint>
#include <map>
#include <memory>
#include <typeindex>

namespace fendral::test {

// An event bus that knows its live subscriptions by event type, so a test can tell that an
// object dropped every subscription it made.
class CountingBus : public core::EventBus {
public:
    std::map<std::type_index, int> live() const
    {
        std::map<std::type_index, int> counts;
        for (const auto& entry : types_)
            ++counts[entry.second];
        return counts;
    }
    int liveOf(std::type_index type) const
    {
        const auto counts = live();
        const auto it = counts.find(type);
        return it == counts.end() ? 0 : it->second;
    }
    int liveCount() const { return static_cast<int>(types_.size()); }

    bool unsubscribe(std::uint64_t id) override
    {
        types_.erase(id);
        return core::EventBus::unsubscribe(id);
    }

protected:
    std::uint64_t subscribeImpl(std::type_index type, std::shared_ptr<void> handler, HandlerCall call,
                                core::SubscriptionLifetime lifetime) override
    {
        const std::uint64_t id = core::EventBus::subscribeImpl(type, std::move(handler), call, lifetime);
        types_.emplace(id, type);
        return id;
    }

private:
    std::map<std::uint64_t, std::type_index> types_;
};

} // namespace fendral::test
