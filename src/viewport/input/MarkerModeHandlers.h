#pragma once

#include "viewport/InputTiming.h"
#include "viewport/PickerSlot.h"
#include "viewport/input/ModeHandler.h"

#include <functional>

namespace fendral::viewport {

class BridgeHandleDrag;
class ISplintPatternOverlay;

// Tools with markers or handles: a press first lets the tool grab one (a probe event whose
// answer the tool gives back during its delivery), and only an empty press clicks.

// The crop spline's markers and segments.
class CropMarkerHandler : public ModeHandler {
public:
    CropMarkerHandler(InputModeContext& context, int mode);
    PressResult press(const PointerInput& input) override;
    bool move(const PointerInput& input) override;
    bool release(const PointerInput& input) override;

private:
    input_timing::RateGate hoverGate_;
};

// Mold markers and the helmet's hole and bump regions.
class MarkerToolHandler : public ModeHandler {
public:
    struct Events {
        std::function<void(InputModeContext&, int x, int y)> probe;
        std::function<void(InputModeContext&, int x, int y)> clicked;
        std::function<void(InputModeContext&, int x, int y)> hover;
        std::function<void(InputModeContext&, int index, int x, int y)> drag;
        std::function<void(InputModeContext&, int index)> dragEnd;
        // A double click, when the tool takes one; it passes on to the camera.
        std::function<void(InputModeContext&)> doubleClick;
    };
    // dropsDragWithRing: the end of a ring drag forgets the marker drag too.
    MarkerToolHandler(InputModeContext& context, int mode, Events events, bool dropsDragWithRing);
    PressResult press(const PointerInput& input) override;
    bool move(const PointerInput& input) override;
    bool release(const PointerInput& input) override;
    void ringDragEnded() override;

private:
    Events events_;
    bool dropsDragWithRing_;
    int dragIndex_ = -1;
    input_timing::RateGate hoverGate_;
};

// The arch fill boundaries: every press clicks; a handle the tool selects during the click's
// delivery (setGrabbedMarker) is dragged until the release.
class ArchFillHandler : public ModeHandler {
public:
    ArchFillHandler(InputModeContext& context, int mode);
    PressResult press(const PointerInput& input) override;
    bool move(const PointerInput& input) override;
    bool release(const PointerInput& input) override;

private:
    int dragIndex_ = -1;
};

// The splint pattern's control markers, picked among the overlay's actors.
class SplintPatternModeHandler : public ModeHandler {
public:
    SplintPatternModeHandler(InputModeContext& context, int mode, ISplintPatternOverlay* const& overlay);
    PressResult press(const PointerInput& input) override;
    bool move(const PointerInput& input) override;
    bool release(const PointerInput& input) override;
    void ringDragEnded() override;

    int draggedMarker() const { return dragging_ ? markerIndex_ : -1; }

private:
    ISplintPatternOverlay* const& overlay_;
    PickerSlot slot_{0.005};
    int markerIndex_ = -1;
    bool dragging_ = false;
};

// The palmar cut line's handles: a press on one drags it; a click beside them (the pointer
// staying within a few pixels) inserts a handle there.
class PalmarCutModeHandler : public ModeHandler {
public:
    PalmarCutModeHandler(InputModeContext& context, int mode);
    PressResult press(const PointerInput& input) override;
    bool move(const PointerInput& input) override;
    bool release(const PointerInput& input) override;

private:
    bool pressed_ = false;
    bool insertArmed_ = false;
    int pressAt_[2] = {0, 0};
};

// The splint bridge's end handles while they are editable, else a segment pick.
class BridgeHandler : public ModeHandler {
public:
    BridgeHandler(InputModeContext& context, int mode, BridgeHandleDrag& drag);
    PressResult press(const PointerInput& input) override;
    bool move(const PointerInput& input) override;
    bool release(const PointerInput& input) override;

private:
    BridgeHandleDrag& drag_;
    PickerSlot slot_{0.005};
};

} // namespace fendral::viewport
