#include "localbackend/SignInThrottle.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstdint>

using namespace fendral;
using namespace fendral::localbackend;

namespace {

using localbackend::SignInThrottle;

const QString kAddress = QStringLiteral("192.0.2.7");

// Wrong passwords for one account from one address, by a client that waits as told, or
// retries every second. Returns how many guesses were checked in the time.
int checkedGuesses(SignInThrottle& throttle, const QString& account, std::int64_t start, std::int64_t seconds,
                   bool obeysRetryAfter)
{
    int checked = 0;
    for (std::int64_t now = start; now < start + seconds;) {
        const std::int64_t wait = throttle.secondsUntilAllowed(kAddress, account, now);
        if (wait > 0) {
            now += obeysRetryAfter ? wait : 1;
            continue;
        }
        throttle.recordFailure(kAddress, account, now);
        ++checked;
    }
    return checked;
}

TEST(SignInThrottle, GuessesPerMinuteStayFewWhetherTheClientWaitsOrHammers)
{
    struct Case {
        const char* what;
        bool obeys;
        std::int64_t seconds;
        int atMost;
    };
    // Five free, then 1, 2, 4, 8, 16, 32 s: the tenth guess comes after 31 s.
    const Case cases[] = {
        {"first minute, waiting as told", true, 60, 10},
        {"first minute, retrying every second", false, 60, 10},
        // Then 64 s ... 256 s, and every 300 s: the fourteenth comes after 511 s.
        {"first hour", true, 3600, 24},
    };
    for (const Case& c : cases) {
        SignInThrottle throttle;
        const int checked = checkedGuesses(throttle, QStringLiteral("ayse@klinik.test"), 1000, c.seconds, c.obeys);
        EXPECT_LE(checked, c.atMost) << c.what;
        EXPECT_GE(checked, 5) << c.what << ": the free failures are for typing mistakes";
    }
}

TEST(SignInThrottle, DelaysDoubleUpToTheCapAndSuccessClearsOnlyTheAccount)
{
    localbackend::SignInLimits limits;
    limits.freeFailuresPerAccount = 2;
    limits.freeFailuresPerAddress = 4;
    limits.maxDelaySeconds = 8;
    SignInThrottle throttle(limits);
    const QString account = QStringLiteral("ayse@klinik.test");
    std::int64_t now = 0;
    throttle.recordFailure(kAddress, account, now);
    EXPECT_EQ(throttle.secondsUntilAllowed(kAddress, account, now), 0);
    std::int64_t expectedDelay = 1;
    for (int failure = 2; failure <= 7; ++failure) {
        throttle.recordFailure(kAddress, account, now);
        EXPECT_EQ(throttle.secondsUntilAllowed(kAddress, account, now), expectedDelay) << "failure " << failure;
        now += expectedDelay;
        expectedDelay = std::min<std::int64_t>(expectedDelay * 2, 8);
    }
    // The account's success clears its delay; the address keeps its failures.
    throttle.recordSuccess(account);
    throttle.recordFailure(kAddress, QStringLiteral("mehmet@klinik.test"), now);
    EXPECT_EQ(throttle.secondsUntilAllowed(QStringLiteral("192.0.2.8"), account, now), 0);
    EXPECT_GT(throttle.secondsUntilAllowed(kAddress, QStringLiteral("mehmet@klinik.test"), now), 0)
        << "one address guessing across accounts is limited too";
    // Long quiet forgets the failures.
    now += 10000;
    throttle.recordFailure(kAddress, account, now);
    EXPECT_EQ(throttle.secondsUntilAllowed(kAddress, account, now), 0);
}

TEST(SignInThrottle, ManyAccountsDoNotGrowItsMemoryWithoutBound)
{
    SignInThrottle throttle;
    for (int i = 0; i < SignInThrottle::kMaxKeys * 2; ++i) {
        throttle.recordFailure(QStringLiteral("198.51.100.%1").arg(i % 200), QStringLiteral("user%1@x.test").arg(i), i);
    }
    EXPECT_LE(throttle.keyCount(), SignInThrottle::kMaxKeys);
}

} // namespace
