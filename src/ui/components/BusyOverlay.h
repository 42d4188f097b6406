#pragma once

#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::ui {

// Transparent cover over the 3D view while background tasks run: blocks input at once,
// shows a dimmed backdrop and a busy card only when a task lasts longer than 150 ms,
// counts overlapping tasks, explains refused undo/redo requests and tells when the oldest undo
// entries were dropped. A cancellable task gets a cancel button that asks for
// BackgroundTaskCancelRequestedEvent. Follows the background-task events of the bus; GUI
// thread only.
class BusyOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int kShowDelayMs = 150;
    // One step per busy frame (BusyFrames.h), one turn in twelve of them, in step with the
    // card's busy bar.
    static constexpr int kSpinStepDegrees = 30;
    static constexpr int kHintDurationMs = 3000;
    static constexpr int kHistoryDroppedHintMs = 5000;

    class SpinnerWidget : public QWidget {
    public:
        explicit SpinnerWidget(QWidget* parent = nullptr);
        void setAngle(int degrees);
        int angle() const { return angle_; }

    protected:
        void paintEvent(QPaintEvent* event) override;

    private:
        int angle_ = 0;
    };

    explicit BusyOverlay(QWidget* parent = nullptr);
    ~BusyOverlay() override;

    void registerEvents(core::EventBus& bus);

    void onTaskStarted(const QString& message, bool cancellable = false);
    void onTaskProgress(int percent);
    void onTaskFinished();
    void onHistoryMutationRejected();
    void onHistoryEntriesDropped(const std::string& messageKey, int droppedCount);

    int activeTasks() const { return activeTasks_; }
    int spinnerAngle() const { return spinnerAngle_; }
    bool backdropShown() const { return backdropShown_; }
    QWidget* card() const { return card_; }
    QLabel* messageLabel() const { return messageLabel_; }
    QLabel* hintLabel() const { return hintLabel_; }
    QProgressBar* progressBar() const { return progressBar_; }
    QPushButton* cancelButton() const { return cancelButton_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void revealAfterDelay();
    void revealCardNow();
    void hideHint();
    void spinStep();
    void centerCard();
    void setBusyIndicator();
    void requestCancel();

    QWidget* card_ = nullptr;
    SpinnerWidget* spinner_ = nullptr;
    QLabel* messageLabel_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QLabel* hintLabel_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QTimer* spinTimer_ = nullptr;
    QTimer* hintTimer_ = nullptr;
    QTimer* showDelayTimer_ = nullptr;
    int spinnerAngle_ = 0;
    int activeTasks_ = 0;
    bool backdropShown_ = false;
    core::EventBus* bus_ = nullptr;
    std::vector<std::uint64_t> subscriptionIds_;
};

} // namespace fendral::ui
