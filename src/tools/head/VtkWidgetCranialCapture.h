#pragma once

#include "tools/head/CranialViewCapture.h"

#include <QPointer>

namespace fendral::viewport {
class VtkWidget;
} // namespace fendral::viewport

namespace fendral::tools {

// The cranial capture's camera presets and screenshots on the workspace's 3D view. The
// scan's front is +y and its top +z; the named views look at the mesh's bounding-box
// centre from three times its half-diagonal away. A capture shows only the given props on
// white, hides the orientation cube, trims the white margins and puts everything back.
// Does nothing once the view is gone. GUI thread only.
class VtkWidgetCranialCapture : public ICranialViewCapture {
public:
    explicit VtkWidgetCranialCapture(viewport::VtkWidget* view);

    vtkCamera* activeCamera() override;
    void render() override;
    void applyNamedCameraView(vtkPolyData* mesh, const QString& key) override;
    void setStandardTopView(vtkPolyData* mesh) override;
    QImage captureViewportImage(vtkActor* meshActor, const std::vector<vtkSmartPointer<vtkProp>>& extraProps) override;

private:
    QPointer<viewport::VtkWidget> view_;
};

// The smallest rectangle holding every pixel that is not white, as 32-bit RGB; the image
// itself when it is all white or null.
QImage trimWhiteBorder(const QImage& image);

} // namespace fendral::tools
