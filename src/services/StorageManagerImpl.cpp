/*
 * Turns storage requests from the bus into HTTP calls to the backend and publishes the outcomes as
 * events. An upload is validated, hashed on a worker thread, streamed to object storage and then
 * described by a database row; success is announced after the row is written. A download first
 * obtains a short-lived signed link, then streams from it to disk. Replies arrive asynchronously,
 * so state travels in lambda captures or in pendingUploads_, keyed by reply. A refused session
 * during upload, listing or link signing goes through recoverSession, which allows one repeat with
 * a renewed token. Bus requests are served once subscribeToEvents has run.
 */
#include "services/StorageManagerImpl.h"

#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "services/AuthManager.h"
#include "services/StorageFormats.h"
#include "services/UserManager.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace fendral::services {

namespace {

// Includes the first try: a failure at attempt 1 or 2 may be repeated, one at attempt 3 is final.
// A repeat after a token renewal keeps its attempt number and so does not use one up.
constexpr int kMaxUploadAttempts = 3;
// Lifetime asked for the signed download link. It can be short because downloadFromSignedUrl uses
// the link as soon as it arrives.
constexpr int kSignedUrlSeconds = 60;

QString qtext(const std::string& value)
{
    return QString::fromStdString(value);
}

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::string sessionExpiredText()
{
    return core::Lang::s("sys_cloud_session_expired").toStdString();
}

// Why the server refused an upload, in the clinician's words, followed by what the server
// said; only the server's words where its status names no reason of ours.
QString refusalText(int status, const QString& said)
{
    // Set by each case that has a text of its own; the default returns early, so it is not null
    // when used below. For status 413 with the server message "too big", the result is the
    // translated reason followed by " (too big)".
    const char* reason = nullptr;
    switch (status) {
    case 408:
        reason = "sys_cloud_line_stalled";
        break;
    case 429:
        reason = "sys_cloud_refused_busy";
        break;
    case 413:
        reason = "sys_cloud_refused_too_large";
        break;
    case 507:
        reason = "sys_cloud_refused_no_room";
        break;
    case 401:
    case 403:
        reason = "sys_cloud_refused_no_access";
        break;
    default:
        return said;
    }
    return said.isEmpty() ? core::Lang::s(reason)
                          : core::Lang::s(reason) + QStringLiteral(" (") + said + QLatin1Char(')');
}

} // namespace

// Makes no subscriptions, so bus requests go unanswered until subscribeToEvents is called. The
// network manager is a child of this object, but the destructor deletes it earlier and on purpose.
StorageManagerImpl::StorageManagerImpl(core::EventBus* bus, AuthManager* auth, UserManager* users,
                                       BackendConnection connection, StorageTrainingGuard training,
                                       StorageTimings timings, QObject* parent)
    : QObject(parent)
    , StorageManager(bus, auth)
    , networkManager_(new QNetworkAccessManager(this))
    , userManager_(users)
    , bucket_(QString::fromLatin1(storage::kMeshBucket))
    , connection_(std::move(connection))
    , training_(std::move(training))
    , timings_(timings)
{ }

StorageManagerImpl::~StorageManagerImpl()
{
    // Ends every reply in flight first: their clean-up still finds the members intact.
    delete networkManager_;
    networkManager_ = nullptr;
    if (eventBus()) {
        // The handlers capture this object, so they must be off the bus before it is gone.
        for (const std::uint64_t id : subscriptionIds_) {
            eventBus()->unsubscribe(id);
        }
    }
}

