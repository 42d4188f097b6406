#pragma once

#include <QString>

namespace fendral::mesh {
class ISceneView;
} // namespace fendral::mesh

namespace fendral::tools {

// What the import step needs of the 3D view: the heads-up line, the camera and the scene.
// GUI thread only.
class IImportView {
public:
    virtual ~IImportView() = default;

    virtual void setHudInfoMessage(const QString& key, const QString& html) = 0;
    virtual void resetCameraToScene() = 0;
    // Frames the bounds (x min, x max, y min, y max, z min, z max) so they fill the view,
    // seen from the direction viewFrom (from the region towards the camera; null keeps the
    // camera's direction).
    virtual void frameBounds(const double bounds[6], const double* viewFrom) = 0;
    // May be null.
    virtual mesh::ISceneView* sceneView() = 0;
};

} // namespace fendral::tools
