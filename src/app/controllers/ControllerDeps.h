#pragma once

class QObject;

namespace fendral {

class CommandManager;
class EventBus;
class IMeshModule;
class MeshFileStore;
class ToolContainer;
class ToolManager;
class VtkWidget;
class WorkspaceMarker;
class WorkspaceTemplate;
struct GlobalContext;

} // namespace fendral

namespace fendral {
class ISceneView;
}

namespace fendral {

namespace application {

// What the application controllers see of the open workspace: plain, non-owning pointers,
// all null (but the bus) between workspaces.
struct ControllerDeps {
    EventBus* bus = nullptr;
    MeshFileStore* meshFileStore = nullptr;
    IMeshModule* meshModule = nullptr;
    VtkWidget* vtkWidget = nullptr;
    fendral::ISceneView* sceneView = nullptr;
    WorkspaceTemplate* workspace = nullptr;
    ToolContainer* toolContainer = nullptr;
    CommandManager* commandManager = nullptr;
    WorkspaceMarker* markerObject = nullptr;
    ToolManager* toolManager = nullptr;
    QObject* context = nullptr;
    GlobalContext* globalContext = nullptr;
};

// The dependencies of a built workspace, taken from its context; the 3D view's scene
// adapter when there is a view.
ControllerDeps makeWorkspaceWiring(GlobalContext* context, WorkspaceTemplate* workspace, QObject* contextObject);

} // namespace application

} // namespace fendral
