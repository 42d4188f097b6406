#pragma once

#include "workspace/ProductFlags.h"

#include <QPointer>
#include <QString>

#include <memory>

namespace fendral::core {
class CommandManager;
} // namespace fendral::core

namespace fendral::mesh {
class MeshFileLoader;
class MeshFileStore;
class MeshModule;
class MeshQuickSaveService;
} // namespace fendral::mesh

namespace fendral::tools::headanalysis {
class ContrastColorHandler;
} // namespace fendral::tools::headanalysis

namespace fendral::viewport {
class VtkWidget;
} // namespace fendral::viewport

namespace fendral::workspace {
class MeshAdoptionService;
class ToolContainer;
class ToolManager;
class WorkspaceMarker;
class WorkspaceTemplate;
struct GlobalContext;
} // namespace fendral::workspace

namespace fendral::app {

// The objects of the open workspace, filled by the workspace bootstrap and released by
// the next build or at shutdown. The workspace widget and the 3D view belong to the shell
// window's widget tree and are only pointed at. Members are destroyed in reverse order of
// declaration, so every handler still finds the mesh model, the command manager and the
// mesh file store and loader alive. GUI thread only.
struct WorkspaceState {
    WorkspaceState();
    ~WorkspaceState();
    WorkspaceState(const WorkspaceState&) = delete;
    WorkspaceState& operator=(const WorkspaceState&) = delete;

    // Destroys the per-workspace objects (adoption service first, context last), then
    // takes the old 3D view out of its workspace and deletes it, and clears the texts.
    void releaseBackend();
    // Destroys the per-workspace objects only (adoption service first, context last); the
    // widgets stay with their owners. Used at shutdown.
    void releaseOwnedObjects();
    // The tools phase of the bootstrap has finished.
    bool hasBackend() const;

    QPointer<workspace::WorkspaceTemplate> workspace;
    QPointer<viewport::VtkWidget> vtkWidget;
    std::unique_ptr<workspace::GlobalContext> context;
    std::unique_ptr<mesh::MeshFileStore> meshFileStore;
    std::unique_ptr<mesh::MeshFileLoader> meshFileLoader;
    std::unique_ptr<mesh::MeshModule> meshModule;
    // Answers the contrast toggle of the import page and the C key for this workspace.
    std::unique_ptr<tools::headanalysis::ContrastColorHandler> contrastColor;
    std::unique_ptr<core::CommandManager> commandManager;
    std::unique_ptr<workspace::WorkspaceMarker> markerObject;
    std::unique_ptr<workspace::ToolContainer> toolContainer;
    std::unique_ptr<workspace::ToolManager> toolManager;
    std::unique_ptr<mesh::MeshQuickSaveService> quickSave;
    std::unique_ptr<workspace::MeshAdoptionService> meshAdoption;
    QString workspaceName;
    // The path of the last file loaded into the workspace.
    QString loadedPath;
    workspace::ProductFlags flags;
    QString productName;
};

} // namespace fendral::app
