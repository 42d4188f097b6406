#pragma once

#include "infrastructure/logging/SealedLog.h"
#include "services/StorageManagerImpl.h"

#include <QPointer>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QObject;

namespace fendral::core {
class CommandManager;
class EventBus;
} // namespace fendral::core

namespace fendral::diagnostics {
class ClientDiagnosticsLogger;
class FileLogger;
class SealedLogUploader;
class SupabaseLoggerImpl;
} // namespace fendral::diagnostics

namespace fendral::infrastructure {
class IBeforeQuitHost;
} // namespace fendral::infrastructure

namespace fendral::services {
class AuthManager;
class AuthManagerImpl;
class HeadAlignmentHistoryManager;
class StorageManagerImpl;
class UserManager;
} // namespace fendral::services

namespace fendral::infrastructure {

// Where the owner finds its folders, and what it subscribes on the bus.
struct InfrastructureOptions {
    // Empty: Qt's writable application data folder.
    QString dataFolder;
    // Empty: the program's folder (crash dumps are in its "feedback").
    QString programFolder;
    // Subscribes the event-log handlers (workspace lifetime); called at start and by
    // bindWorkspace.
    std::function<void(core::EventBus*)> subscribeEventLog;
    bool collectSystemInfo = true;
};

// Creates and owns the application's cross-cutting services: the current user, the
// authentication service, the storage service (its bus subscriptions live as long as a
// workspace and are renewed by bindWorkspace), the three log sinks (the "client_logs" diagnostics logger, the
// "user_events" logger and the sealed local event log), the sealed log uploader and the
// event-log subscriptions. At start it reports "app_launch", "gpu_info", "unclean_shutdown"
// (when the previous run left its session lock) and "crash_report_pending" (crash dumps in
// "feedback", counted only), installs the VTK message capture, and reports dropped log
// records every six hours and at shutdown. The destructor detaches the sinks from the hub
// after flushing it, seals the local log and removes the session lock, in a fixed order.
//
// Without a usable log recipient key no sealed log is written; the reason is logged to the
// other sinks as "sealed_log_disabled". GUI thread only.
class InfrastructureManager {
public:
    using Options = InfrastructureOptions;

    explicit InfrastructureManager(core::EventBus* bus, Options options = {});
    ~InfrastructureManager();
    InfrastructureManager(const InfrastructureManager&) = delete;
    InfrastructureManager& operator=(const InfrastructureManager&) = delete;

    // training tells the storage service which uploads and scan dates belong to training data.
    void initialize(IBeforeQuitHost* shell, services::StorageTrainingGuard training = {});
    // Renews the workspace-lifetime bindings after a workspace build.
    void bindWorkspace(core::CommandManager* commandManager, QObject* context);

    // Null before initialize().
    services::UserManager* userManager() const { return userManager_.get(); }
    services::AuthManager* authManager() const;
    diagnostics::SealedLogUploader* logUploader() const { return uploader_.get(); }
    diagnostics::FileLogger* eventLogWriter() const { return fileLogger_.get(); }

    QString sessionLockPath() const;
    QString logFolderPath() const;
    // Logs "log_queue_dropped" with the records the hub dropped since the last report.
    void reportDroppedLogRecords(const QString& scope);

    static constexpr int kDroppedReportIntervalMs = 6 * 3600 * 1000;
    static constexpr int kDrainLimitMs = 15000;
    services::StorageManagerImpl* storageManager() const { return storageManager_.get(); }
    services::HeadAlignmentHistoryManager* alignmentHistoryManager() const { return alignmentHistoryManager_.get(); }

private:
    void startSealedLog();

    core::EventBus* bus_ = nullptr;
    Options options_;
    IBeforeQuitHost* shell_ = nullptr;
    std::unique_ptr<services::UserManager> userManager_;
    std::unique_ptr<services::AuthManagerImpl> authManager_;
    std::unique_ptr<diagnostics::SupabaseLoggerImpl> eventLogger_;
    std::unique_ptr<diagnostics::ClientDiagnosticsLogger> diagnosticsLogger_;
    std::unique_ptr<diagnostics::SealedLogUploader> uploader_;
    std::unique_ptr<diagnostics::FileLogger> fileLogger_;
    QPointer<QTimer> droppedReportTimer_;
    std::uint64_t lastReportedDropped_ = 0;
    std::unique_ptr<services::StorageManagerImpl> storageManager_;
    std::unique_ptr<services::HeadAlignmentHistoryManager> alignmentHistoryManager_;
};

// The log recipient key of the configuration, or none with the reason: "key_missing",
// "key_malformed" (not exactly 64 hexadecimal digits) or "key_unusable" (a low-order point,
// the all-zero key among them, with which nothing can be sealed).
std::optional<diagnostics::LogKey> logRecipientKey(const std::string& hex, QString* reason);

// The number of files "crash_*.dmp" in a folder.
int countPendingCrashDumps(const QString& folder);

} // namespace fendral::infrastructure
