#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QSlider;

namespace fendral::ui {

class LengthSpinBox;

// The limb lengthening page ("limb_lengthening"): the cut height above the model's lowest
// point (a slider in tenths of a millimetre and a length box kept in agreement), the
// lengthening amount, the resulting displacement, Apply and Reset. It keeps no state beyond
// its controls: the handler's range event sets them (without signals going out), and every
// user edit is emitted. GUI thread only.
class LimbLengtheningTool : public QWidget {
    Q_OBJECT
public:
    explicit LimbLengtheningTool(QWidget* parent = nullptr);

    // The model's height, the cut height and the amount, all above the lowest point (mm).
    void setLengtheningRange(double maxHeightMm, double cutHeightMm, double gapMm);
    // An empty text hides the status line.
    void setStatus(const QString& text, bool warning);

    QSlider* cutHeightSlider() const { return slider_; }
    LengthSpinBox* cutHeightBox() const { return cutBox_; }
    LengthSpinBox* lengtheningBox() const { return gapBox_; }
    QLabel* displacementLabel() const { return displacement_; }
    QLabel* statusLabel() const { return status_; }
    QPushButton* applyButton() const { return apply_; }
    QPushButton* resetButton() const { return reset_; }

signals:
    void cutHeightChanged(double heightFromBaseMm);
    void lengtheningChanged(double gapMm);
    void applyRequested();
    void resetRequested();

private:
    void buildUi();
    void connectSignals();
    void onCutHeightEdited(double heightMm, const QObject* source);
    void updateDisplacementLabel(double gapMm);

    QSlider* slider_ = nullptr;
    LengthSpinBox* cutBox_ = nullptr;
    LengthSpinBox* gapBox_ = nullptr;
    QLabel* displacement_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* apply_ = nullptr;
    QPushButton* reset_ = nullptr;
    bool updating_ = false;
};

} // namespace fendral::ui
