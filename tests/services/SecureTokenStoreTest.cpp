#include "services/SecureTokenStore.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstdlib>
#include <optional>
#include <vector>

using namespace fendral;
using namespace fendral::services;

namespace {

using fendral::test::waitUntil;

// The keychain answers over D-Bus; a locked or missing keyring can take long to fail.
constexpr int kKeychainTimeoutMs = 20000;

struct ReadResult {
    bool ok = false;
    QString token;
};

std::optional<ReadResult> readBack(SecureTokenStore& store)
{
    std::optional<ReadResult> result;
    store.readRefreshToken([&](bool ok, const QString& token) { result = ReadResult{ok, token}; });
    if (!waitUntil([&] { return result.has_value(); }, kKeychainTimeoutMs)) {
        return std::nullopt;
    }
    return result;
}

std::optional<bool> clearAndWait(SecureTokenStore& store)
{
    std::optional<bool> done;
    store.clearRefreshToken([&](bool ok) { done = ok; });
    if (!waitUntil([&] { return done.has_value(); }, kKeychainTimeoutMs)) {
        return std::nullopt;
    }
    return done;
}

} // namespace

// One test case on purpose: the credential entry is process-wide, so the steps must not run
// in parallel processes against the same keyring.
TEST(SecureTokenStoreKeychain, WritesReadsOrdersAndDeletesTheRefreshTokenInTheSecretService)
{
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
        GTEST_SKIP() << "needs a D-Bus session with an unlocked keyring (scripts/test.sh provides one)";
    }
    fendral::test::coreApp();
    SecureTokenStore store;

    ASSERT_EQ(clearAndWait(store), std::optional<bool>(true)) << "the keyring did not answer";

    // Nothing stored: the read fails with an empty token, and deleting again still succeeds.
    auto nothing = readBack(store);
    ASSERT_TRUE(nothing);
    EXPECT_FALSE(nothing->ok);
    EXPECT_TRUE(nothing->token.isEmpty());
    EXPECT_EQ(clearAndWait(store), std::optional<bool>(true));

    // Write and read back.
    std::optional<bool> written;
    store.storeRefreshToken(QStringLiteral("first-token"), [&](bool ok) { written = ok; });
    ASSERT_TRUE(waitUntil([&] { return written.has_value(); }, kKeychainTimeoutMs));
    EXPECT_TRUE(*written);
    auto first = readBack(store);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->ok);
    EXPECT_EQ(first->token, QStringLiteral("first-token"));

    // A write requested during a deletion lands after it; of two such writes only the second
    // is made, and it is done before the deletion reports.
    std::vector<QString> order;
    store.clearRefreshToken(
        [&](bool ok) { order.push_back(ok ? QStringLiteral("cleared") : QStringLiteral("clear failed")); });
    store.storeRefreshToken(QStringLiteral("dropped-token"), [&](bool) { order.push_back(QStringLiteral("dropped")); });
    store.storeRefreshToken(QStringLiteral("second-token"), [&](bool ok) {
        order.push_back(ok ? QStringLiteral("second written") : QStringLiteral("second failed"));
    });
    ASSERT_TRUE(waitUntil([&] { return order.size() >= 2; }, kKeychainTimeoutMs));
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("cleared"), QStringLiteral("second written")}));
    auto second = readBack(store);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->token, QStringLiteral("second-token"));

    // Deleted for good.
    EXPECT_EQ(clearAndWait(store), std::optional<bool>(true));
    auto gone = readBack(store);
    ASSERT_TRUE(gone);
    EXPECT_FALSE(gone->ok);
    EXPECT_TRUE(gone->token.isEmpty());
}
