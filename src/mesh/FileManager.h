#pragma once

#include "core/events/BusSubscriptions.h"
#include "mesh/MeshFormat.h"

#include <QObject>
#include <QString>

// Complete type needed by the signal's meta-type.
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

class EventBus;

// Outcome of a load. errorKey is a translation key for the user when the file could not
// be loaded ("sys_mesh_load_unreadable", "sys_mesh_load_invalid"); empty otherwise.
struct MeshLoadResult {
    bool loaded = false;
    QString errorKey;
};

// The per-workspace reader and writer of mesh files. A load reads PLY, STL, OBJ or VTP
// (by extension, else by content), brings metres and centimetres to millimetres,
// announces the mesh (fileLoaded, then DefaultMeshLoadedEvent and MeshUnitAutoScaledEvent)
// and keeps a VTP copy in its own cache folder, written on the global thread pool; once
// that copy is safely on disk it asks for the upload (MeshUploadRequestedEvent, with an
// MD5 computed on the pool too). A file that cannot be read changes nothing.
// Loading and the signals run on the GUI thread; results of pool work come back to it
// and are dropped when the manager is gone.
class QWidget;

class FileManager : public QObject {
    Q_OBJECT

public:
    // Called with whether the write succeeded.
    using SaveCallback = std::function<void(bool written)>;

    explicit FileManager(QObject* parent = nullptr);
    ~FileManager() override;

    // With a bus, follows CurrentPatientChangedEvent for the upload requests.
    void setEventBus(EventBus* bus);

    // Synchronous; paths and ids are UTF-8. An empty path does nothing. Nothing is uploaded
    // for a training case (patientId "training", or training mode on).
    MeshLoadResult loadMesh(const std::string& filePath, const std::string& patientId, const std::string& scanType);

    // The file as read by the format's VTK reader, or null: unknown format, a file that
    // is broken or cut short, a reader error, or cells referring to missing points.
    static vtkSmartPointer<vtkPolyData> readMeshFile(MeshFormat format, const std::string& path);

    // "import/unitAutoScale" is anything but "off".
    static bool unitAutoScaleEnabled();

    // Writes a deep copy on the global thread pool. A request for a path being written
    // joins that write: its callback runs when it ends.
    void saveVTPAsync(const std::string& path, vtkSmartPointer<vtkPolyData> polyData, SaveCallback done);
    // Synchronous; the file is replaced only once completely written. Emits fileSaved.
    bool saveVTP(const std::string& path, vtkPolyData* polyData);
    // Writes mesh in the format its extension names; emits fileSaved on success.
    bool saveMeshByExtension(const std::string& path, vtkSmartPointer<vtkPolyData> mesh);
    // Asks for a target file in one of the written model formats; empty when cancelled.
    std::string saveMeshDialog(QWidget* parent);
    // Rewrites the last load's cache copy from polyData (after the current write to it,
    // if any) and asks for its upload again when the write succeeded.
    void rewriteLastLoadedVtp(vtkPolyData* polyData);

    const std::string& currentPatientId() const { return currentPatientId_; }
    const std::string& lastCachePath() const { return lastCachePath_; }
    const std::string& lastPatientId() const { return lastPatientId_; }
    const std::string& lastScanType() const { return lastScanType_; }
    bool hasPendingSaves() const { return !pendingSaves_.empty(); }

signals:
    void fileLoaded(const std::string& filePath, vtkSmartPointer<vtkPolyData> polyData);
    void fileSaved(const std::string& filePath);

private:
    void publishUploadRequest(const std::string& localPath, const std::string& patientId, const std::string& scanType);
    void uploadAfterWrite(bool written, const std::string& cachePath, const std::string& patientId,
                          const std::string& scanType);

    EventBus* bus_ = nullptr;
    std::string currentPatientId_;
    std::string lastCachePath_;
    std::string lastPatientId_;
    std::string lastScanType_;
    std::map<std::string, std::vector<SaveCallback>> pendingSaves_;
    BusSubscriptions subscriptions_;
};
