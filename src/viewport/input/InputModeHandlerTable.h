#pragma once

#include "viewport/input/IInputModeHandler.h"

#include <memory>
#include <vector>

namespace fendral::viewport {

// The router's tool-mode handlers in the order they are asked. GUI thread only.
class InputModeHandlerTable {
public:
    void add(std::unique_ptr<IInputModeHandler> handler);

    // The first handler that takes the input, or null when none does.
    IInputModeHandler* handlerFor(const PointerInput& input) const;

    // Pass the input to the handler that takes it; without one, a press passes on and a
    // move or release continues to the trackball.
    PressResult press(const PointerInput& input) const;
    bool move(const PointerInput& input) const;
    bool release(const PointerInput& input) const;

    void ringDragEnded() const;
    // How many handlers would take the input; the router's table keeps it at most one.
    std::size_t takerCount(const PointerInput& input) const;
    std::size_t size() const { return handlers_.size(); }

private:
    std::vector<std::unique_ptr<IInputModeHandler>> handlers_;
};

} // namespace fendral::viewport
