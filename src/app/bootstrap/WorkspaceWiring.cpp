#include "app/bootstrap/WorkspaceWiring.h"

#include "app/controllers/AppSessionController.h"
#include "app/controllers/ControllerHub.h"
#include "mesh/MeshFileLoader.h"
#include "mesh/MeshFileStore.h"
#include "workspace/GlobalContext.h"
#include "workspace/MeshAdoptionService.h"
#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspaceTemplate.h"

namespace fendral {

namespace infrastructure::connections {

namespace {

void bindMeshAdoption(const WorkspaceWiring& wiring)
{
    MeshFileLoader* loader = wiring.context ? wiring.context->meshFileLoader : nullptr;
    if (!loader)
        return;
    // Direct: the mesh is installed while the load announces it.
    QObject::connect(
        loader, &MeshFileLoader::fileLoaded, loader,
        [adoption = wiring.meshAdoption, slot = wiring.loadedPathSlot](const std::string& path,
                                                                       vtkSmartPointer<vtkPolyData> polyData) {
            if (slot)
                *slot = QString::fromStdString(path);
            if (MeshAdoptionService* service = adoption ? adoption() : nullptr)
                service->adoptMesh(path, polyData);
        },
        Qt::DirectConnection);
}

void bindSession(const WorkspaceWiring& wiring)
{
    application::AppSessionController* session = wiring.hub ? wiring.hub->sessionController() : nullptr;
    if (!session || !wiring.workspace)
        return;
    if (WorkspaceModel* model = wiring.workspace->model()) {
        QObject::connect(model, &WorkspaceModel::undoRequested, session,
                         &application::AppSessionController::onUndoRequested);
        QObject::connect(model, &WorkspaceModel::redoRequested, session,
                         &application::AppSessionController::onRedoRequested);
        QObject::connect(model, &WorkspaceModel::welcomeRequested, session,
                         &application::AppSessionController::onWelcomeScreenRequested);
    }
    QObject::connect(wiring.workspace, &WorkspaceTemplate::stepChanged, session,
                     &application::AppSessionController::onWorkspaceStepChanged);
    if (MeshFileStore* store = wiring.context ? wiring.context->meshFileStore : nullptr)
        QObject::connect(store, &MeshFileStore::fileSaved, session, &application::AppSessionController::onFileSaved);
}

} // namespace

void wireWorkspace(const WorkspaceWiring& wiring)
{
    bindMeshAdoption(wiring);
    bindSession(wiring);
}

} // namespace infrastructure::connections

} // namespace fendral
