#pragma once

#include "core/logging/ILogger.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace fendral::diagnostics {

// The log sink that copies non-debug events into the backend table "client_logs" with the
// project's anonymous key (no signed-in user needed): rows tagged with a device id, a
// launch id, the version and the platform, sent in batches of at most 100, one request at a
// time, 8 s after the first waiting row (at once from 50 rows). While the backend is
// unreachable (network error, 5xx) the rows wait, the newest 500 kept, and are tried again
// every 30 s; three client errors in a row switch the logger off for the run.
//
// File paths in names and values are replaced before a row is built, so scan file names
// (which may carry a patient's name) never reach the table. log() runs on the hub's writer
// thread; everything else on the thread that owns the logger.
class ClientDiagnosticsLogger : public QObject, public core::logging::ILogger {
public:
    struct Config {
        QString apiBaseUrl;
        QByteArray anonKey;
        QString appVersion;
        QString platform; // "<os> (<arch>)"
        QString deviceId;
        int sendDelayMs = 8000;
        int retryDelayMs = 30000;
        int transferTimeoutMs = 20000;
    };

    static constexpr std::size_t kMaxQueuedRows = 500;
    static constexpr int kBatchRows = 100;
    static constexpr std::size_t kSendAtOnceRows = 50;
    static constexpr int kMaxClientErrors = 3;

    ClientDiagnosticsLogger(Config config, QObject* parent = nullptr, QNetworkAccessManager* network = nullptr);
    ~ClientDiagnosticsLogger() override;

    void setUserIdProvider(std::function<std::string()> provider);
    void log(const QString& event, const core::logging::LogFields& fields) override;

    QString deviceId() const { return config_.deviceId; }
    QString launchId() const { return launchId_; }
    bool isDisabled() const { return disabled_.load(); }
    std::size_t queuedRows() const;

    // The machine id in hex, else a random id kept in the settings under "diag/deviceId".
    static QString loadOrCreateDeviceId();

    void flush();

private:
    QJsonObject buildRow(const QString& event, const core::logging::LogFields& fields, std::int32_t level) const;
    void scheduleSend(bool manyWaiting);
    void onReplyFinished(QNetworkReply* reply);

    Config config_;
    QString launchId_;
    QNetworkAccessManager* network_;
    QTimer* sendTimer_;
    std::function<std::string()> userIdProvider_;
    mutable std::mutex mutex_;
    std::deque<QJsonObject> queue_;
    std::vector<QJsonObject> batch_;
    bool inFlight_ = false;
    int clientErrors_ = 0;
    std::atomic<bool> disabled_{false};
};

} // namespace fendral::diagnostics
