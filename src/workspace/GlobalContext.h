#pragma once

namespace fendral::core {
class CommandManager;
class EventBus;
class IMainThreadDispatcher;
} // namespace fendral::core

namespace fendral::mesh {
class MeshFileLoader;
class MeshFileStore;
class IMeshModule;
} // namespace fendral::mesh

namespace fendral::services {
class UpdateManager;
class PatientsManager;
} // namespace fendral::services

namespace fendral::viewport {
class VtkWidget;
} // namespace fendral::viewport

namespace fendral::workspace {

class ToolContainer;
class ToolManager;
class WorkspaceMarker;

// The services of the open workspace, as plain non-owning pointers, built by the workspace
// bootstrap. Every handler's dependency record is copied from it. The last three are null
// while the tool container is being built and are filled in right after; the bootstrap
// clears them again before the next workspace is built.
struct GlobalContext {
    core::EventBus* eventBus = nullptr;
    viewport::VtkWidget* vtkWidget = nullptr;
    mesh::MeshFileLoader* meshFileLoader = nullptr;
    mesh::MeshFileStore* meshFileStore = nullptr;
    mesh::IMeshModule* meshModule = nullptr;
    core::CommandManager* commandManager = nullptr;
    services::UpdateManager* updateManager = nullptr;
    core::IMainThreadDispatcher* dispatcher = nullptr;
    services::PatientsManager* patientsManager = nullptr;
    ToolContainer* toolContainer = nullptr;
    ToolManager* toolManager = nullptr;
    WorkspaceMarker* markerObject = nullptr;
};

} // namespace fendral::workspace