// Connects the request events to the methods that serve them. It may be called again: the old
// subscriptions are dropped first, so a request is not handled twice. Without a bus it does
// nothing.
void StorageManagerImpl::subscribeToEvents()
{
    core::EventBus* bus = eventBus();
    if (!bus) {
        return;
    }
    for (const std::uint64_t id : subscriptionIds_) {
        bus->unsubscribe(id);
    }
    subscriptionIds_.clear();
    const auto workspace = core::SubscriptionLifetime::Workspace;
    subscriptionIds_.push_back(bus->subscribe<core::MeshUploadRequestedEvent>(
        [this](core::MeshUploadRequestedEvent& event) {
            // Both training hooks are optional, hence the test before the call. A training mesh is
            // dropped here with no result event.
            if (training_.isTrainingUpload && training_.isTrainingUpload(event.patientId, event.localPath)) {
                return;
            }
            uploadMeshFile(event.localPath, event.fileName, event.patientId, event.scanType, event.md5Hex);
        },
        workspace));
    subscriptionIds_.push_back(bus->subscribe<core::FetchMeshRecordsRequestedEvent>(
        [this](core::FetchMeshRecordsRequestedEvent& event) {
            fetchPatientMeshes(event.patientId, event.scanType, false);
        },
        workspace));
    subscriptionIds_.push_back(bus->subscribe<core::MeshDownloadRequestedEvent>(
        [this](core::MeshDownloadRequestedEvent& event) {
            downloadMeshFile(event.storagePath, event.meshUuid, event.localPath, event.slotIndex, false);
        },
        workspace));
    subscriptionIds_.push_back(bus->subscribe<core::CranialImagesUploadRequestedEvent>(
        [this](core::CranialImagesUploadRequestedEvent& event) { uploadCranialImages(event); }, workspace));
    subscriptionIds_.push_back(bus->subscribe<core::CranialUploadAbortRequestedEvent>(
        [this](core::CranialUploadAbortRequestedEvent&) { abortCranialUpload(); }, workspace));
    subscriptionIds_.push_back(bus->subscribe<core::MeshScanDateUpdateRequestedEvent>(
        [this](core::MeshScanDateUpdateRequestedEvent& event) {
            // In training mode the stored date stays untouched and no answer is published.
            if (training_.isTrainingMode && training_.isTrainingMode()) {
                return;
            }
            updateMeshScanDate(event.meshUuid, event.scanDate);
        },
        workspace));
    subscriptionIds_.push_back(bus->subscribe<core::CranialImagesDownloadRequestedEvent>(
        [this](core::CranialImagesDownloadRequestedEvent& event) { requestCranialImages(event); }, workspace));
}

// The bearer value for backend calls: the user's token when signed in, otherwise the public key.
// It is read anew for each request, which is how a repeated request picks up a renewed token.
std::string StorageManagerImpl::accessTokenOrAnonKey() const
{
    const std::string token = userManager_ ? userManager_->currentAccessToken() : std::string();
    return token.empty() ? connection_.anonKey.toStdString() : token;
}

// An empty result means nobody is signed in; the operations that need an owner check for it before
// they send anything.
std::string StorageManagerImpl::currentUserId() const
{
    return userManager_ ? userManager_->currentUserId() : std::string();
}

QString StorageManagerImpl::apiUrl(const QString& pathAndQuery) const
{
    return connection_.apiBaseUrl + pathAndQuery;
}

// Returns the wait in milliseconds before the next attempt, or no value when the request should
// not be repeated. The server's Retry-After header is taken into account. The status is a separate
// argument because the snapshot write passes 0 for a refused session instead of the real code.
std::optional<int> StorageManagerImpl::retryPause(QNetworkReply* reply, int status, int attempt, int baseMs,
                                                  int growth) const
{
    const RetryTiming timing{baseMs, growth, timings_.retryAfterSecondMs};
    // The jitter source can be supplied through the timings, which makes the delay predictable;
    // without one a random value is used.
    return transferRetryDelayMs(status, reply->rawHeader("Retry-After"), attempt,
                                timings_.jitter ? timings_.jitter() : randomJitter(), timing,
                                QDateTime::currentDateTimeUtc());
}

QNetworkRequest StorageManagerImpl::authorizedRequest(const QString& pathAndQuery) const
{
    return backend::acceptJsonRequest(backend::endpointUrl(connection_.apiBaseUrl, pathAndQuery), connection_.anonKey,
                                      qtext(accessTokenOrAnonKey()));
}

// False once the application is shutting down. Reply handlers test it before they publish or start
// further requests, because receivers may already be going away.
bool StorageManagerImpl::delivering() const
{
    return !QCoreApplication::closingDown();
}

// Asks for a renewal and returns at once; the new token shows up later in userManager_. Without an
// AuthManager nothing happens.
void StorageManagerImpl::requestTokenRefresh()
{
    if (authManager()) {
        authManager()->refreshIfStale();
    }
}

// Requests a renewal, then polls until the current token differs from the refused one or the wait
// runs out, and calls done with the result. With a poll of 200 ms and a wait of 1000 ms, the first
// tick at or after 1000 ms reports false if the token is still the old one. Once shutdown has
// begun, done is not called.
void StorageManagerImpl::waitForFreshToken(const std::string& oldToken, std::function<void(bool)> done)
{
    requestTokenRefresh();
    const qint64 deadline = QDateTime::currentMSecsSinceEpoch() + timings_.tokenWaitMs;
    auto* timer = new QTimer(this);
    timer->setInterval(timings_.tokenPollMs);
    connect(timer, &QTimer::timeout, this, [this, timer, oldToken, deadline, done = std::move(done)]() {
        const std::string current = userManager_ ? userManager_->currentAccessToken() : std::string();
        // An empty token is not fresh: the user may have signed out during the wait, and repeating
        // the request without a session would not help.
        bool fresh = !current.empty() && current != oldToken;
        if (!fresh && QDateTime::currentMSecsSinceEpoch() < deadline) {
            return;
        }
        // Stopped before done runs so that no second tick can call it again. Deletion is deferred
        // because this code is running inside the timer's own signal.
        timer->stop();
        timer->deleteLater();
        if (delivering()) {
            done(fresh);
        }
    });
    timer->start();
}

