#pragma once

#include "infrastructure/logging/SealedLog.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QVariantList>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace fendral::diagnostics {

// The rule names of the "client-logs" bucket: "<device>/<yyyy-MM-dd>/<name>.enc".
bool isValidRemotePath(const QString& path);
// "", "<device>/" or "<device>/<yyyy-MM-dd>/".
bool isValidBrowsePrefix(const QString& prefix);

// Platform administrators' access to the sealed client logs in the backend's "client-logs"
// bucket: the rights check, browsing the bucket, downloading chosen devices and days into a
// folder as decrypted JSON-lines files, and fetching chosen remote or local sealed files into
// memory for the log viewer.
//
// The logs' secret key is asked from the backend at the start of each job and wiped when the
// job ends; it is never written, logged or shown. One job (download or memory fetch) at a
// time; objects download one by one while the previous one decrypts on a private single
// worker thread. Every signal is sent on the owner's thread; replies and worker results of an
// older job, listing or check (generation counters) are dropped.
class ClientLogAdminService : public QObject {
    Q_OBJECT
public:
    struct Config {
        QString apiBaseUrl;
        QByteArray anonKey;
        std::function<QString()> accessTokenProvider;
    };

    struct ListEntry {
        QString name;
        bool isFolder = false;
        qint64 size = -1;
    };

    struct Result {
        bool ok = false;
        int total = 0;
        int downloaded = 0;
        int failed = 0;
        int truncated = 0;
        QString folder;
        // Empty when ok; else one of the codes below.
        QString code;
        QString detail;
    };

    static constexpr const char* kNotSignedIn = "not_signed_in";
    static constexpr const char* kSessionExpired = "session_expired";
    static constexpr const char* kNotAdmin = "not_admin";
    static constexpr const char* kKeyMissing = "key_missing";
    static constexpr const char* kBadKey = "bad_key";
    static constexpr const char* kFolder = "folder";
    static constexpr const char* kNetwork = "network";
    static constexpr const char* kAborted = "aborted";

    ClientLogAdminService(Config config, QObject* parent = nullptr, QNetworkAccessManager* networkManager = nullptr);
    ~ClientLogAdminService() override;

    void checkAdmin();
    void browse(const QString& prefix);
    // False only while another job runs.
    bool download(const QString& deviceFilter, int days, const QString& folder);
    bool fetchToMemory(const QStringList& remotePaths, const QStringList& localPaths);
    // Drops pending checks and listings and ends a running job ("aborted"), or wipes the key.
    void resetSession();
    bool isBusy() const { return busy_; }

signals:
    void adminChecked(bool isAdmin);
    void progress(int done, int total);
    void finished(diagnostics::ClientLogAdminService::Result result);
    void memoryLogReady(const QString& source, const QByteArray& plaintext, bool truncatedTail);
    void memoryFetchFinished(diagnostics::ClientLogAdminService::Result result);
    void browsed(const QString& prefix, const QVariantList& entries);
    void browseFailed(const QString& prefix, const QString& code, const QString& detail);

private:
    using ListDone = std::function<void(bool ok, const QString& code, const QString& detail)>;

    QNetworkRequest request(const QString& path, const QString& token) const;
    QNetworkReply* post(const QString& path, const QByteArray& body, const QString& token, bool tracked);
    void classify(QNetworkReply* reply, const QByteArray& body, QString* code, QString* detail) const;
    // Lists one prefix completely (pages of 1000) into `entries`, then calls done.
    void listPrefix(const QString& prefix, int offset, const QString& token, bool tracked,
                    std::function<bool()> stillCurrent, QList<ListEntry>* entries, ListDone done);

    bool startJob(bool memory, const QString& folder);
    void fetchKey();
    void walkNext();
    void startFetchPhase();
    void fetchNext();
    void decrypt(const QString& entry, QByteArray sealed);
    void maybeFinish();
    void finishJob(bool ok, const QString& code, const QString& detail);
    void wipeKey();

    Config config_;
    QNetworkAccessManager* networkManager_;
    QThreadPool workers_;
    LogKey key_{};
    bool keyLoaded_ = false;
    bool busy_ = false;
    bool memoryMode_ = false;
    quint64 jobGeneration_ = 0;
    quint64 browseGeneration_ = 0;
    quint64 adminGeneration_ = 0;
    QString jobToken_;
    QString deviceFilter_;
    int days_ = 1;
    QDate today_;
    QList<ListEntry> entries_;
    QStringList prefixQueue_;
    QStringList fileQueue_;
    int nextFile_ = 0;
    int decryptionsInFlight_ = 0;
    bool downloadInFlight_ = false;
    QList<QPointer<QNetworkReply>> tracked_;
    Result result_;
};

} // namespace fendral::diagnostics

Q_DECLARE_METATYPE(fendral::diagnostics::ClientLogAdminService::Result)
