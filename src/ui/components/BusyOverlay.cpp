/*
 * Turns background-task events from the bus into a cover over the parent widget. The first task
 * shows the overlay with nothing painted, so input is caught at once; showDelayTimer_ then reveals
 * card and backdrop, unless the last task finishes first. Later tasks raise activeTasks_ and renew
 * the card's contents, and the finish that ends the count resets timers, hint and spinner and
 * hides everything. backdropShown_ tells whether the card has been revealed in this run;
 * paintEvent and the refusal hint go by it. Once revealed, the spinner re-arms its timer for each
 * busy frame until that reset.
 */
#include "ui/components/BusyOverlay.h"

#include "core/commands/CommandEvents.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "ui/UiEvents.h"
#include "ui/components/BusyFrames.h"
#include "ui/components/BusyProgressBar.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace fendral::ui {

BusyOverlay::SpinnerWidget::SpinnerWidget(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(44, 44);
}

void BusyOverlay::SpinnerWidget::setAngle(int degrees)
{
    angle_ = degrees;
    update();
}

void BusyOverlay::SpinnerWidget::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The 4 px pen is centred on the path and reaches 2 px beyond it, so the inset keeps the whole
    // stroke inside the widget.
    const QRectF ring = QRectF(rect()).adjusted(4, 4, -4, -4);

    QPen track(QColor(255, 255, 255, 46));
    track.setWidth(4);
    painter.setPen(track);
    painter.drawEllipse(ring);

    QPen arc(QColor(64, 156, 255));
    arc.setWidth(4);
    arc.setCapStyle(Qt::RoundCap);
    painter.setPen(arc);
    // drawArc counts in sixteenths of a degree, counter-clockwise. The minus sign makes a growing
    // angle turn clockwise: 30 degrees starts the 100-degree arc at -480.
    painter.drawArc(ring, -angle_ * 16, 100 * 16);
}

BusyOverlay::BusyOverlay(QWidget* parent)
    : QWidget(parent)
{
    card_ = new QWidget(this);
    card_->setObjectName(QStringLiteral("busyOverlayCard"));
    card_->setAttribute(Qt::WA_StyledBackground, true);
    card_->setStyleSheet(QStringLiteral(
        "#busyOverlayCard {  background-color: rgba(28, 32, 38, 235);  border: 1px solid rgba(255, 255, 255, 32);"
        "  border-radius: 14px;}"));
    card_->setMinimumWidth(240);

    auto* layout = new QVBoxLayout(card_);
    layout->setContentsMargins(28, 24, 28, 24);
    layout->setSpacing(14);

    spinner_ = new SpinnerWidget(card_);

    messageLabel_ = new QLabel(core::Lang::s("dlg_busy_processing"), card_);
    messageLabel_->setAlignment(Qt::AlignCenter);
    messageLabel_->setStyleSheet(QStringLiteral(
        "color: rgba(255, 255, 255, 235); font-size: 14px; font-weight: 600;background: transparent; border: none;"));

    progressBar_ = new BusyProgressBar(card_);
    progressBar_->setRange(0, 0);
    progressBar_->setTextVisible(false);
    progressBar_->setFixedHeight(6);
    progressBar_->setStyleSheet(
        QStringLiteral("QProgressBar {  background-color: rgba(255, 255, 255, 30);  border: none; border-radius: 3px;}"
                       "QProgressBar::chunk {  background-color: rgb(64, 156, 255);  border-radius: 3px;}"));

    hintLabel_ = new QLabel(card_);
    hintLabel_->setAlignment(Qt::AlignCenter);
    hintLabel_->setWordWrap(true);
    hintLabel_->setStyleSheet(
        QStringLiteral("color: rgba(255, 214, 102, 235); font-size: 12px;background: transparent; border: none;"));
    hintLabel_->hide();

    cancelButton_ = new QPushButton(core::Lang::s("common_cancel"), card_);
    // Without a cursor of its own the button would inherit the overlay's busy cursor.
    cancelButton_->setCursor(Qt::ArrowCursor);
    cancelButton_->hide();
    connect(cancelButton_, &QPushButton::clicked, this, &BusyOverlay::requestCancel);

    layout->addWidget(spinner_, 0, Qt::AlignHCenter);
    layout->addWidget(messageLabel_, 0, Qt::AlignHCenter);
    layout->addWidget(progressBar_);
    layout->addWidget(hintLabel_);
    layout->addWidget(cancelButton_, 0, Qt::AlignHCenter);

    spinTimer_ = new QTimer(this);
    connect(spinTimer_, &QTimer::timeout, this, &BusyOverlay::spinStep);

    hintTimer_ = new QTimer(this);
    hintTimer_->setSingleShot(true);
    hintTimer_->setInterval(kHintDurationMs);
    connect(hintTimer_, &QTimer::timeout, this, &BusyOverlay::hideHint);

    showDelayTimer_ = new QTimer(this);
    showDelayTimer_->setSingleShot(true);
    showDelayTimer_->setInterval(kShowDelayMs);
    // A coarse timer may fire up to 5 % early: the card must not show before the delay.
    showDelayTimer_->setTimerType(Qt::PreciseTimer);
    connect(showDelayTimer_, &QTimer::timeout, this, &BusyOverlay::revealAfterDelay);

    hide();
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::BusyCursor);
    setFocusPolicy(Qt::StrongFocus);
}

