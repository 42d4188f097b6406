// The cranial snapshot traffic of the storage service: reading a scan's newest snapshot
// (photos, slice rows, or which photos exist) and writing one, merged over what is stored.

#include "core/events/EventBus.h"
#include "services/StorageFormats.h"
#include "services/StorageManagerImpl.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace fendral::services {

namespace {

// A stall limit in milliseconds, not a limit on the whole transfer: Qt ends a request when this
// long passes with no bytes moving, so a large set of photos may take more than 30 seconds as long
// as data keeps flowing.
constexpr int kSnapshotTimeoutMs = 30000;
// Counts the first write as well as its repeats. Attempts 1 and 2 may be followed by another; at
// attempt 3 the test attempt < 3 fails and the write is reported as failed.
constexpr int kSnapshotAttempts = 3;

QByteArray compactJson(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

// Shared first check of the two snapshot reads. A refused session starts a token renewal but the
// read itself is not repeated: the caller publishes its answer as it stands, and a later request
// picks up the new token.
bool StorageManagerImpl::readFailed(QNetworkReply* reply)
{
    if (reply->error() == QNetworkReply::NoError) {
        return false;
    }
    // The reply body is not read here, so the session check works from the network error and the
    // HTTP status alone.
    if (isJwtSessionError(reply->error(), httpStatusOf(reply), {})) {
        requestTokenRefresh();
    }
    return true;
}

// Picks one of three reads. Metadata needs a mesh uuid; a metadata request that has just a file
// name falls through to the second branch and downloads the snapshot by name instead.
void StorageManagerImpl::requestCranialImages(const core::CranialImagesDownloadRequestedEvent& request)
{
    if (request.metadataOnly && !request.meshUuid.isEmpty()) {
        fetchCranialSnapshotMeta(request.meshUuid, request.slotIndex);
    } else if (request.meshUuid.isEmpty()) {
        downloadCranialSnapshot(request.meshFileName, request.slotIndex, request.slicesOnly, true);
    } else {
        downloadCranialSnapshot(request.meshUuid, request.slotIndex, request.slicesOnly, false);
    }
}

// Reads the newest snapshot of the signed-in user, found by mesh uuid or by file name, and answers
// with one CranialImagesDownloadedEvent. A failed read, a missing user and a missing row also
// produce that event, without photos or slices, so the requester is not left waiting.
void StorageManagerImpl::downloadCranialSnapshot(const QString& key, int slotIndex, bool slicesOnly, bool byFileName)
{
    // An empty key ends here without any event.
    if (key.isEmpty()) {
        return;
    }
    core::CranialImagesDownloadedEvent answer;
    // The answer carries the key exactly as the caller gave it, not the stored form of the file
    // name used in the query, so the caller can match it to its request.
    answer.key = key;
    answer.slotIndex = slotIndex;
    const std::string userId = currentUserId();
    if (userId.empty()) {
        core::publishOn(eventBus(), std::move(answer));
        return;
    }
    const QString column = byFileName ? QStringLiteral("mesh_filename") : QStringLiteral("mesh_upload_id");
    const QString value = byFileName ? storage::storedMeshFileName(key) : key;
    // Asking for the slice column alone keeps the photo columns, which hold the image data, out of
    // the reply.
    const QString selection =
        slicesOnly ? QStringLiteral("slice_metrics") : QStringLiteral("images,manual_images,slice_metrics");
    // A mesh can match several rows; sorting by updated_at, newest first, and limiting to one
    // picks the latest. upsertCranialSnapshot sets that column on its writes.
    QNetworkRequest request = authorizedRequest(
        QStringLiteral("/rest/v1/cranial_snapshots?user_id=") + storage::eqFilter(QString::fromStdString(userId)) +
        QLatin1Char('&') + column + QLatin1Char('=') + storage::eqFilter(value) + QStringLiteral("&select=") +
        selection + QStringLiteral("&order=updated_at.desc&limit=1"));
    request.setTransferTimeout(kSnapshotTimeoutMs);
    QNetworkReply* reply = networkManager_->get(request);
    // The lambda is mutable because it fills its own copy of the answer and then moves it into the
    // event.
    connect(reply, &QNetworkReply::finished, this, [this, reply, answer, slicesOnly]() mutable {
        reply->deleteLater();
        if (!delivering()) {
            return;
        }
        if (readFailed(reply)) {
            core::publishOn(eventBus(), std::move(answer));
            return;
        }
        const QJsonArray rows = QJsonDocument::fromJson(reply->readAll()).array();
        if (!rows.isEmpty()) {
            const QJsonObject row = rows.first().toObject();
            if (!slicesOnly) {
                answer.images = storage::decodePhotos(row.value(QStringLiteral("images")));
                answer.manualImages = storage::decodePhotos(row.value(QStringLiteral("manual_images")));
            }
            answer.sliceRows = storage::sliceRowsFromJson(row.value(QStringLiteral("slice_metrics")));
            // What counts as found depends on the request. A row with slice rows but no photos is
            // found for a slices-only request and not found for a full one, although its slice
            // rows are still delivered.
            answer.found =
                slicesOnly ? !answer.sliceRows.isEmpty() : !answer.images.isEmpty() || !answer.manualImages.isEmpty();
        }
        core::publishOn(eventBus(), std::move(answer));
    });
}

// Learns which photos exist without downloading them. The server function is asked first; if its
// reply does not mention smoothing, a second read fetches that flag from the table, and the event
// is held back until it ends.
void StorageManagerImpl::fetchCranialSnapshotMeta(const QString& meshUuid, int slotIndex)
{
    core::CranialImagesDownloadedEvent answer;
    answer.slotIndex = slotIndex;
    const std::string userId = currentUserId();
    if (userId.empty() || meshUuid.isEmpty()) {
        core::publishOn(eventBus(), std::move(answer));
        return;
    }
    QNetworkRequest request = backend::jsonRequest(
        backend::endpointUrl(connection_.apiBaseUrl, QStringLiteral("/rest/v1/rpc/cranial_snapshot_meta")),
        connection_.anonKey, QString::fromStdString(accessTokenOrAnonKey()));
    request.setTransferTimeout(kSnapshotTimeoutMs);
    const QJsonObject body{{QStringLiteral("p_user_id"), QString::fromStdString(userId)},
                           {QStringLiteral("p_mesh_upload_id"), meshUuid}};
    QNetworkReply* reply = networkManager_->post(request, compactJson(body));
    connect(reply, &QNetworkReply::finished, this, [this, reply, answer, meshUuid]() mutable {
        reply->deleteLater();
        if (!delivering()) {
            return;
        }
        if (readFailed(reply)) {
            core::publishOn(eventBus(), std::move(answer));
            return;
        }
        const QJsonObject meta = QJsonDocument::fromJson(reply->readAll()).object();
        // Entries that are not strings are skipped; a missing or malformed list simply yields no
        // keys.
        for (const QJsonValue& key : meta.value(QStringLiteral("image_keys")).toArray()) {
            if (key.isString()) {
                answer.imageKeys.append(key.toString());
            }
        }
        answer.isSmoothingApplied = meta.value(QStringLiteral("is_smoothing_applied")).toBool(false);
        answer.sliceRows = storage::sliceRowsFromJson(meta.value(QStringLiteral("slice_metrics")));
        // Unlike the full download, slice rows alone are enough here to count as found.
        answer.found = !answer.imageKeys.isEmpty() || !answer.sliceRows.isEmpty();
        // Tests whether the field is present, not its value: a reply that says false is complete,
        // while one without the field leads to the second read.
        if (meta.contains(QStringLiteral("is_smoothing_applied"))) {
            core::publishOn(eventBus(), std::move(answer));
            return;
        }
        QNetworkReply* flag = networkManager_->get(
            authorizedRequest(QStringLiteral("/rest/v1/cranial_snapshots?mesh_upload_id=") +
                              storage::eqFilter(meshUuid) + QStringLiteral("&select=is_smoothing_applied&limit=1")));
        connect(flag, &QNetworkReply::finished, this, [this, flag, answer]() mutable {
            flag->deleteLater();
            if (!delivering()) {
                return;
            }
            // Failure of this extra read does not spoil the answer: the keys and slice rows
            // already gathered are published with smoothing left at false.
            if (flag->error() == QNetworkReply::NoError) {
                const QJsonArray rows = QJsonDocument::fromJson(flag->readAll()).array();
                if (!rows.isEmpty()) {
                    answer.isSmoothingApplied =
                        rows.first().toObject().value(QStringLiteral("is_smoothing_applied")).toBool(false);
                }
            }
            core::publishOn(eventBus(), std::move(answer));
        });
    });
}

// Entry point for saving photos. The caller's onFinished gets true or false once the write has
// ended; an absent callback is replaced by an empty one so that later steps can call it without a
// test.
void StorageManagerImpl::uploadCranialImages(const core::CranialImagesUploadRequestedEvent& request)
{
    const std::function<void(bool)> onFinished = request.onFinished ? request.onFinished : [](bool) {};
    // Training files are not sent to the backend but are reported as saved, so the caller carries
    // on as after a real upload.
    if (training_.isTrainingUpload && training_.isTrainingUpload({}, request.meshFileName.toStdString())) {
        onFinished(true);
        return;
    }
    fetchExistingCranialImages(request.meshFileName, request.images, request.manualImages,
                               storage::sliceMetricsJson(request.sliceRows), request.meshUuid,
                               request.isSmoothingApplied, onFinished);
}

// First half of a read, merge and write sequence. An update replaces the whole photo columns, so
// the stored photos are read first and the new ones merged over them: if front and left are stored
// and just front is uploaded, left must be sent again to survive.
void StorageManagerImpl::fetchExistingCranialImages(const QString& meshFileName, const QMap<QString, QImage>& images,
                                                    const QMap<QString, QImage>& manualImages,
                                                    const QJsonArray& sliceMetrics, const QString& meshUuid,
                                                    bool isSmoothingApplied, std::function<void(bool)> onFinished)
{
    // Nothing to write counts as success, not as an error.
    if (meshFileName.isEmpty() || (images.isEmpty() && manualImages.isEmpty())) {
        onFinished(true);
        return;
    }
    const std::string userId = currentUserId();
    if (userId.empty()) {
        onFinished(false);
        return;
    }
    // Gathers what the write needs in one value, which is copied into the reply handlers and the
    // retry timer, so no attempt depends on the caller's data still existing.
    SnapshotWrite write;
    write.storedName = storage::storedMeshFileName(meshFileName);
    write.images = storage::encodePhotos(images);
    write.manualImages = storage::encodePhotos(manualImages);
    write.sliceMetrics = sliceMetrics;
    write.meshUuid = meshUuid;
    write.isSmoothingApplied = isSmoothingApplied;
    write.userId = userId;
    write.onFinished = std::move(onFinished);

    // The uuid identifies the row when there is one; otherwise user and stored file name do.
    // upsertCranialSnapshot builds its filter by the same choice, and the two must stay alike so
    // that the row updated is the row that was read.
    const QString filter = meshUuid.isEmpty()
                               ? QStringLiteral("user_id=") + storage::eqFilter(QString::fromStdString(userId)) +
                                     QStringLiteral("&mesh_filename=") + storage::eqFilter(write.storedName)
                               : QStringLiteral("mesh_upload_id=") + storage::eqFilter(meshUuid);
    QNetworkRequest request = authorizedRequest(QStringLiteral("/rest/v1/cranial_snapshots?") + filter +
                                                QStringLiteral("&select=images,manual_images&limit=1"));
    request.setTransferTimeout(kSnapshotTimeoutMs);
    QNetworkReply* reply = networkManager_->get(request);
    // Remembered so that abortCranialUpload can reach the read; the write that follows puts its
    // own reply here.
    activeCranialReply_ = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply, write]() mutable {
        reply->deleteLater();
        if (!delivering()) {
            return;
        }
        QJsonObject storedImages;
        QJsonObject storedManual;
        const QNetworkReply::NetworkError error = reply->error();
        if (error != QNetworkReply::NoError) {
            if (isJwtSessionError(error, httpStatusOf(reply), {})) {
                requestTokenRefresh();
            }
        } else {
            const QJsonArray rows = QJsonDocument::fromJson(reply->readAll()).array();
            // Decides the verb later: an existing row is patched, a missing one is created.
            write.rowExists = !rows.isEmpty();
            if (write.rowExists) {
                storedImages = rows.first().toObject().value(QStringLiteral("images")).toObject();
                storedManual = rows.first().toObject().value(QStringLiteral("manual_images")).toObject();
            }
        }
        // Cleared only if it still points to this reply, since a later upload may have stored its
        // own here meanwhile.
        if (activeCranialReply_ == reply) {
            activeCranialReply_ = nullptr;
        }
        // An aborted read must not go on to write, so the upload ends here as failed.
        if (error == QNetworkReply::OperationCanceledError) {
            write.onFinished(false);
            return;
        }
        write.images = storage::mergedPhotos(storedImages, write.images);
        write.manualImages = storage::mergedPhotos(storedManual, write.manualImages);
        upsertCranialSnapshot(write, 1);
    });
}

