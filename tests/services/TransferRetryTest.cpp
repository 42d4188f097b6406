/*
 * Pins down which answers to a transfer are tried again and how long the pause before the next
 * attempt is. Both tests call transferRetryDelayMs with explicit timing, attempt number, jitter
 * and clock, and read an empty optional as "do not retry". The first walks a table with jitter at
 * zero, so each pause is exact, while the second varies the jitter.
 */
#include "services/TransferRetry.h"

#include <gtest/gtest.h>

#include <optional>

using namespace fendral::services;

namespace {

// A fixed clock keeps the HTTP-date cases exact: 10:01:30 is 90 s after this moment and 09:00:00
// has already passed.
const QDateTime kNow = QDateTime(QDate(2026, 3, 2), QTime(10, 0, 0), Qt::UTC);

TEST(TransferRetry, RefusalsAreFinalAndRetryAfterIsHonoured)
{
    // The pause starts at 100 ms and doubles with each attempt, giving 100, 200, 400. The last
    // value, 60000, caps it, so "86400" seconds and a date 90 s away both come out as 60000.
    const RetryTiming timing{100, 2, 1000, 60000};
    struct Case {
        const char* what;
        int status;
        QByteArray retryAfter;
        int attempt;
        std::optional<int> pauseMs; // with no jitter
    };
    const Case cases[] = {
        {"no answer", 0, {}, 1, 100},
        {"server error, second attempt", 500, {}, 2, 200},
        {"bad gateway, third attempt", 502, {}, 3, 400},
        {"timeout", 408, {}, 1, 100},
        {"too large", 413, {}, 1, std::nullopt},
        {"out of room, even with a Retry-After", 507, "5", 1, std::nullopt},
        {"forbidden", 403, {}, 1, std::nullopt},
        {"bad request", 400, {}, 1, std::nullopt},
        {"conflict, even with a Retry-After", 409, "5", 1, std::nullopt},
        {"busy, seconds", 503, "7", 1, 7000},
        {"busy, seconds on a later attempt", 503, "7", 3, 7000},
        {"too many, seconds", 429, " 3 ", 1, 3000},
        {"busy, an HTTP date 90 s on", 503, "Mon, 02 Mar 2026 10:01:30 GMT", 1, 60000},
        {"busy, an HTTP date 20 s on", 503, "Mon, 02 Mar 2026 10:00:20 GMT", 1, 20000},
        {"busy, a date passed", 503, "Mon, 02 Mar 2026 09:00:00 GMT", 1, 0},
        {"busy, unreadable", 503, "soon", 2, 200},
        {"busy, negative", 503, "-4", 1, 100},
        {"a very long wait is capped", 503, "86400", 1, 60000},
    };
    // Streaming the case name shows which row failed, and EXPECT lets the remaining rows run.
    for (const Case& c : cases) {
        EXPECT_EQ(transferRetryDelayMs(c.status, c.retryAfter, c.attempt, 0.0, timing, kNow), c.pauseMs) << c.what;
    }
}

TEST(TransferRetry, JitterStretchesEachPauseByUpToAHalf)
{
    const RetryTiming timing{1000, 3, 1000, 600000};
    EXPECT_EQ(transferRetryDelayMs(500, {}, 2, 0.0, timing, kNow), 3000);
    EXPECT_EQ(transferRetryDelayMs(500, {}, 2, 0.5, timing, kNow), 3750);
    // Jitter j multiplies the pause by 1 + j/2: 3000 * 1.4995 is 4498.5, cut down to 4498.
    EXPECT_EQ(transferRetryDelayMs(500, {}, 2, 0.999, timing, kNow), 4498);
    // A pause named by the server is stretched too, never shortened: 2000 ms * 1.25 = 2500.
    EXPECT_EQ(transferRetryDelayMs(503, "2", 1, 0.5, timing, kNow), 2500);
    // Clients turned away together come back spread out.
    int shortest = 1 << 30;
    int longest = 0;
    for (int i = 0; i < 200; ++i) {
        const int pause = *transferRetryDelayMs(503, "10", 1, randomJitter(), timing, kNow);
        shortest = std::min(shortest, pause);
        longest = std::max(longest, pause);
    }
    // Ten seconds is the floor, and 15000 stays out of reach because the jitter is below 1.
    EXPECT_GE(shortest, 10000);
    EXPECT_LT(longest, 15000);
    EXPECT_GT(longest - shortest, 2000);
}

} // namespace
