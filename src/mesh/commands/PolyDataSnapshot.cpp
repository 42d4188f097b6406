/*
 * Changes polydata in place and looks up or swaps the working mesh on behalf of the mesh commands.
 * Restoring and baking overwrite the contents of an existing polydata object, so pointers to it
 * stay valid. replaceWorkingMesh exchanges the stored mesh itself, so a pointer from an earlier
 * workingMesh call must be looked up again afterwards.
 */
#include "mesh/commands/PolyDataSnapshot.h"

#include "mesh/IMeshModule.h"
#include "mesh/ISceneView.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/PointChanges.h"

#include <vtkActor.h>
#include <vtkLinearTransform.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkTransformPolyDataFilter.h>

#include <stdexcept>

namespace fendral::mesh {

void restorePolyData(vtkPolyData* target, vtkPolyData* snapshot)
{
    if (!target || !snapshot) {
        return;
    }
    target->DeepCopy(snapshot);
    target->Modified();
}

void refeedMapper(Mesh& mesh)
{
    if (mesh.mapper) {
        mesh.mapper->SetInputData(mesh.polyData);
        mesh.mapper->Update();
    }
}

bool writeIntoWorkingMesh(const IMeshModule* module, const PointChanges& changes, ChangeSide side)
{
    Mesh* mesh = workingMesh(module);
    if (!mesh || !mesh->polyData) {
        return false;
    }
    const bool written =
        side == ChangeSide::before ? changes.restoreBefore(mesh->polyData) : changes.restoreAfter(mesh->polyData);
    // A missing mesh is reported by false, but a mesh that does not match the changes throws,
    // before the mapper is touched.
    if (!written) {
        throw std::runtime_error("the working surface no longer has the points this edit changed");
    }
    refeedMapper(*mesh);
    return true;
}

// The motion adds to what the points already hold: with a shift of 10 in z, (1, 2, 3) becomes (1,
// 2, 13), and a second call makes it (1, 2, 23).
void bakeTransform(vtkPolyData* polyData, vtkLinearTransform* transform)
{
    if (!polyData || !transform) {
        return;
    }
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetInputData(polyData);
    filter->SetTransform(transform);
    filter->Update();
    polyData->DeepCopy(filter->GetOutput());
    polyData->Modified();
}

Mesh* workingMesh(const IMeshModule* module)
{
    if (!module || !module->meshHandler()) {
        return nullptr;
    }
    return module->meshHandler()->getMesh("default");
}

void replaceWorkingMesh(IMeshModule* module, fendral::mesh::ISceneView* scene, const Mesh& mesh)
{
    MeshHandler* meshes = module ? module->meshHandler() : nullptr;
    if (!meshes) {
        return;
    }
    // The old actor has to leave the scene while the old mesh can still be looked up to reach it.
    if (const Mesh* working = workingMesh(module); working && working->actor && scene) {
        scene->removeProp(working->actor);
    }
    meshes->removeMesh("default");
    meshes->setMesh("default", mesh);
    // Looked up afresh, because the actor to show is that of the stored copy, not that of the mesh
    // passed in.
    if (const Mesh* working = workingMesh(module); working && working->actor && scene) {
        scene->addProp(working->actor);
    }
}

} // namespace fendral::mesh
