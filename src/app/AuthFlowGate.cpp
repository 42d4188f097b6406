#include "app/AuthFlowGate.h"

#include "core/events/EventBus.h"
#include "services/ServiceEvents.h"
#include "services/UserManager.h"

namespace fendral {

AuthFlowGate::AuthFlowGate(EventBus* bus, UserManager* users, SuccessCallback onSuccess, FailureCallback onFailure)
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
    if (!bus_)
        return;
    subscriptionIds_.push_back(bus_->subscribe<UserLoggedInEvent>(
        [this](UserLoggedInEvent&) {
            if (users_ && onSuccess_ && users_->isLoggedIn())
                onSuccess_(users_->currentUserEmail());
        },
        SubscriptionLifetime::Application));
    subscriptionIds_.push_back(bus_->subscribe<LoginFailedEvent>(
        [this](LoginFailedEvent& event) {
            if (onFailure_)
                onFailure_(event.message);
        },
        SubscriptionLifetime::Application));
}

} // namespace fendral
