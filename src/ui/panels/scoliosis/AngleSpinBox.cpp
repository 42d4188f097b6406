#include "ui/panels/scoliosis/AngleSpinBox.h"

#include "torso/design/BraceDesignJson.h"

namespace fendral::scoliosis::ui {

AngleSpinBox::AngleSpinBox(double step, QWidget* parent)
    : QDoubleSpinBox(parent)
{
    setRange(-180.0, 180.0);
    setSingleStep(step);
    setDecimals(0);
    setSuffix(QStringLiteral(" °"));
    setKeyboardTracking(false);
}

void AngleSpinBox::stepBy(int steps)
{
    setValue(wrapTorsoAngle(value() + steps * singleStep()));
    selectAll();
}

double AngleSpinBox::valueFromText(const QString& text) const
{
    return wrapTorsoAngle(QDoubleSpinBox::valueFromText(text));
}

} // namespace fendral::scoliosis::ui
