#pragma once

class QObject;
class QWidget;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::ui {
class CranialPhotoCaptureTool;
} // namespace fendral::ui

namespace fendral::workspace {
struct GlobalContext;
} // namespace fendral::workspace

namespace fendral::app {

// The photo capture flow between the capture page and the capture handler: the page's
// capture, retake and save requests (the manual photos are staged right before the save
// dialog is asked for) and its tab and custom slice tokens go onto the bus; captured views,
// the head slicer's rows and the end of a successful upload come back to the page, and a
// newly loaded scan file empties it; the save
// dialog and the single-scan PDF export run in a presenter on the workspace widget. The connections end with
// connectionContext and the bus subscriptions with the workspace; a gone page makes its
// reactions do nothing. GUI thread only.
class CranialPhotoCaptureConnector {
public:
    static void wirePhotoCaptureFlow(ui::CranialPhotoCaptureTool* page, QWidget* workspace, core::EventBus* bus,
                                     QObject* connectionContext, workspace::GlobalContext* context = nullptr);
};

} // namespace fendral::app
