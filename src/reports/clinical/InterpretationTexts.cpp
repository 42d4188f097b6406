#include "reports/clinical/InterpretationTexts.h"

#include "core/units/MeasurementFormat.h"
#include "reports/clinical/ClinicalReferences.h"
#include "reports/clinical/ReportWording.h"

#include <cmath>

namespace fendral::reports::cranialreport {

namespace {

using core::measure::DecimalSeparatorScope;
using core::measure::formatLength;
using core::measure::number;

const char* const kQuadrantNames[] = {"cri_front_right_q1", "cri_front_left_q2", "cri_back_left_q3",
                                      "cri_back_right_q4"};

double sideDifferencePercent(double a, double b)
{
    const double mean = (a + b) / 2.0;
    return mean > 1e-9 ? (a - b) / mean * 100.0 : 0.0;
}

const char* quadrantPatternKey(double front, double back)
{
    const bool frontMarked = std::abs(front) >= 5.0;
    const bool backMarked = std::abs(back) >= 5.0;
    const bool opposite = (front < 0.0 && back >= 0.0) || (front >= 0.0 && back < 0.0);
    if (frontMarked && backMarked && opposite)
        return front < 0.0 ? "cri_cross_pattern_right_front_and_left" : "cri_cross_pattern_left_front_and_right";
    if (backMarked)
        return back < 0.0 ? "cri_right_back_occipital_region_relatively_low"
                          : "cri_left_back_occipital_region_relatively_low";
    if (frontMarked)
        return front < 0.0 ? "cri_right_front_region_relatively_low" : "cri_left_front_region_relatively_low";
    return "cri_no_marked_left_right_difference_between";
}

const char* bandSentenceKey(double ci, double cvai)
{
    const int level = classifyCvaiSeverity(cvai, Lang::English).level;
    switch (level) {
    case 0:
        // A CVAI that could not be computed is already reported as such: no band sentence.
        return nullptr;
    case 2:
        return "cri_asymmetry_is_in_the_mild_band";
    case 3:
        return "cri_asymmetry_is_in_the_moderate_band";
    case 4:
    case 5:
        return "cri_asymmetry_is_in_the_severe_band";
    default:
        if (ci > 0.0 && (ci < 75.0 || ci >= 90.0))
            return "cri_asymmetry_normal_but_ci_abnormal";
        return "cri_asymmetry_is_within_the_normal_range";
    }
}

QString circumferenceSentence(double circumferenceMm, int heightMm, const QString& levelName, Lang lang)
{
    if (circumferenceMm >= 100.0) {
        const QString value = formatLength(circumferenceMm, 1);
        if (heightMm > 0 && levelName.isEmpty())
            return reportText(lang, "cri_circumference_of_the_slice_1_mm").arg(formatLength(heightMm, 0), value);
        if (heightMm > 0)
            return reportText(lang, "cri_slice_circumference_1_ear_plane_2")
                .arg(levelName, formatLength(heightMm, 0), value);
        return reportText(lang, "cri_slice_circumference_b_1_mm_b").arg(value);
    }
    if (circumferenceMm > 0.0)
        return reportText(lang, "cri_the_slice_circumference_value_suggests_a");
    return {};
}

} // namespace

namespace internal {

QString quadrantSideText(double percent, Lang lang)
{
    const QString magnitude = number(std::abs(percent), 1);
    if (std::abs(percent) < 5.0)
        return reportText(lang, "cri_balanced_diff_1").arg(magnitude);
    if (percent < 0.0)
        return reportText(lang, "cri_right_side_1_lower").arg(magnitude);
    return reportText(lang, "cri_left_side_1_lower").arg(magnitude);
}

QString cephalicBandsText(Lang lang)
{
    return reportText(lang, "cri_1_2_normal_1_scaphocephaly_2")
        .arg(QStringLiteral("75"), QStringLiteral("85"), QStringLiteral("90"));
}

QString choaBandsText(Lang lang)
{
    auto bound = [lang](double value) { return localizeDecimal(QString::number(value, 'g', 4), lang); };
    return reportText(lang, "cri_choa_1_normal_1_2_mild").arg(bound(3.5), bound(6.25), bound(8.75), bound(11));
}

} // namespace internal

QuadrantInterpretation quadrantInterpretation(double q1, double q2, double q3, double q4, Lang lang)
{
    const DecimalSeparatorScope separator(decimalPoint(lang));
    QuadrantInterpretation result;
    const double total = q1 + q2 + q3 + q4;
    if (!(total >= 1e-9)) {
        result.pattern = reportText(lang, "cri_no_quadrant_data");
        result.detail = reportText(lang, "cri_no_volume_quadrant_measurement_found_on");
        return result;
    }
    const double q[4] = {q1, q2, q3, q4};
    int lowest = q1 > q2 ? 1 : 0;
    int highest = q2 > q1 ? 1 : 0;
    for (int i = 2; i < 4; ++i) {
        if (q[i] < q[lowest])
            lowest = i;
        if (q[i] > q[highest])
            highest = i;
    }
    result.lowestIndex = lowest;
    result.lowestQuadrant = reportText(lang, kQuadrantNames[lowest]);
    result.highestQuadrant = reportText(lang, kQuadrantNames[highest]);
    const double m =
        (std::abs(q1 - q3) / (std::max(q1, q3) + 1e-9) + std::abs(q2 - q4) / (std::max(q2, q4) + 1e-9)) / 2.0;
    result.diagonalBalance = 100.0 * (1.0 - std::min(1.0, m));
    result.frontDiffPercent = sideDifferencePercent(q1, q2);
    result.backDiffPercent = sideDifferencePercent(q4, q3);
    result.diagonalDiffPercent = ((q2 + q4) - (q1 + q3)) / (total / 2.0) * 100.0;
    result.pattern = reportText(lang, quadrantPatternKey(result.frontDiffPercent, result.backDiffPercent));
    const char* lowAxis = result.diagonalDiffPercent > 0.0 ? "cri_right_frontleft_back" : "cri_left_frontright_back";
    result.detail = reportText(lang, "cri_pattern_text")
                        .arg(internal::quadrantSideText(result.frontDiffPercent, lang),
                             internal::quadrantSideText(result.backDiffPercent, lang),
                             number(std::abs(result.diagonalDiffPercent), 1), reportText(lang, lowAxis));
    return result;
}

QList<GlossaryEntry> glossaryEntries(Lang lang)
{
    const DecimalSeparatorScope separator(decimalPoint(lang));
    auto t = [lang](const char* key) { return reportText(lang, key); };
    auto fixed = [](const char* text) { return QString::fromUtf8(text); };
    return {
        {fixed("AP"), t("cri_anterior_posterior_length_mm"), t("cri_length_of_the_front_to_back"),
         t("cri_age_percentile_dependent_interpreted_together_with"), t("cri_with_ml_a_core_component_of")},
        {fixed("ML"), t("cri_medio_lateral_width_mm"), t("cri_right_to_left_chord_through_the"),
         t("cri_age_percentile_dependent_the_numerator_of"), t("cri_its_ratio_to_ap_ci_separates")},
        {t("cri_circumf"), t("cri_slice_circumference_mm"), t("cri_outer_hull_convex_envelope_length_of"),
         t("cri_compared_against_age_percentile_curves_the"), t("cri_expected_to_increase_across_follow_up")},
        {fixed("CI"), t("cri_cephalic_index"), t("cri_ci_ml_ap_100_derived_from"), internal::cephalicBandsText(lang),
         t("cri_low_ci_indicates_a_long_narrow")},
        {fixed("Diag 1/2"), t("cri_cranial_diagonals_mm"), t("cri_two_oblique_chords_through_the_mid"),
         t("cri_the_two_diagonals_are_expected_to"), t("cri_core_measurement_for_plagiocephaly_the_difference")},
        {t("cri_diag_diff"), t("cri_diagonal_difference_cva_mm"), t("cri_diagonal_1_diagonal_2_also_known"),
         t("cri_ideally_close_to_0_expected_to"), t("cri_one_of_the_most_direct_indicators")},
        {fixed("CVAI"), t("cri_cranial_vault_asymmetry_index"), t("cri_cvai_long_short_diagonal_short_diagonal"),
         internal::choaBandsText(lang), t("cri_being_size_independent_values_from_different")},
        {t("cri_volume"), t("cri_slice_slab_volume_cm3"), t("cri_volume_of_the_closed_mesh_slab"),
         t("cri_expected_to_increase_with_growth_right"), t("cri_slab_thickness_depends_on_the_selected")},
        {fixed("Q1–Q4"), t("csr_quadrant_volumes_cm3"), t("cri_the_slab_volume_split_into_4"),
         t("cri_left_right_pairs_within_the_same"), t("cri_because_the_front_back_split_runs")},
        {fixed("APVR"), t("cri_anterior_posterior_volume_ratio"), t("cri_anterior_posterior_volume_ratio_ratio_of"),
         t("cri_1_0_indicates_a_balanced_distribution"), t("cri_summarises_front_back_fullness_change_when")},
        {fixed("FA30"), t("cri_frontal_angle_at_30_mm"), t("cri_forehead_angle_on_the_slice_30"),
         t("cri_prototype_metric_not_clinically_validated"), t("cri_must_not_be_the_basis_of")},
    };
}

QStringList interpretationText(double ci, double cvai, double cvaMm, double circumferenceMm, bool hasData, int heightMm,
                               const QString& levelName, Lang lang)
{
    const DecimalSeparatorScope separator(decimalPoint(lang));
    if (!hasData)
        return {reportText(lang, "cri_not_enough_slice_data_for_assessment")};
    QStringList sentences;
    sentences
        << reportText(lang, "cri_cephalic_index_b_1_b_2").arg(number(ci, 1), classifyCephalicIndex(ci, lang).label);
    if (cvai < 0.0)
        sentences << reportText(lang, "cri_cvai_not_computable");
    else
        sentences << reportText(lang, "cri_cvai_b_1_b_2").arg(number(cvai, 1), classifyCvaiSeverity(cvai, lang).label);
    if (cvaMm >= 0.0)
        sentences << reportText(lang, "cri_diagonal_difference_cva_b_1_mm").arg(formatLength(cvaMm, 1));
    const QString circumference = circumferenceSentence(circumferenceMm, heightMm, levelName, lang);
    if (!circumference.isEmpty())
        sentences << circumference;
    if (const char* band = bandSentenceKey(ci, cvai))
        sentences << reportText(lang, band);
    sentences << reportText(lang, "cri_for_detailed_metric_definitions_see_the");
    return sentences;
}

} // namespace fendral::reports::cranialreport
