#include "app/connections/AppSessionConnectionBinder.h"

#include "app/controllers/AppSessionController.h"
#include "mesh/MeshFileStore.h"
#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspaceTemplate.h"

namespace fendral {

namespace infrastructure::connections {

void AppSessionConnectionBinder::bind(WorkspaceTemplate* workspace, application::AppSessionController* session,
                                      MeshFileStore* store)
{
    if (!session || !workspace) {
        return;
    }
    if (WorkspaceModel* model = workspace->model()) {
        QObject::connect(model, &WorkspaceModel::undoRequested, session,
                         &application::AppSessionController::onUndoRequested);
        QObject::connect(model, &WorkspaceModel::redoRequested, session,
                         &application::AppSessionController::onRedoRequested);
        QObject::connect(model, &WorkspaceModel::welcomeRequested, session,
                         &application::AppSessionController::onWelcomeScreenRequested);
    }
    QObject::connect(workspace, &WorkspaceTemplate::stepChanged, session,
                     &application::AppSessionController::onWorkspaceStepChanged);
    if (store) {
        QObject::connect(store, &MeshFileStore::fileSaved, session, &application::AppSessionController::onFileSaved);
    }
}

} // namespace infrastructure::connections

} // namespace fendral
