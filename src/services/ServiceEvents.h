#pragma once

#include "services/User.h"

#include <memory>
#include <string>

// Sign-in events of the backend services. Texts are UTF-8.

namespace fendral::services {

// A password sign-in or a resumed session completed. An empty pointer means nobody is
// signed in.
struct UserLoggedInEvent {
    std::shared_ptr<User> user;
};

// A background refresh brought a new access token for the signed-in user.
struct AuthTokenRefreshedEvent {
    std::string userId;
    std::string accessToken;
};

// A password sign-in failed; the reason is shown to the user.
struct LoginFailedEvent {
    std::string message;
};

// A session-restore attempt ended without a signed-in user (a resumed session arrives as
// UserLoggedInEvent instead).
struct SessionRestoreFinishedEvent {
    bool restored = false;
};

// The user asked to sign out; published after the authentication service cleared the session.
struct LogoutRequestedEvent { };

} // namespace fendral::services
