#pragma once

#include <QByteArray>
#include <QDateTime>

#include <optional>

namespace fendral::services {

// How a failed transfer is tried again. Tests shorten the times.
struct RetryTiming {
    int baseMs = 1000; // the pause after the first failure
    int growth = 2; // each further pause is this many times the one before
    int retryAfterSecondMs = 1000; // how long one second of a "Retry-After" lasts
    int maxWaitMs = 120000; // no pause is longer
};

// The pause before trying again a transfer whose attempt `attempt` (1 for the first) got
// `httpStatus` (0: no answer) with the given "Retry-After" value (delta seconds or an HTTP
// date, read against `now`); empty when it must not be sent again:
//   - a refusal (4xx but 408 and 429) is final: the same request gets the same answer; so is
//     507, a server out of room (or over its quota) until someone frees it;
//   - a "Retry-After" is honoured;
//   - otherwise (no answer, 408: the line stalled for the server's idle limit, 429, other
//     5xx) the pause grows by `growth` per attempt.
// Every pause is stretched by a factor 1 + jitter / 2 (jitter in [0, 1)), so that clients
// turned away together do not all come back together. Pure; thread-safe.
std::optional<int> transferRetryDelayMs(int httpStatus, const QByteArray& retryAfter, int attempt, double jitter,
                                        const RetryTiming& timing, const QDateTime& now);

// The wait a "Retry-After" value asks for (delta seconds or an HTTP date, read against
// `now`), in seconds; empty when it is absent or unreadable.
std::optional<double> retryAfterSeconds(const QByteArray& value, const QDateTime& now);

// A jitter in [0, 1) from the system's random source.
double randomJitter();

} // namespace fendral::services