// Common answer to a refused session. The first time, it waits for a new token and then calls
// repeat; if none comes, or if the operation was already repeated, it calls giveUp. Callers must
// pass retried as true from their repeated call, otherwise a server that keeps refusing would be
// asked without end.
void StorageManagerImpl::recoverSession(bool retried, const std::string& rejectedToken, std::function<void()> repeat,
                                        std::function<void()> giveUp)
{
    if (retried) {
        // The renewal is still requested, so that later operations may find a valid token.
        requestTokenRefresh();
        giveUp();
        return;
    }
    QPointer<StorageManagerImpl> self(this);
    // The token that was refused is passed on, not the current one: another operation may have
    // renewed it already, and then the first tick sees a difference and repeats at once.
    waitForFreshToken(rejectedToken, [self, repeat = std::move(repeat), giveUp = std::move(giveUp)](bool fresh) {
        if (!self) {
            return;
        }
        if (fresh) {
            repeat();
        } else {
            giveUp();
        }
    });
}

// ---- Upload -------------------------------------------------------------------------

void StorageManagerImpl::uploadFile(const std::string& localPath, const std::string& fileName)
{
    // With no patient the object is stored directly under the user's folder, and the empty hash
    // makes performUpload compute one.
    uploadMeshFile(localPath, fileName, {}, {}, {});
}

// Checks the file before any network traffic and reports a problem as a failed upload. An empty
// hash becomes an absent one, which tells performUpload to compute it.
void StorageManagerImpl::uploadMeshFile(const std::string& localPath, const std::string& fileName,
                                        const std::string& patientId, const std::string& scanType,
                                        const std::string& fileHash)
{
    QString problem;
    if (!storage::validateMeshFile(qtext(localPath), &problem)) {
        publishUploadFailure(fileName, patientId, problem.toStdString());
        return;
    }
    performUpload(localPath, fileName, patientId, scanType, 1,
                  fileHash.empty() ? std::nullopt : std::optional<std::string>(fileHash), false);
}

// Used for failures up to and including the file transfer. A failure of the later database row is
// reported by insertMeshRecord, which adds the hash and the URL.
void StorageManagerImpl::publishUploadFailure(const std::string& fileName, const std::string& patientId,
                                              const std::string& message)
{
    core::MeshUploadedEvent failed;
    failed.fileName = fileName;
    failed.patientId = patientId;
    failed.success = false;
    failed.errorMessage = message;
    core::publishOn(eventBus(), std::move(failed));
}

