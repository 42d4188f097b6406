#pragma once

#include <QObject>
#include <QThreadPool>

#include <deque>
#include <functional>

namespace fendral::localbackend {

// Runs password hashing off the server's thread: at most maxRunning jobs at once on a
// private thread pool (each Argon2id check takes 64 MiB and a large share of a core), up to
// maxWaiting more in order behind them. A job is three steps: start() on the owner's thread
// when a worker is free (returning false drops the job, for a caller that has answered
// meanwhile), work() on a worker, finish() back on the owner's thread. A job whose wanted()
// turns false (its client has gone) is dropped without any step: when its turn comes, and
// whenever the waiting line is full, so that abandoned jobs never hold places in it.
// Destroying the queue waits for running work and drops what has not finished. Lives on
// its owner's thread.
class PasswordCheckQueue : public QObject {
    Q_OBJECT
public:
    struct Job {
        std::function<bool()> wanted; // empty: always
        std::function<bool()> start;
        std::function<void()> work;
        std::function<void()> finish;
    };

    PasswordCheckQueue(int maxRunning, int maxWaiting, QObject* parent = nullptr);
    ~PasswordCheckQueue() override;

    // False (and nothing runs) when maxWaiting wanted jobs are waiting already.
    bool submit(Job job);

    int running() const { return running_; }
    // Jobs whose work has been started since the queue was made.
    int started() const { return started_; }
    int waiting() const { return int(waiting_.size()); }

private:
    void startWaiting();

    QThreadPool pool_;
    int maxRunning_;
    int maxWaiting_;
    int running_ = 0;
    int started_ = 0;
    std::deque<Job> waiting_;
};

} // namespace fendral::localbackend
