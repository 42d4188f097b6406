#pragma once

#include <vtkSmartPointer.h>

#include <array>

class vtkActor;
class vtkCellPicker;
class vtkRenderer;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::viewport {

// How far a cursor motion from (lastX, lastY) to (x, y) moves along a world direction at a
// world point, measured on screen; 0 when the direction is seen end-on.
double projectDragOnDirection(vtkRenderer* renderer, const double point[3], const double direction[3], double lastX,
                              double lastY, double x, double y);

// The two arrows of the anchor-extension tool (X and Y, two actors each): a drag moves the
// anchor in world x or y. Active once the tool has set the first actor. GUI thread only.
class AnchorArrowDrag {
public:
    bool active() const { return arrows[0] != nullptr; }
    // 0 X, 1 Y, -1 none.
    int hitTest(int x, int y, vtkRenderer* renderer);
    // Whether an arrow is under the cursor, so the hand cursor shows.
    bool hover(int x, int y, vtkRenderer* renderer);
    bool press(int x, int y, core::EventBus& bus, vtkRenderer* renderer);
    void move(int x, int y, core::EventBus& bus, vtkRenderer* renderer);
    bool release(core::EventBus& bus);
    bool dragging() const { return dragging_; }

    std::array<double, 3> anchor{};
    std::array<vtkSmartPointer<vtkActor>, 4> arrows;

private:
    vtkSmartPointer<vtkCellPicker> picker_;
    int arrow_ = -1;
    bool dragging_ = false;
    double last_[2] = {0.0, 0.0};
    double pressAnchor_[2] = {0.0, 0.0};
};

// The limb-lengthening arrow (two actors) dragged along world +Z from its base.
class LimbArrowDrag {
public:
    bool active() const { return arrows[0] != nullptr && arrows[1] != nullptr; }
    bool hitTest(int x, int y, vtkRenderer* renderer);
    // Lights the arrow while the cursor is on it or it is dragged, rendering only when that
    // changes. Returns whether the hand cursor should show.
    bool hover(int x, int y, vtkRenderer* renderer);
    bool press(int x, int y, core::EventBus& bus, vtkRenderer* renderer);
    void move(int x, int y, core::EventBus& bus, vtkRenderer* renderer);
    bool release(core::EventBus& bus);
    bool dragging() const { return dragging_; }
    bool hovered() const { return hovered_; }

    std::array<double, 3> base{};
    std::array<vtkSmartPointer<vtkActor>, 2> arrows;

private:
    vtkSmartPointer<vtkCellPicker> picker_;
    bool dragging_ = false;
    bool hovered_ = false;
    double last_[2] = {0.0, 0.0};
};

} // namespace fendral::viewport
