#include "reports/clinical/FollowUpQuality.h"

#include "core/units/MeasurementFormat.h"
#include "reports/clinical/ClinicalReferences.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace fendral::reports::cranialreport {

namespace {

using core::measure::DecimalSeparatorScope;
using core::measure::number;

constexpr double kRatioLow = 0.96;
// A change equal to its limit is plausible; the tolerance keeps rounding in the sums from
// turning an exact boundary into a mismatch.
constexpr double kLimitTolerance = 1e-9;
const QString kDash = QStringLiteral("\u2014");
const QString kEntrySeparator = QStringLiteral(" \u00b7 ");

QString joinEntries(const QList<QualityScanInput>& scans, const std::function<QString(const QualityScanInput&)>& item)
{
    QStringList entries;
    for (const QualityScanInput& scan : scans)
        entries << scan.label + QStringLiteral(": ") + item(scan);
    return entries.join(kEntrySeparator);
}

QList<int> sortedHeights(const QualityScanInput& scan)
{
    QList<int> heights = scan.sliceHeights;
    std::sort(heights.begin(), heights.end());
    return heights;
}

void addRow(FollowUpQuality& quality, Lang lang, const char* labelKey, const QString& value, bool ok,
            const QString& warning = {}, bool setsMismatch = false)
{
    quality.rows.append({reportText(lang, labelKey), value, ok});
    if (ok || warning.isEmpty())
        return;
    quality.warnings.append(warning);
    if (setsMismatch)
        quality.mismatch = true;
}

} // namespace

double circumferenceRatioHigh(double expectedGrowthCm, double earlierCircumferenceCm)
{
    const double growthFraction =
        expectedGrowthCm > 0.0 && earlierCircumferenceCm > 1.0 ? expectedGrowthCm / earlierCircumferenceCm : 0.0;
    return growthFraction * 1.5 + 1.04;
}

FollowUpQuality followUpQualityRows(const QList<QualityScanInput>& scans, Lang lang, double expectedGrowthCm)
{
    const DecimalSeparatorScope separator(decimalPoint(lang));
    FollowUpQuality quality;
    if (scans.isEmpty())
        return quality;

    const bool aligned = std::all_of(scans.begin(), scans.end(), [](const auto& s) { return s.frankfurtAligned; });
    addRow(quality, lang, "crp_alignment_method_version",
           joinEntries(scans,
                       [lang](const QualityScanInput& s) {
                           QString text =
                               s.alignmentMethod.isEmpty() ? reportText(lang, "crp_none") : s.alignmentMethod;
                           if (!s.alignmentVersion.isEmpty())
                               text += QStringLiteral(" v") + s.alignmentVersion;
                           return text;
                       }),
           aligned, reportText(lang, "crp_at_least_one_scan_is_not"), true);

    const QList<int> firstHeights = sortedHeights(scans.first());
    const bool sameHeights =
        std::all_of(scans.begin(), scans.end(), [&](const auto& s) { return sortedHeights(s) == firstHeights; });
    const QString heights = joinEntries(scans, [lang](const QualityScanInput& s) {
        QStringList parts;
        for (int height : sortedHeights(s))
            parts << QStringLiteral("+%1").arg(height);
        QString text = parts.isEmpty() ? kDash : parts.join(QLatin1Char('/'));
        if (s.localCalc)
            text += reportText(lang, "crp_local_calc");
        return text;
    });
    addRow(quality, lang, "crp_same_slice_heights", reportText(lang, sameHeights ? "crp_yes" : "crp_no") + heights,
           sameHeights, reportText(lang, "crp_slice_sets_differ_only_common_levels"));

    const double first = scans.first().summaryCircumferenceMm;
    const double last = scans.last().summaryCircumferenceMm;
    if (first > 0.0 && last > 0.0) {
        const double ratio = last / first;
        quality.scaleRatio = ratio;
        const double percent = (ratio - 1.0) * 100.0;
        const double high = circumferenceRatioHigh(expectedGrowthCm, first / 10.0);
        const bool ok = ratio >= kRatioLow && ratio <= high;
        const QString value =
            QStringLiteral("%1 (%2%3%)")
                .arg(number(ratio, 3), percent >= 0.0 ? QStringLiteral("+") : QString(), number(percent, 1));
        addRow(quality, lang, "crp_scale_ratio_last_first_summary_circumference", value, ok,
               reportText(lang, "crp_summary_slice_circumference_ratio_1_is")
                   .arg(number(ratio, 3), number(kRatioLow, 3), number(high, 3)),
               true);
    } else {
        addRow(quality, lang, "crp_scale_ratio_last_first_summary_circumference", kDash, true);
    }

    int referenceVersion = 0;
    bool versionsAgree = true;
    for (const QualityScanInput& scan : scans) {
        if (scan.definitionVersion < 1)
            continue;
        if (referenceVersion == 0)
            referenceVersion = scan.definitionVersion;
        else if (scan.definitionVersion != referenceVersion)
            versionsAgree = false;
    }
    addRow(quality, lang, "crp_def_version_row",
           joinEntries(scans,
                       [lang](const QualityScanInput& s) {
                           return s.definitionVersion < 1 ? reportText(lang, "crp_def_version_unknown")
                                                          : QStringLiteral("v%1").arg(s.definitionVersion);
                       }),
           versionsAgree, reportText(lang, "crp_def_version_differs"), true);

    int smallest = 0;
    int largest = 0;
    for (const QualityScanInput& scan : scans) {
        if (scan.vertexCount < 1)
            continue;
        smallest = smallest == 0 ? scan.vertexCount : std::min(smallest, scan.vertexCount);
        largest = std::max(largest, scan.vertexCount);
    }
    const bool vertexOk = smallest == 0 || static_cast<qint64>(largest) <= 10LL * smallest;
    addRow(quality, lang, "crp_vertex_count",
           joinEntries(
               scans,
               [](const QualityScanInput& s) { return s.vertexCount < 1 ? kDash : QString::number(s.vertexCount); }),
           vertexOk, reportText(lang, "crp_vertex_counts_differ_by_more_than"));

    addRow(quality, lang, "crp_mesh_fingerprint_sha256",
           joinEntries(scans,
                       [](const QualityScanInput& s) {
                           return s.meshFingerprint.isEmpty() ? kDash : s.meshFingerprint.left(12);
                       }),
           true);

    QStringList notes;
    for (const QualityScanInput& scan : scans) {
        const QString note = scan.holesNote.trimmed();
        if (!note.isEmpty())
            notes << scan.label + QStringLiteral(": ") + note;
    }
    addRow(quality, lang, "crp_holes_hair_note",
           notes.isEmpty() ? reportText(lang, "crp_no_note") : notes.join(kEntrySeparator), true);
    return quality;
}