// Runs one attempt. Without a hash it starts the computation and returns, then is called again
// with the result. With one it opens the file, builds the request and hands the rest to
// handleFileUploadReply. The attempt number and the refreshed flag pass through so that retries
// and the single session repeat stay counted.
void StorageManagerImpl::performUpload(const std::string& filePath, const std::string& fileName,
                                       const std::string& patientId, const std::string& scanType, int attempt,
                                       std::optional<std::string> fileHash, bool refreshed)
{
    if (!fileHash) {
        auto* watcher = new QFutureWatcher<QString>(this);
        // The second call always gets a filled optional, even if the hash text is empty, so
        // hashing cannot loop. Retries receive the same hash and skip this step.
        connect(watcher, &QFutureWatcher<QString>::finished, this,
                [this, watcher, filePath, fileName, patientId, scanType, attempt, refreshed]() {
                    const std::string hash = watcher->result().toStdString();
                    watcher->deleteLater();
                    performUpload(filePath, fileName, patientId, scanType, attempt, hash, refreshed);
                });
        const QString path = qtext(filePath);
        // Reading a large mesh takes time, so it happens on the thread pool; only the path is
        // captured, by value, and the watcher brings the result back to this object's thread.
        watcher->setFuture(
            QtConcurrent::run(QThreadPool::globalInstance(), [path]() { return storage::md5HexOfFile(path); }));
        return;
    }

    // Held by a smart pointer until the request is sent, so the early return for a missing user
    // closes the file.
    auto file = std::make_unique<QFile>(qtext(filePath));
    if (!file->open(QIODevice::ReadOnly)) {
        publishUploadFailure(fileName, patientId, "Cannot open file for reading");
        return;
    }
    UploadState state;
    state.filePath = filePath;
    state.fileName = fileName;
    state.fileHash = *fileHash;
    state.fileSize = file->size();
    state.attempt = attempt;
    state.patientId = patientId;
    state.scanType = scanType;
    state.refreshed = refreshed;

    const std::string userId = currentUserId();
    if (userId.empty()) {
        publishUploadFailure(fileName, patientId, "Upload requires a signed-in user");
        return;
    }
    state.patientFolder = storage::patientFolderFor(qtext(patientId), qtext(state.fileHash)).toStdString();

    // With a patient the path is bucket, user, patient folder, file name; for bucket b, user u1,
    // folder p7 and file a.vtp the object is b/u1/p7/a.vtp. Without a patient the folder is left
    // out.
    QStringList segments{bucket_, qtext(userId)};
    if (!patientId.empty()) {
        segments.append(qtext(state.patientFolder));
    }
    segments.append(qtext(fileName));
    QNetworkRequest request(
        backend::endpointUrl(connection_.apiBaseUrl, "/storage/v1/object/" + storage::encodedObjectPath(segments)));
    // Kept in the state so that, if the session is refused, recoverSession can tell a renewed
    // token from the one sent here.
    state.accessToken = accessTokenOrAnonKey();
    request.setRawHeader("Authorization", "Bearer " + QByteArray::fromStdString(state.accessToken));
    request.setRawHeader("apikey", connection_.anonKey.toUtf8());
    // Lets the upload replace an object already at this path; without it a repeated upload of the
    // same name could be refused as a duplicate.
    request.setRawHeader("x-upsert", "true");
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
    request.setHeader(QNetworkRequest::ContentLengthHeader, qint64(state.fileSize));
    // Redirects are followed only within the same origin, which keeps the bearer token and the
    // patient data from being sent to another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);

    QFile* body = file.release();
    QNetworkReply* reply = networkManager_->post(request, body);
    body->setParent(reply); // streamed from disk by the network layer, closed with the reply
    // Filed under its reply, where handleFileUploadReply picks it up when the transfer ends.
    pendingUploads_[reply] = state;

    const std::string progressName = fileName;
    const std::int64_t totalBytes = state.fileSize;
    connect(reply, &QNetworkReply::uploadProgress, this, [this, progressName, totalBytes](qint64 sent, qint64 total) {
        // Qt reports a negative total when the size is unknown; the test also prevents a division
        // by zero.
        if (total <= 0 || !delivering()) {
            return;
        }
        // The percentage is cut down to a whole number: 5 of 20 MB gives 25, and 199 of 200 MB
        // gives 99. The byte total comes from the file size, not from the signal.
        core::publishOn(eventBus(),
                        core::MeshUploadProgressEvent{progressName, int(sent * 100 / total), sent, totalBytes});
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply]() {
        if (!delivering()) {
            reply->deleteLater();
            return;
        }
        handleFileUploadReply(reply);
    });
    // Covers replies destroyed before they were handled, such as at shutdown, so that no entry
    // stays behind under a dead pointer. After normal handling the entry is already gone and this
    // erases nothing.
    connect(reply, &QObject::destroyed, this, [this, reply]() { pendingUploads_.erase(reply); });
}

