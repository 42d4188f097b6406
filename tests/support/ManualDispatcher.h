#pragma once

#include "core/threading/IMainThreadDispatcher.h"

#include <deque>
#include <functional>
#include <mutex>

namespace fendral::test {

// Runs posted closures only when the test says so, on the test's thread. Any thread may post.
class ManualDispatcher : public core::IMainThreadDispatcher {
public:
    void post(std::function<void()> task) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    void runAll()
    {
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (tasks_.empty()) {
                    return;
                }
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
    }
    // Runs only what was posted before the call: work that background jobs post meanwhile
    // waits for the next call, however quickly those jobs finish.
    void runPending()
    {
        std::deque<std::function<void()>> pending;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            pending.swap(tasks_);
        }
        for (std::function<void()>& task : pending)
            task();
    }
    bool hasTasks()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return !tasks_.empty();
    }

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
};

} // namespace fendral::test
