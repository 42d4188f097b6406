#pragma once

namespace fendral {

class MeshFileStore;
class WorkspaceTemplate;

namespace application {
class AppSessionController;
}

namespace infrastructure::connections {

// Routes the workspace's undo, redo, welcome and step-change requests and the store's
// saved files to the session controller.
class AppSessionConnectionBinder {
public:
    static void bind(WorkspaceTemplate* workspace, application::AppSessionController* controller, MeshFileStore* store);
};

} // namespace infrastructure::connections

} // namespace fendral
