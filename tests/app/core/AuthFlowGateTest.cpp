/*
 * Publishes sign-in results on a real bus and checks which of AuthFlowGate's two callbacks fire
 * and with what text. The tests build the gate through one helper whose callbacks append to a
 * Calls record, so an expectation compares lists and would also notice a repeated call.
 */
#include "app/AuthFlowGate.h"

#include "core/events/EventBus.h"
#include "services/ServiceEvents.h"
#include "services/UserManager.h"

#include <gtest/gtest.h>

using namespace fendral;
using namespace fendral::app;

namespace {

struct Calls {
    std::vector<std::string> successes;
    std::vector<std::string> failures;
};

// The callbacks keep a reference to calls, so the record must outlive the gate; the tests declare
// it first for that reason.
std::unique_ptr<AuthFlowGate> makeGate(core::EventBus* bus, services::UserManager* users, Calls& calls)
{
    return std::make_unique<AuthFlowGate>(
        bus, users, [&calls](const std::string& email) { calls.successes.push_back(email); },
        [&calls](const std::string& reason) { calls.failures.push_back(reason); });
}

TEST(AuthFlowGate, ASignInReachesTheSuccessCallbackWithTheUsersEmail)
{
    core::EventBus bus;
    services::UserManager users(&bus);
    Calls calls;
    auto gate = makeGate(&bus, &users, calls);

    bus.publish(services::UserLoggedInEvent{
        std::make_shared<services::User>("id", "ot@clinic.test", "tok", "", "", std::vector<std::string>{})});
    bus.publish(services::LoginFailedEvent{"Invalid login credentials"});

    EXPECT_EQ(calls.successes, std::vector<std::string>{"ot@clinic.test"});
    EXPECT_EQ(calls.failures, std::vector<std::string>{"Invalid login credentials"});
}

// A login event may carry a null user. There is no email to pass on then, so success must not be
// reported.
TEST(AuthFlowGate, ASignInWithoutAUserCallsNothing)
{
    core::EventBus bus;
    services::UserManager users(&bus);
    Calls calls;
    auto gate = makeGate(&bus, &users, calls);
    bus.publish(services::UserLoggedInEvent{nullptr});
    EXPECT_TRUE(calls.successes.empty());
}

// A valid user is not enough for success when the gate has no user manager, while failures need
// the bus alone.
TEST(AuthFlowGate, WithoutAUserManagerOnlyFailuresPass)
{
    core::EventBus bus;
    Calls calls;
    auto gate = makeGate(&bus, nullptr, calls);
    bus.publish(services::UserLoggedInEvent{
        std::make_shared<services::User>("id", "a@b", "t", "", "", std::vector<std::string>{})});
    bus.publish(services::LoginFailedEvent{"no"});
    EXPECT_TRUE(calls.successes.empty());
    EXPECT_EQ(calls.failures.size(), 1u);
}

TEST(AuthFlowGate, DestructionUnsubscribes)
{
    core::EventBus bus;
    services::UserManager users(&bus);
    Calls calls;
    // The gate is built and destroyed in one statement. A subscription that survived it would
    // still add "late" to failures.
    makeGate(&bus, &users, calls).reset();
    bus.publish(services::LoginFailedEvent{"late"});
    EXPECT_TRUE(calls.failures.empty());
}

} // namespace
