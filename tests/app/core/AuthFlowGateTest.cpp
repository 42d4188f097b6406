#include "app/AuthFlowGate.h"

#include "core/events/EventBus.h"
#include "services/ServiceEvents.h"
#include "services/UserManager.h"

#include <gtest/gtest.h>

using namespace fendral;

namespace {

struct Calls {
    std::vector<std::string> successes;
    std::vector<std::string> failures;
};

std::unique_ptr<AuthFlowGate> makeGate(EventBus* bus, UserManager* users, Calls& calls)
{
    return std::make_unique<AuthFlowGate>(
        bus, users, [&calls](const std::string& email) { calls.successes.push_back(email); },
        [&calls](const std::string& reason) { calls.failures.push_back(reason); });
}

TEST(AuthFlowGate, ASignInReachesTheSuccessCallbackWithTheUsersEmail)
{
    EventBus bus;
    UserManager users(&bus);
    Calls calls;
    auto gate = makeGate(&bus, &users, calls);

    bus.publish(
        UserLoggedInEvent{std::make_shared<User>("id", "ot@clinic.test", "tok", "", "", std::vector<std::string>{})});
    bus.publish(LoginFailedEvent{"Invalid login credentials"});

    EXPECT_EQ(calls.successes, std::vector<std::string>{"ot@clinic.test"});
    EXPECT_EQ(calls.failures, std::vector<std::string>{"Invalid login credentials"});
}

TEST(AuthFlowGate, ASignInWithoutAUserCallsNothing)
{
    EventBus bus;
    UserManager users(&bus);
    Calls calls;
    auto gate = makeGate(&bus, &users, calls);
    bus.publish(UserLoggedInEvent{nullptr});
    EXPECT_TRUE(calls.successes.empty());
}

TEST(AuthFlowGate, WithoutAUserManagerOnlyFailuresPass)
{
    EventBus bus;
    Calls calls;
    auto gate = makeGate(&bus, nullptr, calls);
    bus.publish(UserLoggedInEvent{std::make_shared<User>("id", "a@b", "t", "", "", std::vector<std::string>{})});
    bus.publish(LoginFailedEvent{"no"});
    EXPECT_TRUE(calls.successes.empty());
    EXPECT_EQ(calls.failures.size(), 1u);
}

TEST(AuthFlowGate, DestructionUnsubscribes)
{
    EventBus bus;
    UserManager users(&bus);
    Calls calls;
    makeGate(&bus, &users, calls).reset();
    bus.publish(LoginFailedEvent{"late"});
    EXPECT_TRUE(calls.failures.empty());
}

} // namespace
