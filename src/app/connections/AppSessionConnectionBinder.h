#pragma once

namespace fendral::app {
class AppSessionController;
} // namespace fendral::app

namespace fendral::mesh {
class MeshFileStore;
} // namespace fendral::mesh

namespace fendral::workspace {
class WorkspaceTemplate;
} // namespace fendral::workspace

namespace fendral::app {

// Routes the workspace's undo, redo, welcome and step-change requests and the store's
// saved files to the session controller.
class AppSessionConnectionBinder {
public:
    static void bind(workspace::WorkspaceTemplate* workspace, AppSessionController* controller,
                     mesh::MeshFileStore* store);
};

} // namespace fendral::app
