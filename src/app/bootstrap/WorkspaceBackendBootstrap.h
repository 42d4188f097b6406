#pragma once

#include "workspace/ProductFlags.h"

#include <QPointer>
#include <QString>

#include <memory>

namespace fendral {

class AppShellWindow;
class EventBus;
class InfrastructureManager;
class QtMainThreadDispatcher;
class ToolSystem;
class UpdateManager;
class WorkspaceTemplate;
struct GlobalContext;
struct WorkspaceState;

namespace application {
class ControllerHub;
}
namespace domain {
class PatientsManager;
}

namespace application {

// Builds everything behind a product workspace widget the shell window opened, in two
// phases posted to the GUI event loop; only the latest request builds, and the widget of a
// request that was overtaken is deleted later.
//   UI phase: announce the teardown, unbind the controllers, end the active tool, drop
//   every workspace-lifetime subscription, release the previous workspace's objects, put a
//   new 3D view into the workspace, show it and cover the build with the busy overlay.
//   Tools phase: command manager, mesh file store and loader, mesh model, context, quick
//   save (with the save-model dialog as its path prompt), tool container with its
//   subscriptions, active-tool switch, the controllers, mesh adoption, the panel wiring and
//   the product connectors; then the busy overlay closes and WorkspaceSelectedEvent names
//   the workspace.
// Without a shell window both phases run at once. Every missing collaborator skips the
// steps that need it. GUI thread only.
class WorkspaceBackendBootstrap {
public:
    struct Dependencies {
        std::shared_ptr<EventBus> bus;
        AppShellWindow* shell = nullptr;
        ControllerHub* hub = nullptr;
        InfrastructureManager* infrastructure = nullptr;
        domain::PatientsManager* patients = nullptr;
        UpdateManager* updates = nullptr;
        ToolSystem* toolSystem = nullptr;
        // The application manager's dispatcher; made on the first build and kept.
        std::unique_ptr<QtMainThreadDispatcher>* dispatcher = nullptr;
    };

    WorkspaceBackendBootstrap(WorkspaceState* state, Dependencies deps);
    ~WorkspaceBackendBootstrap();
    WorkspaceBackendBootstrap(const WorkspaceBackendBootstrap&) = delete;
    WorkspaceBackendBootstrap& operator=(const WorkspaceBackendBootstrap&) = delete;

    void run(WorkspaceTemplate* workspace, const QString& name);

    int runCount() const { return runCounter_; }
    WorkspaceTemplate* pendingWorkspace() const;

private:
    void phaseUi(int runNumber);
    void phaseToolsAndWire(int runNumber);
    void wireConnectors(WorkspaceTemplate* workspace, const ProductFlags& flags, GlobalContext* context);

    WorkspaceState* state_ = nullptr;
    Dependencies deps_;
    int runCounter_ = 0;
    QPointer<WorkspaceTemplate> pending_;
    QString pendingName_;
    ProductFlags pendingFlags_;
    // Posted phases test it, so none runs after the bootstrap is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Clears the viewport interaction layer's references to the workspace (nothing without one).
void detachToolSystemContext(WorkspaceState* state, ToolSystem* toolSystem);

} // namespace application

} // namespace fendral
