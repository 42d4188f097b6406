#include "core/threading/StoppableRun.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

using namespace fendral;

namespace {

// What a piece of work shares with the test: a gate it waits at and whether it finished.
struct Gate {
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
    std::atomic<bool> finished{false};
};

} // namespace

// Work that finishes is waited for and its results can be read; without a flag it runs on the
// calling thread.
TEST(StoppableRun, FinishedWorkIsWaitedForAndWithoutAFlagRunsOnTheCallingThread)
{
    std::atomic<bool> cancel{false};
    auto value = std::make_shared<int>(0);
    EXPECT_TRUE(core::runUnlessCancelled([value] { *value = 42; }, &cancel));
    EXPECT_EQ(*value, 42);

    std::thread::id ranOn;
    EXPECT_TRUE(core::runUnlessCancelled([&ranOn] { ranOn = std::this_thread::get_id(); }, nullptr));
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

// A stop while the work cannot look at it returns at once, long before the work ends; the work
// then finishes on its own thread with what it owns. A flag set before the start runs nothing.
TEST(StoppableRun, AStopReturnsAtOnceWhileTheWorkFinishesUnseenAndASetFlagRunsNothing)
{
    auto gate = std::make_shared<Gate>();
    std::atomic<bool> cancel{false};
    // The stop comes after 50 ms; the gate opens only after 2 s (so a caller that waited for the
    // work does not hang the test, it fails it).
    std::thread stopper([&cancel, gate] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        cancel.store(true);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        gate->open.set_value();
    });
    const bool finished = core::runUnlessCancelled(
        [gate] {
            gate->opened.wait();
            gate->finished.store(true);
        },
        &cancel);
    const bool endedBeforeReturn = gate->finished.load();
    stopper.join();
    EXPECT_FALSE(finished);
    EXPECT_FALSE(endedBeforeReturn) << "the caller came back while the work was still at its gate";
    for (int i = 0; i < 500 && !gate->finished.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(gate->finished.load()) << "the stopped work still ends, on its own thread";

    bool ran = false;
    EXPECT_FALSE(core::runUnlessCancelled([&ran] { ran = true; }, &cancel));
    EXPECT_FALSE(ran);
}

TEST(StoppableRun, AnExceptionOfTheWorkReachesAWaitingCaller)
{
    std::atomic<bool> cancel{false};
    EXPECT_THROW(core::runUnlessCancelled([] { throw std::runtime_error("refused"); }, &cancel), std::runtime_error);
}

// Work told of the stop: its flag stays clear while the caller waits (a finished run saw none),
// and once the caller has given up the work left running sees it and ends long before it would
// have on its own.
TEST(StoppableRun, WorkToldOfTheStopSeesItOnlyOnceTheCallerGaveUp)
{
    std::atomic<bool> cancel{false};
    auto sawStop = std::make_shared<std::atomic<bool>>(true);
    EXPECT_TRUE(core::runUnlessCancelledTellingWork(
        [sawStop](const std::atomic<bool>* givenUp) { sawStop->store(givenUp->load()); }, &cancel));
    EXPECT_FALSE(sawStop->load());

    auto ended = std::make_shared<std::atomic<bool>>(false);
    auto endedOnItsFlag = std::make_shared<std::atomic<bool>>(false);
    std::thread stopper([&cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        cancel.store(true);
    });
    // On its own the work would run for 30 s.
    const bool finished = core::runUnlessCancelledTellingWork(
        [ended, endedOnItsFlag](const std::atomic<bool>* givenUp) {
            const auto start = std::chrono::steady_clock::now();
            while (!givenUp->load() && std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            endedOnItsFlag->store(givenUp->load());
            ended->store(true);
        },
        &cancel);
    stopper.join();
    EXPECT_FALSE(finished);
    for (int i = 0; i < 500 && !ended->load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(ended->load()) << "the work left running ends within 5 s of the stop";
    EXPECT_TRUE(endedOnItsFlag->load());
}

// A library call left running by a Cancel kept the program from exiting: its thread was joined
// as the program's statics went. At the end of main the left work is given a grace and then
// left to the operating system, with the program's own exit code; work that ends within the
// grace is joined and the caller goes on.
TEST(StoppableRun, TheProgramEndsWithinItsGraceWhileCancelledWorkStillRuns)
{
    const auto leaveWork = [](std::chrono::milliseconds length) {
        std::atomic<bool> cancel{false};
        std::thread stopper([&cancel] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            cancel.store(true);
        });
        const bool finished = core::runUnlessCancelled([length] { std::this_thread::sleep_for(length); }, &cancel);
        stopper.join();
        return finished;
    };
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EXIT(
        {
            if (leaveWork(std::chrono::seconds(60))) {
                std::_Exit(1);
            }
            core::exitLeavingCancelledRuns(7, std::chrono::milliseconds(300));
            std::_Exit(2);
        },
        ::testing::ExitedWithCode(7), "");
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0);

    EXPECT_FALSE(leaveWork(std::chrono::milliseconds(200)));
    EXPECT_EQ(core::exitLeavingCancelledRuns(5, std::chrono::seconds(10)), 5);
    EXPECT_EQ(core::exitLeavingCancelledRuns(6, std::chrono::milliseconds(0)), 6);
}