// Decides what follows a finished transfer: session recovery, a timed retry, a final failure, or
// the insertion of the database row. The session check comes first, because an expired token calls
// for a new token rather than a pause with the same one.
void StorageManagerImpl::handleFileUploadReply(QNetworkReply* reply)
{
    const auto entry = pendingUploads_.find(reply);
    // No entry means there is no upload to continue, so the reply is just released.
    if (entry == pendingUploads_.end()) {
        reply->deleteLater();
        return;
    }
    // Copied before the entry is erased, since the lambdas below run after this method has
    // returned.
    const UploadState state = entry->second;
    pendingUploads_.erase(entry);
    const QByteArray body = reply->readAll();
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorString = reply->errorString();
    const int status = httpStatusOf(reply);
    // Deletion is deferred to the event loop, so retryPause can still read the reply's headers
    // further down.
    reply->deleteLater();

    if (error != QNetworkReply::NoError && isJwtSessionError(error, status, body)) {
        recoverSession(
            state.refreshed, state.accessToken,
            [this, state]() {
                // Same attempt number but refreshed set to true: a second refusal then ends in the
                // session-expired message.
                performUpload(state.filePath, state.fileName, state.patientId, state.scanType, state.attempt,
                              state.fileHash, true);
            },
            [this, state]() { publishUploadFailure(state.fileName, state.patientId, sessionExpiredText()); });
        return;
    }
    if (error != QNetworkReply::NoError) {
        const std::optional<int> pause = state.attempt < kMaxUploadAttempts
                                             ? retryPause(reply, status, state.attempt, timings_.uploadRetryBaseMs, 2)
                                             : std::nullopt;
        if (pause) {
            QTimer::singleShot(*pause, this, [this, state]() {
                if (delivering()) {
                    // The refreshed flag is kept, so the one session repeat is shared by the
                    // attempts that follow.
                    performUpload(state.filePath, state.fileName, state.patientId, state.scanType, state.attempt + 1,
                                  state.fileHash, state.refreshed);
                }
            });
            return;
        }
        const QString said = QJsonDocument::fromJson(body).object().value(QStringLiteral("message")).toString();
        const QString why = refusalText(status, said.isEmpty() ? errorString : said);
        // Below the last attempt the failure was one that is not repeated, so the text names the
        // status and the reason; at the last attempt it says how many tries were made.
        publishUploadFailure(state.fileName, state.patientId,
                             (state.attempt < kMaxUploadAttempts
                                  ? core::Lang::s("sys_cloud_upload_refused").arg(status).arg(why)
                                  : core::Lang::s("sys_cloud_upload_gave_up").arg(kMaxUploadAttempts).arg(why))
                                 .toStdString());
        return;
    }

    // The server normally returns the path of the stored object, bucket included; the path built
    // below stands in when the reply has none.
    const QString key = QJsonDocument::fromJson(body).object().value(QStringLiteral("Key")).toString();
    const QString userId = qtext(currentUserId());
    QStringList objectPath{bucket_, userId};
    if (!state.patientId.empty()) {
        objectPath.append(qtext(state.patientFolder.empty() ? state.patientId : state.patientFolder));
    }
    objectPath.append(qtext(state.fileName));
    const QString cloudUrl = apiUrl(QStringLiteral("/storage/v1/object/authenticated/") +
                                    storage::encodedObjectPath(key.isEmpty() ? objectPath.join('/') : key));
    // Unlike the URL, the stored path has no bucket, as in u1/p7/a.vtp. downloadMeshFile puts the
    // bucket in front again when it asks for a signed link.
    QString storagePath = userId;
    if (!state.patientFolder.empty()) {
        storagePath += QLatin1Char('/') + qtext(state.patientFolder);
    }
    storagePath += QLatin1Char('/') + qtext(state.fileName);
    insertMeshRecord(state, storagePath.toStdString(), cloudUrl.toStdString());
}

// Last stage of an upload: writes the row that makes the stored file appear in listings, then
// publishes the final MeshUploadedEvent. If the row is refused the event reports failure even
// though the file itself has been stored.
void StorageManagerImpl::insertMeshRecord(const UploadState& state, const std::string& storagePath,
                                          const std::string& cloudUrl)
{
    QJsonObject row{
        {QStringLiteral("user_id"), qtext(currentUserId())},
        {QStringLiteral("file_name"), qtext(state.fileName)},
        {QStringLiteral("file_hash"), qtext(state.fileHash)},
        {QStringLiteral("file_size"), qint64(state.fileSize)},
        {QStringLiteral("storage_path"), qtext(storagePath)},
        {QStringLiteral("cloud_url"), qtext(cloudUrl)},
        {QStringLiteral("scan_type"), state.scanType.empty() ? QJsonValue() : QJsonValue(qtext(state.scanType))},
    };
    // Left out altogether when there is no patient, while an unknown scan type is sent as null.
    if (!state.patientId.empty()) {
        row.insert(QStringLiteral("patient_id"), qtext(state.patientId));
    }
    // Together with the merge preference, on_conflict turns a second upload to the same storage
    // path into an update of the existing row instead of a duplicate error.
    QNetworkRequest request = backend::jsonRequest(
        backend::endpointUrl(connection_.apiBaseUrl, QStringLiteral("/rest/v1/mesh_uploads?on_conflict=storage_path")),
        connection_.anonKey, qtext(accessTokenOrAnonKey()));
    request.setRawHeader("Prefer", backend::kPreferMergeDuplicatesReturnRepresentation);
    qInfo("[StorageManagerImpl] insertMeshRecord scanType=%s file=%s", state.scanType.c_str(), state.fileName.c_str());

    QNetworkReply* reply = networkManager_->post(request, compact(row));
    connect(reply, &QNetworkReply::finished, this, [this, reply, state, storagePath, cloudUrl]() {
        reply->deleteLater();
        if (!delivering()) {
            return;
        }
        const QByteArray body = reply->readAll();
        const int status = httpStatusOf(reply);
        const bool ok = reply->error() == QNetworkReply::NoError;
        core::MeshUploadedEvent uploaded;
        uploaded.fileName = state.fileName;
        uploaded.patientId = state.patientId;
        uploaded.cloudUrl = cloudUrl;
        uploaded.fileHash = state.fileHash;
        uploaded.success = ok;
        if (!ok) {
            qWarning("[StorageManagerImpl] insertMeshRecord failed status=%d %s %s", status,
                     qPrintable(reply->errorString()), body.left(512).constData());
            // The row is not sent again here: the renewal serves later requests, and the user is
            // told that the session has expired.
            if (isJwtSessionError(reply->error(), status, body)) {
                requestTokenRefresh();
                uploaded.errorMessage = sessionExpiredText();
            } else if (status >= 400 && status < 500) {
                // The server refused the record (a patient of another clinic, or one it does
                // not know): the clinician reads its reason rather than a bare failure.
                const QString said = QJsonDocument::fromJson(body).object().value(QStringLiteral("message")).toString();
                uploaded.errorMessage = core::Lang::s("sys_cloud_record_refused")
                                            .arg(status)
                                            .arg(refusalText(status, said.isEmpty() ? reply->errorString() : said))
                                            .toStdString();
            }
        } else {
            qInfo("[StorageManagerImpl] insertMeshRecord ok status=%d path=%s", status, storagePath.c_str());
        }
        const QJsonDocument document = QJsonDocument::fromJson(body);
        // The reply may be a list of rows or a single object, and both are accepted. An error body
        // without an id leaves the uuid empty.
        if (document.isArray() && !document.array().isEmpty()) {
            uploaded.meshUuid = document.array().at(0).toObject().value(QStringLiteral("id")).toString().toStdString();
        } else if (document.isObject()) {
            uploaded.meshUuid = document.object().value(QStringLiteral("id")).toString().toStdString();
        }
        core::publishOn(eventBus(), std::move(uploaded));
    });
}

