#pragma once

#include <QString>
#include <QWidget>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;

namespace fendral::ui {

class LengthSpinBox;

// The page of the helmet zones step: the gap band on the holding ("active") areas, the gap
// band on the growth ("passive") areas and the smoothing width of the clearance field, an
// apply button, the zone colour switch and the colour legend of the clearance map. Its only
// logic keeps the bands ordered: active min <= active max, passive min >= active max + 0.5,
// passive max >= passive min, raising a value with its lower limit. Values and signals are
// millimetres whatever unit is shown; texts carrying a unit follow unit changes. Setters
// block the boxes' signals, so nothing is echoed back. GUI thread only.
class HelmetZonesTool : public QWidget {
    Q_OBJECT
public:
    explicit HelmetZonesTool(QWidget* parent = nullptr);

    // Shows stored values without emitting; the band limits then apply as after an edit.
    void setZoneParameters(double activeMinMm, double activeMaxMm, double passiveMinMm, double passiveMaxMm,
                           double smoothSigmaMm);
    void setStatusText(const QString& text);

    LengthSpinBox* activeMinBox() const { return activeMin_; }
    LengthSpinBox* activeMaxBox() const { return activeMax_; }
    LengthSpinBox* passiveMinBox() const { return passiveMin_; }
    LengthSpinBox* passiveMaxBox() const { return passiveMax_; }
    LengthSpinBox* smoothSigmaBox() const { return smoothSigma_; }
    QPushButton* applyButton() const { return apply_; }
    QCheckBox* colorsCheck() const { return colors_; }
    QLabel* statusLabel() const { return status_; }
    QLabel* hintLabel() const { return hint_; }
    QLabel* legendLowLabel() const { return legendLow_; }
    QLabel* legendHighLabel() const { return legendHigh_; }
    QFrame* legendBar() const { return legendBar_; }

    // Style sheet of the legend's colour bar: the clearance map's six colours from contact
    // (orange) to growth space (blue).
    static QString legendBarStyle();

signals:
    void zonesApplyRequested(double activeMinMm, double activeMaxMm, double passiveMinMm, double passiveMaxMm,
                             double smoothSigmaMm);
    void zoneColorsToggled(bool on);

private:
    void buildUi();
    void connectSignals();
    void updateZoneConstraints();
    void applyUnitTexts();

    LengthSpinBox* activeMin_ = nullptr;
    LengthSpinBox* activeMax_ = nullptr;
    LengthSpinBox* passiveMin_ = nullptr;
    LengthSpinBox* passiveMax_ = nullptr;
    LengthSpinBox* smoothSigma_ = nullptr;
    QPushButton* apply_ = nullptr;
    QCheckBox* colors_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* hint_ = nullptr;
    QLabel* legendLow_ = nullptr;
    QLabel* legendHigh_ = nullptr;
    QFrame* legendBar_ = nullptr;
};

} // namespace fendral::ui
