#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace fendral::viewport {

// One angle of a rotating tool that the user may type in.
struct AngleField {
    std::int32_t axis = 0; // the field's id; the rotating tools use 0, 1, 2
    std::string label; // shown beside the box, e.g. "X"
    double value = 0.0; // degrees
    double minimum = -360.0;
    double maximum = 360.0;
    std::array<double, 3> color = {1.0, 1.0, 1.0};
};

// Implemented by the tools that rotate something with a gizmo, so the angle box can show
// and edit their angles. Called on the GUI thread only.
class IGizmoAngleTarget {
public:
    virtual ~IGizmoAngleTarget() = default;

    // The angles that can be typed in now; empty when the target shows no gizmo.
    virtual std::vector<AngleField> angleFields() const = 0;
    // The axis the user is working on, or -1.
    virtual int activeAxis() const = 0;
    // Render-window pixel position (device pixels, origin bottom left) next to which the
    // box sits; false when there is none.
    virtual bool anchorDisplayPosition(int& x, int& y) const = 0;
    virtual void beginAngleEdit(int axis) = 0;
    // Applies an absolute angle now; called any number of times during an edit.
    virtual void setAngle(int axis, double degrees) = 0;
    // With commit the change is kept and recorded; without, it is discarded (the box has
    // set the start angle back first).
    virtual void endAngleEdit(int axis, bool commit) = 0;
};

} // namespace fendral::viewport
