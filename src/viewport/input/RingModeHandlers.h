#pragma once

#include "viewport/input/ModeHandler.h"

// Tools that turn or edit the scan with rings and lines: the press is offered to the tool
// (ClickedOnObjectEvent), which answers through the router which ring or line it grabbed.

namespace fendral::viewport {

class AlignmentModeHandler : public ModeHandler {
public:
    AlignmentModeHandler(InputModeContext& context, int mode);
    PressResult press(const PointerInput& input) override;
    bool move(const PointerInput& input) override;
    bool release(const PointerInput& input) override;
};

// A press that grabs no ring places the pending head marker, unless it becomes a drag.
class HeadAlignmentModeHandler : public ModeHandler {
public:
    HeadAlignmentModeHandler(InputModeContext& context, int mode);
    PressResult press(const PointerInput& input) override;
    bool move(const PointerInput& input) override;
    bool release(const PointerInput& input) override;
};

class HeadSlicesHandler : public ModeHandler {
public:
    HeadSlicesHandler(InputModeContext& context, int mode);
    PressResult press(const PointerInput& input) override;
    bool move(const PointerInput& input) override;
    bool release(const PointerInput& input) override;

private:
    bool pressed_ = false;
};

// Rings of the constriction tool: an Alt press moves the selected ring along the scan.
class ConstrictionHandler : public ModeHandler {
public:
    ConstrictionHandler(InputModeContext& context, int mode);
    PressResult press(const PointerInput& input) override;
    bool move(const PointerInput& input) override;
    bool release(const PointerInput& input) override;

private:
    bool constrainedMove_ = false;
};

// An Alt drag draws the line that becomes the drawing plane.
class DrawingPlaneHandler : public ModeHandler {
public:
    DrawingPlaneHandler(InputModeContext& context, int mode);
    PressResult press(const PointerInput& input) override;
    bool move(const PointerInput& input) override;
    bool release(const PointerInput& input) override;
};

} // namespace fendral::viewport
