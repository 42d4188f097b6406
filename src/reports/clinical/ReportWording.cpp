#include "reports/clinical/ReportWording.h"

#include "reports/clinical/ClinicalReferences.h"

#include <cmath>

namespace fendral::reports::cranialreport {

namespace {

bool usableDates(const QDate& from, const QDate& to)
{
    return from.isValid() && to.isValid() && from <= to;
}

struct SentenceBand {
    double below;
    const char* key;
};

QString firstBand(double value, const char* noData, const SentenceBand* bands, int count, const char* otherwise,
                  Lang lang)
{
    if (!(value >= 0.0))
        return reportText(lang, noData);
    for (int i = 0; i < count; ++i) {
        if (value < bands[i].below)
            return reportText(lang, bands[i].key);
    }
    return reportText(lang, otherwise);
}

} // namespace

QString diagnosisText(const ui::CranialPatientDemographics& record, Lang lang)
{
    const QStringList& codes = record.diagnosisCodes;
    const QStringList& names = record.diagnosisNames;
    if (codes.isEmpty() || codes.size() != names.size() || record.diagnosis != names.join(QStringLiteral(", ")))
        return record.diagnosis;
    QStringList shown;
    for (qsizetype i = 0; i < codes.size(); ++i) {
        const QString key = QStringLiteral("dx_") + codes[i];
        const QString text = codes[i].isEmpty() ? QString() : reportText(lang, key);
        shown << (text.isEmpty() || text == key ? names[i] : text);
    }
    return shown.join(QStringLiteral(", "));
}

QString formatAgeMonthsDays(const QDate& from, const QDate& to, Lang lang)
{
    if (!usableDates(from, to))
        return {};
    int months = 0;
    QDate running = from;
    while (running.addMonths(1) <= to) {
        running = running.addMonths(1);
        ++months;
    }
    const qint64 days = running.daysTo(to);
    const QString daysText = reportCountedText(lang, "cri_1_days", days).arg(days);
    if (months > 0)
        return reportText(lang, "cri_1_months_2_days")
            .arg(reportCountedText(lang, "cri_1_months", months).arg(months), daysText);
    return daysText;
}

QString ageYearsMonthsText(const QDate& from, const QDate& to, Lang lang)
{
    if (!usableDates(from, to))
        return {};
    int months = (to.year() - from.year()) * 12 + to.month() - from.month();
    if (to.day() < from.day())
        --months;
    months = std::max(months, 0);
    if (months <= 23)
        return reportCountedText(lang, "cri_1_months", months).arg(months);
    const QString yearsText = reportCountedText(lang, "cri_1_years", months / 12).arg(months / 12);
    if (months % 12 != 0)
        return reportText(lang, "cri_1_years_2_months")
            .arg(yearsText, reportCountedText(lang, "cri_1_months", months % 12).arg(months % 12));
    return yearsText;
}

QString ageText(const QDate& birth, const QDate& date, Lang lang)
{
    const QString monthsDays = formatAgeMonthsDays(birth, date, lang);
    if (monthsDays.isEmpty())
        return {};
    if (monthsBetween(birth, date) >= 24.0)
        return ageYearsMonthsText(birth, date, lang);
    return monthsDays;
}

QString intervalText(const QDate& from, const QDate& to, Lang lang)
{
    if (!usableDates(from, to))
        return {};
    const qint64 days = from.daysTo(to);
    const long weeks = std::lround(static_cast<double>(days) / 7.0);
    if (weeks < 1)
        return reportCountedText(lang, "cri_1_days", days).arg(days);
    if (weeks <= 16)
        return reportCountedText(lang, "clr_1_weeks", weeks).arg(weeks);
    const QString months = localizeDecimal(QString::number(static_cast<double>(days) / 30.4375, 'f', 1), lang);
    return reportText(lang, "cri_1_weeks_2_mo").arg(weeks).arg(months);
}

QString backSideText(int side, Lang lang)
{
    if (side == 1)
        return reportText(lang, "crp_right_back");
    if (side == 2)
        return reportText(lang, "crp_left_back");
    return reportText(lang, "crp_undetermined");
}

QString volumeChangeText(double difference, double band, Lang lang)
{
    if (band > std::abs(difference))
        return reportText(lang, "cri_stable");
    if (difference > 0.0)
        return reportText(lang, "cri_increase_growth");
    return reportText(lang, "cri_decrease_may_be_scan_crop_difference");
}

QString helmetWindowText(Lang lang)
{
    return reportText(lang, "cri_helmet_assessment_window_typically_1_3").arg(4).arg(8).arg(12).arg(18);
}

QString cephalicIndexText(double ci, Lang lang)
{
    if (!(ci > 0.0))
        return reportText(lang, "cri_no_cephalic_index_data");
    if (ci < 75.0)
        return reportText(lang, "cri_long_narrow_ratio_tendency_scaphocephaly_band");
    if (ci >= 90.0)
        return reportText(lang, "cri_marked_short_wide_ratio_brachycephaly_band");
    if (ci >= 85.0)
        return reportText(lang, "cri_mild_short_wide_ratio_tendency_common");
    return reportText(lang, "cri_head_ratio_within_normal_range_in");
}

QString diagonalDifferenceText(double differenceMm, Lang lang)
{
    static const SentenceBand kBands[] = {
        {3.0, "cri_diagonal_difference_is_low_close_to"},
        {6.0, "cri_moderate_diagonal_difference_assess_together_with"},
    };
    return firstBand(differenceMm, "cri_no_diagonal_difference_data", kBands, 2,
                     "cri_marked_diagonal_difference_the_asymmetry_may", lang);
}

QString asymmetryText(double cvai, Lang lang)
{
    static const SentenceBand kBands[] = {
        {3.5, "cri_asymmetry_within_normal_range_size_independent"},
        {6.25, "cri_mild_asymmetry_followed_with_repositioning_and"},
        {8.75, "cri_moderate_asymmetry_the_band_where_helmet"},
    };
    return firstBand(cvai, "cri_no_asymmetry_data_add_a_slice", kBands, 3,
                     "cri_severe_asymmetry_band_clinical_assessment_is", lang);
}

QString localizeDecimal(const QString& number, Lang lang)
{
    const QString point = decimalPoint(lang);
    if (point == QLatin1String("."))
        return number;
    QString text = number;
    return text.replace(QLatin1Char('.'), point);
}

FlatSideEvidence flatSideEvidence(const FlatSideSlice& slice)
{
    FlatSideEvidence evidence;
    const bool diagonals = slice.diagonal1 > 0.0 && slice.diagonal2 > 0.0;
    const double spread = std::abs(slice.diagonal1 - slice.diagonal2);
    if (diagonals && spread < 3.0) {
        evidence.balanced = true;
        return evidence;
    }
    if (diagonals && spread >= 1.0)
        evidence.axisSide = slice.diagonal1 > slice.diagonal2 ? 1 : 2;
    if (slice.q1 + slice.q2 + slice.q3 + slice.q4 <= 1e-9)
        return evidence;
    const double backMean = (slice.q3 + slice.q4) / 2.0;
    if (backMean <= 1e-9)
        return evidence;
    const double ratio = (slice.q4 - slice.q3) / backMean * 100.0;
    if (std::abs(ratio) >= 5.0)
        evidence.quadrantSide = ratio < 0.0 ? 1 : 2;
    return evidence;
}

QString lateralityText(const FlatSideEvidence& evidence, Lang lang)
{
    if (evidence.axisSide != 0) {
        if (evidence.quadrantSide != 0 && evidence.quadrantSide != evidence.axisSide)
            return reportText(lang, "crp_lat_conflict");
        const bool right = evidence.axisSide == 1;
        QString text = reportText(lang, right ? "crp_lat_axis_right" : "crp_lat_axis_left");
        if (evidence.quadrantSide == evidence.axisSide)
            text += reportText(lang, right ? "crp_lat_back_right_confirmed" : "crp_lat_back_left_confirmed");
        return text;
    }
    if (evidence.balanced)
        return reportText(lang, "crp_lat_no_asymmetry");
    if (evidence.quadrantSide == 1)
        return reportText(lang, "crp_lat_quadrant_right");
    if (evidence.quadrantSide == 2)
        return reportText(lang, "crp_lat_quadrant_left");
    return reportText(lang, "crp_undetermined");
}

MirrorCheck mirrorCheck(const QList<FlatSideEvidence>& scans, Lang lang)
{
    MirrorCheck check;
    bool anyRight = false;
    bool anyLeft = false;
    for (const FlatSideEvidence& scan : scans) {
        const bool bothKnown = scan.axisSide != 0 && scan.quadrantSide != 0;
        int side = scan.axisSide;
        if (scan.axisSide == 0)
            side = scan.quadrantSide;
        else if (bothKnown && scan.quadrantSide != scan.axisSide)
            side = 0;
        if (bothKnown && scan.quadrantSide != scan.axisSide)
            check.intraScanConflict = true;
        check.sides.append(side);
        anyRight = anyRight || side == 1;
        anyLeft = anyLeft || side == 2;
    }
    check.conflict = anyRight && anyLeft;
    if (check.conflict)
        check.warning = reportText(lang, "crp_mirror_warning_the_flattened_side_is");
    else if (check.intraScanConflict)
        check.warning = reportText(lang, "crp_the_flattened_side_differs_between_diagonal");
    return check;
}

} // namespace fendral::reports::cranialreport
