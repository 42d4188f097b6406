#pragma once

#include "core/events/BusSubscriptions.h"

#include <QObject>
#include <QString>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {

// Where one load's cache copy goes and whom its upload is for.
struct MeshCacheSlot {
    // Empty when the cache folder could not be made.
    std::string path;
    std::string patientId;
    std::string scanType;
};

// The per-workspace writer of mesh files. Keeps a VTP copy of each loaded mesh in a folder
// of its own in the mesh cache, written on the global thread pool; once that copy is safely
// on disk it asks for the upload (MeshUploadRequestedEvent, with an MD5 computed on the pool
// too). Nothing is uploaded for a training case (patientId "training", or training mode on)
// or without a bus. Every file it writes is announced with fileSaved.
// GUI thread; results of pool work come back to it and are dropped when the store is gone.
class MeshFileStore : public QObject {
    Q_OBJECT

public:
    // Called with whether the write succeeded.
    using SaveCallback = std::function<void(bool written)>;

    // With a bus, follows CurrentPatientChangedEvent and publishes the upload requests on it.
    explicit MeshFileStore(core::EventBus* bus, QObject* parent = nullptr);
    ~MeshFileStore() override;

    // Makes sure the cache folder exists and starts trimming it to its size limit on the
    // global thread pool (one trim at a time); after each load's copy is written.
    void trimCache();
    // A fresh cache folder for the copy of a loaded "<baseName>.vtp", remembered as the last
    // load's; the current patient stands in for an empty patientId. Ids are UTF-8.
    MeshCacheSlot reserveLoadCopy(const QString& baseName, const std::string& patientId, const std::string& scanType);
    // Writes the loaded mesh (a deep copy) to the slot and asks for its upload when written;
    // a failed write is logged and never uploaded. A slot without a path is only logged. Once
    // the write has ended the cache is trimmed.
    void keepLoadedCopy(const MeshCacheSlot& slot, vtkSmartPointer<vtkPolyData> polyData);
    // Rewrites the last load's cache copy from polyData (after the current write to it,
    // if any) and asks for its upload again when the write succeeded.
    void rewriteLastLoadedVtp(vtkPolyData* polyData);

    // Writes a deep copy on the global thread pool. A request for a path being written
    // joins that write: its callback runs when it ends.
    void saveVTPAsync(const std::string& path, vtkSmartPointer<vtkPolyData> polyData, SaveCallback done);
    // Synchronous; the file is replaced only once completely written.
    bool saveVTP(const std::string& path, vtkPolyData* polyData);
    // Writes mesh in the format its extension names (see writeMeshByExtension).
    bool saveMeshByExtension(const QString& path, vtkPolyData* polyData);
    // Announces a file written outside the store: a verified export written on the pool
    // (writeVerifiedMesh) once it has replaced path.
    void announceSaved(const QString& path);

    // A product that checks a loaded scan before its road starts (its size for a head or a
    // trunk) keeps each new load's upload back until the scan is accepted: an accepted scan is
    // uploaded (and later rewrites of it at once), a refused one never is while it stands
    // refused. Off, every written load is uploaded as soon as it is written.
    void setUploadsWaitForAcceptance(bool wait);
    void setLoadAccepted(bool accepted);

    const std::string& currentPatientId() const { return currentPatientId_; }
    const std::string& lastCachePath() const { return lastLoad_.path; }
    const std::string& lastPatientId() const { return lastLoad_.patientId; }
    const std::string& lastScanType() const { return lastLoad_.scanType; }
    bool hasPendingSaves() const { return !pendingSaves_.empty(); }

signals:
    void fileSaved(const std::string& filePath);

private:
    void writeAndUpload(const MeshCacheSlot& slot, vtkSmartPointer<vtkPolyData> polyData,
                        const std::function<void()>& afterWrite = {});
    void publishUploadRequest(const MeshCacheSlot& slot);
    void hashNextUpload(const std::string& path);

    core::EventBus* bus_ = nullptr;
    std::string currentPatientId_;
    MeshCacheSlot lastLoad_;
    bool uploadsWaitForAcceptance_ = false;
    bool loadAccepted_ = false;
    std::optional<MeshCacheSlot> heldUpload_; // the last load's upload, written, not yet accepted
    std::map<std::string, std::vector<SaveCallback>> pendingSaves_;
    // Upload requests waiting for their hash, per cache path, in the order their writes ended.
    std::map<std::string, std::deque<MeshCacheSlot>> uploadQueues_;
    core::BusSubscriptions subscriptions_;
};

} // namespace fendral::mesh