GrowthPlausibility growthPlausibility(const GrowthPlausibilityInput& input, Lang lang)
{
    const DecimalSeparatorScope separator(decimalPoint(lang));
    GrowthPlausibility result;
    result.expectedOfcGrowthCm =
        expectedOfcGrowthCm(input.intervalDays, input.ageFromMonths, input.ageToMonths, input.sex);
    result.datesUnknown =
        input.intervalDays < 0 && !(input.ageFromMonths >= 0.0 && input.ageFromMonths < input.ageToMonths);

    QList<double> ratios;
    for (const PlausibilitySliceRow& baseline : input.baselineRows) {
        if (baseline.levelId <= 0 || baseline.circumferenceMm <= 0.0)
            continue;
        const auto match = std::find_if(input.currentRows.begin(), input.currentRows.end(),
                                        [&](const auto& row) { return row.levelId == baseline.levelId; });
        if (match != input.currentRows.end() && match->circumferenceMm > 0.0)
            ratios.append(match->circumferenceMm / baseline.circumferenceMm);
    }
    result.ratioLow = kRatioLow;
    result.ratioHigh = circumferenceRatioHigh(result.expectedOfcGrowthCm, input.baselineOfcCm);
    if (!ratios.isEmpty()) {
        std::sort(ratios.begin(), ratios.end());
        const qsizetype n = ratios.size();
        result.medianCircRatio = n % 2 == 1 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2.0;
        result.comparedSlices = static_cast<int>(n);
        result.scaleMismatch = result.medianCircRatio < result.ratioLow || result.medianCircRatio > result.ratioHigh;
    }

    if (input.baselineOfcCm > 0.0 && input.currentOfcCm > 0.0 && input.intervalDays >= 0) {
        result.ofcDeltaCm = input.currentOfcCm - input.baselineOfcCm;
        if (result.ofcDeltaCm >= 0.0) {
            result.ofcLimitCm = result.expectedOfcGrowthCm * 3.0 + 0.2;
            result.ofcRateImplausible = result.ofcDeltaCm > result.ofcLimitCm + kLimitTolerance;
        } else {
            result.ofcLimitCm = 1.0;
            result.ofcRateImplausible = -result.ofcDeltaCm > result.ofcLimitCm + kLimitTolerance;
        }
    }
    result.suppressStable = result.scaleMismatch || result.ofcRateImplausible;
    if (!result.suppressStable)
        return result;

    QStringList reasons;
    if (result.scaleMismatch) {
        if (result.datesUnknown && result.medianCircRatio > result.ratioHigh)
            reasons << reportText(lang, "crp_slice_circumference_ratio_growth_unknown")
                           .arg(number(result.medianCircRatio, 3), number(result.ratioHigh, 3));
        else
            reasons << reportText(lang, "crp_slice_circumference_ratio_1_is_outside")
                           .arg(number(result.medianCircRatio, 3), number(result.ratioLow, 3),
                                number(result.ratioHigh, 3));
    }
    if (result.ofcRateImplausible) {
        const QString sign = result.ofcDeltaCm >= 0.0 ? QStringLiteral("+") : QStringLiteral("\u2212");
        reasons << reportCountedText(lang, "crp_ofc_change", input.intervalDays)
                       .arg(core::measure::formatLengthCm(result.ofcDeltaCm, 1), QString::number(input.intervalDays),
                            sign + core::measure::formatLengthCm(result.ofcLimitCm, 1));
    }
    result.warning =
        reportText(lang, "crp_scale_acquisition_date_mismatch_1_check").arg(reasons.join(QStringLiteral("; ")));
    return result;
}

} // namespace fendral::reports::cranialreport
