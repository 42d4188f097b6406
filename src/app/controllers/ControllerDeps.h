#pragma once

class QObject;

namespace fendral::core {
class CommandManager;
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
class MeshFileStore;
} // namespace fendral::mesh

namespace fendral::viewport {
class VtkWidget;
} // namespace fendral::viewport

namespace fendral::workspace {
class ToolContainer;
class ToolManager;
class WorkspaceMarker;
class WorkspaceTemplate;
struct GlobalContext;
} // namespace fendral::workspace

namespace fendral::mesh {
class ISceneView;
} // namespace fendral::mesh

namespace fendral::app {

// What the application controllers see of the open workspace: plain, non-owning pointers,
// all null (but the bus) between workspaces.
struct ControllerDeps {
    core::EventBus* bus = nullptr;
    mesh::MeshFileStore* meshFileStore = nullptr;
    mesh::IMeshModule* meshModule = nullptr;
    viewport::VtkWidget* vtkWidget = nullptr;
    fendral::mesh::ISceneView* sceneView = nullptr;
    workspace::WorkspaceTemplate* workspace = nullptr;
    workspace::ToolContainer* toolContainer = nullptr;
    core::CommandManager* commandManager = nullptr;
    workspace::WorkspaceMarker* markerObject = nullptr;
    workspace::ToolManager* toolManager = nullptr;
    QObject* context = nullptr;
    workspace::GlobalContext* globalContext = nullptr;
};

// The dependencies of a built workspace, taken from its context; the 3D view's scene
// adapter when there is a view.
ControllerDeps makeWorkspaceWiring(workspace::GlobalContext* context, workspace::WorkspaceTemplate* workspace,
                                   QObject* contextObject);

} // namespace fendral::app
