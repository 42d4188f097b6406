#pragma once

#include <string>

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::services {

// The application's authentication service seen by its callers: password sign-in, sign-out,
// resuming a stored session and refreshing a token the backend rejected. Outcomes arrive as
// events on the bus given at construction (which may be null). Call on the GUI thread.
class AuthManager {
public:
    explicit AuthManager(core::EventBus* bus)
        : eventBus_(bus)
    { }
    virtual ~AuthManager() = default;

    AuthManager(const AuthManager&) = delete;
    AuthManager& operator=(const AuthManager&) = delete;

    // email and password are UTF-8.
    virtual void login(const std::string& email, const std::string& password) = 0;
    virtual void logout() = 0;
    virtual void restoreSession() { }
    virtual void refreshIfStale() { }

protected:
    core::EventBus* eventBus() const { return eventBus_; }

private:
    core::EventBus* eventBus_;
};

} // namespace fendral::services
