#pragma once

#include <vtkOrientationMarkerWidget.h>

class vtkRenderer;

namespace fendral::viewport {

// An orientation marker widget that hands out its own small renderer, so props other than
// the marker (the orientation cube's regions) can be drawn and picked in it.
class ViewportMarkerWidget : public vtkOrientationMarkerWidget {
public:
    static ViewportMarkerWidget* New();
    vtkTypeMacro(ViewportMarkerWidget, vtkOrientationMarkerWidget);

    vtkRenderer* markerRenderer() const { return Renderer; }

protected:
    ViewportMarkerWidget() = default;
    ~ViewportMarkerWidget() override = default;
};

} // namespace fendral::viewport
