/*
 * Passes each file a loader has read to the path recorder and then to the mesh adoption service.
 */
#include "app/connections/MeshAdoptionConnectionBinder.h"

#include "mesh/MeshFileLoader.h"
#include "workspace/MeshAdoptionService.h"

namespace fendral::app {

void MeshAdoptionConnectionBinder::bind(mesh::MeshFileLoader* loader,
                                        std::function<workspace::MeshAdoptionService*()> provider,
                                        std::function<void(const QString&)> pathRecorder, QObject* context)
{
    if (!loader) {
        return;
    }
    // Direct: the mesh is installed while the load announces it.
    QObject::connect(
        loader, &mesh::MeshFileLoader::fileLoaded, context ? context : loader,
        [provider = std::move(provider),
         pathRecorder = std::move(pathRecorder)](const std::string& path, vtkSmartPointer<vtkPolyData> polyData) {
            if (pathRecorder) {
                pathRecorder(QString::fromStdString(path));
            }
            // The provider is asked again on every load, so a service replaced since bind is
            // picked up. The path is recorded even when no service is found. Both functions are
            // tested first because calling an empty std::function throws.
            if (workspace::MeshAdoptionService* service = provider ? provider() : nullptr) {
                service->adoptMesh(path, polyData);
            }
        },
        Qt::DirectConnection);
}

} // namespace fendral::app
