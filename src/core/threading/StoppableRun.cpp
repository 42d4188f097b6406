/*
 * Lets a caller abandon a call that cannot be interrupted. The work runs on its own thread and
 * reports its end through a Run shared by both sides, while the caller polls the cancel flag. On a
 * cancel the thread goes to a process-wide list instead of being joined there; later cancels, the
 * timed wait before exit or the list's destructor join it.
 */
#include "core/threading/StoppableRun.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace fendral::core {

namespace {

// Held by shared pointer on both sides, so it lives until the later one lets go; mutex guards done
// and error.
struct Run {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::exception_ptr error;
};

bool isDone(Run& run)
{
    std::lock_guard<std::mutex> lock(run.mutex);
    return run.done;
}

// Runs a cancel left behind: each holds only what its work owns, and they are joined before
// the program's statics (VTK's among them) go.
class LeftRuns {
public:
    static LeftRuns& instance()
    {
        static LeftRuns runs;
        return runs;
    }
    // Joins the runs already done first, so repeated cancels do not pile up ended threads; a busy
    // one is kept without waiting.
    void adopt(std::shared_ptr<Run> run, std::thread thread)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = runs_.begin(); it != runs_.end();) {
            if (isDone(*it->first)) {
                it->second.join();
                it = runs_.erase(it);
            } else {
                ++it;
            }
        }
        runs_.emplace_back(std::move(run), std::move(thread));
    }
    // True once every run has ended (each then joined) by the deadline.
    bool joinBy(std::chrono::steady_clock::time_point deadline)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = runs_.begin(); it != runs_.end();) {
            {
                std::unique_lock<std::mutex> runLock(it->first->mutex);
                // The predicate is tested even when the deadline has passed, so a run that ended
                // earlier is still joined.
                it->first->finished.wait_until(runLock, deadline, [&run = *it->first] { return run.done; });
                if (!it->first->done) {
                    return false;
                }
            }
            it->second.join();
            it = runs_.erase(it);
        }
        return true;
    }
    ~LeftRuns()
    {
        for (auto& run : runs_) {
            run.second.join();
        }
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<std::shared_ptr<Run>, std::thread>> runs_;
};

} // namespace

bool runUnlessCancelled(std::function<void()> work, const std::atomic<bool>* cancel,
                        const std::function<void()>& whileWaiting)
{
    if (cancel == nullptr) {
        work();
        return true;
    }
    if (cancel->load()) {
        return false;
    }
    // Created before the first run starts, so it outlives every thread it may adopt.
    LeftRuns& left = LeftRuns::instance();
    auto run = std::make_shared<Run>();
    std::thread thread([run, work = std::move(work)] {
        std::exception_ptr error;
        try {
            work();
        } catch (...) {
            // An exception leaving a thread's function would terminate the program.
            error = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> lock(run->mutex);
            run->done = true;
            run->error = error;
        }
        run->finished.notify_all();
    });
    bool done = false;
    std::exception_ptr error;
    {
        std::unique_lock<std::mutex> lock(run->mutex);
        while (!run->done && !cancel->load()) {
            // Setting cancel does not signal the condition variable, hence the short timed waits.
            run->finished.wait_for(lock, std::chrono::milliseconds(20));
            if (whileWaiting && !run->done) {
                // Unlocked, so the work can record its end while the callback runs.
                lock.unlock();
                whileWaiting();
                lock.lock();
            }
        }
        // Work that ended just as cancel was set still counts as finished.
        done = run->done;
        error = run->error;
    }
    if (!done) {
        left.adopt(std::move(run), std::move(thread));
        return false;
    }
    thread.join();
    if (error) {
        std::rethrow_exception(error);
    }
    return true;
}

int exitLeavingCancelledRuns(int code, std::chrono::milliseconds grace)
{
    if (LeftRuns::instance().joinBy(std::chrono::steady_clock::now() + grace)) {
        return code;
    }
    // _Exit runs no destructors, so ~LeftRuns cannot block on an unfinished run; the buffers are
    // therefore flushed by hand.
    std::fflush(nullptr);
    std::_Exit(code);
}

bool runUnlessCancelledTellingWork(std::function<void(const std::atomic<bool>* givenUp)> work,
                                   const std::atomic<bool>* cancel, const std::function<void()>& whileWaiting)
{
    // The lambda shares ownership, so work left running can read the flag after this function has
    // returned.
    auto givenUp = std::make_shared<std::atomic<bool>>(false);
    if (runUnlessCancelled([work = std::move(work), givenUp] { work(givenUp.get()); }, cancel, whileWaiting)) {
        return true;
    }
    givenUp->store(true);
    return false;
}

} // namespace fendral::core
