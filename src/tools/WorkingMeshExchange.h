#pragma once

#include <vtkSmartPointer.h>

class vtkPolyData;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
class Mesh;
} // namespace fendral::mesh

namespace fendral::mesh {
class ISceneView;
} // namespace fendral::mesh

namespace fendral::tools {

// How the whole-mesh edit commands find and replace the working mesh ("default").
// GUI thread only.

// The working mesh, or null without module, handler or mesh.
mesh::Mesh* findWorkingMesh(mesh::IMeshModule* meshModule);

// Gives the mesh the surface itself (no copy), marks its mapper modified, publishes
// DefaultMeshSurfaceReplacedEvent on the bus when one is given and renders when a view is given.
void installWorkingSurface(mesh::Mesh& mesh, vtkSmartPointer<vtkPolyData> surface, fendral::mesh::ISceneView* sceneView,
                           core::EventBus* bus);

// Installs a deep copy of the snapshot's polydata, so the snapshot stays reusable.
void restoreWorkingSurface(mesh::Mesh& mesh, vtkPolyData* snapshot, fendral::mesh::ISceneView* sceneView,
                           core::EventBus* bus);

} // namespace fendral::tools
