#pragma once

#include <QDate>
#include <QImage>
#include <QList>
#include <QMap>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The requests to the storage service and its answers: mesh uploads, the list of stored
// meshes, downloads, scan dates and the cranial snapshots of head scans. The mesh layer
// asks for uploads and follows their results, the backend client answers, the dialogs list
// and choose, so the structs live here, below all of them.

namespace fendral::core {

// A cached copy of a loaded mesh is on disk and may be uploaded. md5Hex is empty when
// the file could not be read for hashing; patientId and scanType may be empty.
struct MeshUploadRequestedEvent {
    std::string localPath;
    std::string fileName;
    std::string md5Hex;
    std::int64_t sizeBytes = 0;
    std::string patientId;
    std::string scanType;
};

// Progress of one upload attempt; percent = bytesSent * 100 / total of the transfer.
struct MeshUploadProgressEvent {
    std::string fileName;
    int percent = 0;
    std::int64_t bytesSent = 0;
    std::int64_t totalBytes = 0;
};

// Answer to MeshUploadRequestedEvent; success only when the upload record was written.
struct MeshUploadedEvent {
    std::string cloudUrl;
    std::string fileName;
    std::string fileHash;
    std::string meshUuid;
    bool success = true;
    std::string errorMessage;
    bool deduplicated = false;
    std::string patientId;
};

// One row of the stored meshes ("mesh_uploads").
struct CloudMeshRecord {
    std::string meshUuid;
    std::string fileName;
    std::int64_t fileSize = 0;
    std::string cloudUrl;
    std::string storagePath;
    std::string uploadedAt; // the timestamp text as the backend sent it
    QDate scanDate; // invalid when unknown
    std::string fileHash;
    std::string scanType;
    std::string notes;
    bool isProcessed = false;
};

// The list of the signed-in user's stored meshes; patientId empty (or "dev") for all of
// them, scanType empty for every type.
struct FetchMeshRecordsRequestedEvent {
    std::string patientId;
    std::string scanType;
};

// Answer to FetchMeshRecordsRequestedEvent, newest upload first; patientId as requested.
struct MeshRecordsReceivedEvent {
    std::string patientId;
    std::vector<CloudMeshRecord> records;
    bool success = false;
    std::string errorMessage;
};

// Fetch the stored object storagePath into localPath; the last three come back unchanged.
struct MeshDownloadRequestedEvent {
    std::string storagePath;
    std::string meshUuid;
    std::string localPath;
    std::int32_t slotIndex = 0;
};

// Bytes of a download under way, published as its whole percent grows (or, with no size
// known, with every MiB); the first three fields as in its MeshDownloadRequestedEvent.
struct MeshDownloadProgressEvent {
    std::string meshUuid;
    std::string localPath;
    std::int32_t slotIndex = 0;
    std::int64_t bytesReceived = 0;
    std::int64_t bytesTotal = -1; // -1 while the server has not said
};

// A stored mesh was fetched to localPath; slotIndex 0 is the working mesh.
struct MeshDownloadedEvent {
    std::string downloadUrl;
    std::string meshUuid;
    std::string localPath;
    std::int32_t slotIndex = 0;
    bool success = false;
    std::string errorMessage;
};

// Correct the scan date of a stored mesh; an invalid date clears it.
struct MeshScanDateUpdateRequestedEvent {
    QString meshUuid;
    QDate scanDate;
};

struct MeshScanDateUpdatedEvent {
    QString meshUuid;
    QDate scanDate;
    bool success = false;
    QString errorMessage;
};

// One head-slicer slice: nominal height (whole mm), the cut's height above the scan's
// lowest point, the slice's lengths (mm), its volume figure and its four quadrant figures.
struct HeadSlicerSliceRow {
    int nominalMm = 0;
    double heightAboveZMinMm = 0.0;
    double ap = 0.0;
    double ml = 0.0;
    double diagonal1 = 0.0;
    double diagonal2 = 0.0;
    double circumference = 0.0;
    double vol = 0.0;
    double q1 = 0.0;
    double q2 = 0.0;
    double q3 = 0.0;
    double q4 = 0.0;
};

// Store the photos and slice rows of a head scan as its cranial snapshot; onFinished is
// called once, on the GUI thread, with whether the snapshot was written (or nothing had to be).
struct CranialImagesUploadRequestedEvent {
    QString meshFileName;
    QString meshUuid; // id of the scan's "mesh_uploads" row; may be empty
    QMap<QString, QImage> images;
    QMap<QString, QImage> manualImages;
    QList<HeadSlicerSliceRow> sliceRows;
    bool isSmoothingApplied = false;
    std::function<void(bool)> onFinished;
};

// Cancel the cranial snapshot request in flight, if any.
struct CranialUploadAbortRequestedEvent { };

// A cranial measurement snapshot was stored for the mesh upload meshUuid.
struct CranialSnapshotUuidUpdatedEvent {
    QString meshUuid;
    bool snapshotSaved = false;
};

// Read a scan's newest cranial snapshot: its photos and rows, only its rows (slicesOnly),
// or which photos exist (metadataOnly, needs meshUuid).
struct CranialImagesDownloadRequestedEvent {
    QString meshFileName;
    QString meshUuid;
    int slotIndex = 0;
    bool slicesOnly = false;
    bool metadataOnly = false;
};

struct CranialImagesDownloadedEvent {
    QString key; // meshUuid or meshFileName as requested; empty on the metadata path
    QMap<QString, QImage> images;
    QMap<QString, QImage> manualImages;
    QList<QString> imageKeys; // metadata path only
    QList<HeadSlicerSliceRow> sliceRows;
    int slotIndex = 0;
    bool found = false;
    bool isSmoothingApplied = false;
};

} // namespace fendral::core
