#pragma once

#include <vtkSmartPointer.h>

class vtkPolyData;

namespace fendral {

class EventBus;
class IMeshModule;
class Mesh;

} // namespace fendral

namespace fendral {
class ISceneView;
}

namespace fendral {

// How the whole-mesh edit commands find and replace the working mesh ("default").
// GUI thread only.
namespace tools {

// The working mesh, or null without module, handler or mesh.
Mesh* findWorkingMesh(IMeshModule* meshModule);

// Gives the mesh the surface itself (no copy), marks its mapper modified, publishes
// DefaultMeshSurfaceReplacedEvent on the bus when one is given and renders when a view is given.
void installWorkingSurface(Mesh& mesh, vtkSmartPointer<vtkPolyData> surface, fendral::ISceneView* sceneView,
                           EventBus* bus);

// Installs a deep copy of the snapshot's polydata, so the snapshot stays reusable.
void restoreWorkingSurface(Mesh& mesh, vtkPolyData* snapshot, fendral::ISceneView* sceneView, EventBus* bus);

} // namespace tools

} // namespace fendral
