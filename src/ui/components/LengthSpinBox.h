#pragma once

#include <QDoubleSpinBox>

#include <utility>

namespace fendral::ui {

// Number box for lengths. Value, minimum, maximum and everything read or written through
// the QDoubleSpinBox interface are millimetres; only the text the user sees and types is
// in the unit chosen in the settings. A unit change re-labels every live box (step,
// suffix, range tooltip, text) and leaves the value alone. Internally the box keeps 6
// decimals so values are held to 0.000001 mm whatever is shown. Switched out of unit
// handling it behaves as a plain QDoubleSpinBox. GUI thread only.
class LengthSpinBox : public QDoubleSpinBox {
    Q_OBJECT
public:
    static constexpr int kHeldDecimals = 6;

    explicit LengthSpinBox(QWidget* parent = nullptr);
    ~LengthSpinBox() override;

    void setUnitAware(bool aware);
    void setMetricDecimals(int decimals);
    void setMetricStep(double stepMm);
    // Key of a translated text whose "%1" and "%2" receive the shown minimum and maximum;
    // the key must outlive the box (a string literal).
    void setRangeTooltipKey(const char* key);
    void setShowUnitSuffix(bool show);
    void applyUnit();

    bool isUnitAware() const { return unitAware_; }
    int metricDecimals() const { return metricDecimals_; }
    double metricStep() const { return metricStep_; }
    bool inchesApplied() const { return inchesApplied_; }

    QValidator::State validate(QString& text, int& position) const override;
    // A typed number outside the range becomes the nearest limit, and the box says so in a
    // tooltip beside it: keeping the last accepted digits instead (30 typed into a box of 0
    // to 20 ending as 3) would change the value without a word.
    void fixup(QString& text) const override;
    double valueFromText(const QString& text) const override;
    QString textFromValue(double value) const override;

    // Single step in millimetres of the inch step (0.01 … 1 in) nearest on a log scale to
    // a step in millimetres; 0.05 in for a step that is not positive.
    static double inchStepMm(double metricStepMm);

protected:
    void showEvent(QShowEvent* event) override;

private:
    int shownDecimals() const;
    double unitFactor() const;
    QString formatShown(double mm) const;
    QString stripAffixes(const QString& text) const;
    // Millimetres, and whether the text held a number.
    std::pair<double, bool> parseShown(const QString& text) const;

    int metricDecimals_ = 2;
    double metricStep_ = 1.0;
    double lastAppliedStep_ = 0.0;
    bool showUnitSuffix_ = true;
    bool unitAware_ = true;
    const char* rangeTooltipKey_ = nullptr;
    bool inchesApplied_ = false;
};

// A box with its range, step, shown metric decimals and value set, all in millimetres.
LengthSpinBox* makeLengthSpinBox(QWidget* parent, double minimumMm, double maximumMm, double stepMm, int decimals,
                                 double valueMm);

} // namespace fendral::ui