// Developer aid that sends a small made-up file through the normal upload path for the given
// patient. The name contains the current second, so runs at different times create separate
// objects.
void StorageManagerImpl::triggerTestUpload(const QString& patientId)
{
    auto file = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/fendral_test_XXXXXX.vtp"));
    if (!file->open()) {
        return;
    }
    file->write("Dummy VTP content for testing storage hierarchy.\n");
    file->write("Generated by StorageManagerImpl dev tool.\n");
    // The upload opens the file again by its path, so buffered text must reach the disk first.
    file->flush();
    const std::string path = file->fileName().toStdString();
    // A QTemporaryFile removes its file when destroyed. Hashing and transfer go on after this
    // method returns, so the member keeps it alive; the next run replaces it and removes the
    // earlier file.
    testUploadFile_ = std::move(file);
    uploadMeshFile(path, "test_data_" + std::to_string(QDateTime::currentSecsSinceEpoch()) + ".vtp",
                   patientId.toStdString(), {}, {});
}

// ---- Listing, download, scan date ---------------------------------------------------

void StorageManagerImpl::fetchPatientMeshes(const std::string& patientId, const std::string& scanType, bool retried)
{
    const QString trimmed = qtext(patientId).trimmed();
    // A blank patient or the word dev in any letter case means no patient filter, so " Dev " lists
    // the user's meshes for every patient. The event still carries the id as it was given.
    const bool byPatient = !trimmed.isEmpty() && trimmed.compare(QLatin1String("dev"), Qt::CaseInsensitive) != 0;
    const std::string userId = currentUserId();
    // Captured by value in the reply handler, so it stays usable after this method has returned.
    const auto fail = [this, patientId](const std::string& message) {
        core::MeshRecordsReceivedEvent failed;
        failed.patientId = patientId;
        failed.success = false;
        failed.errorMessage = message;
        core::publishOn(eventBus(), std::move(failed));
    };
    if (userId.empty()) {
        fail(core::Lang::s("sys_cloud_login_required_for_scans").toStdString());
        return;
    }
    QString query = QStringLiteral("/rest/v1/mesh_uploads?");
    if (byPatient) {
        query += QStringLiteral("patient_id=") + storage::eqFilter(trimmed) + QLatin1Char('&');
    }
    // The list is limited to the signed-in user's own rows whether or not a patient is given,
    // newest upload first.
    query += QStringLiteral("user_id=") + storage::eqFilter(qtext(userId)) +
             QStringLiteral("&select=*&order=uploaded_at.desc");
    if (!scanType.empty()) {
        query += QStringLiteral("&scan_type=") + storage::eqFilter(qtext(scanType));
    }
    // Noted before sending, so that recoverSession compares against the token this request used.
    const std::string bearer = accessTokenOrAnonKey();
    QNetworkReply* reply = networkManager_->get(authorizedRequest(query));
    connect(reply, &QNetworkReply::finished, this, [this, reply, patientId, scanType, retried, bearer, fail]() {
        reply->deleteLater();
        if (!delivering()) {
            return;
        }
        const QByteArray body = reply->readAll();
        if (reply->error() == QNetworkReply::NoError) {
            core::MeshRecordsReceivedEvent received;
            received.patientId = patientId;
            received.success = true;
            // No matching rows is still a success, with an empty record list.
            for (const QJsonValue& row : QJsonDocument::fromJson(body).array()) {
                received.records.push_back(storage::meshRecordFromJson(row.toObject()));
            }
            core::publishOn(eventBus(), std::move(received));
            return;
        }
        if (!isSessionErrorReply(reply, body)) {
            fail(reply->errorString().toStdString());
            return;
        }
        // The repeat passes true for retried, so a second refusal goes straight to the failure
        // event.
        recoverSession(
            retried, bearer, [this, patientId, scanType]() { fetchPatientMeshes(patientId, scanType, true); },
            [fail]() { fail(sessionExpiredText()); });
    });
}

