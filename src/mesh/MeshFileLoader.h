#pragma once

#include "core/Result.h"
#include "mesh/MeshFormat.h"

#include <QObject>
#include <QString>

// Complete type needed by the signal's meta-type.
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <string>

namespace fendral {

class EventBus;
class MeshFileStore;

// Outcome of a load: value tells whether a mesh was loaded; errorKey is a translation key
// for the user when the file could not be loaded ("sys_mesh_load_unreadable",
// "sys_mesh_load_invalid"), empty otherwise.
using MeshLoadResult = core::Result<bool>;

// A file as read by its format's reader, or null with the translation key of the reason.
using MeshReadResult = core::Result<vtkSmartPointer<vtkPolyData>>;

// Reads mesh files into the workspace. A load reads PLY, STL, OBJ or VTP (by extension,
// else by content), brings metres and centimetres to millimetres and announces the mesh
// (fileLoaded, then DefaultMeshLoadedEvent and MeshUnitAutoScaledEvent on its bus); the
// store, when given, keeps the cache copy and asks for its upload. A file that cannot be
// read changes nothing and announces nothing. GUI thread only.
class MeshFileLoader : public QObject {
    Q_OBJECT

public:
    // bus and store may be null: nothing is published, nothing cached. Both outlive the loader.
    MeshFileLoader(EventBus* bus, MeshFileStore* store, QObject* parent = nullptr);
    ~MeshFileLoader() override;

    // Synchronous; paths and ids are UTF-8. An empty path does nothing and reports no error.
    MeshLoadResult loadMesh(const std::string& filePath, const std::string& patientId, const std::string& scanType);

    // Fails ("sys_mesh_load_invalid") on an unknown format, a file that is broken or cut
    // short, a reader error, or cells referring to missing points.
    static MeshReadResult readMeshFile(MeshFormat format, const std::string& path);

    // "import/unitAutoScale" is anything but "off".
    static bool unitAutoScaleEnabled();

signals:
    void fileLoaded(const std::string& filePath, vtkSmartPointer<vtkPolyData> polyData);

private:
    EventBus* bus_ = nullptr;
    MeshFileStore* store_ = nullptr;
};

} // namespace fendral
