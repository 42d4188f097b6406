#pragma once

#include "viewport/BrushCursor.h"
#include "viewport/InputTiming.h"
#include "viewport/input/ModeHandler.h"

#include <functional>

// Brush tools: a press on the surface starts a stroke, moves paint while it lasts, and the
// brush circle follows the cursor throughout.

namespace fendral::viewport {

class ImportCleanupHandler : public ModeHandler {
public:
    ImportCleanupHandler(InputModeContext& context, int mode, BrushCursor& brush);
    PressResult press(const PointerInput& input) override;
    bool move(const PointerInput& input) override;
    bool release(const PointerInput& input) override;

private:
    BrushCursor& brush_;
    bool leftPainting_ = false;
};

// A press off the surface leaves the whole gesture to the camera.
class SculptModeHandler : public ModeHandler {
public:
    SculptModeHandler(InputModeContext& context, int mode, BrushCursor& brush);
    PressResult press(const PointerInput& input) override;
    bool move(const PointerInput& input) override;
    bool release(const PointerInput& input) override;

private:
    BrushCursor& brush_;
    bool painting_ = false;
    bool pressSeen_ = false;
    bool pressOnSurface_ = false;
};

// The local smoothing, remeshing, inflating and cranial sanding brushes: one stroke flag
// per mode, so a mode change in the middle of a stroke never ends another mode's stroke.
class PaintBrushHandler : public ModeHandler {
public:
    struct Events {
        std::function<void(InputModeContext&)> start;
        std::function<void(InputModeContext&)> end;
        std::function<void(InputModeContext&, double, double)> stroke;
    };
    // rateLimited: stroke moves are published at most at the hover rate.
    PaintBrushHandler(InputModeContext& context, int mode, BrushCursor& brush, Events events, bool rateLimited = false);
    PressResult press(const PointerInput& input) override;
    bool move(const PointerInput& input) override;
    bool release(const PointerInput& input) override;

private:
    BrushCursor& brush_;
    Events events_;
    bool rateLimited_;
    bool painting_ = false;
    input_timing::RateGate strokeGate_;
};

class LassoCleanupHandler : public ModeHandler {
public:
    LassoCleanupHandler(InputModeContext& context, int mode);
    PressResult press(const PointerInput& input) override;
    bool move(const PointerInput& input) override;
    bool release(const PointerInput& input) override;

private:
    bool active_ = false;
};

} // namespace fendral::viewport
