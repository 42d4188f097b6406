#pragma once

namespace fendral::ui {
class AlignTool;
} // namespace fendral::ui

namespace fendral::app {

class MeshEditingController;

// Connects the alignment page to the mesh editing controller: activate, apply and flip each
// to the controller's slot of the same role (the controller is the connections' context).
class AlignConnectionBinder {
public:
    // Nothing for a null page or controller.
    static void bind(ui::AlignTool* panel, MeshEditingController* controller);
};

} // namespace fendral::app
