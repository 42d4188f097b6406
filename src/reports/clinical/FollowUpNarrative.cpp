/*
 * Builds the follow-up text of the cranial report from a finished FollowUpAssessment, either as
 * one flat list of sentences or as six titled sections. Each append helper covers one measure and
 * adds nothing when it cannot be compared; narrativeOf runs them in order, and some section
 * builders reuse them on trimmed copies of the assessment so that only their own measure speaks.
 * Test-retest scans get differences without a direction, and suppressStable withholds
 * interpretation. The language's decimal separator is set before the text is built, and Turkish
 * numbers also receive case suffixes that follow how they are spoken.
 */
#include "reports/clinical/FollowUpNarrative.h"

#include "core/units/MeasurementFormat.h"
#include "reports/clinical/ClinicalReferences.h"

#include <cmath>

namespace fendral::reports::cranialreport {

namespace {

using core::measure::DecimalSeparatorScope;
using core::measure::formatLength;
using core::measure::formatLengthCm;
using core::measure::number;

QString lengthText(double mm)
{
    return formatLength(mm, 1);
}

QString overText(const FollowUpAssessment& a, Lang lang)
{
    // The CVAI sentences need a phrase in this slot, so a missing interval falls back to a general
    // one. openingSentence leaves its slot empty instead.
    if (a.followUpText.isEmpty())
        return reportText(lang, "crp_over_the_follow_up");
    return reportText(lang, "crp_over_the_1_follow_up").arg(a.followUpText);
}

QString openingSentence(const FollowUpAssessment& a, Lang lang)
{
    const QString over = a.followUpText.isEmpty() ? QString() : reportText(lang, "crp_over_1").arg(a.followUpText);
    // The count is turned into text so that one arg() call fills both places in a single pass; a
    // percent sign and digit inside the interval text is then not taken for another placeholder.
    return reportText(lang, "crp_a_follow_up_of_1_scans").arg(QString::number(a.scanCount), over);
}

void appendCvaiSentences(const FollowUpAssessment& a, Lang lang, QStringList& out)
{
    const MeasureChange& c = a.cvai;
    if (!c.comparable)
        return;
    const QString x = number(c.from, 1);
    const QString y = number(c.to, 1);
    // The wording carries the direction, so the size of the change is printed without its sign.
    const QString w = number(std::abs(c.delta), 1);
    // Only printed as the tolerance. The direction arrives decided in c.direction, so changing
    // this number alters the text and not the choice of sentence.
    const QString band = number(0.5, 1);
    // Repeat scans show measurement spread rather than change, so they get both values and the
    // difference and leave before the direction is looked at.
    if (a.testRetest) {
        out << reportText(lang, "crp_cvai_measured_b_1_b_and").arg(x, y, w, band);
        return;
    }
    const QString over = overText(a, lang);
    switch (c.direction) {
    case ChangeDirection::Stable:
        out << reportText(lang, "crp_1_cvai_stayed_at_b_2").arg(over, y, w, band);
        break;
    case ChangeDirection::Uncertain:
        out << reportText(lang, "crp_1_cvai_went_from_b_2")
                   .arg(over, withAblativeSuffix(lang, x), withDativeSuffix(lang, y), w);
        if (!c.samePlane)
            out << reportText(lang, "crp_with_no_common_slice_plane_between");
        break;
    case ChangeDirection::Improving: {
        // Relative to the starting value: from 8.0 with a delta of -2.0 gives 25. A start at or
        // near zero yields 0 instead of a division by it.
        const QString improvement = number(c.from > 1e-9 ? -c.delta / c.from * 100.0 : 0.0, 0);
        out << reportText(lang, "crp_1_cvai_decreased_from_b_2")
                   .arg(over, withAblativeSuffix(lang, x), withDativeSuffix(lang, y), w, improvement);
        break;
    }
    // Whatever direction is not handled above is worded as an increase, so a new ChangeDirection
    // value needs its own case.
    default:
        out << reportText(lang, "crp_1_cvai_increased_from_b_2")
                   .arg(over, withAblativeSuffix(lang, x), withDativeSuffix(lang, y), w);
        break;
    }
}

// With the flags narrativeOf passes, the three branches exclude one another: deltasOk is false for
// a test-retest, and interpretable is false when suppressStable is set. At most one sentence is
// added, and none when deltas are not allowed outside a test-retest.
void appendCvaSentences(const FollowUpAssessment& a, bool deltasOk, bool interpretable, Lang lang, QStringList& out)
{
    const MeasureChange& c = a.diagDiff;
    if (!c.comparable)
        return;
    if (deltasOk && a.suppressStable)
        out << reportText(lang, "crp_diagonal_difference_cva_1_2_mm").arg(lengthText(c.from), lengthText(c.to));
    if (interpretable) {
        // Stable is tested before the sign, so a small drop that counts as stable is not told as a
        // fall.
        if (c.direction == ChangeDirection::Stable)
            out << reportText(lang, "crp_diagonal_difference_cva_remained_at_b").arg(lengthText(c.to), lengthText(1.0));
        else if (c.delta < 0.0)
            out << reportText(lang, "crp_diagonal_difference_cva_fell_from_1")
                       .arg(lengthText(c.from), lengthText(c.to));
        else
            out << reportText(lang, "crp_diagonal_difference_cva_rose_from_1")
                       .arg(lengthText(c.from), lengthText(c.to));
    }
    if (a.testRetest)
        out << reportText(lang, "crp_cva_difference_between_the_two_measurements").arg(lengthText(std::abs(c.delta)));
}

void appendCephalicSentences(const FollowUpAssessment& a, bool deltasOk, Lang lang, QStringList& out)
{
    const MeasureChange& c = a.ci;
    if (!c.comparable || !deltasOk)
        return;
    const QString cls = a.ciClassTo.isEmpty() ? QString() : reportText(lang, "crp_current_class_1").arg(a.ciClassTo);
    // Judged by its own limit and not by c.direction: 84.2 to 84.6 "remained", while 84.0 to 84.5
    // is already a move. The choice depends on size alone, so a rise and a fall share one
    // sentence.
    if (std::abs(c.delta) < 0.5)
        out << reportText(lang, "crp_cephalic_index_remained_at_b_1").arg(number(c.to, 1), cls);
    else
        out << reportText(lang, "crp_cephalic_index_went_from_1_to")
                   .arg(withAblativeSuffix(lang, number(c.from, 1)), withDativeSuffix(lang, number(c.to, 1)), cls);
}

void appendCircumferenceSentences(const FollowUpAssessment& a, bool interpretable, Lang lang, QStringList& out)
{
    const MeasureChange& c = a.circumference;
    if (!c.comparable)
        return;
    // A drop of more than 2 mm leads to a request to check the scan alignment. Changes within 2 mm
    // either way add nothing here; growthSection has a sentence for them.
    if (interpretable && c.delta < -2.0)
        out << reportText(lang, "crp_3d_circumference_decreased_check_scan_alignment");
    // The values are in millimetres, hence the division by 10: 400 becomes 40.0 for the centimetre
    // figures.
    if (interpretable && c.delta > 2.0)
        out << reportText(lang, "crp_3d_circumference_grew_from_1_mm")
                   .arg(lengthText(c.from), lengthText(c.to), formatLengthCm(c.from / 10.0, 1),
                        formatLengthCm(c.to / 10.0, 1));
    if (a.testRetest)
        out << reportText(lang, "crp_circumference_difference_between_the_two_measurements")
                   .arg(lengthText(std::abs(c.delta)));
}

// Callers open a DecimalSeparatorScope first, because numbers are formatted throughout. Both
// branches at the top add exactly one opening sentence, and asymmetrySection relies on it being
// the first entry.
QStringList narrativeOf(const FollowUpAssessment& a, Lang lang)
{
    // deltasOk permits sentences about a change between scans; interpretable also permits saying
    // what the change amounts to.
    const bool deltasOk = a.deltasAllowed && !a.testRetest;
    const bool interpretable = deltasOk && !a.suppressStable;
    QStringList out;
    if (a.testRetest)
        out << reportText(lang, "crp_1_scans_acquired_on_the_same_2").arg(a.scanCount);
    else
        out << openingSentence(a, lang);
    if (!a.deltasAllowed && !a.deltaBasisWarning.isEmpty())
        out << a.deltaBasisWarning;
    if (!a.plausibilityWarning.isEmpty())
        out << a.plausibilityWarning;
    if (!a.mirrorWarning.isEmpty())
        out << a.mirrorWarning;
    // The missing-CVAI note appears when CVAI has a value on just one side or is otherwise not
    // comparable, or when no other measure has a current value either. If CVAI is wholly absent
    // but another measure is present, it is passed over in silence.
    const bool noCurrentValue = !a.diagDiff.hasTo && !a.ci.hasTo && !a.circumference.hasTo;
    if (a.deltasAllowed && !a.cvai.comparable && (a.cvai.hasFrom || a.cvai.hasTo || noCurrentValue))
        out << reportText(lang, "crp_no_comparable_slice_data_for_cvai");
    appendCvaiSentences(a, lang, out);
    // A small change can cross a class limit: 6.4 to 6.1 passes 6.25. If that change is marked
    // Stable, or the slice planes differ, no change of class is announced.
    if (a.cvai.comparable && deltasOk && a.cvai.samePlane && a.cvai.direction != ChangeDirection::Stable &&
        !a.cvaiClassFrom.isEmpty() && !a.cvaiClassTo.isEmpty() && a.cvaiClassFrom != a.cvaiClassTo)
        out << reportText(lang, "crp_classification_changed_from_1_to_b").arg(a.cvaiClassFrom, a.cvaiClassTo);
    appendCvaSentences(a, deltasOk, interpretable, lang, out);
    appendCephalicSentences(a, deltasOk, lang, out);
    appendCircumferenceSentences(a, interpretable, lang, out);
    return out;
}

// Carries over the flags and interval text but no measures or warnings, so a section adds back
// just the measure it is about.
FollowUpAssessment reducedCopy(const FollowUpAssessment& a)
{
    FollowUpAssessment reduced;
    reduced.scanCount = a.scanCount;
    reduced.followUpText = a.followUpText;
    reduced.testRetest = a.testRetest;
    reduced.deltasAllowed = a.deltasAllowed;
    reduced.suppressStable = a.suppressStable;
    return reduced;
}

FollowUpSection summarySection(const FollowUpAssessment& a, Lang lang)
{
    FollowUpSection section{reportText(lang, "crp_1_follow_up_summary"), {}};
    if (a.testRetest)
        section.sentences << reportText(lang, "crp_1_scans_acquired_on_the_same").arg(a.scanCount);
    else
        section.sentences << openingSentence(a, lang);
    if (!a.ageFromText.isEmpty() && !a.ageToText.isEmpty())
        section.sentences << reportText(lang, "crp_age_range_1_2").arg(a.ageFromText, a.ageToText);
    if (!a.treatmentContext.isEmpty())
        section.sentences << reportText(lang, "crp_treatment_context_1").arg(a.treatmentContext);
    if (!a.deltasAllowed && !a.deltaBasisWarning.isEmpty())
        section.sentences << a.deltaBasisWarning;
    if (!a.plausibilityWarning.isEmpty())
        section.sentences << a.plausibilityWarning;
    return section;
}

FollowUpSection asymmetrySection(const FollowUpAssessment& a, Lang lang)
{
    FollowUpAssessment copy = a;
    // Blank changes silence the cephalic and circumference helpers inside narrativeOf. This relies
    // on a change built from its kind alone not being comparable.
    copy.ci = MeasureChange{MeasureKind::CephalicIndex};
    copy.circumference = MeasureChange{MeasureKind::Circumference};
    // These warnings are told elsewhere, the mirror one in regionalSection and the other two in
    // summarySection, so they are cleared to avoid repeating them.
    copy.mirrorWarning.clear();
    copy.plausibilityWarning.clear();
    copy.deltaBasisWarning.clear();
    QStringList sentences = narrativeOf(copy, lang);
    // Drops the opening sentence, which summarySection already gives. If narrativeOf ever put
    // something before it, the wrong sentence would go.
    sentences.removeFirst();
    if (sentences.isEmpty())
        sentences << reportText(lang, "crp_no_comparable_asymmetry_data");
    return {reportText(lang, "crp_2_asymmetry_cvai_cva"), sentences};
}

FollowUpSection shapeSection(const FollowUpAssessment& a, Lang lang)
{
    FollowUpAssessment copy = reducedCopy(a);
    copy.ci = a.ci;
    copy.ciClassTo = a.ciClassTo;
    QStringList sentences;
    appendCephalicSentences(copy, copy.deltasAllowed && !copy.testRetest, lang, sentences);
    // With no comparison to tell, as in a test-retest, the section still shows the current index
    // if there is one.
    if (sentences.isEmpty()) {
        if (a.ci.hasTo) {
            const QString cls = a.ciClassTo.isEmpty() ? QString() : reportText(lang, "crp_1").arg(a.ciClassTo);
            sentences << reportText(lang, "crp_current_cephalic_index_b_1_b").arg(number(a.ci.to, 1), cls);
        } else {
            sentences << reportText(lang, "cri_no_cephalic_index_data");
        }
    }
    return {reportText(lang, "crp_3_head_shape_cephalic_index"), sentences};
}

FollowUpSection growthSection(const FollowUpAssessment& a, Lang lang)
{
    FollowUpAssessment copy = reducedCopy(a);
    copy.circumference = a.circumference;
    // The same rule as in narrativeOf; keep the two in step, or the narrative and the summary
    // could disagree.
    const bool interpretable = a.deltasAllowed && !a.testRetest && !a.suppressStable;
    QStringList sentences;
    appendCircumferenceSentences(copy, interpretable, lang, sentences);
    const MeasureChange& c = a.circumference;
    if (interpretable) {
        if (c.comparable && a.intervalDays > 0) {
            // The delta goes in as centimetres, so 12 mm is passed as 1.2. The result is empty
            // when the ages are unusable, and the check below keeps a blank entry out of the list.
            const QString growth =
                ofcGrowthSentence(c.delta / 10.0, a.intervalDays, lang, a.ageFromMonths, a.ageToMonths, a.sex);
            if (!growth.isEmpty())
                sentences << growth;
        }
        // Both percentiles must be set before they are dereferenced; one alone gives nothing to
        // compare.
        if (a.baselineOfcPercentile && a.currentOfcPercentile)
            sentences << reportText(lang, "crp_who_head_circumference_percentile_p_1")
                             .arg(percentileText(*a.baselineOfcPercentile), percentileText(*a.currentOfcPercentile));
    }
    // From here each fallback runs only while the list is empty, so their order matters. The
    // suppressed case comes first, since a small change would otherwise read as "stayed", a claim
    // that suppressStable withholds.
    if (sentences.isEmpty() && a.suppressStable && c.comparable)
        sentences << reportText(lang, "crp_circumference_1_2_mm_was_not").arg(lengthText(c.from), lengthText(c.to));
    if (sentences.isEmpty() && c.comparable && std::abs(c.delta) <= 2.0)
        sentences << reportText(lang, "crp_3d_circumference_stayed_at_b_1").arg(lengthText(c.to), lengthText(2.0));
    if (sentences.isEmpty())
        sentences << reportText(lang, "crp_no_comparable_circumference_data");
    return {reportText(lang, "crp_4_growth_head_circumference_ofc"), sentences};
}

FollowUpSection regionalSection(const FollowUpAssessment& a, Lang lang)
{
    QStringList sentences;
    if (!a.mirrorWarning.isEmpty())
        sentences << a.mirrorWarning;
    // One known side is enough for the sentence; the other is then shown as a dash.
    if (!a.baselineFlatSide.isEmpty() || !a.currentFlatSide.isEmpty()) {
        const QString dash = QStringLiteral("\u2014");
        sentences << reportText(lang, "crp_flattened_side_baseline_b_1_b")
                         .arg(a.baselineFlatSide.isEmpty() ? dash : a.baselineFlatSide,
                              a.currentFlatSide.isEmpty() ? dash : a.currentFlatSide);
    }
    if (!a.quadrantPattern.isEmpty())
        sentences << reportText(lang, "crp_current_quadrant_pattern_1").arg(a.quadrantPattern);
    if (sentences.isEmpty())
        sentences << reportText(lang, "crp_no_quadrant_diagonal_data_for_a");
    return {reportText(lang, "crp_5_regional_pattern_flattened_side"), sentences};
}

FollowUpSection decisionSection(const FollowUpAssessment& a, Lang lang)
{
    QStringList sentences{reportText(lang, "crp_classifications_choa_levels_15_for_cvai")};
    if (a.testRetest)
        sentences << reportText(lang, "crp_no_directional_claim_is_made_for");
    return {reportText(lang, "crp_6_decision_framework"), sentences};
}

struct SuffixPair {
    const char* ablative;
    const char* dative;
};

// Indexed by the last digit as it is spoken in Turkish, because vowel harmony and the final sound
// choose the suffix: 3 (üç) takes 'ten and 'e, 6 (altı) takes 'dan and 'ya.
const SuffixPair kLastDigitSuffixes[10] = {
    {"'dan", "'a"}, {"'den", "'e"},  {"'den", "'ye"}, {"'ten", "'e"}, {"'ten", "'e"},
    {"'ten", "'e"}, {"'dan", "'ya"}, {"'den", "'ye"}, {"'den", "'e"}, {"'dan", "'a"},
};
// Row n serves n times ten, so 40 (kırk) takes 'tan and 'a. Row 0 is filler, as the lookup clamps
// its index to 1 to 9.
const SuffixPair kTensSuffixes[10] = {
    {"'dan", "'a"},  {"'dan", "'a"}, {"'den", "'ye"}, {"'dan", "'a"}, {"'tan", "'a"},
    {"'den", "'ye"}, {"'tan", "'a"}, {"'ten", "'e"},  {"'den", "'e"}, {"'dan", "'a"},
};

QPair<QString, QString> suffixPair(const SuffixPair& pair)
{
    return {QString::fromUtf8(pair.ablative), QString::fromUtf8(pair.dative)};
}

} // namespace

QPair<QString, QString> turkishNumberSuffixes(const QString& numberText)
{
    QString t = numberText.trimmed();
    t.remove(QLatin1Char('%'));
    t.remove(QLatin1Char(' '));
    // Text that is empty or does not end in a digit gets the suffixes of zero, which also keeps
    // back() off an empty string.
    if (t.isEmpty() || !t.back().isDigit())
        return suffixPair(kLastDigitSuffixes[0]);
    const int last = t.back().digitValue();
    // Decimals go by their last digit: "8.5" takes 'ten and 'e, and "3.0" ends on a spoken zero
    // and takes 'dan and 'a. Both separators count, since the text may be formatted for either.
    if (t.contains(QLatin1Char('.')) || t.contains(QLatin1Char(',')) || last != 0)
        return suffixPair(kLastDigitSuffixes[last]);
    qsizetype zeros = 0;
    while (zeros < t.size() && t[t.size() - 1 - zeros] == QLatin1Char('0'))
        ++zeros;
    // Leaving here for text made only of zeros also guarantees a character before the zero in the
    // tens lookup.
    if (zeros == t.size())
        return suffixPair(kLastDigitSuffixes[0]);
    if (zeros == 1) {
        const QChar tens = t[t.size() - 2];
        // "40" picks row 4. A character that is not a digit, such as a minus sign, falls back to
        // row 1.
        const int digit = tens.isDigit() ? std::clamp(tens.digitValue(), 1, 9) : 1;
        return suffixPair(kTensSuffixes[digit]);
    }
    // Two or more closing zeros end on a word such as yüz (100) or bin (1000), and both take these
    // suffixes.
    return {QStringLiteral("'den"), QStringLiteral("'e")};
}

QString withAblativeSuffix(Lang lang, const QString& numberText)
{
    return lang == Lang::Turkish ? numberText + turkishNumberSuffixes(numberText).first : numberText;
}

QString withDativeSuffix(Lang lang, const QString& numberText)
{
    return lang == Lang::Turkish ? numberText + turkishNumberSuffixes(numberText).second : numberText;
}

QStringList followUpNarrative(const FollowUpAssessment& a, Lang lang)
{
    // Must be a named local: a temporary would be gone before narrativeOf formats its first
    // number.
    const DecimalSeparatorScope separator(decimalPoint(lang));
    return narrativeOf(a, lang);
}

FollowUpSummary followUpSummary(const FollowUpAssessment& a, Lang lang)
{
    const DecimalSeparatorScope separator(decimalPoint(lang));
    // The order follows the numbers in the heading keys, 1 to 6, so a section moved here needs its
    // heading changed too.
    return {summarySection(a, lang), asymmetrySection(a, lang), shapeSection(a, lang),
            growthSection(a, lang),  regionalSection(a, lang),  decisionSection(a, lang)};
}

QString ofcGrowthSentence(double measuredChangeCm, int intervalDays, Lang lang, double ageFromMonths,
                          double ageToMonths, int sex)
{
    if (intervalDays <= 0)
        return {};
    // Opened here as well because this function can be called on its own; under followUpSummary it
    // nests inside the outer scope.
    const DecimalSeparatorScope separator(decimalPoint(lang));
    const double months = intervalDays / 30.4375;
    // Without both ages there is no expected growth to judge by: a flat 1 cm a month would call
    // the normal growth after the first year "below the expected range".
    const bool agesUsable = ageFromMonths >= 0.0 && ageToMonths >= 0.0 && ageFromMonths < ageToMonths;
    if (!agesUsable)
        return {};
    // The ages give the expected growth while intervalDays gives the monthly rate below, so both
    // must describe the same period.
    const double expected = expectedMedianOfcCm(ageToMonths, sex) - expectedMedianOfcCm(ageFromMonths, sex);
    const char* verdict = "crp_consistent_with_expected_growth";
    // With 2.0 cm expected, more than 3.0 is above the range and less than 1.0 below it; exactly
    // 3.0 or 1.0 still counts as consistent.
    if (measuredChangeCm > 1.5 * expected)
        verdict = "crp_above_the_expected_range";
    else if (measuredChangeCm < 0.5 * expected)
        verdict = "crp_below_the_expected_range";
    const double perMonth = months <= 1e-6 ? 0.0 : expected / months;
    return reportText(lang, "crp_expected_ofc_growth_for_this_interval")
        .arg(formatLengthCm(expected, 1), formatLengthCm(perMonth, 1),
             measuredChangeCm >= 0.0 ? QStringLiteral("+") : QString(), formatLengthCm(measuredChangeCm, 1),
             reportText(lang, verdict));
}

} // namespace fendral::reports::cranialreport
