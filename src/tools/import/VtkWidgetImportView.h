#pragma once

#include "tools/import/IImportView.h"

namespace fendral {

class VtkWidget;

// The import step's view on the workspace's 3D view widget (which must outlive it).
class VtkWidgetImportView : public IImportView {
public:
    explicit VtkWidgetImportView(VtkWidget* widget);

    void setHudInfoMessage(const QString& key, const QString& html) override;
    void resetCameraToScene() override;
    void frameBounds(const double bounds[6]) override;
    ISceneView* sceneView() override;

private:
    VtkWidget* widget_ = nullptr;
};

} // namespace fendral
