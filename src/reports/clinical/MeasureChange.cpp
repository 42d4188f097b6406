#include "reports/clinical/MeasureChange.h"

#include "core/units/MeasurementFormat.h"
#include "reports/clinical/ClinicalReferences.h"
#include "reports/clinical/ReportWording.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cmath>

namespace fendral::reports::cranialreport {

namespace {

bool inCephalicBand(double value)
{
    return value >= 75.0 && value < 85.0;
}

double cephalicBandDistance(double value)
{
    return value < 75.0 ? 75.0 - value : std::max(value - 85.0, 0.000001);
}

ChangeDirection cvaiDirection(double from, double to, double d)
{
    if (from < 0.0 || to < 0.0 || std::abs(d) < 0.5)
        return ChangeDirection::Stable;
    const int levelFrom = choaLevel(from);
    const int levelTo = choaLevel(to);
    if (levelTo > levelFrom)
        return ChangeDirection::Worsening;
    if (levelTo < levelFrom)
        return ChangeDirection::Improving;
    if (std::abs(d) < 2.0)
        return ChangeDirection::Uncertain;
    return d < 0.0 ? ChangeDirection::Improving : ChangeDirection::Worsening;
}

ChangeDirection cephalicDirection(double from, double to, double d)
{
    if (from <= 0.0 || to <= 0.0 || std::abs(d) < 0.5)
        return ChangeDirection::Stable;
    if (inCephalicBand(from))
        return inCephalicBand(to) ? ChangeDirection::Stable : ChangeDirection::Worsening;
    if (inCephalicBand(to))
        return ChangeDirection::Improving;
    const double e = cephalicBandDistance(to) - cephalicBandDistance(from);
    if (std::abs(e) < 0.5 || std::abs(d) < 2.0)
        return ChangeDirection::Uncertain;
    return e < 0.0 ? ChangeDirection::Improving : ChangeDirection::Worsening;
}

bool lengthKind(MeasureKind kind)
{
    return kind == MeasureKind::Cva || kind == MeasureKind::Circumference;
}

QString legendNumber(double value, Lang lang)
{
    return localizeDecimal(QString::number(value, 'g', 3), lang);
}

QString fixedTwo(double value)
{
    return QString::number(value, 'f', 2);
}

} // namespace

MeasureChange compareMeasure(MeasureKind kind, std::optional<double> from, std::optional<double> to, bool allowed,
                             bool samePlane)
{
    MeasureChange change;
    change.kind = kind;
    change.samePlane = samePlane;
    const bool signedAbsent = kind == MeasureKind::Cvai || kind == MeasureKind::Cva;
    if (signedAbsent && from && *from < 0.0)
        from.reset();
    if (signedAbsent && to && *to < 0.0)
        to.reset();
    change.hasFrom = from.has_value();
    change.hasTo = to.has_value();
    change.from = from.value_or(0.0);
    change.to = to.value_or(0.0);
    if (!allowed || !from || !to)
        return change;
    change.comparable = true;
    change.delta = change.to - change.from;
    const double d = change.delta;
    switch (kind) {
    case MeasureKind::Cvai:
        change.direction = cvaiDirection(change.from, change.to, d);
        break;
    case MeasureKind::Cva:
        if (std::abs(d) < 1.0)
            change.direction = ChangeDirection::Stable;
        else
            change.direction = d < 0.0 ? ChangeDirection::Improving : ChangeDirection::Worsening;
        break;
    case MeasureKind::CephalicIndex:
        change.direction = cephalicDirection(change.from, change.to, d);
        break;
    case MeasureKind::Circumference:
        if (std::abs(d) < 2.0)
            change.direction = ChangeDirection::Stable;
        else
            change.direction = d > 0.0 ? ChangeDirection::Improving : ChangeDirection::Worsening;
        break;
    }
    if (change.direction == ChangeDirection::Stable) {
        if (kind == MeasureKind::Cvai)
            change.atClassBoundary = choaLevel(change.from) != choaLevel(change.to);
        else if (kind == MeasureKind::CephalicIndex)
            change.atClassBoundary = classifyCephalicIndex(change.from, Lang::English).classCode !=
                                     classifyCephalicIndex(change.to, Lang::English).classCode;
    }
    if (!samePlane && change.direction != ChangeDirection::Stable)
        change.direction = ChangeDirection::Uncertain;
    return change;
}

QString changeStatusText(const MeasureChange& change, bool sameDay, bool mismatch, Lang lang)
{
    if (!change.comparable)
        return reportText(lang, "crp_no_data");
    if (mismatch && lengthKind(change.kind))
        return reportText(lang, "crp_not_comparable_scale_date_mismatch");
    if (sameDay)
        return reportText(lang, "crp_measurement_uncertainty_same_day");
    if (!change.samePlane)
        return reportText(lang, "crp_different_slice_planes_direction_uncertain");
    switch (change.direction) {
    case ChangeDirection::Stable:
        return reportText(lang, change.atClassBoundary ? "crp_stable_class_boundary" : "clr_stable_noise_band");
    case ChangeDirection::Uncertain:
        return reportText(lang, "clr_measurement_change");
    case ChangeDirection::Improving:
        return reportText(lang, "cri_improving");
    case ChangeDirection::Worsening:
        return reportText(lang, "cri_worsening");
    }
    return reportText(lang, "cri_stable");
}

QString changeValueText(const MeasureChange& change, const QString& unit)
{
    if (!change.comparable)
        return QStringLiteral("\u2014");
    const QString sign = change.delta > 0.0 ? QStringLiteral("+") : QString();
    return sign + core::measure::number(change.delta, 1) + QLatin1Char(' ') + unit;
}

QJsonObject changeJson(const MeasureChange& change, const QString& unit, bool sameDay, bool mismatch, Lang lang)
{
    QString css = QStringLiteral("neu");
    if (change.comparable && !(mismatch && lengthKind(change.kind))) {
        if (sameDay || change.direction == ChangeDirection::Uncertain)
            css = QStringLiteral("unc");
        else if (change.direction == ChangeDirection::Improving)
            css = QStringLiteral("neg");
        else if (change.direction == ChangeDirection::Worsening)
            css = QStringLiteral("pos");
    }
    QJsonObject object;
    object.insert(QStringLiteral("hasFrom"), change.hasFrom);
    object.insert(QStringLiteral("hasTo"), change.hasTo);
    object.insert(QStringLiteral("from"), change.hasFrom ? QJsonValue(change.from) : QJsonValue());
    object.insert(QStringLiteral("to"), change.hasTo ? QJsonValue(change.to) : QJsonValue());
    object.insert(QStringLiteral("available"), change.comparable);
    object.insert(QStringLiteral("delta"), change.comparable ? QJsonValue(change.delta) : QJsonValue());
    object.insert(QStringLiteral("valueText"), changeValueText(change, unit));
    object.insert(QStringLiteral("statusWord"), changeStatusText(change, sameDay, mismatch, lang));
    object.insert(QStringLiteral("css"), css);
    return object;
}

QString changeColourLegend(Lang lang)
{
    return reportText(lang, "cri_current_previous_green_decreasing_cvai_cva")
        .arg(legendNumber(75, lang), legendNumber(85, lang), legendNumber(0.5, lang),
             legendNumber(core::measure::toDisplayLength(1.0), lang), legendNumber(0.5, lang));
}

bool sameSummaryPlane(const QList<SummarySlice>& slices, int baselineIndex, int currentIndex)
{
    if (baselineIndex < 0 || currentIndex < 0 || baselineIndex >= slices.size() || currentIndex >= slices.size())
        return false;
    const SummarySlice& baseline = slices[baselineIndex];
    const SummarySlice& current = slices[currentIndex];
    return baseline.valid && current.valid && baseline.heightMm == current.heightMm;
}

std::optional<double> scanMetricValue(const MetricSeriesContext& context, int scanIndex, MeasureKind kind)
{
    if (scanIndex < 0 || scanIndex >= context.scans.size())
        return std::nullopt;
    const ScanMetricInput& scan = context.scans[scanIndex];
    auto nonNegative = [](bool valid, double value) -> std::optional<double> {
        if (valid && value >= 0.0)
            return value;
        return std::nullopt;
    };
    switch (kind) {
    case MeasureKind::Cvai:
        return scan.summaryValid ? nonNegative(true, scan.summaryCvai)
                                 : nonNegative(scan.asymmetryValid, scan.storedCvai);
    case MeasureKind::Cva:
        return scan.summaryValid ? nonNegative(true, scan.summaryCva)
                                 : nonNegative(scan.asymmetryValid, scan.storedCva);
    case MeasureKind::CephalicIndex:
        if (scan.summaryValid && scan.summaryCi > 0.000001)
            return scan.summaryCi;
        if (scan.anthropometryValid && scan.storedCi > 0.000001)
            return scan.storedCi;
        return std::nullopt;
    case MeasureKind::Circumference:
        if (scan.summaryValid && scan.summaryCircumferenceMm >= 100.0)
            return scan.summaryCircumferenceMm;
        if (scan.anthropometryValid && scan.storedHeadCircumferenceMm >= 100.0)
            return scan.storedHeadCircumferenceMm;
        return std::nullopt;
    }
    return std::nullopt;
}

QJsonObject buildMetricSeries(const MetricSeriesContext& context, const QString& key, MeasureKind kind,
                              const QString& unit, bool lowerBetter, const std::function<QString(double)>& classifier)
{
    QJsonArray values;
    QJsonArray sources;
    QList<SummarySlice> slices;
    for (int i = 0; i < context.scans.size(); ++i) {
        const ScanMetricInput& scan = context.scans[i];
        slices.append({scan.summaryValid, scan.summaryHeightMm});
        const std::optional<double> value = scanMetricValue(context, i, kind);
        values.append(value ? QJsonValue(*value) : QJsonValue());
        if (!value)
            sources.append(QJsonValue());
        else if (scan.summaryValid)
            sources.append(scan.sliceRowsLocal ? QStringLiteral("local") : QStringLiteral("slice"));
        else
            sources.append(scan.anthropometryValid || scan.asymmetryValid ? QStringLiteral("cache") : QString());
    }
    const std::optional<double> from = scanMetricValue(context, context.baselineIndex, kind);
    const std::optional<double> to = scanMetricValue(context, context.currentIndex, kind);
    const MeasureChange change = compareMeasure(kind, from, to, context.deltasAllowed,
                                                sameSummaryPlane(slices, context.baselineIndex, context.currentIndex));
    if (context.changes)
        context.changes->insert(key, change);
    auto classText = [&](const std::optional<double>& value) {
        return classifier && value ? QJsonValue(classifier(*value)) : QJsonValue();
    };
    QJsonObject series;
    series.insert(QStringLiteral("values"), values);
    series.insert(QStringLiteral("sources"), sources);
    series.insert(QStringLiteral("unit"), unit);
    series.insert(QStringLiteral("lowerBetter"), lowerBetter);
    series.insert(QStringLiteral("delta"), changeJson(change, unit, context.sameDay, context.mismatch, context.lang));
    series.insert(QStringLiteral("classFrom"), classText(from));
    series.insert(QStringLiteral("classTo"), classText(to));
    return series;
}

void checkCachedAgainstSlice(std::optional<double> stored, double sliceValue, double band, const QString& name,
                             const QString& label, int summaryHeightMm, bool& overridden, QStringList& lines)
{
    if (!stored)
        return;
    const double difference = std::abs(*stored - sliceValue);
    if (difference <= band)
        return;
    overridden = true;
    const QString prefix = label.isEmpty() ? QString() : label + QLatin1Char(' ');
    lines.append(
        QStringLiteral("%1%2: snapshot %3 vs özet kesit (+%4 mm) %5 — fark %6 > band %7; kesit değeri kullanıldı")
            .arg(prefix, name, fixedTwo(*stored), QString::number(summaryHeightMm), fixedTwo(sliceValue),
                 fixedTwo(difference), fixedTwo(band)));
}

} // namespace fendral::reports::cranialreport
