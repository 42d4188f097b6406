#pragma once

#include "core/logging/ILogger.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace fendral::core::logging {

// Severity codes of log records.
enum Severity : std::int32_t {
    SeverityDebug = 0,
    SeverityInfo = 1,
    SeverityWarn = 2,
    SeverityError = 3,
};

// "debug", "info", "error" for 0, 1, 3; "warn" for anything else.
QString severityName(std::int32_t level);
// "debug" 0, "info" 1, "error" 3 (case-insensitive); every other word 2.
std::int32_t parseSeverity(const QString& word);

// The process-wide funnel for structured log events.
//
// log() classifies the event's severity on the caller's thread and queues it (at most
// 4096 waiting records; when full, the oldest is dropped and counted). One writer
// thread, started by the first log() call, hands the records to the sinks in order.
// With FENDRAL_LOG_SYNC starting with "1" the sinks run on the caller's thread instead.
// The hub owns no sink. Thread-safe.
class LogManager {
public:
    struct Entry {
        QString event;
        LogFields fields;
        std::int32_t level = SeverityInfo;
    };

    static constexpr std::size_t kQueueCapacity = 4096;

    static LogManager& instance();

    // Constructed directly only by tests; the program uses instance().
    explicit LogManager(bool asynchronous);
    ~LogManager();
    LogManager(const LogManager&) = delete;
    LogManager& operator=(const LogManager&) = delete;

    void log(const QString& event, const LogFields& fields = {});

    // A filtered sink receives only records at or above the minimum level.
    void addSink(ILogger* sink, bool filtered);
    // Waits until every record queued so far has reached the sink, then removes it.
    void removeSink(ILogger* sink);
    void setMinimumLevel(std::int32_t level);
    std::int32_t minimumLevel() const { return minimumLevel_.load(); }

    // Returns when every record queued so far has been handed to the sinks.
    void flush();
    std::uint64_t droppedCount();
    bool isAsynchronous() const { return asynchronous_; }

    static std::int32_t severityFor(const QString& event, const LogFields& fields);
    // True when FENDRAL_LOG_SYNC asks for synchronous logging.
    static bool synchronousRequested();

private:
    struct SinkRecord {
        ILogger* sink = nullptr;
        bool filtered = false;
    };

    void dispatch(const Entry& entry);
    void writerLoop();
    void shutdown();
    void waitUntilDrained(std::unique_lock<std::mutex>& lock);

    std::mutex sinksMutex_;
    std::vector<SinkRecord> sinks_;

    std::mutex queueMutex_;
    std::condition_variable workSignal_;
    std::condition_variable idleSignal_;
    std::deque<Entry> queue_;
    bool stopping_ = false;
    bool busy_ = false;
    std::uint64_t dropped_ = 0;
    std::thread writer_;
    bool writerStarted_ = false;

    const bool asynchronous_;
    std::atomic<std::int32_t> minimumLevel_{SeverityWarn};
};

} // namespace fendral::core::logging
