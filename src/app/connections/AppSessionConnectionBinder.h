#pragma once

namespace fendral::app {
class AppSessionController;
class ControllerHub;
} // namespace fendral::app

namespace fendral::mesh {
class MeshFileStore;
} // namespace fendral::mesh

namespace fendral::workspace {
class WorkspaceTemplate;
} // namespace fendral::workspace

namespace fendral::app {

// Routes the workspace's undo, redo and welcome requests and the store's saved files to the
// session controller, and the workspace's dark-mode switch to the hub. The step change
// reaches the controller through the workspace-step binder, after the tools heard of it.
class AppSessionConnectionBinder {
public:
    // Nothing without a workspace or controller; hub and store may be null.
    static void bind(workspace::WorkspaceTemplate* workspace, AppSessionController* controller, ControllerHub* hub,
                     mesh::MeshFileStore* store);
};

} // namespace fendral::app
