#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::services {
class UserManager;
} // namespace fendral::services

namespace fendral::app {

// Turns the backend's sign-in results on the bus into two callbacks: a completed sign-in
// calls onSuccess with the signed-in user's e-mail (read from the user manager, which
// subscribed earlier and already holds the new user), a failed one calls onFailure with the
// reason. Application-lifetime subscriptions, dropped by the destructor. GUI thread.
class AuthFlowGate {
public:
    using SuccessCallback = std::function<void(const std::string& email)>;
    using FailureCallback = std::function<void(const std::string& reason)>;

    AuthFlowGate(core::EventBus* bus, services::UserManager* users, SuccessCallback onSuccess,
                 FailureCallback onFailure);
    ~AuthFlowGate();
    AuthFlowGate(const AuthFlowGate&) = delete;
    AuthFlowGate& operator=(const AuthFlowGate&) = delete;

private:
    void bind();

    core::EventBus* bus_ = nullptr;
    services::UserManager* users_ = nullptr;
    SuccessCallback onSuccess_;
    FailureCallback onFailure_;
    std::vector<std::uint64_t> subscriptionIds_;
};

} // namespace fendral::app
