#include "app/connections/AppSessionConnectionBinder.h"

#include "app/controllers/AppSessionController.h"
#include "app/controllers/ControllerHub.h"
#include "mesh/MeshFileStore.h"
#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspaceTemplate.h"

#include <QPointer>

#include <functional>
#include <utility>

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
        // Undo and Escape first ask the leg edge curl tool for its uncommitted edits.
        model->undoAvailable = [session = QPointer<AppSessionController>(session)]() {
            return session && session->canUndoLegEdgeCurl();
        };
        std::function<bool()> earlier = std::move(model->escapeHook);
        model->escapeHook = [earlier = std::move(earlier), session = QPointer<AppSessionController>(session)]() {
            if (session && session->cancelLegEdgeCurlInteraction())
                return true;
            return earlier && earlier();
        };
    }
    if (store) {
        QObject::connect(store, &mesh::MeshFileStore::fileSaved, session, &AppSessionController::onFileSaved);
    }
}

} // namespace fendral::app
