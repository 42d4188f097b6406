/*
 * Supplies MeshMoveCommand with a rotation built from the stored axis, angle and centre, and
 * writes the same parameters as JSON.
 */
#include "mesh/commands/RotateMeshCommand.h"

#include <vtkTransform.h>

namespace fendral::mesh {

RotateMeshCommand::RotateMeshCommand(IMeshModule* module, fendral::mesh::ISceneView* scene, BodyPreview* bodyPreview,
                                     std::int32_t axisId, double angleDegrees, double centerX, double centerY,
                                     double centerZ)
    : MeshMoveCommand(module, scene, bodyPreview)
    , axisId_(axisId)
    , angleDegrees_(angleDegrees)
    , center_{centerX, centerY, centerZ}
{ }

vtkSmartPointer<vtkTransform> RotateMeshCommand::parameterTransform() const
{
    auto transform = vtkSmartPointer<vtkTransform>::New();
    // Other ids would index outside axis, so they get the identity that a new vtkTransform starts
    // with.
    if (axisId_ < 0 || axisId_ > 2) {
        return transform;
    }
    double axis[3] = {0.0, 0.0, 0.0};
    axis[axisId_] = 1.0;
    // vtkTransform premultiplies by default, so the last call acts on a point first. With centre
    // (1, 0, 0) and 90 degrees about z, (2, 0, 0) goes to (1, 0, 0), then (0, 1, 0), then (1, 1,
    // 0).
    transform->Translate(center_[0], center_[1], center_[2]);
    transform->RotateWXYZ(angleDegrees_, axis);
    transform->Translate(-center_[0], -center_[1], -center_[2]);
    return transform;
}

QJsonObject RotateMeshCommand::toJson() const
{
    return QJsonObject{{"type", "ROTATE_MESH"}, {"axisId", axisId_},     {"angleDegrees", angleDegrees_},
                       {"centerX", center_[0]}, {"centerY", center_[1]}, {"centerZ", center_[2]}};
}

} // namespace fendral::mesh
