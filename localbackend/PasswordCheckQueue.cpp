#include "PasswordCheckQueue.h"

#include <algorithm>

namespace fendral::localbackend {

PasswordCheckQueue::PasswordCheckQueue(int maxRunning, int maxWaiting, QObject* parent)
    : QObject(parent)
    , maxRunning_(std::max(1, maxRunning))
    , maxWaiting_(std::max(0, maxWaiting))
{
    pool_.setMaxThreadCount(maxRunning_);
}

PasswordCheckQueue::~PasswordCheckQueue()
{
    waiting_.clear();
    pool_.waitForDone();
}

bool PasswordCheckQueue::submit(Job job)
{
    if (int(waiting_.size()) >= maxWaiting_ && running_ >= maxRunning_) {
        waiting_.erase(std::remove_if(waiting_.begin(), waiting_.end(),
                                      [](const Job& waiting) { return waiting.wanted && !waiting.wanted(); }),
                       waiting_.end());
    }
    if (int(waiting_.size()) >= maxWaiting_ && running_ >= maxRunning_) {
        return false;
    }
    waiting_.push_back(std::move(job));
    startWaiting();
    return true;
}

void PasswordCheckQueue::startWaiting()
{
    while (running_ < maxRunning_ && !waiting_.empty()) {
        Job job = std::move(waiting_.front());
        waiting_.pop_front();
        if ((job.wanted && !job.wanted()) || (job.start && !job.start())) {
            continue;
        }
        ++running_;
        ++started_;
        pool_.start([this, work = std::move(job.work), finish = std::move(job.finish)]() {
            work();
            // The destructor waits for this worker, so `this` is alive here; the queued call
            // is dropped by Qt when the queue is destroyed before it runs.
            QMetaObject::invokeMethod(
                this,
                [this, finish]() {
                    --running_;
                    finish();
                    startWaiting();
                },
                Qt::QueuedConnection);
        });
    }
}

} // namespace fendral::localbackend
