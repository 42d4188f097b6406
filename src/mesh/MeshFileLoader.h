#pragma once

#include "core/Result.h"
#include "mesh/MeshFormat.h"

#include <QObject>
#include <QString>

// Complete type needed by the signal's meta-type.
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <cstdint>
#include <memory>
#include <string>

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {

class MeshFileStore;

// Outcome of a load: value tells whether a mesh was loaded; errorKey is a translation key
// for the user when the file could not be loaded ("sys_mesh_load_unreadable",
// "sys_mesh_load_invalid", "sys_mesh_load_non_finite", "sys_mesh_load_no_faces",
// "sys_mesh_load_too_large"), empty otherwise.
using MeshLoadResult = core::Result<bool>;

// A file as read by its format's reader, or null with the translation key of the reason.
using MeshReadResult = core::Result<vtkSmartPointer<vtkPolyData>>;

// Reads mesh files into the workspace. A load reads PLY, STL, OBJ or VTP (by extension,
// else by content), brings metres and centimetres to millimetres (refusing, with
// "sys_mesh_load_scale_out_of_range", a scan that the factor would take beyond float range)
// and announces the mesh (fileLoaded, then DefaultMeshLoadedEvent and MeshUnitAutoScaledEvent on its bus); the
// store, when given, keeps the cache copy and asks for its upload. A file that cannot be
// read changes nothing and announces nothing. PLY, STL and OBJ go through the bounded
// readers of mesh/io, VTP through VTK's reader behind a check of its declared sizes
// (readVtpMesh). Files larger than maxFileSizeBytes() are refused before anything is read,
// and so is a file whose first 64 KiB already rule it out for every format it could be
// (its magic, its header, the counts it declares against its size), however large it is;
// a PLY header longer than that is read on to kLongestPlyHeaderBytes. A mesh read whose later
// stages could not get their memory budget (MemoryBudget.h) is refused with kMemoryBudgetKey.
// GUI thread only.
class MeshFileLoader : public QObject {
    Q_OBJECT

public:
    // bus and store may be null: nothing is published, nothing cached. Both outlive the loader.
    MeshFileLoader(core::EventBus* bus, MeshFileStore* store, QObject* parent = nullptr);
    ~MeshFileLoader() override;

    // Synchronous; paths and ids are UTF-8. An empty path does nothing and reports no error.
    MeshLoadResult loadMesh(const std::string& filePath, const std::string& patientId, const std::string& scanType);

    // The same load with the file read on the global thread pool: the GUI thread stays free
    // while the bus carries BackgroundTaskStarted/Progress/FinishedEvent for the busy overlay.
    // The mesh is announced on the GUI thread as loadMesh does, then backgroundLoadFinished
    // tells the outcome. A newer load supersedes one still running (which then finishes
    // unannounced, with "sys_mesh_load_cancelled"), and so does a later loadMesh; a destroyed
    // loader announces nothing.
    void loadMeshInBackground(const std::string& filePath, const std::string& patientId, const std::string& scanType);
    bool isLoadingInBackground() const { return static_cast<bool>(job_); }

    // Fails with the translation key of the reason on an unknown format, a file above the
    // size limit, a file that is broken or cut short, non-finite coordinates, no faces, or
    // cells referring to missing points. Any thread.
    static MeshReadResult readMeshFile(MeshFormat format, const std::string& path);

    // "import/unitAutoScale" is anything but "off".
    static bool unitAutoScaleEnabled();
    // "import/maxFileSizeGb" (default 2, at least 1 MB) in bytes.
    static std::uint64_t maxFileSizeBytes();

signals:
    void fileLoaded(const std::string& filePath, vtkSmartPointer<vtkPolyData> polyData);
    // After a background load: loaded, or the translation key of the reason it was not and,
    // where the reason has figures (a scan whose later stages would not fit in memory), its
    // text with them (empty otherwise: the key's own text).
    void backgroundLoadFinished(const std::string& filePath, bool loaded, const std::string& errorKey,
                                const QString& errorText);
    // While a background load reads its file: 0 to 100, at most every 100 ms.
    void backgroundLoadProgress(const std::string& filePath, int percent);

private:
    struct BackgroundJob;

    MeshLoadResult announce(const std::string& filePath, MeshFormat format, vtkSmartPointer<vtkPolyData> polyData,
                            const std::string& patientId, const std::string& scanType);
    void finishBackgroundLoad(const std::shared_ptr<BackgroundJob>& job, MeshFormat format, const MeshReadResult& read,
                              const QString& errorText);

    core::EventBus* bus_ = nullptr;
    MeshFileStore* store_ = nullptr;
    std::shared_ptr<BackgroundJob> job_;
    int unfinishedJobs_ = 0;
};

} // namespace fendral::mesh