// Sends the merged snapshot, as PATCH or POST depending on rowExists. The body is built anew for
// each attempt, so a retry carries a current time stamp and the latest access token.
void StorageManagerImpl::upsertCranialSnapshot(const SnapshotWrite& write, int attempt)
{
    QJsonObject body{{QStringLiteral("images"), write.images},
                     {QStringLiteral("manual_images"), write.manualImages},
                     {QStringLiteral("is_smoothing_applied"), write.isSmoothingApplied},
                     {QStringLiteral("updated_at"),
                      QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"))}};
    // Empty slice metrics are left out, so updating a row with photos alone keeps the slices it
    // already has.
    if (!write.sliceMetrics.isEmpty()) {
        body.insert(QStringLiteral("slice_metrics"), write.sliceMetrics);
    }
    QString pathAndQuery = QStringLiteral("/rest/v1/cranial_snapshots");
    QByteArray verb = "POST";
    if (write.rowExists) {
        verb = "PATCH";
        pathAndQuery += write.meshUuid.isEmpty()
                            ? QStringLiteral("?user_id=") + storage::eqFilter(QString::fromStdString(write.userId)) +
                                  QStringLiteral("&mesh_filename=") + storage::eqFilter(write.storedName)
                            : QStringLiteral("?mesh_upload_id=") + storage::eqFilter(write.meshUuid);
    } else {
        // Only a new row needs its identifying columns; an update finds them through the filter
        // and leaves them unchanged.
        body.insert(QStringLiteral("user_id"), QString::fromStdString(write.userId));
        body.insert(QStringLiteral("mesh_filename"), write.storedName);
        if (!write.meshUuid.isEmpty()) {
            body.insert(QStringLiteral("mesh_upload_id"), write.meshUuid);
        }
    }
    QNetworkRequest request = backend::jsonRequest(backend::endpointUrl(connection_.apiBaseUrl, pathAndQuery),
                                                   connection_.anonKey, QString::fromStdString(accessTokenOrAnonKey()));
    // Asks for the written row back, because the reply handler reads mesh_upload_id from it.
    request.setRawHeader("Prefer", backend::kPreferReturnRepresentation);
    request.setTransferTimeout(kSnapshotTimeoutMs);
    QNetworkReply* reply = networkManager_->sendCustomRequest(request, verb, compactJson(body));
    activeCranialReply_ = reply;
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, write, attempt]() { handleCranialSnapshotUpsertReply(reply, write, attempt); });
}

