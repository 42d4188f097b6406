/*
 * Supplies MeshMoveCommand with a translation built from the stored offset, and writes the same
 * offset as JSON.
 */
#include "mesh/commands/TranslateMeshCommand.h"

#include <vtkTransform.h>

namespace fendral::mesh {

TranslateMeshCommand::TranslateMeshCommand(IMeshModule* module, fendral::mesh::ISceneView* scene,
                                           BodyPreview* bodyPreview, double tx, double ty, double tz)
    : MeshMoveCommand(module, scene, bodyPreview)
    , offset_{tx, ty, tz}
{ }

vtkSmartPointer<vtkTransform> TranslateMeshCommand::parameterTransform() const
{
    auto transform = vtkSmartPointer<vtkTransform>::New();
    // A new vtkTransform is the identity, so the result is the offset alone: (1, 1, 1) with offset
    // (0, 0, 5) becomes (1, 1, 6).
    transform->Translate(offset_[0], offset_[1], offset_[2]);
    return transform;
}

QJsonObject TranslateMeshCommand::toJson() const
{
    return QJsonObject{{"type", "TRANSLATE_MESH"}, {"tx", offset_[0]}, {"ty", offset_[1]}, {"tz", offset_[2]}};
}

} // namespace fendral::mesh