// The handlers capture this, so they must leave the bus before the overlay goes. The bus is held
// by plain pointer and has to outlive an overlay registered with it.
BusyOverlay::~BusyOverlay()
{
    if (!bus_)
        return;
    for (std::uint64_t id : subscriptionIds_)
        bus_->unsubscribe(id);
}

// Call it once per overlay: a second call on the same bus would subscribe every handler again, and
// each task would be counted twice.
void BusyOverlay::registerEvents(core::EventBus& bus)
{
    bus_ = &bus;
    subscriptionIds_.push_back(bus.subscribe<core::BackgroundTaskStartedEvent>(
        [this](core::BackgroundTaskStartedEvent& e) {
            onTaskStarted(QString::fromStdString(e.message), e.cancellable);
        },
        core::SubscriptionLifetime::Workspace));
    subscriptionIds_.push_back(bus.subscribe<core::BackgroundTaskProgressEvent>(
        [this](core::BackgroundTaskProgressEvent& e) { onTaskProgress(e.percent); },
        core::SubscriptionLifetime::Workspace));
    subscriptionIds_.push_back(bus.subscribe<core::BackgroundTaskFinishedEvent>(
        [this](core::BackgroundTaskFinishedEvent&) { onTaskFinished(); }, core::SubscriptionLifetime::Workspace));
    subscriptionIds_.push_back(bus.subscribe<core::HistoryMutationRejectedEvent>(
        [this](core::HistoryMutationRejectedEvent&) { onHistoryMutationRejected(); },
        core::SubscriptionLifetime::Workspace));
    subscriptionIds_.push_back(bus.subscribe<core::HistoryEntriesDroppedEvent>(
        [this](core::HistoryEntriesDroppedEvent& e) { onHistoryEntriesDropped(e.messageKey, e.droppedCount); },
        core::SubscriptionLifetime::Workspace));
}

// Needs a matching onTaskFinished, as the overlay stays up until the count is back at zero. The
// newest task decides the message, the cancel button and the bar, even while older ones still run.
void BusyOverlay::onTaskStarted(const QString& message, bool cancellable)
{
    ++activeTasks_;
    messageLabel_->setText(message.isEmpty() ? core::Lang::s("dlg_busy_processing") : message);
    cancelButton_->setText(core::Lang::s("common_cancel"));
    // requestCancel may have disabled and renamed the button for an earlier task.
    cancelButton_->setEnabled(true);
    cancelButton_->setVisible(cancellable);
    setBusyIndicator();
    // An overlapping task joins the cover already up: geometry, focus and a running delay stay as
    // they are.
    if (isVisible())
        return;
    if (QWidget* owner = parentWidget())
        setGeometry(owner->rect());
    // The card must not appear together with the overlay; until the delay ends the cover is there
    // just to take input.
    card_->hide();
    backdropShown_ = false;
    show();
    raise();
    setFocus();
    showDelayTimer_->start();
}

// A negative percentage means the progress is unknown. The first known value leaves the busy range
// 0..0, and values are clamped, so 130 shows as 100.
void BusyOverlay::onTaskProgress(int percent)
{
    if (percent < 0) {
        setBusyIndicator();
        return;
    }
    if (progressBar_->maximum() == 0)
        progressBar_->setRange(0, 100);
    progressBar_->setValue(std::clamp(percent, 0, 100));
}

