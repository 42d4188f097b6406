#pragma once

#include "core/logging/ILogger.h"
#include "core/logging/LogManager.h"

#include <mutex>
#include <utility>
#include <vector>

using namespace fendral;

namespace fendral::test {

// Captures the records of the process-wide logging hub while it lives.
class CapturedLog : public core::logging::ILogger {
public:
    CapturedLog() { core::logging::LogManager::instance().addSink(this, false); }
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

} // namespace fendral::test
