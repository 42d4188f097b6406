#pragma once

// The lid page's "Create Locks" request: the page fills it from its boxes and hands it to the
// tool wiring, which publishes it unchanged for the lid handler.

#include <QMetaType>

namespace fendral::ui {

struct HsdLidAutoPreviewRequestedEvent {
    double hingeClearanceMm = 10.0;
    double angleDeg = 0.0; // tilt of the split plane, 0 = vertical
    double horizontalOffsetMm = 0.0; // forwards or backwards from the top of the ear arch
    double verticalOffsetMm = 0.0; // up or down from the middle of the band
    double cutWidthMm = 0.8;
};

} // namespace fendral::ui

Q_DECLARE_METATYPE(fendral::ui::HsdLidAutoPreviewRequestedEvent)
