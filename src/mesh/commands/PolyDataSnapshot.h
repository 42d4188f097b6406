#pragma once

#include <vtkSmartPointer.h>

class vtkLinearTransform;
class vtkPolyData;

namespace fendral::mesh {
class IMeshModule;
class Mesh;
class PointChanges;
} // namespace fendral::mesh

namespace fendral::mesh {
class ISceneView;
} // namespace fendral::mesh

// Small steps shared by the mesh commands. GUI thread only.

namespace fendral::mesh {

// Deep-copies the snapshot into the target and marks it modified, so mappers and actors
// that show the target keep showing the same object. Nothing when either is null.
void restorePolyData(vtkPolyData* target, vtkPolyData* snapshot);

// Gives the mesh's mapper its polydata again and updates it, after the contents changed.
void refeedMapper(Mesh& mesh);

enum class ChangeSide { before, after };

// Writes that side of the changes into the working mesh "default" in place and re-feeds its
// mapper. False without a working mesh; throws std::runtime_error, leaving the mesh alone,
// when the changes no longer fit it (it was replaced outside the history).
bool writeIntoWorkingMesh(const IMeshModule* module, const PointChanges& changes, ChangeSide side);

// Moves the points of the polydata by the transform, in place.
void bakeTransform(vtkPolyData* polyData, vtkLinearTransform* transform);

// The working mesh "default", or null (also for a null module).
Mesh* workingMesh(const IMeshModule* module);

// Stores a deep copy of the mesh as the working mesh "default" and swaps its actor in the
// scene for the old one. Nothing without a mesh handler.
void replaceWorkingMesh(IMeshModule* module, fendral::mesh::ISceneView* scene, const Mesh& mesh);

} // namespace fendral::mesh
