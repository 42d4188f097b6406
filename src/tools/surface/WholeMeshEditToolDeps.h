#pragma once

namespace fendral::core {
class CommandManager;
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
} // namespace fendral::mesh

namespace fendral::viewport {
class VtkWidget;
} // namespace fendral::viewport

namespace fendral::mesh {
class ISceneView;
} // namespace fendral::mesh

namespace fendral::tools::surface {

// What the densify, smoothing and uniform remesh tools work with: plain non-owning
// pointers, any of which may be null, that outlive the tools.
struct WholeMeshEditToolDeps {
    viewport::VtkWidget* view = nullptr;
    fendral::mesh::ISceneView* sceneView = nullptr;
    mesh::IMeshModule* meshModule = nullptr;
    core::CommandManager* commandManager = nullptr;
    core::EventBus* eventBus = nullptr;
};

} // namespace fendral::tools::surface
