#pragma once

#include "LocalBackendConfig.h"

#include <QHash>
#include <QString>

#include <cstdint>

namespace fendral::localbackend {

// Growing delays after failed sign-ins, kept per client address and per account. Each key
// has a number of free failures (SignInLimits); every failure beyond them blocks the key for twice as long
// as the one before (1 s, 2 s, 4 s, ... up to maxDelaySeconds). A blocked key is refused
// before any password is checked, whether the password is right or not, so an attacker who
// waits as told gets about ten guesses per account in the first minute and ever fewer after.
// A success clears the account's failures (not the address's); failures are forgotten after
// forgetAfterSeconds without one. Memory is bounded: at most kMaxKeys keys are kept. Times
// are seconds on the caller's clock. Not thread-safe; lives on the server's thread.
class SignInThrottle {
public:
    static constexpr int kMaxKeys = 10000;

    explicit SignInThrottle(SignInLimits limits = {});

    // 0 when a sign-in for the account from the address may be checked now; otherwise the
    // seconds to wait (at least 1).
    std::int64_t secondsUntilAllowed(const QString& address, const QString& account, std::int64_t now);

    void recordFailure(const QString& address, const QString& account, std::int64_t now);
    void recordSuccess(const QString& account);

    int keyCount() const { return int(records_.size()); }

private:
    struct Record {
        int failures = 0;
        std::int64_t lastFailure = 0;
        std::int64_t blockedUntil = 0;
    };

    std::int64_t secondsUntilAllowed(const QString& key, std::int64_t now);
    void recordFailure(const QString& key, int freeFailures, std::int64_t now);
    void forgetStale(std::int64_t now);

    SignInLimits limits_;
    QHash<QString, Record> records_;
};

} // namespace fendral::localbackend
