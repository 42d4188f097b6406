#pragma once

#include "ui/panels/HsdFlattenEvents.h"

#include <QImage>

#include <string>

// The helmet flatten step on the workspace bus: the tool wiring publishes the generate and
// save requests from the flatten page; the flatten handler answers with started, ready and
// saved.

namespace fendral::tools::shellfeatures {

// Filled by the flatten page (its signal's argument), so it lives beside the page.
using ui::HsdFlattenGenerateRequestedEvent;

struct HsdFlattenSaveRequestedEvent {
    std::string path; // UTF-8
};

// A pattern task is about to start.
struct HsdFlattenStartedEvent { };

// Ends every generate request that got past the busy test; the numbers are 0 unless ok.
struct HsdFlattenReadyEvent {
    bool ok = false;
    QImage preview; // fits 620 x 620; null unless ok
    double widthMm = 0.0;
    double heightMm = 0.0;
    double meanDistortionPercent = 0.0;
    double peakDistortionPercent = 0.0;
    int holeCount = 0;
    std::string statusKey;
};

// Ends every save request.
struct HsdFlattenSavedEvent {
    bool ok = false;
    std::string path; // as requested
    std::string statusKey;
};

} // namespace fendral::tools::shellfeatures
