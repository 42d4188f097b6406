#include "ui/components/LengthSpinBox.h"

#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"

#include <QLocale>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace fendral::ui {

namespace {

constexpr double kMmPerInch = 25.4;

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

LengthSpinBox::LengthSpinBox(QWidget* parent)
    : QDoubleSpinBox(parent)
{
    setDecimals(kHeldDecimals);
    setSingleStep(metricStep_);
    applyUnit();
    connect(fendral::core::measure::UnitNotifier::instance(), &fendral::core::measure::UnitNotifier::unitChanged, this,
            &LengthSpinBox::applyUnit);
}

LengthSpinBox::~LengthSpinBox() = default;

void LengthSpinBox::setUnitAware(bool aware)
{
    if (!aware) {
        if (!unitAware_)
            return;
        unitAware_ = false;
        inchesApplied_ = false;
        setDecimals(metricDecimals_);
        lastAppliedStep_ = 0.0;
        return;
    }
    unitAware_ = true;
    applyUnit();
}

void LengthSpinBox::setMetricDecimals(int decimals)
{
    metricDecimals_ = std::max(0, decimals);
    applyUnit();
}

void LengthSpinBox::setMetricStep(double stepMm)
{
    if (stepMm > 0.0)
        metricStep_ = stepMm;
    applyUnit();
}

void LengthSpinBox::setRangeTooltipKey(const char* key)
{
    rangeTooltipKey_ = key;
    applyUnit();
}

void LengthSpinBox::setShowUnitSuffix(bool show)
{
    showUnitSuffix_ = show;
    applyUnit();
}

double LengthSpinBox::inchStepMm(double metricStepMm)
{
    static constexpr double kInchSteps[] = {0.01, 0.02, 0.05, 0.1, 0.25, 0.5, 1.0};
    const double inches = metricStepMm / kMmPerInch;
    if (!(inches > 0.0))
        return 0.05 * kMmPerInch;
    double best = kInchSteps[0];
    double bestDistance = std::fabs(std::log(inches / best));
    for (double candidate : kInchSteps) {
        const double distance = std::fabs(std::log(inches / candidate));
        if (distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best * kMmPerInch;
}

void LengthSpinBox::applyUnit()
{
    if (!unitAware_)
        return;
    // Callers may use the ordinary setters; their values become the metric ones.
    if (decimals() != kHeldDecimals) {
        metricDecimals_ = decimals();
        setDecimals(kHeldDecimals);
    }
    if (lastAppliedStep_ > 0.0 && singleStep() != lastAppliedStep_ && singleStep() > 0.0)
        metricStep_ = singleStep();

    inchesApplied_ = fendral::core::measure::isImperial();
    setSingleStep(inchesApplied_ ? inchStepMm(metricStep_) : metricStep_);
    lastAppliedStep_ = singleStep();

    if (rangeTooltipKey_)
        setToolTip(core::Lang::s(rangeTooltipKey_).arg(formatShown(minimum()), formatShown(maximum())));
    // Setting the suffix also regenerates the shown text in the new unit.
    setSuffix(showUnitSuffix_ ? QStringLiteral(" ") + fendral::core::measure::lengthUnit() : QString());
}

void LengthSpinBox::showEvent(QShowEvent* event)
{
    if (unitAware_ && (decimals() != kHeldDecimals || singleStep() != lastAppliedStep_))
        applyUnit();
    QDoubleSpinBox::showEvent(event);
}

int LengthSpinBox::shownDecimals() const
{
    if (!inchesApplied_)
        return metricDecimals_;
    return metricDecimals_ >= 2 ? 3 : 2;
}

double LengthSpinBox::unitFactor() const
{
    return inchesApplied_ ? kMmPerInch : 1.0;
}

QString LengthSpinBox::formatShown(double mm) const
{
    QString text = QString::number(mm / unitFactor(), 'f', shownDecimals());
    const QString separator = locale().decimalPoint();
    if (!separator.isEmpty() && separator != QStringLiteral("."))
        text.replace(QLatin1Char('.'), separator);
    return text;
}

QString LengthSpinBox::stripAffixes(const QString& text) const
{
    QString stripped = text.trimmed();
    const QString trimmedPrefix = prefix().trimmed();
    if (!prefix().isEmpty() && stripped.startsWith(trimmedPrefix))
        stripped.remove(0, trimmedPrefix.size());
    const QString trimmedSuffix = suffix().trimmed();
    if (!trimmedSuffix.isEmpty() && stripped.endsWith(trimmedSuffix))
        stripped.chop(trimmedSuffix.size());
    return stripped.trimmed();
}

std::pair<double, bool> LengthSpinBox::parseShown(const QString& text) const
{
    QString number = stripAffixes(text);
    number.replace(QLatin1Char(','), QLatin1Char('.'));
    bool parsed = false;
    const double shown = QLocale::c().toDouble(number, &parsed);
    if (!parsed)
        return {0.0, false};
    return {shown * unitFactor(), true};
}

QValidator::State LengthSpinBox::validate(QString& text, int& position) const
{
    if (!unitAware_)
        return QDoubleSpinBox::validate(text, position);

    const QString number = stripAffixes(text);
    if (number.isEmpty() || number == QLatin1String("-") || number == QLatin1String(".") ||
        number == QLatin1String("-."))
        return QValidator::Intermediate;

    bool separatorSeen = false;
    for (int i = 0; i < number.size(); ++i) {
        const QChar c = number.at(i);
        if (isAsciiDigit(c))
            continue;
        if (c == QLatin1Char('.') || c == QLatin1Char(',')) {
            if (separatorSeen)
                return QValidator::Invalid;
            separatorSeen = true;
            continue;
        }
        if (c == QLatin1Char('-') && i == 0 && minimum() < 0.0)
            continue;
        return QValidator::Invalid;
    }

    const auto [mm, parsed] = parseShown(text);
    if (!parsed)
        return QValidator::Intermediate;
    const double tolerance = unitFactor() * 0.5 * std::pow(10.0, -shownDecimals());
    if (mm < minimum() - tolerance || mm > maximum() + tolerance)
        return QValidator::Intermediate;
    return QValidator::Acceptable;
}

void LengthSpinBox::fixup(QString& text) const
{
    if (!unitAware_) {
        QDoubleSpinBox::fixup(text);
        return;
    }
    const auto [mm, parsed] = parseShown(text);
    if (!parsed || (mm >= minimum() && mm <= maximum()))
        return;
    const double limit = std::clamp(mm, minimum(), maximum());
    text = prefix() + formatShown(limit) + suffix();
    const QString note =
        core::Lang::s("length_box_clamped").arg(formatShown(minimum()), formatShown(maximum()), formatShown(limit));
    QToolTip::showText(mapToGlobal(QPoint(0, height())), note, const_cast<LengthSpinBox*>(this), {}, 4000);
}

double LengthSpinBox::valueFromText(const QString& text) const
{
    if (!unitAware_)
        return QDoubleSpinBox::valueFromText(text);
    const auto [mm, parsed] = parseShown(text);
    return parsed ? mm : value();
}

QString LengthSpinBox::textFromValue(double value) const
{
    if (!unitAware_)
        return QDoubleSpinBox::textFromValue(value);
    return formatShown(value);
}

LengthSpinBox* makeLengthSpinBox(QWidget* parent, double minimumMm, double maximumMm, double stepMm, int decimals,
                                 double valueMm)
{
    auto* box = new LengthSpinBox(parent);
    box->setRange(minimumMm, maximumMm);
    box->setMetricStep(stepMm);
    box->setMetricDecimals(decimals);
    box->setValue(valueMm);
    return box;
}

} // namespace fendral::ui
