#pragma once

class vtkProp;

namespace fendral::viewport {

// The splint pattern tool's spline overlay as the input router sees it: which control
// marker a picked prop is. Installed in the router by the splint pattern tool.
class ISplintPatternOverlay {
public:
    virtual ~ISplintPatternOverlay() = default;
    // The control-marker index of the prop, -1 when it is none of the markers.
    virtual int markerIndexForActor(vtkProp* prop) const = 0;
};

} // namespace fendral::viewport
