/*
 * Builds the application's services and log sinks in order of dependency and takes them down so
 * that users of an object go before the object itself. The log hub is a process-wide singleton
 * that is given plain pointers to sinks owned here, so each sink is registered after it is built
 * and removed before it is destroyed. initialize() does the wiring and leaves the part that needs
 * a recipient key to startSealedLog(); whether an uploader exists afterwards decides what happens
 * before quitting.
 */
#include "infrastructure/InfrastructureManager.h"

#include "core/crash/CrashHandler.h"
#include "core/logging/LogManager.h"
#include "infrastructure/IBeforeQuitHost.h"
#include "infrastructure/diagnostics/SystemInfo.h"
#include "infrastructure/diagnostics/VtkErrorFunnel.h"
#include "infrastructure/logging/ClientDiagnosticsLogger.h"
#include "infrastructure/logging/FileLogger.h"
#include "infrastructure/logging/SealedLogUploader.h"
#include "infrastructure/logging/SupabaseLogger.h"
#include "services/ApplicationVersion.h"
#include "services/AuthManagerImpl.h"
#include "services/BackendConfig.h"
#include "services/HeadAlignmentHistoryManager.h"
#include "services/UserManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUuid>
#include <QTimer>

#include <optional>

namespace fendral::infrastructure {

namespace {

core::logging::LogManager& hub()
{
    return core::logging::LogManager::instance();
}

} // namespace

// Each check has its own reason and ends the function, so the first failure is the one reported.
// On success reason is left untouched; read it only when no key came back.
std::optional<diagnostics::LogKey> logRecipientKey(const std::string& hex, QString* reason)
{
    if (hex.empty()) {
        *reason = QStringLiteral("key_missing");
        return std::nullopt;
    }
    diagnostics::LogKey key{};
    if (!diagnostics::decodeHexKey32(hex.data(), hex.size(), key.data())) {
        *reason = QStringLiteral("key_malformed");
        return std::nullopt;
    }
    if (!diagnostics::isUsableRecipientKey(key)) {
        *reason = QStringLiteral("key_unusable");
        return std::nullopt;
    }
    return key;
}

int countPendingCrashDumps(const QString& folder)
{
    // QDir::Files leaves out directories with a matching name, and a folder that does not exist
    // gives an empty list, hence 0.
    return int(QDir(folder).entryList({QStringLiteral("crash_*.dmp")}, QDir::Files).size());
}

InfrastructureManager::InfrastructureManager(core::EventBus* bus, Options options)
    : bus_(bus)
    , options_(std::move(options))
{
    // Qt builds this default from the organisation and application names, so these must be set
    // before construction.
    if (options_.dataFolder.isEmpty())
        options_.dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (options_.programFolder.isEmpty())
        options_.programFolder = QString::fromStdString(core::applicationDirectory());
}

InfrastructureManager::~InfrastructureManager()
{
    // Reported while the sinks are still registered, so that the flush below can deliver this last
    // count to them.
    reportDroppedLogRecords(QStringLiteral("shutdown"));
    hub().flush();
    hub().removeSink(eventLogger_.get());
    hub().removeSink(diagnosticsLogger_.get());
    hub().removeSink(fileLogger_.get());
    if (fileLogger_) {
        // The sealed callback holds a plain pointer to the uploader, which is destroyed before the
        // file logger. Clearing it keeps a part sealed during the logger's own destruction from
        // calling a dead uploader.
        fileLogger_->setOnSealed({});
        fileLogger_->setOnFailure({});
    }
    // The quit handler may hold the uploader pointer too. The shell is not owned here, so it must
    // still exist at this point.
    if (shell_)
        shell_->setBeforeQuitHandler({});
    // These two were given plain pointers to the user manager, and the storage manager one to the
    // authentication service, so they go before both.
    storageManager_.reset();
    alignmentHistoryManager_.reset();
    // The application object is the timer's parent and may have deleted it already; the QPointer
    // is then null and the delete does nothing.
    delete droppedReportTimer_;
    // The uploader's configuration calls into the file logger, so it has to go while the logger
    // still exists.
    uploader_.reset();
    // A user manager exists only after initialize(). An owner that was never initialised therefore
    // leaves a lock it did not create in place.
    if (userManager_)
        QFile::remove(sessionLockPath());
    fileLogger_.reset();
    diagnosticsLogger_.reset();
    eventLogger_.reset();
    authManager_.reset();
    // Last, because the providers of both network loggers hold a plain pointer to it.
    userManager_.reset();
}

services::AuthManager* InfrastructureManager::authManager() const
{
    return authManager_.get();
}

QString InfrastructureManager::sessionLockPath() const
{
    return options_.dataFolder + QStringLiteral("/session.lock");
}

QString InfrastructureManager::logFolderPath() const
{
    return options_.dataFolder;
}

// Without a shell everything still starts, but no work is hooked in before quitting.
void InfrastructureManager::initialize(IBeforeQuitHost* shell, services::StorageTrainingGuard training)
{
    shell_ = shell;
    userManager_ = std::make_unique<services::UserManager>(bus_);
    const services::BackendConfig& config = services::BackendConfig::instance();
    const QString apiBaseUrl = QString::fromStdString(config.apiBaseUrl);
    const QByteArray anonKey = QByteArray::fromStdString(config.anonKey);
    const services::BackendConnection connection{apiBaseUrl, QString::fromStdString(config.anonKey)};
    authManager_ = std::make_unique<services::AuthManagerImpl>(bus_, connection);
    // Copied before training is moved into the storage manager, because the history manager needs
    // the same check further down.
    std::function<bool()> isTrainingMode = training.isTrainingMode;
    storageManager_ = std::make_unique<services::StorageManagerImpl>(bus_, authManager_.get(), userManager_.get(),
                                                                     connection, std::move(training));
    storageManager_->subscribeToEvents();
    alignmentHistoryManager_ =
        std::make_unique<services::HeadAlignmentHistoryManager>(bus_, userManager_.get(), connection);
    alignmentHistoryManager_->setTrainingMode(std::move(isTrainingMode));
    alignmentHistoryManager_->subscribeToEvents();

    const QString platform =
        QSysInfo::prettyProductName() + QStringLiteral(" (") + QSysInfo::currentCpuArchitecture() + QLatin1Char(')');
    diagnostics::ClientDiagnosticsLogger::Config diagnosticsConfig;
    diagnosticsConfig.apiBaseUrl = apiBaseUrl;
    diagnosticsConfig.anonKey = anonKey;
    diagnosticsConfig.appVersion = services::kApplicationVersion;
    diagnosticsConfig.platform = platform;
    diagnosticsConfig.deviceId = diagnostics::ClientDiagnosticsLogger::loadOrCreateDeviceId();
    diagnosticsLogger_ = std::make_unique<diagnostics::ClientDiagnosticsLogger>(std::move(diagnosticsConfig));
    services::UserManager* users = userManager_.get();
    // The id is asked for through a provider rather than stored once, so a later change of user
    // can be seen. The lambda captures the manager itself, not this.
    diagnosticsLogger_->setUserIdProvider([users]() { return users->currentUserId(); });
    // Registered ahead of the first record so that the start-up reports below have a sink to go
    // to.
    hub().addSink(diagnosticsLogger_.get(), false);

    hub().log(QStringLiteral("app_launch"), {{QStringLiteral("version"), services::kApplicationVersion},
                                             {QStringLiteral("os"), QSysInfo::prettyProductName()},
                                             {QStringLiteral("arch"), QSysInfo::currentCpuArchitecture()}});
    // With collection switched off the event is still logged, only without fields.
    hub().log(QStringLiteral("gpu_info"),
              options_.collectSystemInfo ? diagnostics::collectSystemInfo() : core::logging::LogFields{});
    diagnostics::installVtkErrorFunnel();

    QDir().mkpath(options_.dataFolder);
    // This test must come before the block that creates this run's own lock; the other way round,
    // every start would look like an unclean one.
    if (QFileInfo::exists(sessionLockPath()))
        hub().log(QStringLiteral("unclean_shutdown"));
    {
        // Only the existence of the file counts. Opening it for writing creates it, and it stays
        // empty.
        QFile lock(sessionLockPath());
        if (lock.open(QIODevice::WriteOnly | QIODevice::Truncate))
            lock.close();
    }
    const int pendingDumps = countPendingCrashDumps(QDir(options_.programFolder).filePath(QStringLiteral("feedback")));
    if (pendingDumps > 0)
        hub().log(QStringLiteral("crash_report_pending"), {{QStringLiteral("count"), QString::number(pendingDumps)}});

    // The timer is also the context of the connection, so deleting it in the destructor ends the
    // calls that use this.
    droppedReportTimer_ = new QTimer(QCoreApplication::instance());
    QObject::connect(droppedReportTimer_, &QTimer::timeout, droppedReportTimer_,
                     [this]() { reportDroppedLogRecords(QStringLiteral("periodic")); });
    // The interval is 6 * 3600 * 1000 = 21,600,000 ms, which fits an int.
    droppedReportTimer_->start(kDroppedReportIntervalMs);

    diagnostics::SupabaseLoggerImpl::Config eventsConfig;
    eventsConfig.apiBaseUrl = apiBaseUrl;
    eventsConfig.anonKey = anonKey;
    eventsConfig.eventsTable = QString::fromStdString(config.eventsTable);
    eventLogger_ = std::make_unique<diagnostics::SupabaseLoggerImpl>(bus_, users->currentUserId(), eventsConfig);
    eventLogger_->setUserIdProvider([users]() { return users->currentUserId(); });
    eventLogger_->setAccessTokenProvider([users]() { return users->currentAccessToken(); });
    eventLogger_->setSessionIdProvider([users]() { return users->sessionId(); });
    // The start-up reports belong to the sinks registered so far; without waiting for the
    // hub's queue, some of them would reach the sinks registered next, and some not.
    hub().flush();
    hub().addSink(eventLogger_.get(), false);
    hub().setMinimumLevel(core::logging::SeverityDebug);

    startSealedLog();

    // The uploader exists only if startSealedLog() found a usable key. It then receives the
    // completion together with a limit of 15,000 ms.
    if (shell_ && uploader_) {
        diagnostics::SealedLogUploader* uploader = uploader_.get();
        shell_->setBeforeQuitHandler(
            [uploader](std::function<void()> done) { uploader->drain(std::move(done), kDrainLimitMs); });
    } else if (shell_) {
        // With nothing to upload, flushing the hub is all that remains, and done runs within the
        // same call.
        shell_->setBeforeQuitHandler([](std::function<void()> done) {
            hub().flush();
            done();
        });
    }

    if (options_.subscribeEventLog)
        options_.subscribeEventLog(bus_);
}

// Writer and uploader refer to each other, so the order is fixed: build the writer, build the
// uploader around it, link the writer back, then start. On the early return both stay null, which
// initialize() relies on.
void InfrastructureManager::startSealedLog()
{
    const services::BackendConfig& config = services::BackendConfig::instance();
    QString reason;
    const std::optional<diagnostics::LogKey> key = logRecipientKey(config.logRecipientKey, &reason);
    if (!key) {
        // Said in the clear on purpose: the key is public, and without it nothing is sealed.
        hub().log(QStringLiteral("sealed_log_disabled"), {{QStringLiteral("reason"), reason}});
        return;
    }

    QDir().mkpath(options_.dataFolder);
    const QString logPath = options_.dataFolder + QStringLiteral("/fendral_events.log");
    diagnostics::FileLogger::Options writerOptions;
    writerOptions.appVersion = services::kApplicationVersion;
    writerOptions.osName = QSysInfo::prettyProductName();
    writerOptions.cpuArchitecture = QSysInfo::currentCpuArchitecture();
    // One launch id per run, the one the diagnostics rows carry.
    writerOptions.launchId = diagnosticsLogger_ ? diagnosticsLogger_->launchId()
                                                : QUuid::createUuid().toString(QUuid::WithoutBraces);
    // A failing disk must not go unnoticed: the other sinks carry the report. It is logged
    // from the GUI thread, never from inside the hub's delivery.
    writerOptions.onFailure = [](const QString& failure) {
        qWarning("Event log: %s", qPrintable(failure));
        // The text is captured by value because the queued call runs later, when the failure
        // reference may no longer be valid.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [failure]() {
                hub().log(QStringLiteral("event_log_write_failed"), {{QStringLiteral("reason"), failure}});
            },
            Qt::QueuedConnection);
    };
    fileLogger_ = std::make_unique<diagnostics::FileLogger>(logPath, *key, std::move(writerOptions));
    hub().addSink(fileLogger_.get(), true);
    diagnostics::FileLogger::setRunning(fileLogger_.get());

    diagnostics::FileLogger* writer = fileLogger_.get();
    diagnostics::SealedLogUploader::Config uploaderConfig;
    uploaderConfig.folder = options_.dataFolder;
    // The name is taken from the log path, "fendral_events.log" giving "fendral_events", so the
    // writer and the uploader cannot drift apart.
    uploaderConfig.baseName = QFileInfo(logPath).completeBaseName();
    uploaderConfig.deviceId = diagnosticsLogger_ ? diagnosticsLogger_->deviceId() : QString();
    uploaderConfig.uploadUrl =
        QString::fromStdString(config.apiBaseUrl) + QStringLiteral("/storage/v1/object/client-logs");
    uploaderConfig.apiKey = QByteArray::fromStdString(config.anonKey);
    // This and the next callback use the writer through a plain pointer, so it must outlive the
    // uploader.
    uploaderConfig.sealIfOlderThan = [writer](std::int64_t minAgeMs) { return writer->rotateIfOlderThan(minAgeMs); };
    uploaderConfig.currentPartPath = [writer]() { return writer->currentFilePath(); };
    uploaderConfig.recipientKey = key;
    uploader_ = std::make_unique<diagnostics::SealedLogUploader>(std::move(uploaderConfig));
    diagnostics::SealedLogUploader* uploader = uploader_.get();
    // Set only now that there is an uploader to call; the destructor clears it before the uploader
    // goes.
    fileLogger_->setOnSealed([uploader]() { uploader->requestScan(); });
    uploader_->start();
}

// The hub's count is a running total, so the last reported value is subtracted: with 4 reported
// and 10 dropped now, the record says 6. An unchanged total logs nothing, which keeps the timer
// quiet.
void InfrastructureManager::reportDroppedLogRecords(const QString& scope)
{
    const std::uint64_t dropped = hub().droppedCount();
    if (dropped <= lastReportedDropped_)
        return;
    hub().log(
        QStringLiteral("log_queue_dropped"),
        {{QStringLiteral("count"), QString::number(dropped - lastReportedDropped_)}, {QStringLiteral("scope"), scope}});
    lastReportedDropped_ = dropped;
}

// Neither argument is used. Before initialize() both managers are null, and only the event-log
// subscription runs.
void InfrastructureManager::bindWorkspace(core::CommandManager* /*commandManager*/, QObject* /*context*/)
{
    if (options_.subscribeEventLog)
        options_.subscribeEventLog(bus_);
    if (storageManager_) {
        storageManager_->subscribeToEvents();
    }
    if (alignmentHistoryManager_) {
        alignmentHistoryManager_->subscribeToEvents();
    }
}

} // namespace fendral::infrastructure
