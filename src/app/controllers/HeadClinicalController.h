#pragma once

#include "app/controllers/ControllerDeps.h"

#include <QObject>

namespace fendral::app {

// The controller of the head-scan steps: slices, their contour view, head volumes and the
// head overlays. The head scan analysis itself is not part of the program yet, so this
// controller only keeps the workspace it is bound to and the state the controller hub and
// the session controller read and reset; its operations change nothing.
// GUI thread only.
class HeadClinicalController : public QObject {
    Q_OBJECT
public:
    explicit HeadClinicalController(QObject* parent = nullptr);

    void rebind(const ControllerDeps& deps) { deps_ = deps; }
    const ControllerDeps& deps() const { return deps_; }

    void endSlicePreview() { }
    void refreshSelectedSliceView() { }
    void onHeadSlicerHoverMove(double /*x*/, double /*y*/) { }
    void onHeadMarkerPlaced(int /*markerType*/) { }
    void updateAllVolumes() { }

    // Set by the hub when a stored alignment was replayed; the controller clears it.
    bool historyReplayed = false;
    // Whether the axes gizmo and the second head overlay are shown.
    bool axesShown = false;
    bool secondOverlayShown = false;
    // Negative when no slice is selected.
    int selectedSliceId = -1;
    bool lineEditing = false;

private:
    ControllerDeps deps_;
};

} // namespace fendral::app