// With two tasks running, the first finish just lowers the count to 1. From 1 or 0 the count is
// set to 0, so a surplus finish cannot make it negative.
void BusyOverlay::onTaskFinished()
{
    if (activeTasks_ >= 2) {
        --activeTasks_;
        return;
    }
    activeTasks_ = 0;
    showDelayTimer_->stop();
    hintTimer_->stop();
    spinTimer_->stop();
    hintLabel_->hide();
    cancelButton_->hide();
    spinnerAngle_ = 0;
    spinner_->setAngle(0);
    backdropShown_ = false;
    setBusyIndicator();
    hide();
}

void BusyOverlay::onHistoryMutationRejected()
{
    const QString text = core::Lang::s("history_locked_hint");
    if (activeTasks_ > 0) {
        hintLabel_->setText(text);
        hintLabel_->show();
        // The hint line changes the card's height, hence the new centring. Before the reveal there
        // is no card to read it on, so the delay is cut short.
        if (backdropShown_) {
            centerCard();
        } else {
            showDelayTimer_->stop();
            revealCardNow();
        }
        // Starting a running timer restarts it, so a repeated refusal keeps the hint for another
        // full 3 seconds.
        hintTimer_->start();
        return;
    }
    if (bus_)
        bus_->publish(OverlayHintRequestedEvent{text.toStdString(), kHintDurationMs});
}

// Dropping happens as a command is recorded, often just before the task that made it ends and
// this overlay hides, so the view shows the notice.
void BusyOverlay::onHistoryEntriesDropped(const std::string& messageKey, int droppedCount)
{
    if (bus_)
        bus_->publish(OverlayHintRequestedEvent{core::Lang::s(messageKey.c_str()).arg(droppedCount).toStdString(),
                                                kHistoryDroppedHintMs});
}

// Only asks for the cancel; the overlay stays until the finish is reported. Disabling the button
// keeps a second click from publishing the request again.
void BusyOverlay::requestCancel()
{
    cancelButton_->setEnabled(false);
    cancelButton_->setText(core::Lang::s("dlg_busy_cancelling"));
    if (bus_)
        bus_->publish(core::BackgroundTaskCancelRequestedEvent{});
}

void BusyOverlay::revealAfterDelay()
{
    if (activeTasks_ > 0)
        revealCardNow();
}

// Reached when the delay ends, or earlier through a refused undo. The flag has to be set for the
// update() at the end to paint the dimmed backdrop.
void BusyOverlay::revealCardNow()
{
    backdropShown_ = true;
    centerCard();
    card_->show();
    raise();
    startAtNextBusyFrame(*spinTimer_);
    update();
}

void BusyOverlay::hideHint()
{
    hintLabel_->hide();
    if (card_->isVisible())
        centerCard();
}

// The angle comes from the clock and not from the previous angle, so a late tick still lands in
// step with the other indicators. Frame 13 gives 390 % 360 = 30 degrees. The timer is single-shot,
// so each step has to start the next.
void BusyOverlay::spinStep()
{
    spinnerAngle_ = int(busyFrameNow() * kSpinStepDegrees % 360);
    spinner_->setAngle(spinnerAngle_);
    startAtNextBusyFrame(*spinTimer_);
}

// Fits the card to its present texts before placing it: in an 800 px wide overlay a 240 px card
// goes to x = 280.
void BusyOverlay::centerCard()
{
    card_->adjustSize();
    card_->resize(card_->sizeHint().expandedTo(card_->minimumSize()));
    card_->move((width() - card_->width()) / 2, (height() - card_->height()) / 2);
}

// The range 0..0 is what BusyProgressBar::busy() tests for.
void BusyOverlay::setBusyIndicator()
{
    progressBar_->setRange(0, 0);
}

void BusyOverlay::paintEvent(QPaintEvent* /*event*/)
{
    if (!backdropShown_)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 90));
}

void BusyOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    centerCard();
}

// Accepting the event ends it here; an ignored one would travel on to the parent widget. The
// handlers below do the same for their events.
void BusyOverlay::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}
void BusyOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}
void BusyOverlay::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
}
void BusyOverlay::wheelEvent(QWheelEvent* event)
{
    event->accept();
}
void BusyOverlay::keyPressEvent(QKeyEvent* event)
{
    event->accept();
}
void BusyOverlay::keyReleaseEvent(QKeyEvent* event)
{
    event->accept();
}

} // namespace fendral::ui
