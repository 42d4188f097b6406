#pragma once

#include <array>

class vtkProp;
class vtkRenderer;

namespace fendral::viewport {

// What the strap slot drag needs of the strap slot tool's overlay: which slot (and whether
// its rotation part) a picked prop belongs to, the slot centre, and switching a slot's
// pickability off while it is dragged.
class IStrapSlotOverlay {
public:
    struct Part {
        int slot = -1;
        bool rotate = false;
    };

    virtual ~IStrapSlotOverlay() = default;
    // The renderer the overlay draws in; null means the main renderer.
    virtual vtkRenderer* renderer() const = 0;
    virtual Part partOf(vtkProp* prop) const = 0;
    virtual std::array<double, 3> slotCentre(int slot) const = 0;
    virtual void setSlotPickable(int slot, bool pickable) = 0;
};

} // namespace fendral::viewport
