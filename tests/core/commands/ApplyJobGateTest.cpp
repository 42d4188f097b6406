/*
 * Exercises a gate that lets one handler at a time hold it, with plain structs standing in for the
 * handlers and counters showing which retries ran. A refused tryBegin may leave a retry behind,
 * and finishAndRunNext by the current holder frees the gate and runs the next retry whose handler
 * still lives. Handlers are told apart by address, and their lifetime is followed through a shared
 * token.
 */
#include "core/commands/ApplyJobGate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::core;

using fendral::core::ApplyJobGate;

namespace {

struct FakeHandler {
    // Dies with the handler, which is how the gate can tell that a queued retry has lost its
    // owner.
    std::shared_ptr<int> alive = std::make_shared<int>(1);
    std::vector<std::string> blockedBy;
    int retries = 0;
};

} // namespace

TEST(ApplyJobGate, SecondHandlerIsQueuedAndRunsWhenTheHolderFinishes)
{
    ApplyJobGate gate;
    FakeHandler crop;
    FakeHandler hinge;
    EXPECT_TRUE(gate.tryBegin(&crop, "crop_op", nullptr, nullptr, crop.alive));
    EXPECT_FALSE(gate.tryBegin(
        &crop, "crop_op", [&] { ++crop.retries; }, nullptr, crop.alive))
        << "the holder is not queued behind itself";
    EXPECT_EQ(gate.pendingCount(), 0u);
    auto onBusy = [&](const std::string& label) { hinge.blockedBy.push_back(label); };
    EXPECT_FALSE(gate.tryBegin(
        &hinge, "hsd_op_hinge", [&] { hinge.retries += 1; }, onBusy, hinge.alive));
    EXPECT_FALSE(gate.tryBegin(
        &hinge, "hsd_op_hinge", [&] { hinge.retries += 10; }, onBusy, hinge.alive));
    // Both refusals report the holder's label, although only the second retry stays queued. The
    // retries add 1 and 10, so a total of 10 below proves that just the newer one ran.
    EXPECT_EQ(hinge.blockedBy, (std::vector<std::string>{"crop_op", "crop_op"}));
    EXPECT_EQ(gate.pendingCount(), 1u) << "one pending retry per handler, the newest";
    EXPECT_TRUE(gate.finishAndRunNext(&crop));
    EXPECT_EQ(hinge.retries, 10);
    EXPECT_FALSE(gate.busy()) << "the retry ran but did not take the gate itself";
    EXPECT_EQ(crop.retries, 0);
}

TEST(ApplyJobGate, ALateFinishNeverFreesANewerHold)
{
    ApplyJobGate gate;
    FakeHandler crop;
    FakeHandler lid;
    ASSERT_TRUE(gate.tryBegin(&crop, "crop_op", nullptr, nullptr, crop.alive));
    ASSERT_TRUE(gate.finishAndRunNext(&crop));
    ASSERT_TRUE(gate.tryBegin(&lid, "hsd_op_lid", nullptr, nullptr, lid.alive));
    EXPECT_FALSE(gate.finishAndRunNext(&crop)) << "the crop's repeated finish";
    EXPECT_TRUE(gate.busy());
    EXPECT_EQ(gate.holder(), &lid);
    EXPECT_EQ(gate.label(), "hsd_op_lid");
}

TEST(ApplyJobGate, RetryOfAHandlerThatIsGoneNeverRunsAndTheNextOneDoes)
{
    ApplyJobGate gate;
    FakeHandler holder;
    auto gone = std::make_unique<FakeHandler>();
    FakeHandler waiting;
    int goneRetries = 0;
    ASSERT_TRUE(gate.tryBegin(&holder, "hsd_op_hole", nullptr, nullptr, holder.alive));
    gate.tryBegin(
        gone.get(), "crop_op", [&] { ++goneRetries; }, nullptr, gone->alive);
    gate.tryBegin(
        &waiting, "hsd_op_lid", [&] { ++waiting.retries; }, nullptr, waiting.alive);
    // The retry counts into a local variable, so the count can be read after its handler is
    // destroyed.
    gone.reset();
    EXPECT_TRUE(gate.finishAndRunNext(&holder));
    EXPECT_EQ(goneRetries, 0);
    EXPECT_EQ(waiting.retries, 1);
    EXPECT_EQ(gate.pendingCount(), 0u);
}

TEST(ApplyJobGate, RetryCanTakeTheGateAgain)
{
    ApplyJobGate gate;
    FakeHandler crop;
    FakeHandler hinge;
    std::function<void()> confirm;
    // Passes itself as its own retry. The first call is refused and queues it; finishing the crop
    // calls it again, and that call takes the gate.
    confirm = [&] {
        if (gate.tryBegin(&hinge, "hsd_op_hinge", confirm, nullptr, hinge.alive)) {
            ++hinge.retries;
        }
    };
    ASSERT_TRUE(gate.tryBegin(&crop, "crop_op", nullptr, nullptr, crop.alive));
    confirm();
    EXPECT_EQ(hinge.retries, 0);
    gate.finishAndRunNext(&crop);
    EXPECT_EQ(hinge.retries, 1);
    EXPECT_EQ(gate.holder(), &hinge);
    // Forgetting a handler does not end its hold: the finish after it still returns true.
    gate.forget(&hinge);
    EXPECT_TRUE(gate.finishAndRunNext(&hinge));
}
