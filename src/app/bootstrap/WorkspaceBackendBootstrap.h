#pragma once

#include "workspace/ProductFlags.h"

#include <QPointer>
#include <QString>

#include <memory>

namespace fendral::tools::alignmenthistory {
class HeadAlignmentHistorySyncService;
} // namespace fendral::tools::alignmenthistory

namespace fendral::tools::headanalysis {
class AlignmentPersistenceService;
} // namespace fendral::tools::headanalysis

namespace fendral::app {
class AppShellWindow;
struct WorkspaceState;
class ControllerHub;
} // namespace fendral::app

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::infrastructure {
class InfrastructureManager;
} // namespace fendral::infrastructure

namespace fendral::services {
class UpdateManager;
class PatientsManager;
} // namespace fendral::services

namespace fendral::ui {
class QtMainThreadDispatcher;
} // namespace fendral::ui

namespace fendral::viewport {
class VtkWidget;
} // namespace fendral::viewport

namespace fendral::workspace {
class ToolSystem;
class WorkspaceTemplate;
struct GlobalContext;
} // namespace fendral::workspace

namespace fendral::app {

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
        std::shared_ptr<core::EventBus> bus;
        AppShellWindow* shell = nullptr;
        ControllerHub* hub = nullptr;
        infrastructure::InfrastructureManager* infrastructure = nullptr;
        services::PatientsManager* patients = nullptr;
        services::UpdateManager* updates = nullptr;
        workspace::ToolSystem* toolSystem = nullptr;
        // Handed each workspace's services and subscribed again at every build.
        tools::headanalysis::AlignmentPersistenceService* alignmentPersistence = nullptr;
        // Given each workspace's command history and file loader and subscribed again at
        // every build.
        tools::alignmenthistory::HeadAlignmentHistorySyncService* alignmentHistorySync = nullptr;
        // The application manager's dispatcher; made on the first build and kept.
        std::unique_ptr<ui::QtMainThreadDispatcher>* dispatcher = nullptr;
    };

    WorkspaceBackendBootstrap(WorkspaceState* state, Dependencies deps);
    ~WorkspaceBackendBootstrap();
    WorkspaceBackendBootstrap(const WorkspaceBackendBootstrap&) = delete;
    WorkspaceBackendBootstrap& operator=(const WorkspaceBackendBootstrap&) = delete;

    void run(workspace::WorkspaceTemplate* workspace, const QString& name);
    // Ends the open workspace without building another, before a screen of the shell window
    // that is no product workspace (Compare Models) takes its place and its widget, with the
    // 3D view the tools draw into, is deleted: cancels a build still posted, releases the
    // workspace as the UI phase does, and subscribes the services that outlive workspaces
    // again. Does nothing more when no workspace was built.
    void endWorkspace();

    int runCount() const { return runCounter_; }
    workspace::WorkspaceTemplate* pendingWorkspace() const;

private:
    // The teardown half of the UI phase: from the teardown announcement to releasing the
    // workspace's objects.
    void releaseWorkspace();
    void phaseUi(int runNumber);
    void phaseToolsAndWire(int runNumber);
    // The steps of phaseToolsAndWire, in their order.
    void createWorkspaceServices(core::EventBus* bus);
    workspace::GlobalContext* createGlobalContext(core::EventBus* bus, viewport::VtkWidget* view);
    void createQuickSave(core::EventBus* bus);
    void createToolsAndBindHub(core::EventBus* bus, workspace::GlobalContext* context,
                               workspace::WorkspaceTemplate* workspace, viewport::VtkWidget* view);
    void createMeshAdoption(core::EventBus* bus, viewport::VtkWidget* view);
    void wireTheWorkspace(core::EventBus* bus, workspace::GlobalContext* context,
                          workspace::WorkspaceTemplate* workspace);
    void registerAxesDrag(core::EventBus* bus, viewport::VtkWidget* view);

    WorkspaceState* state_ = nullptr;
    Dependencies deps_;
    int runCounter_ = 0;
    QPointer<workspace::WorkspaceTemplate> pending_;
    QString pendingName_;
    workspace::ProductFlags pendingFlags_;
    // Posted phases test it, so none runs after the bootstrap is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Clears the viewport interaction layer's references to the workspace (nothing without one).
void detachToolSystemContext(WorkspaceState* state, workspace::ToolSystem* toolSystem);

} // namespace fendral::app
