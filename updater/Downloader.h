#pragma once

#include "UpdateChecker.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;
class QTemporaryDir;

namespace fendral::updater {

enum DownloadPhase {
    Failed = -1,
    Connecting = 0,
    Downloading = 1,
    Extracting = 2, // also covers the verification
    Installing = 3,
    Done = 4,
};

// What a download trusts and where it works; the program fills it from its build settings.
struct DownloadSettings {
    QList<QByteArray> publicKeys; // Ed25519 keys a package signature must come from
    QString platform; // the platform name in the signed text
    QString installDir;
    QString stateFolder; // status file and update log
    QString appLockFile;
    QString tempRoot; // where the run's private folder is made
    int transferTimeoutMs = 120000; // without any data transferred
};

// Fetches the chosen package into a private folder made for this run (owner-only), then,
// off the GUI thread, checks its size and SHA-256 against the signed values, checks the
// signature, unpacks it safely and hands it to the installation script. Nothing of the
// package is unpacked or run before every check passed; a package that fails one is deleted.
// The window binds to its properties; the background mode listens to its signals. Lives on
// the GUI thread; one package per object.
class Downloader : public QObject {
    Q_OBJECT
    Q_PROPERTY(int progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool isFinished READ isFinished NOTIFY isFinishedChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY hasErrorChanged)
    Q_PROPERTY(int phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QString version READ version CONSTANT)
public:
    Downloader(const UpdateInfo& info, const DownloadSettings& settings, QObject* parent = nullptr);
    ~Downloader() override;

    int progress() const { return progress_; }
    QString status() const { return status_; }
    bool isFinished() const { return isFinished_; }
    bool hasError() const { return hasError_; }
    int phase() const { return phase_; }
    QString version() const { return info_.version; }

    // In background mode the script waits for the application instead of asking for it.
    void setAutoMode(bool autoMode) { autoMode_ = autoMode; }
    // The private folder of this run; empty once removed.
    QString workDir() const;

    Q_INVOKABLE void cancel();
    Q_INVOKABLE void openInstallDir();
    Q_INVOKABLE void openInstalledApp();
    Q_INVOKABLE void close();

signals:
    void progressChanged();
    void statusChanged();
    void isFinishedChanged();
    void hasErrorChanged();
    void phaseChanged();
    void done();

private:
    void onReadyRead();
    void onDownloadProgress(qint64 received, qint64 total);
    void onFinished();
    void startInstall();
    void installInBackground();
    void onInstallFinished();
    bool verifySha256() const;
    bool verifySignature() const;
    bool handOff(const QString& payloadDir);

    void fail(const QString& status);
    void setProgress(int progress);
    void setStatus(const QString& status);
    void setPhase(int phase);
    void setFinished(bool finished);
    void recordError();
    void postState(const QString& status, int phase, bool error);
    void postDone();
    void removeWorkDir();

    static constexpr int kKeepPhase = -1000;

    UpdateInfo info_;
    DownloadSettings settings_;
    std::unique_ptr<QTemporaryDir> workDir_;
    QString targetPath_;
    int progress_ = 0;
    QString status_;
    bool isFinished_ = false;
    bool hasError_ = false;
    bool autoMode_ = false;
    int phase_ = Connecting;
    QNetworkAccessManager* network_ = nullptr;
    QNetworkReply* reply_ = nullptr;
    QFile* file_ = nullptr;
    qint64 written_ = 0;
    bool oversize_ = false;
    bool userCancelled_ = false;
    QElapsedTimer progressClock_;
    std::atomic<bool> cancelInstall_{false};
    std::atomic<bool> handedOff_{false};
    bool installRunning_ = false;
    QFuture<void> installFuture_;
};

} // namespace fendral::updater
