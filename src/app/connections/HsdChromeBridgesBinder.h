#pragma once

class QObject;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::viewport {
class VtkWidget;
} // namespace fendral::viewport

namespace fendral::app {

// The helmet design's panels over the 3D view: makes the deformity, layer and surface push
// bridges, children of `owner` (the workspace), and hands them to the view's chrome QML as
// "cranialDeformity", "hsdLayers" and "regionPush". A new build makes new ones. Nothing
// without a view. GUI thread only.
class HsdChromeBridgesBinder {
public:
    static void bind(viewport::VtkWidget* view, core::EventBus* bus, QObject* owner);
};

} // namespace fendral::app
