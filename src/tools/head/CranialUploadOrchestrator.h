#pragma once

#include "core/events/StorageEvents.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <string>

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::tools {

// Turns one cranial upload (rendered views, hand-added photos, slice rows) into a single
// storage request, and the storage's one yes/no answer into a status per image key (views
// first, then manual photos, each in ascending key order) followed, on success only, by the
// completion call. Both callbacks run on the GUI thread, after the answer's call returns,
// whatever thread answers. With nothing to upload nothing is published and no callback
// ever runs. Stateless; run is called on the GUI thread.
class CranialUploadOrchestrator {
public:
    using ImageStatusCallback = std::function<void(const QString& key, bool saved)>;
    using AllSavedCallback = std::function<void()>;

    void run(core::EventBus& bus, QMap<QString, QImage> photos, QMap<QString, QImage> manualPhotos,
             QList<core::HeadSlicerSliceRow> sliceRows, const std::string& fileName, const std::string& meshUploadId,
             bool smoothingApplied, ImageStatusCallback onImageStatus, AllSavedCallback onAllSaved) const;
};

} // namespace fendral::tools
