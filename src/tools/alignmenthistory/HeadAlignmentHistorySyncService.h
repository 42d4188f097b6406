#pragma once

#include "core/events/BusSubscriptions.h"

#include <QMetaObject>
#include <QObject>
#include <QString>

#include <string>

namespace fendral::core {
class CommandManager;
class EventBus;
struct MeshDownloadedEvent;
struct MeshUploadedEvent;
} // namespace fendral::core

namespace fendral::mesh {
class MeshFileLoader;
} // namespace fendral::mesh

namespace fendral::tools::alignmenthistory {

// Keeps the clinic server's copy of the working scan's head alignment history in step with
// the workspace. It follows which scan is open: its file (the loader's file-loaded
// notification), its "mesh_uploads" id (the download it came from, else its own upload) and
// the current patient. When the workspace asks to persist the alignment it sends the
// alignment operations of the command history and the pose they reach as one save request;
// when a downloaded scan is opened it asks once for that scan's stored history, which the
// alignment persistence service then replays. It saves nothing on a timer of its own.
//
// What belongs to which scan:
// - a newly loaded file forgets the previous scan's id; the id of a download is taken when
//   the download and the load are of the same file, in either order;
// - an upload's id is taken only for the scan that is open (same storage file name and
//   patient) and never replaces the id of the download the scan came from;
// - another current patient forgets the open scan's file and id, so nothing recorded for
//   one patient's scan is stored under another patient.
// A persist request without an open scan or without alignment operations sends nothing; one
// that equals the last stored (or still pending) history of the same scan is not sent again.
//
// One per application; attach and subscribeToEvents are called again at every workspace
// build. GUI thread only.
class HeadAlignmentHistorySyncService : public QObject {
    Q_OBJECT
public:
    explicit HeadAlignmentHistorySyncService(core::EventBus* bus, QObject* parent = nullptr);
    ~HeadAlignmentHistorySyncService() override;

    // Takes the workspace's command history and file loader (either may be null) and
    // forgets the scan of the previous workspace.
    void attach(core::CommandManager* commands, mesh::MeshFileLoader* files);
    // Subscribes the patient, upload, download and persist events with workspace lifetime,
    // replacing earlier subscriptions.
    void subscribeToEvents();

    void onFileLoaded(const std::string& filePath);
    void onCurrentPatientChanged(const std::string& patientId);
    void onMeshUploaded(const core::MeshUploadedEvent& event);
    void onMeshDownloaded(const core::MeshDownloadedEvent& event);
    void persist();

    // The open scan as the service knows it: its "mesh_uploads" id (empty when unknown) and
    // the name its cache copy is stored under (empty when no scan is open).
    const std::string& meshId() const { return meshId_; }
    const std::string& fileName() const { return fileName_; }
    const std::string& patientId() const { return patientId_; }

signals:
    // After a save request was answered: failure is empty on success, else the reason.
    void saveFinished(const QString& failure);

private:
    void forgetScan();
    void fetchOnce();

    core::EventBus* bus_ = nullptr;
    core::CommandManager* commands_ = nullptr;
    QMetaObject::Connection fileLoadedConnection_;
    core::BusSubscriptions subscriptions_;

    std::string patientId_;
    std::string loadedPath_;
    std::string fileName_;
    std::string meshId_;
    bool meshIdFromDownload_ = false;
    // The id whose history was last asked for since the scan was loaded.
    std::string fetchedMeshId_;
    // The last successful download of a working scan, until the scan it names is loaded.
    std::string downloadedPath_;
    std::string downloadedMeshId_;
    // What was last stored, and what is on its way: the scan's key and the history.
    std::string storedHistory_;
    std::string pendingHistory_;
};

} // namespace fendral::tools::alignmenthistory
