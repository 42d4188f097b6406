#pragma once

#include <QString>

#include <cstdint>
#include <functional>

namespace localbackend {

// Settings of one server instance. The data folder holds the database and the generated
// secrets (signing key, anonymous key), readable by the owner only.
struct LocalBackendConfig {
    QString dataDir;
    std::int64_t accessTokenLifetimeSeconds = 3600;
    // Largest request body accepted; larger requests get 413 before they are read whole.
    std::int64_t maxBodyBytes = 1024 * 1024;
    // Seconds since the epoch; empty means the system clock.
    std::function<std::int64_t()> nowSeconds;
};

} // namespace localbackend
