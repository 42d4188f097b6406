#include "ui/components/BusyProgressBar.h"

#include "ui/components/BusyFrames.h"

#include <QStyleOptionProgressBar>
#include <QStylePainter>

#include <algorithm>

namespace fendral::ui {

BusyProgressBar::BusyProgressBar(QWidget* parent)
    : QProgressBar(parent)
{
    connect(&frames_, &QTimer::timeout, this, &BusyProgressBar::nextFrame);
}

void BusyProgressBar::nextFrame()
{
    // setRange and hide do not tell a subclass; the timer finds out on its next tick.
    if (!busy() || !isVisible()) {
        frames_.stop();
        return;
    }
    frame_ = busyFrameNow();
    update();
    startAtNextBusyFrame(frames_);
}

void BusyProgressBar::paintEvent(QPaintEvent* event)
{
    if (!busy()) {
        QProgressBar::paintEvent(event);
        return;
    }
    if (!frames_.isActive()) {
        frame_ = busyFrameNow();
        startAtNextBusyFrame(frames_);
    }
    QStylePainter painter(this);
    QStyleOptionProgressBar option;
    initStyleOption(&option);
    // A determinate option without a style object: the style starts no animation of its own.
    option.styleObject = nullptr;
    option.minimum = 0;
    option.maximum = 1;
    option.progress = 0;
    option.textVisible = false;
    painter.drawControl(QStyle::CE_ProgressBarGroove, option);

    const QRect groove = style()->subElementRect(QStyle::SE_ProgressBarContents, &option, this);
    const int chunk = std::max(groove.width() / 4, 1);
    const int travel = groove.width() + chunk;
    const int step = int(frame_ % kFramesPerSweep);
    QStyleOptionProgressBar piece = option;
    piece.rect = QRect(groove.left() - chunk + travel * (2 * step + 1) / (2 * kFramesPerSweep), groove.top(), chunk,
                       groove.height());
    piece.progress = 1;
    painter.setClipRect(groove);
    painter.drawControl(QStyle::CE_ProgressBarContents, piece);
}

} // namespace fendral::ui
