#pragma once

#include <QDoubleSpinBox>

namespace fendral::scoliosis::ui {

// An angle box over (-180, 180], the range the design record keeps its torso angles in:
// stepping past 180 continues at -180 + the rest, and -180 (typed, or reached by a step)
// is shown and sent as 180, so the box never holds a value the design would not keep.
class AngleSpinBox : public QDoubleSpinBox {
public:
    AngleSpinBox(double step, QWidget* parent);

    void stepBy(int steps) override;
    double valueFromText(const QString& text) const override;

protected:
    StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }
};

} // namespace fendral::scoliosis::ui
