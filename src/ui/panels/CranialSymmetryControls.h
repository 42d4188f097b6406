#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;

namespace fendral::ui {

// The symmetry editing block of the cranial step's side panel: the weights of the predicted
// symmetric head (mirror symmetry, head ratio, local smoothing) and the buttons that fill the
// flattened upper head automatically, keep the sanded shape in the history, throw the
// uncommitted strokes away or take the head as it is now as the shape compared against. The
// map has a switch here and one in the layers panel; both follow the map's state
// (setSymmetryOn), and the buttons answer only while it is on. A weight leaves when the user lets go of its slider or
// steps it with the keyboard, not on every pixel of a drag: each change measures the whole head again. GUI thread only.
class CranialSymmetryControls : public QWidget {
    Q_OBJECT
public:
    explicit CranialSymmetryControls(QWidget* parent = nullptr);

    // Follows the map's state without asking for it again.
    void setSymmetryOn(bool on);
    bool symmetryOn() const { return symmetryOn_; }
    // Shown under the buttons; empty hides it.
    void setStatusText(const QString& text);

    QSlider* symmetrySlider() const { return sym_; }
    QSlider* ratioSlider() const { return ratio_; }
    QSlider* localSlider() const { return local_; }
    QCheckBox* symmetrySwitch() const { return switch_; }
    QPushButton* recaptureButton() const { return recapture_; }
    QPushButton* autoFillButton() const { return autoFill_; }
    QPushButton* commitButton() const { return commit_; }
    QPushButton* resetButton() const { return reset_; }
    QLabel* statusLabel() const { return status_; }

signals:
    // Weights in 0..1.
    void shapeParamsChanged(double sym, double ratio, double local);
    void autoFillRequested();
    void commitRequested();
    void resetRequested();
    // The user switched the map here.
    void symmetryToggled(bool on);
    void recaptureRequested();

private:
    void emitShape();
    void updateButtons();

    bool symmetryOn_ = false;
    QSlider* sym_ = nullptr;
    QSlider* ratio_ = nullptr;
    QSlider* local_ = nullptr;
    QCheckBox* switch_ = nullptr;
    QPushButton* recapture_ = nullptr;
    QPushButton* autoFill_ = nullptr;
    QPushButton* commit_ = nullptr;
    QPushButton* reset_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* offHint_ = nullptr;
};

} // namespace fendral::ui
