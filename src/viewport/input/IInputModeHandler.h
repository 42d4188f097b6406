#pragma once

namespace fendral::viewport {

// A left-button gesture in the view as the router hands it to a tool mode's handler:
// the router's tool mode and the VTK display position (device pixels, origin bottom left).
struct PointerInput {
    int mode = 0;
    int x = 0;
    int y = 0;
};

enum class PressResult {
    PassOn, // the trackball camera gets the press as well
    Take, // the press ends with the handler
};

// The left-button press, move and release of one tool mode. The router asks its handlers in
// order whether they take an input (canProcess) and gives it to the first that does; a
// handler that declines leaves the input to the next one. GUI thread only.
class IInputModeHandler {
public:
    virtual ~IInputModeHandler() = default;

    virtual bool canProcess(const PointerInput& input) const = 0;
    virtual PressResult press(const PointerInput& input) = 0;
    // false: the move ends here, without the trackball.
    virtual bool move(const PointerInput& input) = 0;
    // false: the release ends here, without the trackball.
    virtual bool release(const PointerInput& input) = 0;
    // The router ended a rotation-ring drag; drags that ride on it are dropped.
    virtual void ringDragEnded() { }
};

} // namespace fendral::viewport
