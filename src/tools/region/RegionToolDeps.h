#pragma once

#include "core/geometry/Vec3.h"

#include <functional>

class vtkRenderer;

namespace fendral::core {
class CommandManager;
class EventBus;
class IMainThreadDispatcher;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
class ISceneView;
} // namespace fendral::mesh

namespace fendral::viewport {
class VtkWidget;
} // namespace fendral::viewport

namespace fendral::tools {

// What the region tools work with: plain pointers that outlive them, any may be null (the
// operations that need a missing one do nothing).
struct RegionToolDeps {
    mesh::IMeshModule* meshModule = nullptr;
    core::EventBus* eventBus = nullptr;
    viewport::VtkWidget* view = nullptr;
    core::CommandManager* commandManager = nullptr;
    // Brings the region push's worker results back to the GUI thread; null: pushes run inside
    // the request.
    core::IMainThreadDispatcher* dispatcher = nullptr;
    // The scene the loop commands add markers to; empty: the view's scene adapter.
    mesh::ISceneView* sceneView = nullptr;
    // The renderer the loop is drawn in; empty: the view's main renderer.
    std::function<vtkRenderer*()> renderer;
};

// The renderer, the scene and the render of a region tool, and its pick of the working mesh
// "default" at a display position. GUI thread only.
vtkRenderer* regionToolRenderer(const RegionToolDeps& deps);
mesh::ISceneView* regionToolScene(const RegionToolDeps& deps);
void renderRegionTool(const RegionToolDeps& deps);
bool pickWorkingSurface(const RegionToolDeps& deps, double x, double y, vtkRenderer* renderer, core::Vec3& point);

} // namespace fendral::tools
