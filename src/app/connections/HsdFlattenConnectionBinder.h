#pragma once

#include <QString>

#include <functional>

class QObject;
class QWidget;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::tools::shellfeatures {
struct HsdFlattenReadyEvent;
} // namespace fendral::tools::shellfeatures

namespace fendral::ui {
class HsdFlattenTool;
} // namespace fendral::ui

namespace fendral::app {

// The helmet's flatten page and the flatten handler: generate publishes the page's request
// unchanged, cancel a cancel request; save asks for a PNG path and publishes it (nothing
// when the dialog is cancelled). The handler's started, progress, ready and saved answers
// drive the page and the
// application's busy indicator (on the process-wide bus), which ends also when no template
// was made. Connections end with the context (or the page); bus handlers check the page at
// call time. GUI thread only.
class HsdFlattenConnectionBinder {
public:
    // Asks where to save the template; empty when cancelled. Parent may be null.
    using SavePathChooser = std::function<QString(QWidget* parent)>;

    static void bind(ui::HsdFlattenTool* page, core::EventBus* bus, QWidget* dialogParent, QObject* context,
                     SavePathChooser chooseSavePath = {});

    // The one-line summary of a ready template: size in the shown unit, mean and peak
    // length distortion, hole contours.
    static QString summaryOf(const tools::shellfeatures::HsdFlattenReadyEvent& ready);
    // The text of the outcome, with the shell's piece count filled in where it names one.
    static QString statusTextOf(const tools::shellfeatures::HsdFlattenReadyEvent& ready);
    // The standard save dialog of the template.
    static QString chooseSavePathWithDialog(QWidget* parent);
};

} // namespace fendral::app
