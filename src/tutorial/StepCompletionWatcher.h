#pragma once

#include "core/events/EventBus.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace fendral::tutorial {

// Turns bus events into completion tokens ("Name" or "Name:qualifier") and hands every
// token the current step awaits to its callback. The product registries are tables of
// registerEvent calls, run once at construction: every subscription is made then, with
// the workspace lifetime. Tokens compare as whole texts, case-sensitive. A token that
// arrives while nothing is awaited is dropped before any hashing.
// GUI thread only (the bus delivers there); not copyable.
class StepCompletionWatcher {
public:
    using Registry = std::function<void(StepCompletionWatcher&)>;
    using CompletionCallback = std::function<void(const std::string&)>;

    // Runs the registries in order; a null bus registers nothing.
    StepCompletionWatcher(std::shared_ptr<core::EventBus> bus, const std::vector<Registry>& registries);
    ~StepCompletionWatcher();
    StepCompletionWatcher(const StepCompletionWatcher&) = delete;
    StepCompletionWatcher& operator=(const StepCompletionWatcher&) = delete;

    // The first registration of a name wins, whatever its event type; later ones for the
    // same name subscribe nothing. An event reports name:qualifier and alias:qualifier
    // (when the qualifier is not empty), then the bare name and each bare alias.
    template <typename E>
    void registerEvent(const std::string& name, std::function<std::string(const E&)> qualifier = {},
                       std::vector<std::string> aliases = {})
    {
        if (!bus_ || !registeredNames_.insert(name).second)
            return;
        for (const std::string& alias : aliases)
            registeredNames_.insert(alias);
        watched_.push_back(std::make_unique<Watched>(Watched{name, std::move(aliases), false}));
        Watched* watched = watched_.back().get();
        watched->awaited = awaitsAnyOf(*watched);
        StepCompletionWatcher* self = this;
        subscriptionIds_.push_back(bus_->subscribe<E>(
            [self, watched, qualifier = std::move(qualifier)](E& event) {
                if (!watched->awaited || !self->listening())
                    return;
                self->reportAll(watched->name, watched->aliases, qualifier ? qualifier(event) : std::string());
            },
            core::SubscriptionLifetime::Workspace));
    }

    // For registries with a subscription of their own (several tokens per event): the bus,
    // and the id to drop with the watcher.
    const std::shared_ptr<core::EventBus>& bus() const { return bus_; }
    void addSubscription(std::uint64_t id) { subscriptionIds_.push_back(id); }
    // Claims a name handled by a subscription of one's own; true when it was new.
    bool markRegistered(const std::string& name) { return registeredNames_.insert(name).second; }
    bool isRegistered(const std::string& name) const { return registeredNames_.count(name) > 0; }
    void setAwaitedTokens(const std::vector<std::string>& tokens);
    void setCompletionCallback(CompletionCallback callback) { completionCallback_ = std::move(callback); }
    void reportToken(const std::string& token);

    // The shared qualifier rules.
    static std::string onOff(bool value) { return value ? "on" : "off"; }
    static std::string successFailed(bool value) { return value ? "success" : "failed"; }
    static std::string shownHidden(bool value) { return value ? "shown" : "hidden"; }
    static std::string closedOpen(bool value) { return value ? "closed" : "open"; }
    static std::string decimal(int value) { return std::to_string(value); }

private:
    // One registration's names and whether the current step awaits a token of one of them,
    // worked out when the awaited tokens change: a frequent event whose tokens nobody awaits
    // costs one test, not a lookup per name, its qualifier and texts.
    struct Watched {
        std::string name;
        std::vector<std::string> aliases;
        bool awaited = false;
    };

    bool listening() const { return completionCallback_ && !awaitedTokens_.empty(); }
    bool awaitsAnyOf(const Watched& watched) const;
    void reportAll(const std::string& name, const std::vector<std::string>& aliases, const std::string& qualifier);

    std::shared_ptr<core::EventBus> bus_;
    std::unordered_set<std::string> awaitedTokens_;
    std::unordered_set<std::string> awaitedNames_; // the names of awaitedTokens_, without qualifier
    std::unordered_set<std::string> registeredNames_;
    std::vector<std::unique_ptr<Watched>> watched_; // owned here, read by the subscriptions
    std::vector<std::uint64_t> subscriptionIds_;
    CompletionCallback completionCallback_;
};

} // namespace fendral::tutorial
