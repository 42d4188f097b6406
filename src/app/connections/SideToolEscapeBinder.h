#pragma once

namespace fendral::viewport {
class VtkWidget;
} // namespace fendral::viewport

namespace fendral::workspace {
class WorkspaceModel;
} // namespace fendral::workspace

namespace fendral::app {

// Escape in a workspace first ends the measurement or brush tool active in the view's
// toolbar; only when none is active does the workspace go on to ask whether to close. An
// escape route installed earlier is asked first. The view must outlive the model's hook or
// be a child of the workspace (it is held by a guarded pointer). GUI thread only.
class SideToolEscapeBinder {
public:
    // Nothing for a null view or model.
    static void bind(viewport::VtkWidget* view, workspace::WorkspaceModel* model);
};

} // namespace fendral::app
