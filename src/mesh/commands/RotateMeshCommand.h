#pragma once

#include "mesh/commands/MeshMoveCommand.h"

#include <cstdint>

namespace fendral::mesh {

// Rotation about a principal axis (0 x, 1 y, 2 z; any other id: no rotation) through a
// centre.
class RotateMeshCommand : public MeshMoveCommand {
public:
    RotateMeshCommand(IMeshModule* module, fendral::mesh::ISceneView* scene, BodyPreview* bodyPreview,
                      std::int32_t axisId, double angleDegrees, double centerX, double centerY, double centerZ);

    std::string name() const override { return "ROTATE_MESH"; }
    QJsonObject toJson() const override;

protected:
    vtkSmartPointer<vtkTransform> parameterTransform() const override;

private:
    std::int32_t axisId_;
    double angleDegrees_;
    double center_[3];
};

} // namespace fendral::mesh
