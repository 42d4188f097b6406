#pragma once

#include "services/User.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::services {

struct AuthTokenRefreshedEvent;
struct UserLoggedInEvent;

// The signed-in user of the running application. It learns about sign-in, sign-out and
// token refresh only from the bus (application-lifetime subscriptions) and tells every
// backend client who is signed in and with which access token.
//
// Each sign-in draws a new login session id: 128 bits from the operating system's secure
// random source, as 32 lower-case hexadecimal characters.
//
// Thread-safe: the bus handlers run on the GUI thread, the accessors may be called from
// any thread (the logging hub reads them on its writer thread). Every accessor returns a
// copy taken under the lock; a User record itself is immutable.
class UserManager {
public:
    explicit UserManager(core::EventBus* bus);
    ~UserManager();
    UserManager(const UserManager&) = delete;
    UserManager& operator=(const UserManager&) = delete;

    // The current record, shared; empty when nobody is signed in. A token refresh replaces
    // the record, so holders of an older one keep the older token.
    std::shared_ptr<User> currentUser() const;
    bool isLoggedIn() const;
    std::string currentAccessToken() const;
    std::string currentUserEmail() const;
    std::string currentUserId() const;
    // 32 lower-case hexadecimal characters while signed in, empty otherwise.
    std::string sessionId() const;

private:
    void onUserLoggedIn(const UserLoggedInEvent& event);
    void onLogout();
    void onTokenRefreshed(const AuthTokenRefreshedEvent& event);

    core::EventBus* bus_ = nullptr;
    std::vector<std::uint64_t> subscriptionIds_;
    mutable std::mutex mutex_;
    std::shared_ptr<User> currentUser_;
    std::string sessionId_;
};

// A new login session id: 16 bytes of the operating system's secure random source as 32
// lower-case hexadecimal characters.
std::string newLoginSessionId();

} // namespace fendral::services
