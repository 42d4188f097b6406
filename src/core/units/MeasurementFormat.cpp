/*
 * Formats stored measurements for display: a value is converted to the chosen unit, rounded to
 * text with a decimal point, then given the separator in force. The unit comes from the settings,
 * the separator from a per-thread override or else the default locale. A second path expands unit
 * and length tokens inside ready-made texts and keeps the separator written there. A new unit must
 * be stored before notifyUnitChanged() is called, because that reads it back from the settings.
 */
#include "core/units/MeasurementFormat.h"

#include <QRegularExpression>
#include <QSettings>

#include <algorithm>
#include <cmath>

namespace fendral::core::measure {

namespace {

constexpr double kMmPerInch = 25.4;
constexpr double kCm2PerIn2 = 6.4516;
constexpr double kMm2PerIn2 = 645.16;
constexpr double kCm3PerIn3 = 16.387064;

const QString kSquared = QString(QChar(0x00B2));
const QString kCubed = QString(QChar(0x00B3));

struct SeparatorOverride {
    bool active = false;
    QString text;
};

SeparatorOverride& threadSeparator()
{
    thread_local SeparatorOverride state;
    return state;
}

// A value that rounds to zero at the shown precision is shown without its sign: "-0.00 mm"
// reads as a measured deficit.
double unsignedIfZeroAt(double value, int decimals)
{
    // Scaling by the decimals compares the value with half of the last shown digit: -0.004 at two
    // decimals gives 0.4 and becomes 0.0, while -0.006 gives 0.6 and is shown as -0.01.
    return std::abs(value) * std::pow(10.0, decimals) < 0.5 ? 0.0 : value;
}

QString fixed(double value, int decimals)
{
    return QString::number(unsignedIfZeroAt(value, decimals), 'f', decimals);
}

QString withUnitLabel(double value, const QString& label)
{
    return localizeDecimalPoint(fixed(value, 2)) + QLatin1Char(' ') + label;
}

} // namespace

QString normalizeUnit(const QString& code)
{
    // The match is exact, so an empty or unknown code, or "IN", falls back to millimetres.
    return code == QLatin1String("in") ? QStringLiteral("in") : QStringLiteral("mm");
}

QString currentUnit()
{
    QSettings settings;
    return normalizeUnit(settings.value(QStringLiteral("app/measurementUnit"), QStringLiteral("mm")).toString());
}

bool isInches()
{
    return currentUnit() == QLatin1String("in");
}

bool isImperial()
{
    return isInches();
}

UnitNotifier* UnitNotifier::instance()
{
    static UnitNotifier* notifier = new UnitNotifier();
    return notifier;
}

void notifyUnitChanged()
{
    emit UnitNotifier::instance()->unitChanged(currentUnit());
}

double toDisplayLength(double mm)
{
    return isInches() ? mm / kMmPerInch : mm;
}

double toDisplayLengthCm(double cm)
{
    return isInches() ? cm * 10.0 / kMmPerInch : cm;
}

double toDisplayArea(double cm2)
{
    return isInches() ? cm2 / kCm2PerIn2 : cm2;
}

double toDisplayVolume(double cm3)
{
    return isInches() ? cm3 / kCm3PerIn3 : cm3;
}

QString lengthUnit()
{
    return isInches() ? QStringLiteral("in") : QStringLiteral("mm");
}

QString lengthUnitCm()
{
    return isInches() ? QStringLiteral("in") : QStringLiteral("cm");
}

QString areaUnit()
{
    return (isInches() ? QStringLiteral("in") : QStringLiteral("cm")) + kSquared;
}

QString volumeUnit()
{
    return (isInches() ? QStringLiteral("in") : QStringLiteral("cm")) + kCubed;
}

int displayDecimals(int decimals)
{
    const int d = std::max(0, decimals);
    // An inch step is 25.4 times coarser than a millimetre step, so inches get at least two
    // decimals: a request for 1 gives 2, a request for 3 stays 3. A negative request counts as 0.
    return (isInches() && d < 2) ? 2 : d;
}

// Does no unit conversion: value must already be in the unit shown.
QString number(double value, int decimals)
{
    return localizeDecimalPoint(fixed(value, std::max(0, decimals)));
}

QString formatDecimal(double value)
{
    return localizeDecimalPoint(fixed(value, 2));
}

QString formatLength(double mm, int decimals)
{
    return localizeDecimalPoint(fixed(toDisplayLength(mm), displayDecimals(decimals)));
}

QString formatLengthCm(double cm, int decimals)
{
    return localizeDecimalPoint(fixed(toDisplayLengthCm(cm), displayDecimals(decimals)));
}

QString formatArea(double cm2, int decimals)
{
    return localizeDecimalPoint(fixed(toDisplayArea(cm2), displayDecimals(decimals)));
}

QString formatVolume(double cm3, int decimals)
{
    return localizeDecimalPoint(fixed(toDisplayVolume(cm3), displayDecimals(decimals)));
}

QString formatLengthFixed(double mm)
{
    return localizeDecimalPoint(fixed(toDisplayLength(mm), 2));
}

QString formatVolumeFixed(double cm3)
{
    return localizeDecimalPoint(fixed(toDisplayVolume(cm3), 2));
}

QString formatLengthWithUnit(double mm)
{
    // The setting is read once, so the number and its label agree even if the unit changes during
    // the call.
    const bool inches = isInches();
    return withUnitLabel(inches ? mm / kMmPerInch : mm, inches ? QStringLiteral("in") : QStringLiteral("mm"));
}

QString formatAreaWithUnit(double cm2)
{
    const bool inches = isInches();
    return withUnitLabel(inches ? cm2 / kCm2PerIn2 : cm2,
                         (inches ? QStringLiteral("in") : QStringLiteral("cm")) + kSquared);
}

QString formatAreaMm2WithUnit(double mm2)
{
    // Metric output stays in square millimetres: 1290.32 is shown unconverted, or as 2.00 in
    // inches.
    const bool inches = isInches();
    return withUnitLabel(inches ? mm2 / kMm2PerIn2 : mm2,
                         (inches ? QStringLiteral("in") : QStringLiteral("mm")) + kSquared);
}

QString formatVolumeWithUnit(double cm3)
{
    const bool inches = isInches();
    return withUnitLabel(inches ? cm3 / kCm3PerIn3 : cm3,
                         (inches ? QStringLiteral("in") : QStringLiteral("cm")) + kCubed);
}

QString formatAngle(double degrees)
{
    return localizeDecimalPoint(fixed(degrees, 2)) + QChar(0x00B0);
}

QString localizeDecimalPoint(const QString& text)
{
    const SeparatorOverride& state = threadSeparator();
    QString separator = state.active ? state.text : QLocale().decimalPoint();
    if (separator.isEmpty())
        separator = QStringLiteral(".");
    if (separator == QLatin1String("."))
        return text;
    QString result = text;
    // Replaces every point in the text, so the input should be a bare number.
    return result.replace(QLatin1Char('.'), separator);
}

QLocale localeForLanguage(const QString& code)
{
    // A code other than "en" or "it", the empty one included, ends up as Turkish.
    const QString lang = code.trimmed().toLower();
    QLocale locale;
    if (lang == QLatin1String("en"))
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    else if (lang == QLatin1String("it"))
        locale = QLocale(QLocale::Italian, QLocale::Italy);
    else
        locale = QLocale(QLocale::Turkish, QLocale::Turkey);
    // Without group separators 1234.5 prints in Turkish as "1234,5" and not "1.234,5", whose point
    // could be read as a decimal one.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

DecimalSeparatorScope::DecimalSeparatorScope(const QString& separator)
    : previousText_(threadSeparator().text)
    , previousActive_(threadSeparator().active)
{
    // The initializers have already saved the outer state, so it may be overwritten now. An empty
    // separator selects a point, not the locale's separator.
    SeparatorOverride& state = threadSeparator();
    state.text = separator.isEmpty() ? QStringLiteral(".") : separator;
    state.active = true;
}

DecimalSeparatorScope::~DecimalSeparatorScope()
{
    // Puts back the outer scope's separator or the inactive state, which is right only when scopes
    // end in reverse order of creation.
    SeparatorOverride& state = threadSeparator();
    state.text = previousText_;
    state.active = previousActive_;
}

QString withUnits(const QString& text)
{
    if (!text.contains(QLatin1Char('{')))
        return text;
    const bool inches = isInches();
    const QString in = QStringLiteral("in");
    QString result = text;
    result.replace(QLatin1String("{mm2}"), (inches ? in : QStringLiteral("mm")) + kSquared);
    result.replace(QLatin1String("{cm2}"), (inches ? in : QStringLiteral("cm")) + kSquared);
    result.replace(QLatin1String("{cm3}"), (inches ? in : QStringLiteral("cm")) + kCubed);
    result.replace(QLatin1String("{mm}"), inches ? in : QStringLiteral("mm"));
    result.replace(QLatin1String("{cm}"), inches ? in : QStringLiteral("cm"));
    // Passing inches on keeps the length tokens in the same unit as the labels replaced above.
    return expandLengthTokens(result, inches);
}

// Expands {len:n} and {lencm:n} into number and unit, and the forms ending in v into the number
// alone. In metric {len:2.50} becomes "2.50 mm", its digits as written; in inches {len:50.8}
// becomes "2.00 in" and {lencm:5} becomes "1.97 in". A token the pattern does not match stays in
// the text.
QString expandLengthTokens(const QString& text, bool imperial)
{
    if (!text.contains(QLatin1String("{len")))
        return text;
    static const QRegularExpression tokenPattern(
        QStringLiteral("\\{(len|lenv|lencm|lencmv):(-?[0-9]+(?:[.,][0-9]+)?)\\}"));

    QString result;
    qsizetype copiedUpTo = 0;
    auto it = tokenPattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString kind = match.captured(1);
        const QString literal = match.captured(2);
        const bool centimetres = kind.startsWith(QLatin1String("lencm"));
        const bool valueOnly = kind.endsWith(QLatin1Char('v'));

        QString valueText;
        QString unit;
        if (imperial) {
            const bool comma = literal.contains(QLatin1Char(','));
            const double n = QString(literal).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
            const double x = centimetres ? n * 10.0 / kMmPerInch : n / kMmPerInch;
            // Small values get a third decimal: {len:2} is 0.0787 in and shows as "0.079 in",
            // where two decimals would give 0.08.
            const int decimals = (std::abs(x) > 0.0 && std::abs(x) < 0.1) ? 3 : 2;
            valueText = fixed(x, decimals);
            if (comma)
                valueText.replace(QLatin1Char('.'), QLatin1Char(','));
            unit = QStringLiteral("in");
        } else {
            valueText = literal;
            unit = centimetres ? QStringLiteral("cm") : QStringLiteral("mm");
        }

        result += text.mid(copiedUpTo, match.capturedStart() - copiedUpTo);
        result += valueOnly ? valueText : valueText + QLatin1Char(' ') + unit;
        copiedUpTo = match.capturedEnd();
    }
    result += text.mid(copiedUpTo);
    return result;
}

} // namespace fendral::core::measure
