#pragma once

class QProgressBar;
class QString;
class QWidget;

namespace fendral::ui {

// The slim progress bar of the helmet feature pages: blue while a job runs, full red while a
// request waits behind another job.
const QString& featureProgressStyle(bool blocked);

// Range 0..100 at 0, no text, running style, hidden. GUI thread.
QProgressBar* makeFeatureProgressBar(QWidget* parent);

} // namespace fendral::ui
