#pragma once

#include "core/logging/ILogger.h"
#include "core/logging/LogManager.h"

#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

using namespace fendral;

namespace fendral::test {

// Captures the records of the process-wide logging hub while it lives; records logged
// before it was made (an earlier test's, still queued in the hub) are not among them.
class CapturedLog : public core::logging::ILogger {
public:
    CapturedLog()
    {
        core::logging::LogManager::instance().flush();
        core::logging::LogManager::instance().addSink(this, false);
    }
    ~CapturedLog() override { core::logging::LogManager::instance().removeSink(this); }

    void log(const QString& event, const core::logging::LogFields& fields) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        records_.emplace_back(event, fields);
    }

    std::vector<std::pair<QString, core::logging::LogFields>> records()
    {
        core::logging::LogManager::instance().flush();
        std::lock_guard<std::mutex> lock(mutex_);
        return records_;
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<QString, core::logging::LogFields>> records_;
};

// Holds the thread that calls pass() (the hub's writer, inside a sink's log()) until
// opened, so that a test can fill the hub's queue behind it.
class LogGate {
public:
    void pass()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        entered_ = true;
        signal_.notify_all();
        signal_.wait(lock, [this] { return open_; });
    }

    void waitUntilEntered()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        signal_.wait(lock, [this] { return entered_; });
    }

    void open()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        signal_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable signal_;
    bool entered_ = false;
    bool open_ = false;
};

} // namespace fendral::test
