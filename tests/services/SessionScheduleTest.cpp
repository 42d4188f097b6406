/*
 * Checks the timing rules for keeping a session signed in: how long a token lives, how early it is
 * refreshed, and how long to wait after failed refreshes. The tests are tables of inputs and
 * expected seconds fed to pure functions, so no clock, network or event loop is involved. Token
 * replies are built in memory with chosen claims.
 */
#include "services/SessionSchedule.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <optional>

using namespace fendral;
using namespace fendral::services;

namespace {

QString tokenWithClaims(const QJsonObject& claims)
{
    const auto part = [](const QJsonObject& object) {
        return QJsonDocument(object)
            .toJson(QJsonDocument::Compact)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    // The third segment is fixed text that no key produced, so the 100-second row below passes
    // only while the claims are read without checking a signature.
    return QString::fromLatin1(part(QJsonObject{{"alg", "HS256"}}) + '.' + part(claims) + ".c2ln");
}

TEST(TokenLifetime, PrefersExpiresInAndFallsBackToTheClaims)
{
    const QString hourToken = tokenWithClaims({{"iat", 1700000000}, {"exp", 1700003600}});
    struct Case {
        QJsonObject reply;
        std::int64_t expected;
    };
    // A positive expires_in wins and loses its fraction: 120.9 becomes 120. Otherwise exp minus
    // iat counts, here 100. A negative span, a missing iat, an unreadable token or a number too
    // large for the result gives 3600.
    const Case cases[] = {
        {{{"expires_in", 900}, {"access_token", hourToken}}, 900},
        {{{"expires_in", 120.9}}, 120},
        {{{"expires_in", 0}, {"access_token", hourToken}}, 3600},
        {{{"access_token", tokenWithClaims({{"iat", 1700000000}, {"exp", 1700000100}})}}, 100},
        {{{"access_token", tokenWithClaims({{"iat", 1700000100}, {"exp", 1700000000}})}}, 3600},
        {{{"access_token", tokenWithClaims({{"exp", 1700000000}})}}, 3600},
        {{{"access_token", "no-dots-at-all"}}, 3600},
        {{{"expires_in", 1e300}}, 3600},
        {{}, 3600},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tokenLifetimeSeconds(c.reply), c.expected) << QJsonDocument(c.reply).toJson().constData();
    }
}

TEST(RefreshSchedule, RefreshesAheadOfExpiryButNeverSoonerThanThirtySeconds)
{
    // The margin is a quarter of the lifetime, at most 300 seconds: 100 gives 75, 3600 gives 3300.
    // For 20 the result would be 15, so the floor of 30 applies.
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {3600, 3300}, {100, 75}, {20, 30}, {0, 30}, {40, 30}, {48, 36}, {86400, 86100},
    };
    for (const auto& [lifetime, delay] : cases) {
        EXPECT_EQ(refreshDelaySeconds(lifetime), delay) << lifetime;
    }
}

// The server's Retry-After replaces the doubling (at most an hour); a jitter stretches any
// wait by up to a half, rounded up to whole seconds.
TEST(RefreshSchedule, BackOffHonoursRetryAfterAndIsStretchedByTheJitter)
{
    struct Case {
        const char* what;
        int failures;
        double jitter;
        std::optional<double> retryAfter;
        std::int64_t wait;
    };
    // A jitter of 0.5 adds a quarter: 60 becomes 75, and 42 becomes 52.5, rounded up to 53. The
    // jitter 7.0 counts as 1, so 15 becomes 22.5 and then 23.
    const Case cases[] = {
        {"the server's wait, early", 1, 0.0, 42.0, 42},
        {"the server's wait, late", 8, 0.0, 5.0, 5},
        {"the server's wait, capped", 1, 0.0, 86400.0, 3600},
        {"no wait asked", 3, 0.0, std::nullopt, 60},
        {"a half jitter", 3, 0.5, std::nullopt, 75},
        {"a jitter of the server's wait", 1, 0.5, 42.0, 53},
        {"an almost whole jitter", 6, 0.999, std::nullopt, 450},
        {"a jitter out of range", 1, 7.0, std::nullopt, 23},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(refreshBackoffSeconds(c.failures, c.jitter, c.retryAfter), c.wait) << c.what;
    }
}

TEST(RefreshSchedule, BackOffDoublesFromFifteenSecondsUpToFiveMinutes)
{
    // Five failures give 240; the sixth would give 480 and is held at 300. The row with 1000
    // guards against the doubling overflowing.
    const std::pair<int, std::int64_t> cases[] = {
        {0, 15}, {1, 15}, {2, 30}, {3, 60}, {4, 120}, {5, 240}, {6, 300}, {7, 300}, {10, 300}, {1000, 300},
    };
    for (const auto& [failures, wait] : cases) {
        EXPECT_EQ(refreshBackoffSeconds(failures), wait) << failures;
    }
}

} // namespace
