#pragma once

// The flatten page's generate request: the page fills it from its boxes and hands it to the
// tool wiring, which publishes it unchanged for the flatten handler.

#include <QMetaType>

#include <string>

namespace fendral::ui {

struct HsdFlattenGenerateRequestedEvent {
    double marginMm = 10.0;
    double lineWidthMm = 0.5;
    double contourSmoothMm = 0.0; // 0 = no smoothing
    int unwrapIterations = 40;
    std::string captionFormat; // UTF-8, placeholders %1..%5; empty = no caption
    std::string captionFormatOneHole; // the caption when the pattern has exactly one hole
};

} // namespace fendral::ui

Q_DECLARE_METATYPE(fendral::ui::HsdFlattenGenerateRequestedEvent)
