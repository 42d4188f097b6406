#include "app/connections/AppSessionConnectionBinder.h"

#include "app/controllers/AppSessionController.h"
#include "app/controllers/ControllerHub.h"
#include "mesh/MeshFileStore.h"
#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspaceTemplate.h"

namespace fendral::app {

void AppSessionConnectionBinder::bind(workspace::WorkspaceTemplate* workspace, AppSessionController* session,
                                      ControllerHub* hub, mesh::MeshFileStore* store)
{
    if (!session || !workspace) {
        return;
    }
    if (hub) {
        QObject::connect(workspace, &workspace::WorkspaceTemplate::darkModeToggled, hub,
                         &ControllerHub::workspaceDarkModeChanged);
    }
    if (workspace::WorkspaceModel* model = workspace->model()) {
        QObject::connect(model, &workspace::WorkspaceModel::undoRequested, session,
                         &AppSessionController::onUndoRequested);
        QObject::connect(model, &workspace::WorkspaceModel::redoRequested, session,
                         &AppSessionController::onRedoRequested);
        QObject::connect(model, &workspace::WorkspaceModel::welcomeRequested, session,
                         &AppSessionController::onWelcomeScreenRequested);
    }
    if (store) {
        QObject::connect(store, &mesh::MeshFileStore::fileSaved, session, &AppSessionController::onFileSaved);
    }
}

} // namespace fendral::app
