#pragma once

#include "viewport/input/IInputModeHandler.h"
#include "viewport/input/InputModeContext.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace fendral::viewport {

// A handler that takes the input of its own tool modes; by default a press passes on to
// the trackball and moves and releases continue to it.
class ModeHandler : public IInputModeHandler {
public:
    bool canProcess(const PointerInput& input) const override
    {
        return std::find(modes_.begin(), modes_.end(), input.mode) != modes_.end();
    }
    PressResult press(const PointerInput&) override { return PressResult::PassOn; }
    bool move(const PointerInput&) override { return true; }
    bool release(const PointerInput&) override { return true; }

protected:
    ModeHandler(InputModeContext& context, std::initializer_list<int> modes)
        : ctx(context)
        , modes_(modes)
    { }

    InputModeContext& ctx;

private:
    std::vector<int> modes_;
};

} // namespace fendral::viewport
