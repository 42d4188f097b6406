/*
 * Counts failed sign-ins in one hash that holds both address and account keys, and turns the
 * counts into waiting times. The caller asks secondsUntilAllowed before checking a password, then
 * reports the outcome. A failure counts against both keys, and the longer of their waits applies.
 */
#include "SignInThrottle.h"

#include <algorithm>

namespace fendral::localbackend {

namespace {

QString addressKey(const QString& address)
{
    // The prefix keeps an account named like an address from sharing that address's record.
    return QStringLiteral("address:") + address;
}

QString accountKey(const QString& account)
{
    return QStringLiteral("account:") + account;
}

} // namespace

SignInThrottle::SignInThrottle(SignInLimits limits)
    : limits_(limits)
{ }

std::int64_t SignInThrottle::secondsUntilAllowed(const QString& address, const QString& account, std::int64_t now)
{
    return std::max(secondsUntilAllowed(addressKey(address), now), secondsUntilAllowed(accountKey(account), now));
}

std::int64_t SignInThrottle::secondsUntilAllowed(const QString& key, std::int64_t now)
{
    const auto it = records_.constFind(key);
    if (it == records_.constEnd() || it->blockedUntil <= now) {
        return 0;
    }
    return it->blockedUntil - now;
}

void SignInThrottle::recordFailure(const QString& address, const QString& account, std::int64_t now)
{
    recordFailure(addressKey(address), limits_.freeFailuresPerAddress, now);
    recordFailure(accountKey(account), limits_.freeFailuresPerAccount, now);
}

void SignInThrottle::recordFailure(const QString& key, int freeFailures, std::int64_t now)
{
    // Room is made only for a new key; a known one never pushes another out. Stale records go
    // first, which may already be enough.
    if (records_.size() >= kMaxKeys && !records_.contains(key)) {
        forgetStale(now);
    }
    if (records_.size() >= kMaxKeys && !records_.contains(key)) {
        // Every kept key is in active use: drop the one that failed longest ago.
        auto oldest = std::min_element(records_.begin(), records_.end(),
                                       [](const Record& a, const Record& b) { return a.lastFailure < b.lastFailure; });
        records_.erase(oldest);
    }
    Record& record = records_[key];
    // A record still blocked keeps its count, even when the forgetting time is shorter than the
    // block.
    if (now - record.lastFailure > limits_.forgetAfterSeconds && record.blockedUntil <= now) {
        record.failures = 0;
    }
    ++record.failures;
    record.lastFailure = now;
    // With 5 free failures, the fifth gives 0 and a wait of 1 << 0 = 1 s, the eighth gives 3 and 8
    // s. From 30 on the maximum is used directly, which keeps the shift within 64 bits.
    const int beyondFree = record.failures - freeFailures;
    if (beyondFree >= 0) {
        const std::int64_t delay = beyondFree >= 30
                                       ? limits_.maxDelaySeconds
                                       : std::min<std::int64_t>(std::int64_t(1) << beyondFree, limits_.maxDelaySeconds);
        // The later end wins, so a new failure never shortens a running block.
        record.blockedUntil = std::max(record.blockedUntil, now + delay);
    }
}

void SignInThrottle::recordSuccess(const QString& account)
{
    records_.remove(accountKey(account));
}

void SignInThrottle::forgetStale(std::int64_t now)
{
    for (auto it = records_.begin(); it != records_.end();) {
        if (now - it->lastFailure > limits_.forgetAfterSeconds && it->blockedUntil <= now) {
            it = records_.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace fendral::localbackend
