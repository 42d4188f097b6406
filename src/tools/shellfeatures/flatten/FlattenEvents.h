#pragma once

#include "ui/panels/HsdFlattenEvents.h"

#include <QImage>

#include <string>

// The helmet flatten step on the workspace bus: the tool wiring publishes the generate,
// cancel and save requests from the flatten page; the flatten handler answers with started,
// progress, ready and saved.

namespace fendral::tools::shellfeatures {

// Filled by the flatten page (its signal's argument), so it lives beside the page.
using ui::HsdFlattenGenerateRequestedEvent;

struct HsdFlattenSaveRequestedEvent {
    std::string path; // UTF-8
};

// Asks the running pattern task to stop at its next check; it then ends with ready
// (not ok, "hsd_flatten_err_cancelled"). Nothing happens when no task runs.
struct HsdFlattenCancelRequestedEvent { };

// A pattern task is about to start.
struct HsdFlattenStartedEvent { };

// How far the running pattern task has come, 0..100, rising; published on the GUI thread
// before the task's ready event.
struct HsdFlattenProgressEvent {
    int percent = 0;
};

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
    // With "hsd_flatten_err_pieces": the number of pieces the shell is in (the text's %1).
    int shellPieces = 0;
};

// Ends every save request.
struct HsdFlattenSavedEvent {
    bool ok = false;
    std::string path; // as requested
    std::string statusKey;
};

} // namespace fendral::tools::shellfeatures
