#pragma once

namespace fendral {

class CommandManager;
class EventBus;
class MeshFileLoader;
class MeshFileStore;
class IMainThreadDispatcher;
class IMeshModule;
class ToolContainer;
class ToolManager;
class UpdateManager;
class VtkWidget;
class WorkspaceMarker;

namespace domain {
class PatientsManager;
}

// The services of the open workspace, as plain non-owning pointers, built by the workspace
// bootstrap. Every handler's dependency record is copied from it. The last three are null
// while the tool container is being built and are filled in right after; the bootstrap
// clears them again before the next workspace is built.
struct GlobalContext {
    EventBus* eventBus = nullptr;
    VtkWidget* vtkWidget = nullptr;
    MeshFileLoader* meshFileLoader = nullptr;
    MeshFileStore* meshFileStore = nullptr;
    IMeshModule* meshModule = nullptr;
    CommandManager* commandManager = nullptr;
    UpdateManager* updateManager = nullptr;
    IMainThreadDispatcher* dispatcher = nullptr;
    domain::PatientsManager* patientsManager = nullptr;
    ToolContainer* toolContainer = nullptr;
    ToolManager* toolManager = nullptr;
    WorkspaceMarker* markerObject = nullptr;
};

} // namespace fendral
