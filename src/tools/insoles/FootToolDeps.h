#pragma once

#include <functional>

class vtkRenderer;

namespace fendral::core {
class CommandManager;
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
class ISceneView;
struct BodyPreview;
} // namespace fendral::mesh

namespace fendral::tools::insoles {

// What the AFO alignment and toe cap handlers work with; none of it is owned, all of it
// outlives the handler. mainRenderer gives null while the view has none.
struct FootToolDeps {
    core::EventBus* bus = nullptr;
    core::CommandManager* commandManager = nullptr;
    mesh::IMeshModule* meshModule = nullptr;
    mesh::ISceneView* sceneView = nullptr;
    mesh::BodyPreview* bodyPreview = nullptr;
    std::function<vtkRenderer*()> mainRenderer;
};

} // namespace fendral::tools::insoles
