#pragma once

#include "core/events/StorageEvents.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QString>

// The photo capture of a head scan: requests of the capture page and the save dialog to the
// capture handler, and the handler's answers. Photos are keyed by view ("front", "back",
// "left", "right", "slice" and the height in mm) or by the manual photo's key.

namespace fendral::core {

using CranialPhotoMap = QMap<QString, QImage>;

// Requests of the capture page.
struct CranialCameraPresetRequestedEvent {
    QString key;
};

struct CranialCustomSliceConfigureRequestedEvent {
    double heightMm = 0.0;
};

struct CranialSaveDialogRequestedEvent { };

// retake: render the view as the user left it instead of moving to the preset.
struct CranialPhotoCaptureRequestedEvent {
    QString key;
    bool retake = false;
};

struct CranialCaptureTabChangedEvent {
    int tabIndex = 0;
};

struct CranialCustomSliceAddedEvent {
    int heightMm = 0;
};

struct CranialCustomSliceDialogShownEvent { };
struct CranialCustomSliceDialogHiddenEvent { };

// The page's current manual photos replace the handler's.
struct CranialManualPhotosStagedEvent {
    CranialPhotoMap manualPhotos;
};

// The slice rows that replace the handler's.
struct CranialAccumulatedSlicesUpdatedEvent {
    QList<HeadSlicerSliceRow> rows;
};

// The save dialog started an upload of these.
struct CranialUploadStartRequestedEvent {
    CranialPhotoMap photos;
    CranialPhotoMap manualPhotos;
    QList<HeadSlicerSliceRow> sliceRows;
};

struct CranialSinglePdfExportRequestedEvent { };

// Answers of the capture handler.
struct CranialPhotoCapturedEvent {
    QString key;
    QImage image;
};

// All captured photos after a capture.
struct CranialPhotosSyncEvent {
    CranialPhotoMap photos;
};

struct CranialSaveToServerDialogShowEvent {
    CranialPhotoMap photos;
    QList<HeadSlicerSliceRow> sliceRows;
    CranialPhotoMap manualPhotos;
};

struct CranialSinglePdfFlowRequestedEvent {
    CranialPhotoMap photos;
    CranialPhotoMap manualPhotos;
    QList<HeadSlicerSliceRow> sliceRows;
};

// Once per photo or manual photo key when an upload has finished.
struct CranialImageSaveStatusEvent {
    QString key;
    bool saved = false;
};

// After the statuses of a successful upload.
struct CranialAllImagesSavedEvent { };

} // namespace fendral::core
