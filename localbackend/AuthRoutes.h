#pragma once

#include <cstdint>
#include <functional>

namespace fendral::localbackend {

class ApiRouter;
class AuthStore;
class BackendDatabase;
class PasswordCheckQueue;
class SignInThrottle;

// What the sign-in endpoints work with; all of it outlives the router's routes.
struct SignInServices {
    AuthStore& store;
    SignInThrottle& throttle;
    PasswordCheckQueue& passwordChecks;
    std::function<std::int64_t()> nowSeconds;
    const BackendDatabase& database;
};

// The sign-in endpoints: "/auth/v1/token" with grant_type "password" or "refresh_token"
// (anonymous key), "/auth/v1/user" (the signed-in user) and "/auth/v1/logout" (the access
// token being revoked). A password sign-in is checked on the password queue, never on the
// server's thread; a client address or account blocked by the throttle gets 429 with
// Retry-After, and a full queue 503. A sign-in whose client has gone by the time its turn
// comes is dropped unchecked. While the database cannot be reached a sign-in gets 503 and
// counts as no failure.
void addAuthRoutes(ApiRouter& router, SignInServices services);

} // namespace fendral::localbackend
