#pragma once

#include "tools/import/IImportView.h"

namespace fendral::viewport {
class VtkWidget;
} // namespace fendral::viewport

namespace fendral::tools {

// The import step's view on the workspace's 3D view widget (which must outlive it).
class VtkWidgetImportView : public IImportView {
public:
    explicit VtkWidgetImportView(viewport::VtkWidget* widget);

    void setHudInfoMessage(const QString& key, const QString& html) override;
    void resetCameraToScene() override;
    void frameBounds(const double bounds[6], const double* viewFrom) override;
    mesh::ISceneView* sceneView() override;

private:
    viewport::VtkWidget* widget_ = nullptr;
};

} // namespace fendral::tools
