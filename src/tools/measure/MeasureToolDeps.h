#pragma once

#include "viewport/PerimeterRingTargets.h"

#include <functional>
#include <vector>

class vtkRenderWindow;
class vtkRenderer;

namespace fendral::core {
class CommandManager;
class EventBus;
class IMainThreadDispatcher;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
class ISceneView;
class Mesh;
} // namespace fendral::mesh

namespace fendral::viewport {
class VtkWidget;
} // namespace fendral::viewport

namespace fendral::tools {

// What the measurement tools and the local brushes use of the workspace. The renderer,
// the render window and the ring pick targets come from the view when one is given; the
// explicit ones serve a view-less setup. Plain pointers, not owned; any may be null.
struct MeasureToolDeps {
    viewport::VtkWidget* view = nullptr;
    vtkRenderer* renderer = nullptr;
    vtkRenderWindow* renderWindow = nullptr;
    mesh::ISceneView* sceneView = nullptr;
    mesh::IMeshModule* meshModule = nullptr;
    core::EventBus* eventBus = nullptr;
    core::CommandManager* commandManager = nullptr;
    core::IMainThreadDispatcher* dispatcher = nullptr;
    std::function<void(std::vector<viewport::PerimeterRingTargets::Target>)> setRingTargets;

    vtkRenderer* mainRenderer() const;
    vtkRenderWindow* mainRenderWindow() const;
    mesh::ISceneView* scene() const;
    void publishRingTargets(std::vector<viewport::PerimeterRingTargets::Target> targets) const;
    // The working mesh ("default"), or null.
    mesh::Mesh* workingMesh() const;
    void render() const;
};

} // namespace fendral::tools