// Ends the upload or schedules another attempt. Success and final failure both call onFinished,
// and a retry passes the same write on with the attempt number raised by one.
void StorageManagerImpl::handleCranialSnapshotUpsertReply(QNetworkReply* reply, const SnapshotWrite& write, int attempt)
{
    reply->deleteLater();
    if (!delivering()) {
        return;
    }
    const QNetworkReply::NetworkError error = reply->error();
    const QByteArray body = reply->readAll();
    if (activeCranialReply_ == reply) {
        activeCranialReply_ = nullptr;
    }
    if (error == QNetworkReply::NoError) {
        const QJsonArray rows = QJsonDocument::fromJson(body).array();
        // An empty reply gives a null value, which fails the string test below, so no uuid event
        // is sent while the upload still counts as successful.
        const QJsonValue meshId = rows.isEmpty() ? QJsonValue() : rows.first().toObject().value("mesh_upload_id");
        if (meshId.isString() && !meshId.toString().isEmpty()) {
            core::publishOn(eventBus(), core::CranialSnapshotUuidUpdatedEvent{meshId.toString(), true});
        }
        write.onFinished(true);
        return;
    }
    // A cancelled write is final and is not retried, otherwise an abort would be undone by the
    // next attempt.
    if (error == QNetworkReply::OperationCanceledError) {
        write.onFinished(false);
        return;
    }
    // A refused session is tried again with the renewed token; any other refusal is final.
    const bool sessionRefused = isSessionErrorReply(reply, body);
    if (sessionRefused) {
        requestTokenRefresh();
    }
    // For a refused session status 0 is passed in place of the real one, so that retryPause does
    // not judge it as a refusal by the server. No value means stop, either because the attempts
    // are used up or because the failure is not worth repeating.
    const std::optional<int> pause =
        attempt < kSnapshotAttempts
            ? retryPause(reply, sessionRefused ? 0 : httpStatusOf(reply), attempt, timings_.snapshotRetryBaseMs, 3)
            : std::nullopt;
    if (!pause) {
        write.onFinished(false);
        return;
    }
    QTimer::singleShot(*pause, this, [this, write, attempt]() {
        // The caller still gets its answer when the application starts closing during the pause.
        if (!delivering()) {
            write.onFinished(false);
            return;
        }
        upsertCranialSnapshot(write, attempt + 1);
    });
}

// Aborting makes the reply finish with OperationCanceledError; the handler of the read or of the
// write then reports false through onFinished, so nothing is reported here.
void StorageManagerImpl::abortCranialUpload()
{
    if (activeCranialReply_ && activeCranialReply_->isRunning()) {
        activeCranialReply_->abort();
    }
}

} // namespace fendral::services
