#pragma once

#include <functional>

class vtkRenderWindowInteractor;

namespace fendral::viewport {

// A press that should act only as a click: its action waits for the release and is dropped
// when the cursor moves slop pixels or more first (the press then becomes a camera drag).
class DeferredClick {
public:
    static constexpr double kSlopLogicalPixels = 5.0;

    // Remembers the press and the action (replacing any previous one); the slop scales with
    // the device pixel ratio of the screen under the cursor.
    void defer(int x, int y, std::function<void()> action);
    void cancel();
    bool pending() const { return pending_; }
    bool movedBeyondSlop(int x, int y) const;
    int pressX() const { return pressX_; }
    int pressY() const { return pressY_; }
    double slop() const { return slop_; }

    // Runs a pending action with the interactor's event position set to the press position,
    // then restores the event and last event positions.
    void run(vtkRenderWindowInteractor* interactor);

    // 5 logical pixels in device pixels for a ratio; 5 when the ratio is not positive.
    static double slopFor(double devicePixelRatio);

private:
    bool pending_ = false;
    int pressX_ = 0;
    int pressY_ = 0;
    double slop_ = kSlopLogicalPixels;
    std::function<void()> action_;
};

} // namespace fendral::viewport
