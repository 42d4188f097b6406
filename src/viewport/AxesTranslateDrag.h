#pragma once

#include "viewport/MagneticSnap.h"

class AxesTranslationGizmo;
class EventBus;

// Drags one translation arrow of the axes gizmo: the cursor motion projected on the arrow's
// axis, snapped magnetically to 5 mm steps, moves the gizmo and is published as steps for
// the tool that moves the mesh. GUI thread only.
class AxesTranslateDrag {
public:
    // The axis (0 x, 1 y, 2 z) of the arrow under a display position, or -1.
    int hitTest(int x, int y) const;
    // Emphasises the axis's arrows; renders only when the highlighted axis changes.
    void highlight(int axis);
    void press(int axis, int x, int y, EventBus& bus);
    void move(int x, int y, EventBus& bus);
    void release(EventBus& bus);
    bool dragging() const { return dragging_; }
    int activeAxis() const { return activeAxis_; }

    AxesTranslationGizmo* gizmo = nullptr;

private:
    MagneticSnap snap_{5.0, 0.6, 1.2};
    double values_[3] = {0.0, 0.0, 0.0};
    double startValue_ = 0.0;
    double accumulated_ = 0.0;
    double lastSnapped_ = 0.0;
    double centreShift_[3] = {0.0, 0.0, 0.0};
    int activeAxis_ = -1;
    bool dragging_ = false;
    double last_[2] = {0.0, 0.0};
    int highlightedAxis_ = -1;
};
