#pragma once

class QObject;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::ui {
class CranialPhotoCaptureTool;
} // namespace fendral::ui

namespace fendral::app {

// The photo capture page's camera and staging requests: camera presets, custom slice heights
// (the head slicer page, when there is one, is asked to add and focus a slice there before
// the capture handler turns the view to the top) and the manual photos whenever their list
// changes. The slicer page is reached through its signals addLayerRequested(double),
// focusSliceRequested(double) and unfocusSliceRequested(); a page without them is skipped.
// The connections end with context (the page when null). GUI thread only.
class CranialCaptureConnectionBinder {
public:
    static void bind(ui::CranialPhotoCaptureTool* page, QObject* slicerPage, core::EventBus* bus, QObject* context);
};

} // namespace fendral::app
