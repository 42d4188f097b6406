#pragma once

#include "core/events/StorageEvents.h"
#include "services/BackendRequests.h"
#include "services/StorageManager.h"
#include "services/TransferRetry.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QNetworkAccessManager;
class QNetworkRequest;
class QNetworkReply;
class QTemporaryFile;

namespace fendral::services {

class UserManager;

// What the service owner tells the storage service about training data, whose uploads and
// scan-date changes are dropped without a result.
struct StorageTrainingGuard {
    std::function<bool(const std::string& patientId, const std::string& path)> isTrainingUpload;
    std::function<bool()> isTrainingMode;
};

// Waits and retries of the service; tests shorten them.
struct StorageTimings {
    int tokenWaitMs = 15000; // how long a rejected request waits for a refreshed token
    int tokenPollMs = 250;
    int snapshotRetryBaseMs = 1000; // snapshot write n+1 waits base * 3^(n-1)
    int uploadRetryBaseMs = 1000; // upload attempt n+1 waits base * 2^(n-1)
    int retryAfterSecondMs = 1000; // how long one second of a "Retry-After" lasts
    std::function<double()> jitter = {}; // in [0, 1); the system's random source when empty
};

// The client of the backend's object storage and of the rows describing stored meshes
// ("mesh_uploads") and cranial snapshots ("cranial_snapshots", "cranial_snapshot_meta").
// Requests arrive as bus events (subscribeToEvents, workspace lifetime, renewed after each
// workspace build); each is answered with one result event.
//
// Uploads are checked, hashed on the global thread pool when no hash came with them, and
// streamed from disk (never loaded whole); a transfer that got no answer, a 408, 429 or 5xx
// is tried again up to three attempts (after the "Retry-After" the server names, else after
// a pause growing per attempt, each stretched by a random part), a refusal (another 4xx:
// too large, forbidden...) is never sent again, a rejected session once after a refreshed
// token. Downloads are written to
// their destination through a temporary file, so a failed download never leaves a partial
// file there. Values placed in queries and object paths are percent-encoded.
//
// GUI thread only (the hash is the one piece of work elsewhere). Replies and timers are
// owned by the service: nothing is delivered after it is destroyed or while the
// application closes down.
class StorageManagerImpl : public QObject, public StorageManager {
    Q_OBJECT
public:
    StorageManagerImpl(core::EventBus* bus, AuthManager* auth, UserManager* users, BackendConnection connection,
                       StorageTrainingGuard training = {}, StorageTimings timings = {}, QObject* parent = nullptr);
    ~StorageManagerImpl() override;

    void subscribeToEvents();

    void uploadFile(const std::string& localPath, const std::string& fileName) override;
    void uploadMeshFile(const std::string& localPath, const std::string& fileName, const std::string& patientId,
                        const std::string& scanType, const std::string& fileHash);
    void fetchPatientMeshes(const std::string& patientId, const std::string& scanType, bool retried);
    void downloadMeshFile(const std::string& storagePath, const std::string& meshUuid, const std::string& localPath,
                          int slotIndex, bool retried);
    void updateMeshScanDate(const QString& meshUuid, const QDate& scanDate);

    void requestCranialImages(const core::CranialImagesDownloadRequestedEvent& request);
    void uploadCranialImages(const core::CranialImagesUploadRequestedEvent& request);
    void abortCranialUpload();

    // Developer aid: uploads a small generated file for the patient.
    Q_INVOKABLE void triggerTestUpload(const QString& patientId);

    std::string accessTokenOrAnonKey() const;
    std::string currentUserId() const;

private:
    struct UploadState {
        std::string filePath;
        std::string fileName;
        std::string fileHash;
        std::int64_t fileSize = 0;
        int attempt = 1;
        std::string patientId;
        std::string scanType;
        std::string accessToken;
        bool refreshed = false;
        std::string patientFolder;
    };
    struct SnapshotWrite {
        QString storedName;
        QJsonObject images;
        QJsonObject manualImages;
        QJsonArray sliceMetrics;
        QString meshUuid;
        bool isSmoothingApplied = false;
        bool rowExists = false;
        std::string userId;
        std::function<void(bool)> onFinished;
    };

    void performUpload(const std::string& filePath, const std::string& fileName, const std::string& patientId,
                       const std::string& scanType, int attempt, std::optional<std::string> fileHash, bool refreshed);
    void handleFileUploadReply(QNetworkReply* reply);
    void insertMeshRecord(const UploadState& state, const std::string& storagePath, const std::string& cloudUrl);
    void publishUploadFailure(const std::string& fileName, const std::string& patientId, const std::string& message);
    void downloadFromSignedUrl(const QString& url, const std::string& meshUuid, const std::string& localPath,
                               int slotIndex);

    void downloadCranialSnapshot(const QString& key, int slotIndex, bool slicesOnly, bool byFileName);
    void fetchCranialSnapshotMeta(const QString& meshUuid, int slotIndex);
    void fetchExistingCranialImages(const QString& meshFileName, const QMap<QString, QImage>& images,
                                    const QMap<QString, QImage>& manualImages, const QJsonArray& sliceMetrics,
                                    const QString& meshUuid, bool isSmoothingApplied,
                                    std::function<void(bool)> onFinished);
    // True when a snapshot read failed; asks for a token refresh when the session was refused.
    bool readFailed(QNetworkReply* reply);
    void upsertCranialSnapshot(const SnapshotWrite& write, int attempt);
    void handleCranialSnapshotUpsertReply(QNetworkReply* reply, const SnapshotWrite& write, int attempt);

    void requestTokenRefresh();
    void waitForFreshToken(const std::string& oldToken, std::function<void(bool)> done);
    // A request rejected for its session: the first time, waits for a new token and repeats;
    // after a repetition (or without a new token in time), asks for a refresh and gives up.
    void recoverSession(bool retried, const std::string& rejectedToken, std::function<void()> repeat,
                        std::function<void()> giveUp);

    // The pause before attempt `attempt` + 1 of a failed transfer; empty when it is not sent again.
    std::optional<int> retryPause(QNetworkReply* reply, int status, int attempt, int baseMs, int growth) const;
    QNetworkRequest authorizedRequest(const QString& pathAndQuery) const;
    QString apiUrl(const QString& pathAndQuery) const;
    bool delivering() const;

    QNetworkAccessManager* networkManager_ = nullptr;
    std::map<QNetworkReply*, UploadState> pendingUploads_;
    QPointer<QNetworkReply> activeCranialReply_;
    UserManager* userManager_ = nullptr;
    QString bucket_;
    BackendConnection connection_;
    StorageTrainingGuard training_;
    StorageTimings timings_;
    std::unique_ptr<QTemporaryFile> testUploadFile_;
    std::vector<std::uint64_t> subscriptionIds_;
};

} // namespace fendral::services
