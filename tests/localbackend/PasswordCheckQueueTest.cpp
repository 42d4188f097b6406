#include "localbackend/PasswordCheckQueue.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <chrono>
#include <thread>

using namespace fendral;
using namespace fendral::localbackend;

namespace {

using localbackend::PasswordCheckQueue;

TEST(PasswordCheckQueue, RunsAtMostTheBoundAtOnceAndFinishesOnItsOwnersThread)
{
    fendral::test::coreApp();
    constexpr int kRunning = 3;
    constexpr int kJobs = 12;
    PasswordCheckQueue queue(kRunning, kJobs);
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    int finished = 0;
    int finishedElsewhere = 0;
    QThread* owner = QThread::currentThread();
    for (int i = 0; i < kJobs; ++i) {
        PasswordCheckQueue::Job job;
        job.work = [&] {
            const int now = ++running;
            int seen = mostAtOnce.load();
            while (now > seen && !mostAtOnce.compare_exchange_weak(seen, now)) { }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            --running;
        };
        job.finish = [&] {
            ++finished;
            finishedElsewhere += QThread::currentThread() == owner ? 0 : 1;
        };
        ASSERT_TRUE(queue.submit(std::move(job)));
    }
    EXPECT_LE(queue.running(), kRunning);
    ASSERT_TRUE(fendral::test::waitUntil([&] { return finished == kJobs; }, 30000));
    EXPECT_EQ(mostAtOnce.load(), kRunning);
    EXPECT_EQ(finishedElsewhere, 0);
}

TEST(PasswordCheckQueue, RefusesBeyondTheWaitingBoundAndSkipsJobsWhoseStartSaysNo)
{
    fendral::test::coreApp();
    PasswordCheckQueue queue(1, 2);
    std::atomic<bool> release{false};
    int worked = 0;
    int finished = 0;
    const auto job = [&](bool wanted) {
        PasswordCheckQueue::Job j;
        j.start = [wanted] { return wanted; };
        j.work = [&] {
            while (!release) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        };
        j.finish = [&] {
            ++worked;
            ++finished;
        };
        return j;
    };
    ASSERT_TRUE(queue.submit(job(true))); // runs
    ASSERT_TRUE(queue.submit(job(false))); // waits, then is skipped
    ASSERT_TRUE(queue.submit(job(true))); // waits
    EXPECT_FALSE(queue.submit(job(true))) << "one running and two waiting is the bound";
    EXPECT_EQ(queue.waiting(), 2);
    release = true;
    ASSERT_TRUE(fendral::test::waitUntil([&] { return finished == 2; }, 30000));
    fendral::test::waitUntil([] { return false; }, 50);
    EXPECT_EQ(worked, 2);
    EXPECT_EQ(queue.running(), 0);
    EXPECT_EQ(queue.waiting(), 0);
}

// Jobs whose client has gone are never worked, and give their places in a full waiting
// line to new ones.
TEST(PasswordCheckQueue, JobsNoLongerWantedAreDroppedUnworkedAndFreeTheirPlaces)
{
    fendral::test::coreApp();
    PasswordCheckQueue queue(1, 2);
    std::atomic<bool> release{false};
    std::atomic<int> worked{0};
    int finished = 0;
    bool clientsGone = false;
    const auto job = [&](bool* gone) {
        PasswordCheckQueue::Job j;
        if (gone) {
            j.wanted = [gone] { return !*gone; };
        }
        j.work = [&] {
            while (!release) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ++worked;
        };
        j.finish = [&] { ++finished; };
        return j;
    };
    ASSERT_TRUE(queue.submit(job(nullptr))); // runs
    ASSERT_TRUE(queue.submit(job(&clientsGone)));
    ASSERT_TRUE(queue.submit(job(&clientsGone)));
    EXPECT_FALSE(queue.submit(job(nullptr))) << "the line is full while its clients wait";
    clientsGone = true;
    EXPECT_TRUE(queue.submit(job(nullptr))) << "abandoned jobs make room";
    EXPECT_EQ(queue.waiting(), 1);
    release = true;
    ASSERT_TRUE(fendral::test::waitUntil([&] { return finished == 2; }, 5000));
    fendral::test::waitUntil([] { return false; }, 50);
    EXPECT_EQ(worked.load(), 2);
    EXPECT_EQ(queue.started(), 2);
}

} // namespace
