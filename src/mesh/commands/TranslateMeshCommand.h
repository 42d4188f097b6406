/*
 * Declares a mesh move defined by nothing but a fixed offset, on top of MeshMoveCommand.
 */
#pragma once

#include "mesh/commands/MeshMoveCommand.h"

namespace fendral::mesh {

// Translation by an offset in millimetres.
class TranslateMeshCommand : public MeshMoveCommand {
public:
    TranslateMeshCommand(IMeshModule* module, fendral::mesh::ISceneView* scene, BodyPreview* bodyPreview, double tx,
                         double ty, double tz);

    std::string name() const override { return "TRANSLATE_MESH"; }
    QJsonObject toJson() const override;

protected:
    // Builds a new transform on each call, so changing the result leaves the command's offset
    // alone.
    vtkSmartPointer<vtkTransform> parameterTransform() const override;

private:
    double offset_[3];
};

} // namespace fendral::mesh
