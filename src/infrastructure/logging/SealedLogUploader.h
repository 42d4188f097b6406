#pragma once

#include "infrastructure/logging/SealedLog.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace fendral::diagnostics {

// Moves sealed log files ("<base>_*.enc") from the log folder into the backend's
// "client-logs" bucket under "<device>/<yyyy-MM-dd>/<file name>" and deletes each local file
// only once the backend confirmed it holds it: a 2xx answer, or a duplicate whose stored
// size equals the local file's (a duplicate of another size is someone else's object: the
// local file is renamed and sent again). Periodic scans ask the writer to seal its file
// (first after one minute, then every five), seal part files left by earlier runs (at least
// 30 min old by name and 15 min untouched), and seal plain-text logs of older versions.
//
// Failures: a network or server error stops the batch and retries after the failure
// interval; three client errors in a row disable uploads for the session. Nothing is
// deleted that was not confirmed. Lives on the GUI thread; file and cryptographic work run
// on a private pool of one thread; requestScan() may be called from any thread.
class SealedLogUploader : public QObject {
public:
    struct Config {
        QString folder;
        QString baseName;
        QString deviceId;
        QString uploadUrl; // API base URL + "/storage/v1/object/client-logs"
        QByteArray apiKey;
        std::function<bool(std::int64_t minAgeMs)> sealIfOlderThan;
        std::function<QString()> currentPartPath;
        // Key for sealing plain-text logs of older versions; none: they are left alone.
        std::optional<LogKey> recipientKey;
        // UTC now; empty: the system clock.
        std::function<QDateTime()> utcNow;
        int firstScanDelayMs = 15000;
        int scanIntervalMs = 60000;
        int failureRetryMs = 120000;
        int transferTimeoutMs = 120000;
    };

    static constexpr int kMaxClientErrors = 3;

    SealedLogUploader(Config config, QObject* parent = nullptr, QNetworkAccessManager* network = nullptr);
    ~SealedLogUploader() override;

    void start();
    void requestScan();
    // The before-quit drain: seals the current file, uploads what it can within limitMs and
    // then calls done (once). A second drain replaces the first completion.
    void drain(std::function<void()> done, int limitMs);
    // Last synchronous pass on quit, within budgetMs.
    void uploadBeforeQuit(int budgetMs);

    bool isDisabled() const { return disabled_; }
    bool isIdle() const { return !scanning_ && !uploading_ && !rescanPending_; }

    // "<device>/<yyyy-MM-dd>/<file name>" (device sanitised, date from the file name or now).
    QString objectPath(const QString& fileName) const;
    // The UTC time in "<base>_yyyyMMddTHHmmss..." names; invalid when there is none.
    static QDateTime timeInFileName(const QString& fileName, const QString& baseName);
    static QString deviceFolder(const QString& deviceId);

    // Worker-side steps, public for tests: seals orphaned part files and legacy logs, then
    // lists the sealed files by name.
    static QStringList collectSealedFiles(const Config& config, const QString& currentPart, const QDateTime& now);

private:
    QDateTime utcNow() const;
    void scanRequested();
    void scanFinished(const QStringList& files);
    void uploadNext();
    void uploadFinished(QNetworkReply* reply, const QString& path, qint64 size);
    void checkDuplicate(const QString& path, qint64 size);
    void duplicateChecked(QNetworkReply* reply, const QString& path, qint64 size);
    void fileConfirmed(const QString& path);
    void finishBatch();
    void finishDrainIfIdle();
    void finishDrain();
    void restartTimer(int ms);

    Config config_;
    QNetworkAccessManager* network_;
    QTimer* timer_;
    QThreadPool pool_;
    QStringList pending_;
    QString currentUpload_;
    std::function<void()> batchDone_;
    std::function<void()> drainDone_;
    QPointer<QTimer> drainTimer_;
    int failureCount_ = 0;
    bool closing_ = false;
    bool forceSeal_ = false;
    std::atomic<bool> sealedOnce_{false};
    bool scanning_ = false;
    bool rescanPending_ = false;
    bool uploading_ = false;
    bool disabled_ = false;
};

} // namespace fendral::diagnostics
