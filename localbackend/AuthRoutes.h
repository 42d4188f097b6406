#pragma once

#include <cstdint>
#include <functional>

namespace localbackend {

class ApiRouter;
class AuthStore;

// The sign-in endpoints: "/auth/v1/token" with grant_type "password" or "refresh_token"
// (anonymous key), and "/auth/v1/logout" (the access token being revoked).
void addAuthRoutes(ApiRouter& router, AuthStore& store, std::function<std::int64_t()> nowSeconds);

} // namespace localbackend
