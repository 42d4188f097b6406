/*
 * Checks that a user manager follows the sign-in, token refresh and sign-out events of a bus and
 * answers its accessors from the current record. The tests publish an event and read the result on
 * the next line, so the handlers must have finished when publish returns. A sign-in keeps the
 * published record itself and draws a new session id, a refresh swaps in a new record under the
 * same session, and a sign-out empties everything. One test reads from a second thread while these
 * events arrive.
 */
#include "services/UserManager.h"

#include "core/events/EventBus.h"
#include "services/ServiceEvents.h"
#include "support/CountingBus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <set>
#include <thread>

using namespace fendral;
using namespace fendral::services;

namespace {

std::shared_ptr<User> makeUser(const std::string& id, const std::string& token, const std::string& notice = {})
{
    return std::make_shared<User>(id, id + "@clinic.test", token, "tenant-1", "Clinic", std::vector<std::string>{"ot"},
                                  notice);
}

class UserManagerTest : public ::testing::Test {
protected:
    // Declared before the manager, which holds its address: members are destroyed in reverse
    // order, so the bus is still there when the manager drops its subscriptions.
    core::EventBus bus;
    UserManager users{&bus};

    void signIn(const std::shared_ptr<User>& user) { bus.publish(UserLoggedInEvent{user}); }
};

TEST_F(UserManagerTest, SignInSharesTheRecordAndDrawsA32DigitHexSessionId)
{
    const auto user = makeUser("u1", "token-1");
    signIn(user);

    ASSERT_TRUE(users.isLoggedIn());
    // Comparing shared pointers compares addresses, so an equal copy of the record would fail
    // here.
    EXPECT_EQ(users.currentUser(), user);
    EXPECT_EQ(users.currentAccessToken(), "token-1");
    EXPECT_EQ(users.currentUserEmail(), "u1@clinic.test");
    EXPECT_EQ(users.currentUserId(), "u1");
    EXPECT_TRUE(std::regex_match(users.sessionId(), std::regex("^[0-9a-f]{32}$"))) << users.sessionId();
}

TEST_F(UserManagerTest, EverySignInGetsAFreshSessionId)
{
    // The set drops duplicates, so a size of 50 means no id came twice, even for the same user
    // signing in again without signing out.
    std::set<std::string> ids;
    for (int i = 0; i < 50; ++i) {
        signIn(makeUser("u1", "t"));
        ids.insert(users.sessionId());
    }
    EXPECT_EQ(ids.size(), 50u);
}

TEST_F(UserManagerTest, SignOutAndAnEmptySignInLeaveEveryAccessorEmpty)
{
    for (const bool viaLogout : {true, false}) {
        signIn(makeUser("u1", "token"));
        if (viaLogout)
            bus.publish(LogoutRequestedEvent{});
        else
            signIn(nullptr);
        EXPECT_FALSE(users.isLoggedIn());
        EXPECT_EQ(users.currentUser(), nullptr);
        EXPECT_EQ(users.currentAccessToken(), "");
        EXPECT_EQ(users.currentUserEmail(), "");
        EXPECT_EQ(users.currentUserId(), "");
        EXPECT_EQ(users.sessionId(), "");
    }
}

TEST_F(UserManagerTest, TokenRefreshAppliesOnlyToTheSameUserWithAToken)
{
    const auto original = makeUser("User-7", "old", "notice text");
    signIn(original);
    const std::string session = users.sessionId();

    // Ids compare case-sensitively, and an empty token must not replace a working one.
    bus.publish(AuthTokenRefreshedEvent{"user-7", "wrong-case"});
    bus.publish(AuthTokenRefreshedEvent{"User-7", ""});
    EXPECT_EQ(users.currentAccessToken(), "old");

    bus.publish(AuthTokenRefreshedEvent{"User-7", "new"});
    EXPECT_EQ(users.currentAccessToken(), "new");
    EXPECT_EQ(original->accessToken(), "old") << "holders of the old record keep the old token";
    // The refresh builds a new record, so each field other than the token has to be carried over;
    // one left out would show up here.
    const auto refreshed = users.currentUser();
    EXPECT_EQ(refreshed->tenantId(), "tenant-1");
    EXPECT_EQ(refreshed->roles(), std::vector<std::string>{"ot"});
    EXPECT_EQ(refreshed->notice(), "notice text");
    EXPECT_EQ(users.sessionId(), session) << "a refresh is not a new sign-in";
}

TEST_F(UserManagerTest, TokenRefreshWhileSignedOutIsIgnored)
{
    bus.publish(AuthTokenRefreshedEvent{"u1", "token"});
    EXPECT_FALSE(users.isLoggedIn());
}

TEST(UserManager, WithoutABusStaysSignedOut)
{
    UserManager users(nullptr);
    EXPECT_FALSE(users.isLoggedIn());
    EXPECT_EQ(users.currentAccessToken(), "");
}

TEST(UserManager, DestructionDropsItsSubscriptions)
{
    test::CountingBus bus;
    {
        UserManager users(&bus);
        ASSERT_GT(bus.liveCount(), 0) << "a user manager listens for sign-in and sign-out";
    }
    EXPECT_EQ(bus.liveCount(), 0);
    // A handler left behind would run on the destroyed manager. There is nothing to expect
    // afterwards; getting through both calls is the check.
    bus.publish(UserLoggedInEvent{makeUser("u1", "t")});
    bus.publish(LogoutRequestedEvent{});
}

// The logging hub's writer thread reads the user while the GUI thread signs in, refreshes
// and signs out: every read must see a whole record.
TEST(UserManager, ReadsFromAnotherThreadSeeWholeRecords)
{
    core::EventBus bus;
    UserManager users(&bus);
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::thread reader([&]() {
        while (!stop.load()) {
            // The token and the id come from two calls, and an event may land between them, so
            // each is checked alone and never against the other.
            const std::string token = users.currentAccessToken();
            const std::string id = users.currentUserId();
            // An empty token just means signed out at that moment. Both token-5 and token-r5 pass
            // the prefix test; a mix of old and new text may not.
            if (!token.empty() && token.rfind("token-", 0) != 0)
                ++torn;
            // The local shared pointer keeps the record alive while its id is read, even if a
            // sign-out drops it meanwhile.
            if (const auto user = users.currentUser(); user && user->id() != "u1")
                ++torn;
            (void)id;
        }
    });
    for (int i = 0; i < 3000; ++i) {
        bus.publish(UserLoggedInEvent{makeUser("u1", "token-" + std::to_string(i))});
        bus.publish(AuthTokenRefreshedEvent{"u1", "token-r" + std::to_string(i)});
        bus.publish(LogoutRequestedEvent{});
    }
    stop = true;
    // Joining first makes the count final and ends the reads before the manager is destroyed.
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}

TEST(UserManager, SessionIdsUseEveryDigitInEveryPosition)
{
    // 2000 ids of 128 bits: every hexadecimal digit turns up in every position.
    std::vector<std::set<char>> seen(32);
    // With evenly drawn digits, one given digit misses one given position in all 2000 ids with a
    // chance of (15/16)^2000, about 1e-56, so chance failures do not matter.
    for (int i = 0; i < 2000; ++i) {
        const std::string id = newLoginSessionId();
        // Stops the test before a longer id could index past the 32 sets.
        ASSERT_EQ(id.size(), 32u);
        for (std::size_t p = 0; p < id.size(); ++p)
            seen[p].insert(id[p]);
    }
    for (const auto& digits : seen)
        EXPECT_EQ(digits.size(), 16u);
}

} // namespace