// First of two steps: asks the backend for a temporary link to the object, then lets
// downloadFromSignedUrl fetch it. A failure in either step ends in a MeshDownloadedEvent with
// success false; here its URL is empty, as no link exists yet.
void StorageManagerImpl::downloadMeshFile(const std::string& storagePath, const std::string& meshUuid,
                                          const std::string& localPath, int slotIndex, bool retried)
{
    const auto fail = [this, meshUuid, localPath, slotIndex](const std::string& message, const std::string& url = {}) {
        core::publishOn(eventBus(), core::MeshDownloadedEvent{url, meshUuid, localPath, slotIndex, false, message});
    };
    QNetworkRequest request = backend::jsonRequest(
        backend::endpointUrl(connection_.apiBaseUrl, QStringLiteral("/storage/v1/object/sign/") + bucket_ +
                                                         QLatin1Char('/') +
                                                         storage::encodedObjectPath(qtext(storagePath))),
        connection_.anonKey, qtext(accessTokenOrAnonKey()));
    const std::string bearer = accessTokenOrAnonKey();
    QNetworkReply* reply =
        networkManager_->post(request, compact(QJsonObject{{QStringLiteral("expiresIn"), kSignedUrlSeconds}}));
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, storagePath, meshUuid, localPath, slotIndex, retried, bearer, fail]() {
                reply->deleteLater();
                if (!delivering()) {
                    return;
                }
                const QByteArray body = reply->readAll();
                if (reply->error() != QNetworkReply::NoError) {
                    if (!isJwtSessionError(reply->error(), httpStatusOf(reply), body)) {
                        fail("Failed to get signed URL");
                        return;
                    }
                    recoverSession(
                        retried, bearer,
                        [this, storagePath, meshUuid, localPath, slotIndex]() {
                            downloadMeshFile(storagePath, meshUuid, localPath, slotIndex, true);
                        },
                        [fail]() { fail(sessionExpiredText()); });
                    return;
                }
                const QString signedUrl =
                    QJsonDocument::fromJson(body).object().value(QStringLiteral("signedURL")).toString();
                // A successful status without a link cannot be continued, so it is reported as a
                // failure.
                if (signedUrl.isEmpty()) {
                    fail("Supabase did not return signedURL");
                    return;
                }
                // The returned link is relative to the storage service: /object/sign/x?token=t
                // becomes the API base, then /storage/v1, then that text. It is joined as it is,
                // not encoded again, because it already contains a query.
                downloadFromSignedUrl(apiUrl(QStringLiteral("/storage/v1") + signedUrl), meshUuid, localPath,
                                      slotIndex);
            });
}

