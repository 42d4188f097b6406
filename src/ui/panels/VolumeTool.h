#pragma once

#include <QString>
#include <QWidget>

class QCheckBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace fendral::ui {

class LengthSpinBox;

// The page of the wall-thickness (volume) step: a uniform thickness or one that thins toward
// the open edges, rim settings under "Advanced", an optional homogenise-and-smooth pass, and
// the apply button with its progress, cancel and outcome display. No logic: it emits
// requests, its binder reads the controls on apply and drives it back through the setters.
// Idle (controls enabled, status hidden), busy (controls disabled, progress bar with its
// percentage and a Cancel button) or showing the outcome (controls enabled, the finish
// message, red for a failure). GUI thread only.
class VolumeTool : public QWidget {
    Q_OBJECT
public:
    explicit VolumeTool(QWidget* parent = nullptr);

    void setBusy(bool busy);
    // percent clamped to 0..100 on the bar; an empty text shows "Volume: percent%".
    void setProgress(int percent, const QString& text);
    // A non-empty message below the apply button (red for a failure), until the next
    // setBusy(true).
    void showFinishedStatus(const QString& message, bool failure = true);

    // The controls the binder reads and adjusts.
    LengthSpinBox* thicknessBox() const { return thickness_; }
    QCheckBox* gradientCheck() const { return gradient_; }
    LengthSpinBox* gradientMinBox() const { return gradientMin_; }
    LengthSpinBox* gradientMaxBox() const { return gradientMax_; }
    LengthSpinBox* gradientTransitionBox() const { return gradientTransition_; }
    QCheckBox* finishChainCheck() const { return finishChain_; }

    // For tests.
    QLabel* caption() const { return caption_; }
    QToolButton* advancedToggle() const { return advancedToggle_; }
    QGroupBox* advancedGroup() const { return advancedGroup_; }
    QDoubleSpinBox* rimRoundingBox() const { return rimRounding_; }
    QSpinBox* rimResolutionBox() const { return rimResolution_; }
    QPushButton* applyButton() const { return apply_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* statusLabel() const { return status_; }
    QProgressBar* progressBar() const { return progress_; }

signals:
    void volumeChanged(double value);
    void rimBulgeChanged(double value);
    void rimResolutionChanged(int value);
    void applyVolumeRequested();
    void cancelVolumeRequested();

private:
    void buildUi();
    void connectSignals();

    QLabel* caption_ = nullptr;
    LengthSpinBox* thickness_ = nullptr;
    QCheckBox* gradient_ = nullptr;
    LengthSpinBox* gradientMin_ = nullptr;
    LengthSpinBox* gradientMax_ = nullptr;
    LengthSpinBox* gradientTransition_ = nullptr;
    QToolButton* advancedToggle_ = nullptr;
    QGroupBox* advancedGroup_ = nullptr;
    QDoubleSpinBox* rimRounding_ = nullptr;
    QSpinBox* rimResolution_ = nullptr;
    QCheckBox* finishChain_ = nullptr;
    QPushButton* apply_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QLabel* status_ = nullptr;
    QProgressBar* progress_ = nullptr;
};

} // namespace fendral::ui
