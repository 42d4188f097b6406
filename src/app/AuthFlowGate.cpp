/*
 * Subscribes to the two sign-in events on construction and unsubscribes by the stored ids on
 * destruction, since the handlers capture this and would otherwise run on a deleted gate.
 */
#include "app/AuthFlowGate.h"

#include "core/events/EventBus.h"
#include "services/ServiceEvents.h"
#include "services/UserManager.h"

namespace fendral::app {

AuthFlowGate::AuthFlowGate(core::EventBus* bus, services::UserManager* users, SuccessCallback onSuccess,
                           FailureCallback onFailure)
    : bus_(bus)
    , users_(users)
    , onSuccess_(std::move(onSuccess))
    , onFailure_(std::move(onFailure))
{
    bind();
}

AuthFlowGate::~AuthFlowGate()
{
    if (bus_) {
        for (std::uint64_t id : subscriptionIds_)
            bus_->unsubscribe(id);
    }
}

void AuthFlowGate::bind()
{
    // Without a bus the gate stays idle and calls neither callback.
    if (!bus_)
        return;
    subscriptionIds_.push_back(bus_->subscribe<services::UserLoggedInEvent>(
        [this](services::UserLoggedInEvent&) {
            // The event alone isn't enough: if the user manager reports nobody signed in, no
            // success is passed on.
            if (users_ && onSuccess_ && users_->isLoggedIn())
                onSuccess_(users_->currentUserEmail());
        },
        core::SubscriptionLifetime::Application));
    subscriptionIds_.push_back(bus_->subscribe<services::LoginFailedEvent>(
        [this](services::LoginFailedEvent& event) {
            if (onFailure_)
                onFailure_(event.message);
        },
        core::SubscriptionLifetime::Application));
}

} // namespace fendral::app