// Second step: streams the file to localPath and publishes progress and the result. No key or
// bearer header is added, since the link itself grants access.
void StorageManagerImpl::downloadFromSignedUrl(const QString& url, const std::string& meshUuid,
                                               const std::string& localPath, int slotIndex)
{
    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    QNetworkReply* reply = networkManager_->get(request);
    // The body goes to disk as it arrives, into a temporary file that replaces the
    // destination only once complete.
    auto target = std::make_shared<QSaveFile>(qtext(localPath));
    // Both this flag and the file are shared by the signal handlers, which outlive this method;
    // they are released when the reply and its connections are gone.
    auto openFailed = std::make_shared<bool>(false);
    const auto drain = [reply, target, openFailed]() {
        if (*openFailed) {
            // After a failed open the data is read and thrown away, so it does not pile up in
            // memory while the transfer runs on.
            reply->readAll();
            return;
        }
        // Opened with the first data rather than up front.
        if (!target->isOpen() && !target->open(QIODevice::WriteOnly)) {
            *openFailed = true;
            reply->readAll();
            return;
        }
        // The result is not tested at this point: QSaveFile remembers a write error, and commit
        // then fails.
        target->write(reply->readAll());
    };
    connect(reply, &QNetworkReply::readyRead, this, drain);
    // Starts at -1 so that the first report, step 0, is published.
    auto lastStep = std::make_shared<std::int64_t>(-1);
    connect(reply, &QNetworkReply::downloadProgress, this,
            [this, lastStep, meshUuid, localPath, slotIndex](qint64 received, qint64 total) {
                // Limits the events to one per percent, or one per MiB when the size is unknown.
                // With a known size, 50 of 200 MB is step 25; without one, 3.5 MiB received is
                // step 3.
                const std::int64_t step = total > 0 ? received * 100 / total : received / (1024 * 1024);
                if (step == *lastStep || !delivering()) {
                    return;
                }
                *lastStep = step;
                core::publishOn(eventBus(), core::MeshDownloadProgressEvent{meshUuid, localPath, slotIndex, received,
                                                                            total > 0 ? total : -1});
            });
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, target, openFailed, drain, url, meshUuid, localPath, slotIndex]() {
                reply->deleteLater();
                if (!delivering()) {
                    target->cancelWriting();
                    return;
                }
                const std::string downloadUrl = url.toStdString();
                if (reply->error() != QNetworkReply::NoError) {
                    // The temporary file may hold the body of an error reply; cancelling discards
                    // it and leaves a file already at the destination unchanged.
                    target->cancelWriting();
                    core::publishOn(eventBus(), core::MeshDownloadedEvent{downloadUrl, meshUuid, localPath, slotIndex,
                                                                          false, reply->errorString().toStdString()});
                    return;
                }
                // Takes whatever arrived after the last readyRead. It also opens the file when the
                // body was empty, so that commit has something to put in place.
                drain();
                if (*openFailed) {
                    core::publishOn(eventBus(),
                                    core::MeshDownloadedEvent{downloadUrl, meshUuid, localPath, slotIndex, false,
                                                              "Failed to open local file for writing: " + localPath});
                    return;
                }
                // The temporary file takes the destination's name here. Until this succeeds
                // nothing at localPath has changed, so success is published only afterwards.
                if (!target->commit()) {
                    core::publishOn(eventBus(),
                                    core::MeshDownloadedEvent{downloadUrl, meshUuid, localPath, slotIndex, false,
                                                              "Failed to write local file: " + localPath + ": " +
                                                                  target->errorString().toStdString()});
                    return;
                }
                core::publishOn(eventBus(),
                                core::MeshDownloadedEvent{downloadUrl, meshUuid, localPath, slotIndex, true, {}});
            });
}

// Sets or clears the scan date of one mesh and answers with a MeshScanDateUpdatedEvent, also when
// the uuid or the user is missing and no request is sent.
void StorageManagerImpl::updateMeshScanDate(const QString& meshUuid, const QDate& scanDate)
{
    const auto answer = [this, meshUuid, scanDate](bool success, const QString& message) {
        core::publishOn(eventBus(), core::MeshScanDateUpdatedEvent{meshUuid, scanDate, success, message});
    };
    if (meshUuid.isEmpty()) {
        answer(false, QStringLiteral("mesh uuid boş"));
        return;
    }
    const std::string userId = currentUserId();
    if (userId.empty()) {
        answer(false, QStringLiteral("oturum yok"));
        return;
    }
    // Filtering by user as well as by id keeps the change to the signed-in user's own row.
    QNetworkRequest request = backend::jsonRequest(
        backend::endpointUrl(connection_.apiBaseUrl, QStringLiteral("/rest/v1/mesh_uploads?id=") +
                                                         storage::eqFilter(meshUuid) + QStringLiteral("&user_id=") +
                                                         storage::eqFilter(qtext(userId))),
        connection_.anonKey, qtext(accessTokenOrAnonKey()));
    request.setRawHeader("Prefer", backend::kPreferReturnMinimal);
    const QJsonObject body{
        {QStringLiteral("scan_date"),
         scanDate.isValid() ? QJsonValue(scanDate.toString(QStringLiteral("yyyy-MM-dd"))) : QJsonValue()}};
    QNetworkReply* reply = networkManager_->sendCustomRequest(request, "PATCH", compact(body));
    connect(reply, &QNetworkReply::finished, this, [this, reply, answer]() {
        reply->deleteLater();
        if (!delivering()) {
            return;
        }
        const int status = httpStatusOf(reply);
        // The status is tested too, because Qt may report no error for an answer outside the 200
        // range, such as a redirect that was not followed.
        const bool success = reply->error() == QNetworkReply::NoError && status >= 200 && status <= 299;
        QString message;
        if (!success) {
            message = reply->errorString();
            // The change is not repeated after a renewal; the caller sees the session message and
            // has to send it again.
            if (isJwtSessionError(reply->error(), status, {})) {
                requestTokenRefresh();
                message = core::Lang::s("sys_cloud_session_expired");
            }
        }
        answer(success, message);
    });
}

} // namespace fendral::services
