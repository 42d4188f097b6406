#pragma once

#include <QString>
#include <QWidget>

class QComboBox;
class QDial;
class QDoubleSpinBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class QSpinBox;
class QToolButton;

namespace fendral::ui {

class LengthSpinBox;

// The page of the helmet's hinge step: the side, the position and angle of the automatic
// hinge line and, under "Advanced", the slit and hole pattern. It keeps no hinge state and
// computes nothing: every change of a parameter asks at once for a new line and preview
// (autoGenerateRequested with all parameters), the buttons ask for apply and clear, and the
// wiring shows the handler's answers through the setters. Self-contained, so a second copy
// can serve as a tab of another page. Idle (controls enabled, bar hidden), busy (side box
// and buttons disabled, blue bar from 0) or blocked (the same controls disabled, full red
// bar) until the next setBusy; the parameter widgets stay enabled throughout. GUI thread only.
class HsdHingeTool : public QWidget {
    Q_OBJECT
public:
    explicit HsdHingeTool(QWidget* parent = nullptr);

    // An apply waits behind another job: side box and buttons disabled, the text shown, and a
    // full bar in red, until the next setBusy.
    void setBlocked(const QString& text);
    void setBusy(bool busy);
    // value clamped to 0..100.
    void setProgress(int value);
    void setStatusText(const QString& text);

    // Emits autoGenerateRequested with the current parameters.
    void emitAutoGenerate();

    QComboBox* sideBox() const { return side_; }
    QPushButton* previewButton() const { return preview_; }
    QToolButton* advancedToggle() const { return advancedToggle_; }
    QWidget* advancedContainer() const { return advanced_; }
    LengthSpinBox* lengthBox() const { return length_; }
    QSlider* shiftSlider() const { return shift_; }
    QDoubleSpinBox* angleBox() const { return angle_; }
    QDial* angleDial() const { return dial_; }
    QPushButton* applyButton() const { return apply_; }
    QPushButton* clearButton() const { return clear_; }
    QSpinBox* cutCountBox() const { return cutCount_; }
    LengthSpinBox* midLengthBox() const { return midLength_; }
    LengthSpinBox* bridgeGapBox() const { return bridgeGap_; }
    LengthSpinBox* holeRadiusBox() const { return holeRadius_; }
    QLabel* statusLabel() const { return status_; }
    QProgressBar* progressBar() const { return progress_; }

signals:
    void autoGenerateRequested(bool rightSide, int cutCount, double midCutLengthMm, double offsetMm,
                               double holeRadiusMm, double lengthMm, double shiftMm, double angleDeg);
    void applyRequested();
    void clearRequested();

private:
    void buildLayout();
    void connectControls();
    void setCommandsEnabled(bool enabled);

    QComboBox* side_ = nullptr;
    QPushButton* preview_ = nullptr;
    QToolButton* advancedToggle_ = nullptr;
    QWidget* advanced_ = nullptr;
    LengthSpinBox* length_ = nullptr;
    QSlider* shift_ = nullptr;
    QDoubleSpinBox* angle_ = nullptr;
    QDial* dial_ = nullptr;
    QPushButton* apply_ = nullptr;
    QPushButton* clear_ = nullptr;
    QSpinBox* cutCount_ = nullptr;
    LengthSpinBox* midLength_ = nullptr;
    LengthSpinBox* bridgeGap_ = nullptr;
    LengthSpinBox* holeRadius_ = nullptr;
    QLabel* status_ = nullptr;
    QProgressBar* progress_ = nullptr;
};

} // namespace fendral::ui
