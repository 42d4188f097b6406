/*
 * Packs one upload into a storage request event and arranges for the answer to come back as
 * callbacks. run records the image keys and callbacks, moves the data into the request and
 * publishes it; the answer is then queued to the application's thread, where reportCompletion
 * makes the calls.
 */
#include "tools/head/CranialUploadOrchestrator.h"

#include "core/events/EventBus.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QStringList>

namespace fendral::tools {

namespace {

struct CompletionRecord {
    QStringList photoKeys;
    QStringList manualKeys;
    CranialUploadOrchestrator::ImageStatusCallback onImageStatus;
    CranialUploadOrchestrator::AllSavedCallback onAllSaved;
};

// The one answer applies to the whole batch. With views "back" and "front" and a manual photo
// "ear", false gives three failed statuses and no final call. With slice rows alone the key lists
// are empty, so success gives just the final call.
void reportCompletion(const CompletionRecord& record, bool ok)
{
    if (record.onImageStatus) {
        for (const QString& key : record.photoKeys)
            record.onImageStatus(key, ok);
        for (const QString& key : record.manualKeys)
            record.onImageStatus(key, ok);
    }
    if (ok && record.onAllSaved)
        record.onAllSaved();
}

} // namespace

void CranialUploadOrchestrator::run(core::EventBus& bus, QMap<QString, QImage> photos,
                                    QMap<QString, QImage> manualPhotos, QList<core::HeadSlicerSliceRow> sliceRows,
                                    const std::string& fileName, const std::string& meshUploadId, bool smoothingApplied,
                                    ImageStatusCallback onImageStatus, AllSavedCallback onAllSaved) const
{
    if (photos.isEmpty() && manualPhotos.isEmpty() && sliceRows.isEmpty())
        return;

    // The keys must be read before the maps are moved into the request below, or the lists would
    // be empty and no image would get a status.
    CompletionRecord record{photos.keys(), manualPhotos.keys(), std::move(onImageStatus), std::move(onAllSaved)};

    core::CranialImagesUploadRequestedEvent request;
    request.meshFileName = QString::fromStdString(fileName);
    request.meshUuid = QString::fromStdString(meshUploadId);
    request.images = std::move(photos);
    request.manualImages = std::move(manualPhotos);
    request.sliceRows = std::move(sliceRows);
    request.isSmoothingApplied = smoothingApplied;
    request.onFinished = [record = std::move(record)](bool ok) {
        // Queued even on the GUI thread, so the statuses never run inside the answer's call.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [record, ok]() { reportCompletion(record, ok); }, Qt::QueuedConnection);
    };
    bus.publish(std::move(request));
}

} // namespace fendral::tools
