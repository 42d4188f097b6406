#pragma once

namespace fendral {

class CommandManager;
class EventBus;
class IMeshModule;
class VtkWidget;

} // namespace fendral

namespace fendral {
class ISceneView;
}

namespace fendral {

// What the densify, smoothing and uniform remesh tools work with: plain non-owning
// pointers, any of which may be null, that outlive the tools.
struct WholeMeshEditToolDeps {
    VtkWidget* view = nullptr;
    fendral::ISceneView* sceneView = nullptr;
    IMeshModule* meshModule = nullptr;
    CommandManager* commandManager = nullptr;
    EventBus* eventBus = nullptr;
};

} // namespace fendral
