/*
 * Narrows event reports down to the tokens the current step awaits. Registries subscribe during
 * construction, setAwaitedTokens() refreshes the awaited flag of each registration, and
 * reportAll() passes its names through reportToken() to the completion callback.
 */
#include "tutorial/StepCompletionWatcher.h"

namespace fendral::tutorial {

StepCompletionWatcher::StepCompletionWatcher(std::shared_ptr<core::EventBus> bus,
                                             const std::vector<Registry>& registries)
    : bus_(std::move(bus))
{
    for (const Registry& registry : registries)
        registry(*this);
}

StepCompletionWatcher::~StepCompletionWatcher()
{
    // The subscriptions hold this watcher and plain Watched pointers, so they must end before the
    // members are destroyed.
    if (bus_)
        for (std::uint64_t id : subscriptionIds_)
            bus_->unsubscribe(id);
}

void StepCompletionWatcher::setAwaitedTokens(const std::vector<std::string>& tokens)
{
    awaitedTokens_.clear();
    awaitedNames_.clear();
    for (const std::string& token : tokens) {
        awaitedTokens_.insert(token);
        // "Saved:on" gives "Saved"; without a colon find() returns npos and the whole token is
        // kept.
        awaitedNames_.insert(token.substr(0, token.find(':')));
    }
    for (const std::unique_ptr<Watched>& watched : watched_)
        watched->awaited = awaitsAnyOf(*watched);
}

bool StepCompletionWatcher::awaitsAnyOf(const Watched& watched) const
{
    if (awaitedNames_.count(watched.name))
        return true;
    for (const std::string& alias : watched.aliases)
        if (awaitedNames_.count(alias))
            return true;
    return false;
}

void StepCompletionWatcher::reportToken(const std::string& token)
{
    // Tested for each token, because the callback may change the awaited set halfway through
    // reportAll().
    if (!listening())
        return;
    if (awaitedTokens_.count(token))
        completionCallback_(token);
}

void StepCompletionWatcher::reportAll(const std::string& name, const std::vector<std::string>& aliases,
                                      const std::string& qualifier)
{
    if (!qualifier.empty()) {
        reportToken(name + ':' + qualifier);
        for (const std::string& alias : aliases)
            reportToken(alias + ':' + qualifier);
    }
    reportToken(name);
    for (const std::string& alias : aliases)
        reportToken(alias);
}

} // namespace fendral::tutorial
