#pragma once

#include "viewport/MagneticSnap.h"

#include <memory>

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {
class AxesTranslationGizmo;
} // namespace fendral::mesh

namespace fendral::viewport {

class TranslationDistanceOverlay;

// Drags one translation arrow of the axes gizmo: the cursor motion projected on the arrow's
// axis, snapped magnetically to 5 mm steps, moves the gizmo and is published as steps for
// the tool that moves the mesh. While dragging, a distance read-out rides along the axis.
// GUI thread only.
class AxesTranslateDrag {
public:
    AxesTranslateDrag();
    ~AxesTranslateDrag();
    AxesTranslateDrag(const AxesTranslateDrag&) = delete;
    AxesTranslateDrag& operator=(const AxesTranslateDrag&) = delete;

    // The axis (0 x, 1 y, 2 z) of the arrow under a display position, or -1.
    int hitTest(int x, int y) const;
    // Emphasises the axis's arrows; renders only when the highlighted axis changes.
    void highlight(int axis);
    void press(int axis, int x, int y, core::EventBus& bus);
    void move(int x, int y, core::EventBus& bus);
    void release(core::EventBus& bus);
    bool dragging() const { return dragging_; }
    int activeAxis() const { return activeAxis_; }
    // Null until the first drag in a renderer.
    const TranslationDistanceOverlay* overlay() const { return overlay_.get(); }

    // Hands over the gizmo whose arrows are dragged (null: none) and starts the three
    // translation values from zero; without a gizmo the distance read-out is hidden and detached.
    void setGizmo(mesh::AxesTranslationGizmo* shown);
    mesh::AxesTranslationGizmo* gizmo() const { return gizmo_; }

private:
    void showReadout(int axis);

    mesh::AxesTranslationGizmo* gizmo_ = nullptr;

    MagneticSnap snap_{5.0, 0.6, 1.2, 0.5};
    std::unique_ptr<TranslationDistanceOverlay> overlay_;
    bool readoutShown_ = false;
    double values_[3] = {0.0, 0.0, 0.0};
    double startValue_ = 0.0;
    double accumulated_ = 0.0;
    double lastSnapped_ = 0.0;
    int activeAxis_ = -1;
    bool dragging_ = false;
    double last_[2] = {0.0, 0.0};
    int highlightedAxis_ = -1;
};

} // namespace fendral::viewport
