#pragma once

#include "core/logging/ILogger.h"
#include "infrastructure/logging/SealedLog.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace fendral::diagnostics {

// The log sink that keeps the application's events on this computer: one compact JSON line
// per event ({"ts":...,"event":...,<fields>}), buffered briefly (8 lines or 250 ms) and
// written as chunks of a sealed file "<stem>_<yyyyMMddTHHmmss>_<8 hex>.enc.part". The file
// is sealed (renamed to ".enc") at 8 MiB, after 4 hours, on request of the uploader and at
// destruction; the folder keeps at most 2000 sealed files and 160 MiB.
//
// When a file cannot be opened or written (folder unwritable, disk full) the sink keeps
// going: lines wait in memory (up to 4 MiB, the oldest dropped beyond that), a new file is
// tried every retry interval, and the failure callback says what failed, once per failure
// spell. Thread-safe: one mutex serialises log() (the hub's writer thread), the uploader's
// calls (its worker thread) and setters (GUI thread); callbacks run after it is released.
class FileLogger : public core::logging::ILogger {
public:
    struct Clock {
        // Monotonic milliseconds.
        std::function<std::int64_t()> steadyMs;
        // UTC milliseconds since the epoch.
        std::function<std::int64_t()> utcMs;
    };
    struct Options {
        QString appVersion;
        QString osName; // written into every session start line
        QString cpuArchitecture;
        // The run's launch id, written as "launch" into every session start line, so the files
        // a run rotated through read as one session; empty: no such member.
        QString launchId;
        std::int64_t retryIntervalMs = 30000;
        Clock clock; // empty members: the system clocks
        // The first failure callback (see setOnFailure), in place before the first file.
        std::function<void(const QString& reason)> onFailure;
    };

    static constexpr std::uint64_t kRotateBytes = 8u * 1024 * 1024;
    static constexpr std::int64_t kMaxFileAgeMs = 4LL * 3600 * 1000;
    static constexpr int kFlushLines = 8;
    static constexpr std::int64_t kFlushIntervalMs = 250;
    static constexpr int kMaxSealedFiles = 2000;
    static constexpr std::int64_t kMaxSealedBytes = 160LL * 1024 * 1024;
    static constexpr std::size_t kMaxWaitingBytes = 4u * 1024 * 1024;

    // path: the configured log path ("<folder>/fendral_events.log"); its folder and base
    // name (without the last extension) name the files.
    FileLogger(const QString& path, const LogKey& recipientPublicKey, Options options);
    ~FileLogger() override;
    FileLogger(const FileLogger&) = delete;
    FileLogger& operator=(const FileLogger&) = delete;

    void log(const QString& event, const core::logging::LogFields& fields) override;

    // Seals the current file when it holds records and is at least minAgeMs old, then
    // opens the next one; true when a file was sealed. Does not call the on-sealed callback.
    bool rotateIfOlderThan(std::int64_t minAgeMs);
    // The lines still in memory are written to the current file now.
    void flush();
    // The program's own sink (null: none), which flushRunning flushes; the owner clears it
    // before deleting the sink.
    static void setRunning(FileLogger* logger);
    // A reader of the running session's file (the log viewer) first calls this, so the file
    // holds every record logged so far. Any thread.
    static void flushRunning();
    QString currentFilePath() const;
    void setOnSealed(std::function<void()> onSealed);
    // Called with a short reason ("cannot create <file>", "cannot write <file>") when writing
    // starts failing; again only after a file was written successfully in between.
    void setOnFailure(std::function<void(const QString& reason)> onFailure);

    // Records dropped because the waiting lines exceeded kMaxWaitingBytes.
    std::uint64_t droppedRecords() const;
    bool isWriting() const;

    // The compact JSON line of one record, without the line feed (tests, the viewer's
    // export uses the same escaping).
    static std::string recordLine(const std::string& timestamp, const QString& event,
                                  const core::logging::LogFields& fields);

private:
    struct Callbacks {
        std::function<void()> sealed;
        std::function<void(const QString&)> failure;
        QString failureReason;
    };

    std::int64_t steadyNow() const;
    std::int64_t utcNow() const;
    std::string timestampNow() const;

    void appendLocked(std::string line, Callbacks* pending);
    void flushLocked(Callbacks* pending);
    bool sealLocked(Callbacks* pending);
    void openNewFileLocked(Callbacks* pending);
    void rotateLocked(Callbacks* pending);
    void enforceBudgetLocked();
    void noteFailureLocked(const QString& reason, Callbacks* pending);
    void runCallbacks(const Callbacks& pending) const;

    QString folder_;
    QString stem_;
    LogKey recipientKey_;
    Options options_;

    mutable std::mutex mutex_;
    std::string currentPartPath_;
    SealedLogWriter writer_;
    std::string buffer_; // lines for the open file
    std::string waiting_; // lines that found no open file
    std::function<void()> onSealed_;
    std::function<void(const QString&)> onFailure_;
    bool failing_ = false;
    std::uint64_t bufferedRecords_ = 0;
    std::uint64_t recordsInFile_ = 0;
    std::uint64_t waitingRecords_ = 0;
    std::uint64_t droppedRecords_ = 0;
    std::int64_t nextOpenAttemptMs_ = 0;
    std::int64_t lastFlushMs_ = 0;
    std::int64_t fileOpenedMs_ = 0;
};

} // namespace fendral::diagnostics
