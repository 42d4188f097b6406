/*
 * Builds the HTML fragments that fill the report's pages: the two kinds of summary, level tables
 * and charts, contour cards, volume tables and the guide. For a comparison, summaryChanges
 * compares the summary slices of both visits once, and its result colours and words the verdict
 * and the cards. Slice rows are looked up by id and may be null, so the helpers take pointers and
 * write a dash or leave a figure out. Values stay in their stored units until the core::measure
 * functions turn them into display text. Nothing is kept between calls.
 */
#include "core/units/MeasurementFormat.h"
#include "reports/clinical/ClinicalReferences.h"
#include "reports/clinical/FollowUpNarrative.h"
#include "reports/clinical/InterpretationTexts.h"
#include "reports/cranial/BandScale.h"
#include "reports/cranial/ClinicalReport.h"
#include "reports/cranial/ContourFigures.h"
#include "reports/cranial/ReportCharts.h"
#include "reports/cranial/SvgFragments.h"

#include <cmath>
#include <limits>

namespace fendral::reports::cranialreport::internal {

namespace {

// Stands in the text wherever a visit has no value.
const QString kSectionDash = QStringLiteral("\u2014");
// Tells the scale and chart functions that there is no previous marker or no normal limit. NaN
// compares unequal even to itself, so it can only be detected with a test such as std::isnan.
const double kNoValue = std::numeric_limits<double>::quiet_NaN();

QString st(Lang lang, const char* key)
{
    return reportText(lang, key);
}

std::optional<double> presentValue(const SliceRow* row, double SliceRow::*measure, bool nonNegative)
{
    if (!row || (nonNegative && row->*measure < 0.0))
        return std::nullopt;
    return row->*measure;
}

// Each test relies on the ones before it, so the limits must stay in rising order. A limit belongs
// to the band above it: 2.9 mm is low, 3.0 mm is moderate and 6.0 mm is marked. A negative value
// counts as no data, just like a missing row.
QString diagonalSentenceKey(const SliceRow* s)
{
    if (!s || s->cvaMm < 0.0)
        return QStringLiteral("cri_no_diagonal_difference_data");
    if (s->cvaMm < 3.0)
        return QStringLiteral("cri_diagonal_difference_is_low_close_to");
    if (s->cvaMm < 6.0)
        return QStringLiteral("cri_moderate_diagonal_difference_assess_together_with");
    return QStringLiteral("cri_marked_diagonal_difference_the_asymmetry_may");
}

// Works like diagonalSentenceKey, with limits at 3.5, 6.25 and 8.75 per cent. A CVAI of 3.4 is
// within the normal range, 3.5 is mild, 6.25 moderate and 8.75 severe. Zero is a valid value here,
// and only a negative one means no data.
const char* cvaiSentenceKey(const SliceRow* s)
{
    if (!s || s->cvai < 0.0)
        return "cri_no_asymmetry_data_add_a_slice";
    if (s->cvai < 3.5)
        return "cri_asymmetry_within_normal_range_size_independent";
    if (s->cvai < 6.25)
        return "cri_mild_asymmetry_followed_with_repositioning_and";
    if (s->cvai < 8.75)
        return "cri_moderate_asymmetry_the_band_where_helmet";
    return "cri_severe_asymmetry_band_clinical_assessment_is";
}

// Here zero also means no data, since a ratio of head width to length cannot be zero. The limit of
// 90 must be tested before 85, or an index of 92 would be reported as mild. What is left, from 75
// up to but not including 85, is the normal range.
const char* ciSentenceKey(const SliceRow* s)
{
    if (!s || s->cephalicIndex <= 0.0)
        return "cri_no_cephalic_index_data";
    if (s->cephalicIndex < 75.0)
        return "cri_long_narrow_ratio_tendency_scaphocephaly_band";
    if (s->cephalicIndex >= 90.0)
        return "cri_marked_short_wide_ratio_brachycephaly_band";
    if (s->cephalicIndex >= 85.0)
        return "cri_mild_short_wide_ratio_tendency_common";
    return "cri_head_ratio_within_normal_range_in";
}

// Both arguments go into the markup as they are, so they must already be finished text, with the
// dash in place of a missing value.
QString prevNow(const QString& previous, const QString& current)
{
    return QStringLiteral("%1<i>→</i>%2").arg(previous, current);
}

// An invalid mirror result gives an empty caption, and the figure is then shown without a number.
QString mirrorCaption(const MirrorAsymmetry& mirror, Lang lang)
{
    if (!mirror.valid)
        return {};
    return st(lang, "csr_max_mirror_difference_b_1_mm")
        .arg(core::measure::formatLength(mirror.maxDiffMm, 1), sideName(mirror, lang));
}

// One of the two estimates is enough to name a side; zero in both means that neither found one.
bool flatSideSet(const FlatSideEvidence& evidence)
{
    return evidence.axisSide != 0 || evidence.quadrantSide != 0;
}

} // namespace

// The summary slices of the two visits are chosen separately and can have different ids.
// summarySliceShared is therefore handed to each comparison, to say whether both values come from
// the same plane. A slice that is not found gives a null row, which presentValue turns into a
// missing value.
SummaryChanges summaryChanges(const ScanReportModel& model)
{
    SummaryChanges changes;
    const SliceRow* p = model.previous.findSlice(model.previousSummarySliceId);
    const SliceRow* c = model.current.findSlice(model.currentSummarySliceId);
    // Both dates must be valid, so two scans without a date do not count as taken on the same day.
    changes.sameDay = model.previous.scanDate.isValid() && model.current.scanDate.isValid() &&
                      model.previous.scanDate == model.current.scanDate;
    changes.scaleMismatch = model.growth.suppressStable;
    const bool plane = model.summarySliceShared;
    // CVAI and CVA use negative numbers for missing data and are filtered here. The cephalic index
    // and the circumference are passed on as stored.
    changes.cvai = compareMeasure(MeasureKind::Cvai, presentValue(p, &SliceRow::cvai, true),
                                  presentValue(c, &SliceRow::cvai, true), true, plane);
    changes.cva = compareMeasure(MeasureKind::Cva, presentValue(p, &SliceRow::cvaMm, true),
                                 presentValue(c, &SliceRow::cvaMm, true), true, plane);
    changes.cephalicIndex = compareMeasure(MeasureKind::CephalicIndex, presentValue(p, &SliceRow::cephalicIndex, false),
                                           presentValue(c, &SliceRow::cephalicIndex, false), true, plane);
    changes.circumference =
        compareMeasure(MeasureKind::Circumference, presentValue(p, &SliceRow::circumferenceMm, false),
                       presentValue(c, &SliceRow::circumferenceMm, false), true, plane);
    return changes;
}

// ---- comparison summary --------------------------------------------------------------------

namespace {

// The verdict box: the follow-up narrative, the CVAI headline with its status, the severity
// classes before and after and where they were compared, coloured by the CVAI's change.
QString comparisonVerdictHtml(const ScanReportModel& model, const SummaryChanges& ch, const SliceRow* p,
                              const SliceRow* c, Lang lang)
{
    FollowUpAssessment a;
    a.scanCount = 2;
    // A negative day count means that there is no usable interval, and the text stays empty. Zero,
    // two scans on one day, still gets an interval text.
    a.followUpText =
        model.daysBetween >= 0 ? intervalText(model.previous.scanDate, model.current.scanDate, lang) : QString();
    a.testRetest = ch.sameDay;
    a.deltasAllowed = true;
    a.suppressStable = ch.scaleMismatch;
    a.cvai = ch.cvai;
    a.diagDiff = ch.cva;
    a.ci = ch.cephalicIndex;
    a.circumference = ch.circumference;
    // A visit without a summary row leaves its class label empty instead of classifying a made-up
    // value.
    a.cvaiClassFrom = p ? classifyCvaiSeverity(p->cvai, lang).label : QString();
    a.cvaiClassTo = c ? classifyCvaiSeverity(c->cvai, lang).label : QString();
    a.ciClassTo = c ? classifyCephalicIndex(c->cephalicIndex, lang).label : QString();
    a.intervalDays = model.daysBetween;
    a.ageFromMonths = model.previous.ageMonths;
    a.ageToMonths = model.current.ageMonths;
    a.sex = model.sex;
    QStringList notes = followUpNarrative(a, lang);
    // The narrative's first entry is not shown in the box. The test is needed because removeFirst
    // must not be called on an empty list.
    if (!notes.isEmpty())
        notes.removeFirst();

    const QString status = changeStatusText(ch.cvai, ch.sameDay, ch.scaleMismatch, lang);
    const QString headline =
        QStringLiteral("CVAI %1 → %2 · %3").arg(cvaiPercentText(p, lang), cvaiPercentText(c, lang), xmlEscape(status));
    // -1.0 stands for a missing CVAI, as negative values do elsewhere, because 0.0 would read as
    // perfect symmetry.
    const CvaiSeverity previousClass = classifyCvaiSeverity(p ? p->cvai : -1.0, lang);
    CvaiSeverity currentClass = classifyCvaiSeverity(c ? c->cvai : -1.0, lang);
    // A class level of 0 is written as a dash. Going from level 3 to level 2 gives "CHOA 3 → CHOA
    // 2" followed by the current label in brackets; the previous class is shown without its label.
    QString subLine =
        (previousClass.level != 0 ? QStringLiteral("CHOA %1").arg(previousClass.level) : kSectionDash) +
        QStringLiteral(" → ") +
        (currentClass.level != 0
             ? QStringLiteral("CHOA %1 (%2)").arg(QString::number(currentClass.level), xmlEscape(currentClass.label))
             : kSectionDash);
    // The place of comparison is given only if there is a current row. Without a shared plane the
    // line says so instead of naming a level, since the two values then belong to different
    // heights.
    if (c)
        subLine += QStringLiteral(" · ") +
                   (model.summarySliceShared
                        ? st(lang, "csr_compared_at_1")
                              .arg(xmlEscape(levelLabel(model.currentSummarySliceId, model.current.headHeightMm, lang)))
                        : st(lang, "csr_no_common_slice_plane_values_from"));
    // Replaces the colour of the current class with that of the change: green for better, red for
    // worse, grey for any other direction. Level and label were read above and are not affected.
    // For two scans on one day, or values that cannot be compared, the class colour stays.
    if (ch.cvai.comparable && !ch.sameDay)
        currentClass.colour = QColor(ch.cvai.direction == ChangeDirection::Improving   ? "#16a34a"
                                     : ch.cvai.direction == ChangeDirection::Worsening ? "#dc2626"
                                                                                       : "#475569");
    return verdictHtml(notes, headline, subLine, currentClass);
}

// The chip and the note describe the current scan alone, while the value, the delta and the tone
// describe the change. In the single-scan summary the tone of this card comes from the severity
// class instead.
KpiCard cvaiCard(const SummaryChanges& ch, const SliceRow* p, const SliceRow* c, Lang lang)
{
    KpiCard cvai;
    cvai.title = QStringLiteral("CVAI");
    cvai.hint = st(lang, "csr_cranial_vault_asymmetry_index");
    cvai.value = prevNow(p ? numberOrDash(p->cvai) : kSectionDash, c ? numberOrDash(c->cvai) : kSectionDash);
    cvai.unit = QStringLiteral("%");
    cvai.chip = c ? choaChipHtml(c->cvai, lang) : QString();
    cvai.delta = kpiDeltaHtml(ch.cvai, st(lang, "csr_pts"), ch.sameDay, ch.scaleMismatch, lang, false);
    // The 0.0 is only a filler for a missing current row; the flag after it says whether the value
    // counts. The previous visit goes in as a second marker, or as NaN if it has no row.
    cvai.scale =
        bandScaleHtml(cvaiScaleBands(lang), 0.0, 15.0, c ? c->cvai : 0.0, c != nullptr, p ? p->cvai : kNoValue);
    cvai.note = xmlEscape(asymmetryText(c ? c->cvai : -1.0, lang));
    cvai.tone = changeToneClass(ch.cvai, ch.sameDay, ch.scaleMismatch);
    return cvai;
}

// Built like cvaiCard, on a scale from 65 to 100. A head 126 mm wide and 150 mm long has an index
// of 126 / 150 × 100 = 84.0, which ciSentenceKey places in the normal range; at 128 mm the index
// is 85.3 and reads as mildly short and wide.
KpiCard cephalicIndexCard(const SummaryChanges& ch, const SliceRow* p, const SliceRow* c, Lang lang)
{
    KpiCard ci;
    ci.title = st(lang, "csr_cephalic_index");
    ci.hint = QStringLiteral("CI = ML / AP × 100");
    ci.value =
        prevNow(p ? numberOrDash(p->cephalicIndex) : kSectionDash, c ? numberOrDash(c->cephalicIndex) : kSectionDash);
    ci.unit = QStringLiteral("%");
    ci.chip = c ? classChipHtml(classifyCephalicIndex(c->cephalicIndex, lang)) : QString();
    ci.delta = kpiDeltaHtml(ch.cephalicIndex, st(lang, "csr_pts"), ch.sameDay, ch.scaleMismatch, lang, false);
    ci.scale = bandScaleHtml(cephalicIndexScaleBands(lang), 65.0, 100.0, c ? c->cephalicIndex : 0.0, c != nullptr,
                             p ? p->cephalicIndex : kNoValue);
    ci.note = xmlEscape(st(lang, ciSentenceKey(c)));
    ci.tone = changeToneClass(ch.cephalicIndex, ch.sameDay, ch.scaleMismatch);
    return ci;
}

// This card has no class chip and no scale. Its delta carries the length unit and is the one of
// the three slice cards that passes true as the last argument of kpiDeltaHtml.
KpiCard diagonalDifferenceCard(const ScanReportModel& model, const SummaryChanges& ch, const SliceRow* p,
                               const SliceRow* c, Lang lang)
{
    KpiCard cva;
    cva.title = st(lang, "csr_diagonal_difference");
    cva.hint = st(lang, "csr_cva_diagonal_1_diagonal_2");
    cva.value = prevNow(p ? lengthOrDash(p->cvaMm) : kSectionDash, c ? lengthOrDash(c->cvaMm) : kSectionDash);
    cva.unit = core::measure::lengthUnit();
    cva.delta = kpiDeltaHtml(ch.cva, core::measure::lengthUnit(), ch.sameDay, ch.scaleMismatch, lang, true);
    // A visit without a flattened side adds no entry, so the note may name one visit alone. If
    // neither has a side, the note falls back to describing the size of the current difference,
    // with -1.0 standing for a missing row.
    QStringList sides;
    if (flatSideSet(model.previousFlatSide))
        sides << st(lang, "csr_previous_2") + QStringLiteral(": ") + lateralityText(model.previousFlatSide, lang);
    if (flatSideSet(model.currentFlatSide))
        sides << st(lang, "csr_current_2") + QStringLiteral(": ") + lateralityText(model.currentFlatSide, lang);
    cva.note = sides.isEmpty() ? xmlEscape(diagonalDifferenceText(c ? c->cvaMm : -1.0, lang))
                               : st(lang, "csr_flattened_side_2") + sides.join(QStringLiteral(" · "));
    cva.tone = changeToneClass(ch.cva, ch.sameDay, ch.scaleMismatch);
    return cva;
}

// Uses the largest circumference of each whole scan, not that of the summary slices, so it makes
// its own comparison instead of taking ch.circumference. Delta and growth note need both visits;
// the scale needs only the current one.
KpiCard headCircumferenceCard(const ScanReportModel& model, const SummaryChanges& ch, Lang lang)
{
    KpiCard ofc;
    const auto& pc = model.previous.maxCircumferenceCm;
    const auto& cc = model.current.maxCircumferenceCm;
    ofc.title = st(lang, "csr_head_circumference_ofc");
    ofc.hint = st(lang, "csr_max_axial_circumference_growth");
    ofc.value = prevNow(pc ? core::measure::formatLengthCm(*pc, 1) : kSectionDash,
                        cc ? core::measure::formatLengthCm(*cc, 1) : kSectionDash);
    ofc.unit = core::measure::lengthUnitCm();
    if (pc && cc) {
        const double d = *cc - *pc;
        // The stored maxima are in centimetres and the measure is compared in millimetres, so 42.3
        // becomes 423. These are maxima of the visits, so whether the summary slices share a plane
        // plays no part, and the flag is simply true.
        const MeasureChange change = compareMeasure(MeasureKind::Circumference, *pc * 10.0, *cc * 10.0, true, true);
        QString text;
        // A scale mismatch is tested first, because a difference between differently scaled scans
        // says nothing about growth. Otherwise a change below 0.2 cm is stable: 42.3 to 42.4 is
        // stable, 42.3 to 42.8 is growth, and 42.8 to 42.3 is a decrease that may come from how
        // the scan was cropped.
        if (ch.scaleMismatch)
            text = changeStatusText(change, ch.sameDay, true, lang);
        else if (std::abs(d) < 0.2)
            text = st(lang, "cri_stable");
        else
            text = st(lang, d > 0.0 ? "cri_increase_growth" : "cri_decrease_may_be_scan_crop_difference");
        // The placeholders are not in reading order: the unit, %4, stands before the status text,
        // %3. The plus sign is added by hand, as a formatted number brings only its minus.
        ofc.delta = QStringLiteral("<div class=\"kpi-d %1\">Δ %2 %4 · %3</div>")
                        .arg(changeToneClass(change, ch.sameDay, ch.scaleMismatch),
                             (d > 0.0 ? QStringLiteral("+") : QString()) + core::measure::formatLengthCm(d, 1),
                             xmlEscape(text), core::measure::lengthUnitCm());
        // Expected growth needs a time span, so scans on the same day or without an interval get
        // no growth note.
        if (model.daysBetween > 0 && !ch.scaleMismatch)
            ofc.note = xmlEscape(growthExpectationText(d, model.daysBetween, lang, model.previous.ageMonths,
                                                       model.current.ageMonths, model.sex));
    }
    if (cc)
        ofc.scale = whoOfcKpiHtml(*cc, model.current.ageMonths, model.sex, lang);
    return ofc;
}

// The figures: the contours compared, the current contour against its mirror, the top views.
QString comparisonFiguresHtml(const ScanReportModel& model, const SliceRow* p, const SliceRow* c, Lang lang)
{
    QString html = QStringLiteral("<div class=\"figs\">");
    const QString levelCaption =
        c ? xmlEscape(levelLabel(model.currentSummarySliceId, model.current.headHeightMm, lang)) : QString();
    // This figure is drawn even if one visit has no summary row, because contourPairSvg accepts
    // null and then leaves that line out. The mirror figure below needs the current row and is
    // skipped without it.
    html += figureHtml(st(lang, "csr_contour_comparison"), contourPairSvg(p, c, lang, 300),
                       levelCaption + contourLegendHtml(lang));
    if (c)
        html += figureHtml(st(lang, "csr_symmetry_mirror_current"),
                           mirrorContourSvg(c->contour, model.current.mirror, lang),
                           mirrorCaption(model.current.mirror, lang));
    html += figureHtml(st(lang, "csr_top_view_previous_current"),
                       QStringLiteral("<div class=\"duo\">%1%2</div>")
                           .arg(viewImageHtml(&model.previous.views, QStringLiteral("top"), lang),
                                viewImageHtml(&model.current.views, QStringLiteral("top"), lang)),
                       st(lang, "csr_same_camera_angle_scale_per_scan"));
    return html + QStringLiteral("</div>");
}

// The warnings on what makes the two scans hard to compare, or the note that nothing does.
QString comparabilityCardHtml(const ScanReportModel& model, Lang lang)
{
    const QList<ReportNote> modelNoteList = modelNotes(model, lang);
    // A single warning is enough to replace the card that reports good comparability. The legend
    // of the change colours stands only on that second card.
    if (!modelNoteList.isEmpty()) {
        QString items;
        for (const ReportNote& note : modelNoteList)
            items += QStringLiteral("<li>%1</li>").arg(note.text);
        return QStringLiteral("<div class=\"card warnbox\"><div class=\"card-t\">%1</div><ul>%2</ul></div>")
            .arg(st(lang, "csr_comparability_warnings"), items);
    }
    return QStringLiteral("<div class=\"card okbox\"><div class=\"card-t\">%1</div><p>%2</p><p "
                          "class=\"muted\">%3</p></div>")
        .arg(st(lang, "csr_comparability"), st(lang, "csr_scale_acquisition_interval_and_flattened_side"),
             xmlEscape(changeColourLegend(lang)));
}

} // namespace

// Looks up p and c with the same ids as summaryChanges, so the values printed on the cards are
// those the changes were computed from. The row2 div is opened together with the age card and
// closed in the return statement, after the comparability card.
QString comparisonSummaryHtml(const ReportContext& ctx)
{
    const ScanReportModel& model = *ctx.model;
    const Lang lang = ctx.lang;
    const SummaryChanges ch = summaryChanges(model);
    const SliceRow* p = model.previous.findSlice(model.previousSummarySliceId);
    const SliceRow* c = model.current.findSlice(model.currentSummarySliceId);

    QString html = patientBoxHtml(ctx) + visitPairHtml(model, lang);
    html += comparisonVerdictHtml(model, ch, p, c, lang);
    html += QStringLiteral("<div class=\"kpis\">%1%2%3%4</div>")
                .arg(kpiCardHtml(cvaiCard(ch, p, c, lang)), kpiCardHtml(cephalicIndexCard(ch, p, c, lang)),
                     kpiCardHtml(diagonalDifferenceCard(model, ch, p, c, lang)),
                     kpiCardHtml(headCircumferenceCard(model, ch, lang)));
    html += comparisonFiguresHtml(model, p, c, lang);
    html += QStringLiteral("<div class=\"row2\">") + ageContextCardHtml(model, lang);
    html += comparabilityCardHtml(model, lang);
    return html + QStringLiteral("</div>");
}

// ---- assessment summary --------------------------------------------------------------------

QString assessmentSummaryHtml(const ReportContext& ctx)
{
    const ScanReportModel& model = *ctx.model;
    const Lang lang = ctx.lang;
    const VisitModel& current = model.current;
    const SliceRow* s = current.findSlice(model.currentSummarySliceId);

    QString html = patientBoxHtml(ctx);
    // The fillers differ by measure. A negative number means missing for CVAI and CVA, where zero
    // is a real result, while zero means missing for the cephalic index.
    const CvaiSeverity cvaiClass = classifyCvaiSeverity(s ? s->cvai : -1.0, lang);
    const CephalicIndexClass ciClass = classifyCephalicIndex(s ? s->cephalicIndex : 0.0, lang);
    const QString label = s ? levelLabel(s->id, current.headHeightMm, lang) : QString();
    const QString levelName = s ? sliceLevelName(s->id, current.headHeightMm, lang) : QString();
    QStringList notes = interpretationText(s ? s->cephalicIndex : 0.0, s ? s->cvai : -1.0, s ? s->cvaMm : -1.0,
                                           s ? s->circumferenceMm : 0.0, s != nullptr, s ? s->id : 0, levelName, lang);
    // The closing entry of the interpretation is left out of the box; removeLast must not be
    // called on an empty list.
    if (!notes.isEmpty())
        notes.removeLast();
    const QString headline = s ? QStringLiteral("%1 · CHOA %2").arg(xmlEscape(cvaiClass.label)).arg(cvaiClass.level)
                               : st(lang, "csr_no_slice_data_for_assessment");
    const QString subLine =
        s ? st(lang, "csr_head_shape_1_summary_slice_2").arg(xmlEscape(ciClass.label), xmlEscape(label)) : QString();
    html += verdictHtml(notes, headline, subLine, cvaiClass);

    KpiCard cvai;
    cvai.title = QStringLiteral("CVAI");
    cvai.hint = st(lang, "csr_cranial_vault_asymmetry_index");
    cvai.value = s ? numberOrDash(s->cvai) : kSectionDash;
    cvai.unit = QStringLiteral("%");
    cvai.chip = s ? choaChipHtml(s->cvai, lang) : QString();
    // A single scan has no earlier value, so NaN is given in place of the previous marker.
    cvai.scale = s ? bandScaleHtml(cvaiScaleBands(lang), 0.0, 15.0, s->cvai, true, kNoValue) : QString();
    cvai.note = xmlEscape(st(lang, cvaiSentenceKey(s)));
    // With no change to judge, the colour follows the severity class of the scan itself; without a
    // row the card is neutral.
    cvai.tone = s ? toneClass(cvaiClass.group) : QStringLiteral("neu");

    KpiCard ci;
    ci.title = st(lang, "csr_cephalic_index");
    ci.hint = QStringLiteral("CI = ML / AP × 100");
    ci.value = s ? core::measure::number(s->cephalicIndex, 1) : kSectionDash;
    ci.unit = QStringLiteral("%");
    ci.chip = s ? classChipHtml(ciClass) : QString();
    ci.scale =
        s ? bandScaleHtml(cephalicIndexScaleBands(lang), 65.0, 100.0, s->cephalicIndex, true, kNoValue) : QString();
    ci.note = xmlEscape(st(lang, ciSentenceKey(s)));
    ci.tone = s ? toneClass(ciClass.severity) : QStringLiteral("neu");

    KpiCard cva;
    cva.title = st(lang, "csr_diagonal_difference");
    cva.hint = st(lang, "csr_cva_diagonal_1_diagonal_2");
    cva.value = s ? lengthOrDash(s->cvaMm) : kSectionDash;
    cva.unit = core::measure::lengthUnit();
    // The slots for chip and delta hold other content here: the flattened side, and the two
    // diagonals whose difference the card shows. The unit, %5, is used twice.
    if (s) {
        cva.chip = QStringLiteral("<div class=\"kpi-sub\"><b>%1</b>%2</div>")
                       .arg(st(lang, "csr_flattened_side_2"), xmlEscape(lateralityText(model.currentFlatSide, lang)));
        cva.delta = QStringLiteral("<div class=\"kpi-sub\">%1 %2 %5 · %3 %4 %5</div>")
                        .arg(st(lang, "csr_d1"), core::measure::formatLength(s->diagonal1Mm, 1), st(lang, "csr_d2"),
                             core::measure::formatLength(s->diagonal2Mm, 1), core::measure::lengthUnit());
    }
    // The temporary byte array lives until the end of the whole statement, so the pointer from
    // constData stays valid while st reads it. Storing that pointer for later use would leave it
    // dangling.
    cva.note = xmlEscape(st(lang, diagonalSentenceKey(s).toLatin1().constData()));

    KpiCard ofc;
    // A circumference taken by tape goes before the one computed from the scan, and it decides the
    // help text, the scale and the note as well. With a tape value of 42.0 and a scan value of
    // 43.1 the card shows 42.0 and mentions 43.1 in its note.
    const auto& tape = current.tapeOfcCm;
    ofc.title = st(lang, "csr_head_circumference_ofc");
    ofc.hint = st(lang, tape ? "csr_tape_ofc_help" : "csr_max_axial_circumference_of_the_scanned");
    ofc.value = tape                         ? core::measure::formatLengthCm(*tape, 1)
                : current.maxCircumferenceCm ? core::measure::formatLengthCm(*current.maxCircumferenceCm, 1)
                                             : kSectionDash;
    ofc.unit = core::measure::lengthUnitCm();
    if (tape) {
        ofc.scale = whoOfcKpiHtml(*tape, current.ageMonths, model.sex, lang);
        if (current.maxCircumferenceCm)
            ofc.note =
                st(lang, "csr_tape_ofc_scan_ref").arg(core::measure::formatLengthCm(*current.maxCircumferenceCm, 1));
        // Must follow the assignment of the note above, because it appends to it. If the two
        // values are judged to disagree, the size of the gap is added without a sign, 1.1 for 42.0
        // and 43.1, and the card turns to the warning tone.
        if (current.maxCircumferenceCm && tapeAndScanDisagree(*tape, *current.maxCircumferenceCm)) {
            ofc.note += QStringLiteral(" ") +
                        st(lang, "csr_tape_scan_disagree")
                            .arg(core::measure::formatLengthCm(std::abs(*tape - *current.maxCircumferenceCm), 1));
            ofc.tone = QStringLiteral("warn");
        }
    } else {
        // The scan's own circumference is not placed on the WHO scale here; a line saying that a
        // tape value is needed takes the scale's place.
        ofc.scale = QStringLiteral("<div class=\"kpi-m\">%1</div>").arg(st(lang, "csr_who_needs_tape_ofc"));
        ofc.note = st(lang, "csr_measured_on_the_3d_surface_hair");
    }
    html += QStringLiteral("<div class=\"kpis\">%1%2%3%4</div>")
                .arg(kpiCardHtml(cvai), kpiCardHtml(ci), kpiCardHtml(cva), kpiCardHtml(ofc));

    // Falls back to the front view if the scan has no top view. The caption uses the same key, so
    // the words match the picture.
    const QString viewKey =
        current.views.contains(QStringLiteral("top")) ? QStringLiteral("top") : QStringLiteral("front");
    html += QStringLiteral("<div class=\"figs\">");
    html += figureHtml(viewCaption(viewKey, lang), viewImageHtml(&current.views, viewKey, lang),
                       st(lang, "csr_3d_model_view"));
    if (s) {
        html += figureHtml(st(lang, "csr_summary_slice"), singleContourSvg(*s, lang, 300),
                           xmlEscape(label) + measureLegendHtml(lang));
        html += figureHtml(st(lang, "csr_symmetry_mirror"), mirrorContourSvg(s->contour, current.mirror, lang),
                           mirrorCaption(current.mirror, lang));
    }
    html += QStringLiteral("</div>");

    // Prefers the summary slice, so that the card describes the same level as the rest of the
    // page. If it has no quadrants, the row with the largest circumference among those that do is
    // taken; on a tie the earlier row stays. The pointer refers into the model's own list, which
    // outlives this call.
    const SliceRow* quadrantRow = s && s->hasQuadrants ? s : nullptr;
    if (!quadrantRow)
        for (const SliceRow& row : current.rows)
            if (row.hasQuadrants && (!quadrantRow || row.circumferenceMm > quadrantRow->circumferenceMm))
                quadrantRow = &row;
    // If no row has quadrants, the second place goes to the additional measurements, and that card
    // is an empty string when the scan has none.
    html += QStringLiteral("<div class=\"row2\">") + ageContextCardHtml(model, lang) +
            (quadrantRow ? quadrantCardHtml(*quadrantRow, current.headHeightMm, lang)
                         : additionalMeasurementsCardHtml(current, lang)) +
            QStringLiteral("</div>");
    return html;
}

// Index 0 of the array is the right front, 1 the left front, 2 the left back and 3 the right back.
// The cells are written left to right and front to back, which is array order 1, 0, 2, 3. Label,
// class name and index of a cell must be changed together.
QString quadrantCardHtml(const SliceRow& row, double headHeightMm, Lang lang)
{
    const auto& q = row.quadrantVolumesMm3;
    const QuadrantInterpretation interpretation = quadrantInterpretation(q[0], q[1], q[2], q[3], lang);
    const double total = q[0] + q[1] + q[2] + q[3];
    // Keeps the total handed to the cells above zero even when all four volumes are zero.
    const double base = total > 1e-9 ? total : 1e-9;
    const QString map = QStringLiteral("<div class=\"qmap\">%1%2%3%4<i class=\"qx\"></i><i class=\"qy\"></i></div>")
                            .arg(quadrantCellHtml(base, "q2", st(lang, "csr_front_l"), q[1]),
                                 quadrantCellHtml(base, "q1", st(lang, "csr_front_r"), q[0]),
                                 quadrantCellHtml(base, "q3", st(lang, "csr_back_l"), q[2]),
                                 quadrantCellHtml(base, "q4", st(lang, "csr_back_r"), q[3]));
    return QStringLiteral("<div class=\"card qcard\"><div class=\"card-t\">%1</div><div class=\"qwrap\">%2<div "
                          "class=\"qtxt\"><b>%3</b><p>%4</p><p class=\"muted\">%5</p></div></div></div>")
        .arg(st(lang, "csr_quadrant_volumes_cm3"), map, xmlEscape(interpretation.pattern), interpretation.detail,
             st(lang, "csr_slab_ear_plane_1_mm_2")
                 .arg(core::measure::formatLength(row.id, 0), xmlEscape(sliceLevelName(row.id, headHeightMm, lang))));
}

// ---- level tables and charts ---------------------------------------------------------------

QString comparisonTableHtml(const ScanReportModel& model, Lang lang, bool sameDay, bool scaleMismatch, int first,
                            int count)
{
    const QString unit = core::measure::lengthUnit();
    QString html = QStringLiteral("<table class=\"mt cmp\"><thead><tr><th rowspan=\"2\">%1</th><th colspan=\"3\">%2 "
                                  "(%3)</th><th colspan=\"3\">CI %</th><th colspan=\"3\">CVA (%3)</th><th "
                                  "colspan=\"3\">CVAI %</th></tr><tr>")
                       .arg(st(lang, "csr_level"), st(lang, "csr_circumference"), unit);
    // One round for each measure group in the header: circumference, CI, CVA and CVAI. The groups
    // must keep the number and order of the four cell calls in the row below.
    for (int i = 0; i < 4; ++i)
        html += QStringLiteral("<th>%1</th><th>%2</th><th>Δ</th>").arg(st(lang, "csr_prev"), st(lang, "csr_curr"));
    html += QStringLiteral("</tr></thead><tbody>");
    // The last page is usually shorter: with 50 ids, first = 48 and count = 24, the loop ends at
    // 50 instead of 72.
    const int end = count < 0 ? model.sliceIds.size() : std::min<int>(model.sliceIds.size(), first + count);
    for (int i = first; i < end; ++i) {
        const int id = model.sliceIds[i];
        const SliceRow* p = model.previous.findSlice(id);
        const SliceRow* c = model.current.findSlice(id);
        // The highlighted row is the current visit's summary slice; the previous visit's may lie
        // at another level and is not marked. The last argument of the cell calls is true for the
        // two lengths and false for the two percentages.
        html += QStringLiteral("<tr class=\"%1\">%2%3%4%5%6</tr>")
                    .arg(id == model.currentSummarySliceId ? QStringLiteral("hl") : QString(),
                         levelCellHtml(model, id, lang),
                         comparisonCellsHtml(p, c, sameDay, scaleMismatch, MeasureKind::Circumference,
                                             &SliceRow::circumferenceMm, true),
                         comparisonCellsHtml(p, c, sameDay, scaleMismatch, MeasureKind::CephalicIndex,
                                             &SliceRow::cephalicIndex, false),
                         comparisonCellsHtml(p, c, sameDay, scaleMismatch, MeasureKind::Cva, &SliceRow::cvaMm, true),
                         comparisonCellsHtml(p, c, sameDay, scaleMismatch, MeasureKind::Cvai, &SliceRow::cvai, false));
    }
    return html +
           QStringLiteral("</tbody></table><div class=\"tnote\">%1</div>").arg(xmlEscape(changeColourLegend(lang)));
}

// Uses the same test as measurementTableHtml for leaving ids out. If one of them changes, the
// other must follow, or pages get lost or come out empty.
int measurementTableRowCount(const ScanReportModel& model)
{
    int n = 0;
    for (int id : model.sliceIds)
        if (model.current.findSlice(id))
            ++n;
    return n;
}

QString measurementTableHtml(const ScanReportModel& model, Lang lang, int first, int count)
{
    QString html =
        QStringLiteral("<table class=\"mt\"><thead><tr><th>%1</th><th>%2</th><th>AP</th><th>ML</th><th>CI "
                       "%</th><th>%3</th><th>%4</th><th>CVA</th><th>CVAI %</th></tr></thead><tbody>")
            .arg(st(lang, "csr_level"), st(lang, "csr_circ"), st(lang, "csr_diag_1"), st(lang, "csr_diag_2"));
    // Numbers the rows that really exist, not the ids. With ids 10, 20, 30 and 40, no current row
    // for 20, first = 1 and count = 2, the positions are 0 for 10, 1 for 30 and 2 for 40, so the
    // rows 30 and 40 are written.
    int index = 0;
    for (int id : model.sliceIds) {
        const SliceRow* r = model.current.findSlice(id);
        if (!r)
            continue;
        // Has to count on before the range test, so that rows belonging to earlier pages are still
        // numbered.
        const int position = index++;
        if (position < first || (count >= 0 && position >= first + count))
            continue;
        auto len = [](double mm) { return core::measure::formatLength(mm, 1); };
        // The first arg call fills %1 to %9 with its nine values. The second goes on with the
        // lowest numbers left, %10 to %12, so values must be added with both calls in mind.
        html +=
            QStringLiteral("<tr class=\"%1\">%2<td>%3</td><td>%4</td><td>%5</td><td><span class=\"dot\" "
                           "style=\"background:%6\"></span>%7</td><td>%8</td><td>%9</td><td>%10</td><td><span "
                           "class=\"dot\" style=\"background:%11\"></span>%12</td></tr>")
                .arg(id == model.currentSummarySliceId ? QStringLiteral("hl") : QString(),
                     levelCellHtml(model, id, lang), len(r->circumferenceMm), len(r->apMm), len(r->mlMm),
                     classifyCephalicIndex(r->cephalicIndex, lang).colour.name(),
                     core::measure::number(r->cephalicIndex, 1), len(r->diagonal1Mm), len(r->diagonal2Mm))
                .arg(lengthOrDash(r->cvaMm), classifyCvaiSeverity(r->cvai, lang).colour.name(), numberOrDash(r->cvai));
    }
    return html +
           QStringLiteral("</tbody></table><div class=\"tnote\">%1 · %2</div>")
               .arg(st(lang, "csr_lengths_in_mm"), xmlEscape(st(lang, "cri_slice_levels_are_measured_from_the")));
}

// Draws four charts over the same slice levels. What differs between them sits in a small table,
// and the loop turns each entry into a SeriesChart.
QString levelChartsHtml(const ScanReportModel& model, Lang lang)
{
    struct LevelChart {
        const char* title;
        QString subtitle;
        QString yTitle;
        double low;
        double high;
        double minSpan;
        // Names the field to plot, so that one loop can read a different measure for each chart.
        double SliceRow::*measure;
        bool isLength;
    };
    // The entries are filled by position, in the order of the struct's fields. CVAI and CI carry a
    // normal range, 0 to 3.5 and 75 to 85; the two lengths have none and pass NaN for both limits.
    // Their smallest span is converted to the display unit, and their entries are marked as
    // lengths for levelSeries.
    const QList<LevelChart> charts = {
        {"csr_cvai_by_level", st(lang, "csr_asymmetry_along_the_head_3_5"), QStringLiteral("CVAI %"), 0.0, 3.5, 5.0,
         &SliceRow::cvai, false},
        {"csr_cephalic_index_by_level", QStringLiteral("CI = ML / AP × 100"), QStringLiteral("CI %"), 75.0, 85.0, 10.0,
         &SliceRow::cephalicIndex, false},
        {"csr_circumference_by_level", st(lang, "csr_the_widest_value_is_the_summary"),
         st(lang, "csr_circumference_mm"), kNoValue, kNoValue, core::measure::toDisplayLength(30.0),
         &SliceRow::circumferenceMm, true},
        {"csr_diagonal_difference_by_level", QStringLiteral("CVA = |D1 − D2|"),
         QStringLiteral("CVA (%1)").arg(core::measure::lengthUnit()), kNoValue, kNoValue,
         core::measure::toDisplayLength(5.0), &SliceRow::cvaMm, true},
    };
    // The x values and the series are both built from model.sliceIds. They must keep that common
    // order, or points would be drawn at the wrong height.
    QList<double> xs;
    for (int id : model.sliceIds)
        xs << id;
    QString html = QStringLiteral("<div class=\"charts\">");
    for (const LevelChart& row : charts) {
        SeriesChart chart;
        chart.title = st(lang, row.title);
        chart.subtitle = row.subtitle;
        chart.yTitle = row.yTitle;
        chart.xTitle = st(lang, "csr_height_mm_ear_plane");
        chart.xs = xs;
        chart.series = levelSeries(model, lang, model.sliceIds, row.measure, row.isLength);
        chart.marginFraction = 0.1;
        chart.normalLow = row.low;
        chart.normalHigh = row.high;
        // Only an id of 1 or more is a usable summary slice; otherwise the chart keeps its default
        // of no chosen highlight.
        if (model.currentSummarySliceId >= 1) {
            chart.highlightX = model.currentSummarySliceId;
            chart.highlightLabel = st(lang, "csr_summary_slice_2");
        }
        // A slice id is also its height above the ear plane in millimetres, so the x axis is
        // treated as a length.
        chart.xIsLength = true;
        chart.minSpan = row.minSpan;
        html += seriesChartSvg(chart, lang);
    }
    return html + QStringLiteral("</div>");
}

// ---- contours ------------------------------------------------------------------------------

QString singleContourSvg(const SliceRow& row, Lang lang, int sizePx)
{
    ContourFigure figure;
    figure.sizePx = sizePx;
    figure.lines << ContourFigureLine{row.contour, QStringLiteral("#1e293b"), 2.2, false, true};
    // Points to a line by its position in figure.lines, here the one just added. Inserting another
    // line before it would call for a new index.
    figure.measuredIndex = 0;
    return contourFigureSvg(figure, lang);
}

// Either pointer may be null, and the figure then holds the other contour alone. The previous
// contour is thin and grey, the current one wider and teal. No measured line is chosen here.
QString contourPairSvg(const SliceRow* previous, const SliceRow* current, Lang lang, int sizePx)
{
    ContourFigure figure;
    figure.sizePx = sizePx;
    if (previous)
        figure.lines << ContourFigureLine{previous->contour, QStringLiteral("#94a3b8"), 1.8, true, false};
    if (current)
        figure.lines << ContourFigureLine{current->contour, QStringLiteral("#0f766e"), 2.4, false, false};
    return contourFigureSvg(figure, lang);
}

// In a comparison the card is drawn with whichever contours exist. For a single scan without a row
// at this level, figure and line stay empty and only the heading remains.
QString contourCardHtml(const ScanReportModel& model, int sliceId, Lang lang)
{
    const SliceRow* c = model.current.findSlice(sliceId);
    const QString unit = core::measure::lengthUnit();
    QString figure, line;
    if (model.comparison) {
        const SliceRow* p = model.previous.findSlice(sliceId);
        figure = contourPairSvg(p, c, lang, 240);
        auto ciText = [](const SliceRow* r) { return r ? core::measure::number(r->cephalicIndex, 1) : kSectionDash; };
        // CVAI and CI are given as before and after, but the circumference only as its change,
        // which is why the unit follows the delta.
        line = QStringLiteral("CVAI %1 → %2 (%3) · CI %4 → %5 · %6 %7 %8")
                   .arg(p ? numberOrDash(p->cvai) : kSectionDash, c ? numberOrDash(c->cvai) : kSectionDash,
                        rowDeltaText(p, c, &SliceRow::cvai, 1), ciText(p), ciText(c), st(lang, "csr_circ_2"),
                        rowDeltaText(p, c, &SliceRow::circumferenceMm, -1), unit);
    } else if (c) {
        figure = singleContourSvg(*c, lang, 240);
        // The unit is %6 and is used twice, after the circumference and after the CVA.
        line =
            QStringLiteral("%1 %2 %6 · CI %3 · CVAI %4 · CVA %5 %6")
                .arg(st(lang, "csr_circ"), core::measure::formatLength(c->circumferenceMm, 1),
                     core::measure::number(c->cephalicIndex, 1), numberOrDash(c->cvai), lengthOrDash(c->cvaMm), unit);
    }
    // The id is printed as a height, so slice 40 is headed "+40 mm" when lengths are shown in
    // millimetres.
    return QStringLiteral("<div class=\"%1\"><div class=\"cc-t\"><b>+%2 %6</b> %3</div>%4<div "
                          "class=\"cc-s\">%5</div></div>")
        .arg(sliceId == model.currentSummarySliceId ? QStringLiteral("cc sum") : QStringLiteral("cc"),
             core::measure::formatLength(sliceId, 0),
             xmlEscape(sliceLevelName(sliceId, model.current.headHeightMm, lang)), figure, line, unit);
}

// ---- additional measurements ---------------------------------------------------------------

QString additionalMeasurementsCardHtml(const VisitModel& visit, Lang lang)
{
    QStringList rows;
    const QString unit = core::measure::lengthUnit();
    if (visit.headHeightMm > 0.0)
        appendValueRow(rows, st(lang, "csr_head_height_ear_plane_vertex"),
                       core::measure::formatLength(visit.headHeightMm, 1) + QStringLiteral(" ") + unit);
    if (visit.tpd.valid)
        appendValueRow(rows, st(lang, "csr_ear_shift_tpd"),
                       core::measure::formatLength(visit.tpd.offsetMm, 1) + QStringLiteral(" ") + unit +
                           QStringLiteral(" · ") + core::measure::number(visit.tpd.angleDeg, 1) +
                           QStringLiteral("° · ") +
                           st(lang, visit.tpd.rightForward ? "csr_right_forward" : "csr_left_forward"));
    if (visit.volumes.valid)
        appendValueRow(rows, st(lang, "csr_head_volume_cropped_surface"),
                       core::measure::formatVolume(visit.volumes.totalVolumeCm3, 0) + QStringLiteral(" ") +
                           core::measure::volumeUnit() + QStringLiteral(" · APVR ") +
                           core::measure::number(visit.volumes.frontBackVolumeRatio, 2));
    if (rows.isEmpty())
        return {};
    return QStringLiteral("<div class=\"card\"><div class=\"card-t\">%1</div><table class=\"kv\">%2</table></div>")
        .arg(st(lang, "csr_additional_measurements"), rows.join(QString()));
}

// Gathers the values of both visits first and formats them in one loop. The values are kept in
// stored units and converted only when they are printed. An empty result makes appendLevelPages
// leave out the heading too.
QString additionalMeasurementsTableHtml(const ScanReportModel& model, Lang lang)
{
    struct Measure {
        QString label;
        QString unit;
        const char* note;
        std::optional<double> previous;
        std::optional<double> current;
        int decimals;
        // Null for a measure that has no display unit to convert to, such as a ratio or an angle;
        // the stored value is then printed as it is.
        double (*convert)(double);
    };
    // This and the four functions below turn the different marks for missing data, a valid flag,
    // an unset optional or a height of zero, into nullopt, so the loop needs one test only.
    auto volume = [](const VisitModel& v) -> std::optional<double> {
        return v.volumes.valid ? std::optional<double>(v.volumes.totalVolumeCm3) : std::nullopt;
    };
    auto apvr = [](const VisitModel& v) -> std::optional<double> {
        return v.volumes.valid ? std::optional<double>(v.volumes.frontBackVolumeRatio) : std::nullopt;
    };
    auto fa = [](const VisitModel& v) -> std::optional<double> {
        return v.trigonocephaly ? std::optional<double>(v.trigonocephaly->frontalAngleDeg) : std::nullopt;
    };
    auto height = [](const VisitModel& v) -> std::optional<double> {
        return v.headHeightMm > 0.0 ? std::optional<double>(v.headHeightMm) : std::nullopt;
    };
    auto tpd = [](const VisitModel& v) -> std::optional<double> {
        return v.tpd.valid ? std::optional<double>(v.tpd.offsetMm) : std::nullopt;
    };
    const bool cmp = model.comparison;
    // Takes any of the functions above. For a single scan it gives nullopt without reading the
    // previous visit.
    auto prev = [&](auto f) { return cmp ? f(model.previous) : std::nullopt; };
    const QList<Measure> measures = {
        {st(lang, "csr_head_volume"), core::measure::volumeUnit(), "csr_cropped_scan_surface_increases_with_growth",
         prev(volume), volume(model.current), core::measure::displayDecimals(0), &core::measure::toDisplayVolume},
        {QStringLiteral("APVR"), QString(), "csr_front_back_volume_ratio_ear_axis", prev(apvr), apvr(model.current), 2,
         nullptr},
        {QStringLiteral("FA30"), QStringLiteral("°"), "csr_frontal_angle_trigonocephaly_indicator_research", prev(fa),
         fa(model.current), 1, nullptr},
        {st(lang, "csr_head_height"), core::measure::lengthUnit(), "csr_ear_plane_vertex", prev(height),
         height(model.current), core::measure::displayDecimals(1), &core::measure::toDisplayLength},
        {st(lang, "csr_ear_shift_tpd"), core::measure::lengthUnit(), "csr_measured_from_placed_ear_markers", prev(tpd),
         tpd(model.current), core::measure::displayDecimals(1), &core::measure::toDisplayLength},
    };
    QString rows;
    for (const Measure& m : measures) {
        // A measure that neither visit has gets no row. If only one visit has it, the row stays,
        // with a dash for the other value and for the change.
        if (!m.previous && !m.current)
            continue;
        auto shown = [&](double v) { return m.convert ? m.convert(v) : v; };
        auto valueText = [&](const std::optional<double>& v) {
            if (!v)
                return kSectionDash;
            const QString n = core::measure::number(shown(*v), m.decimals);
            return m.unit.isEmpty() ? n : n + QStringLiteral(" ") + m.unit;
        };
        rows += QStringLiteral("<tr><td class=\"lvl\"><b>%1</b></td>").arg(m.label);
        if (cmp) {
            QString delta = kSectionDash;
            // Both values are converted before they are subtracted, so the change is in the same
            // unit as the columns beside it: 1210 and 1264 cm³ give +54.
            if (m.previous && m.current)
                delta = (*m.current > *m.previous ? QStringLiteral("+") : QString()) +
                        core::measure::number(shown(*m.current) - shown(*m.previous), m.decimals);
            rows += QStringLiteral("<td class=\"pv\">%1</td><td>%2</td><td>%3</td>")
                        .arg(valueText(m.previous), valueText(m.current), delta);
        } else {
            rows += QStringLiteral("<td>%1</td>").arg(valueText(m.current));
        }
        rows += QStringLiteral("<td class=\"note\">%1</td></tr>").arg(st(lang, m.note));
    }
    if (rows.isEmpty())
        return {};
    QString head = QStringLiteral("<table class=\"mt ex\"><thead><tr><th>%1</th>").arg(st(lang, "csr_measurement"));
    // Three value columns for a comparison and one for a single scan, matching the cells written
    // in the loop above.
    head +=
        cmp ? QStringLiteral("<th>%1</th><th>%2</th><th>Δ</th>").arg(st(lang, "csr_previous"), st(lang, "csr_current"))
            : QStringLiteral("<th>%1</th>").arg(st(lang, "csr_value"));
    head += QStringLiteral("<th>%1</th></tr></thead><tbody>").arg(st(lang, "csr_note_2"));
    return head + rows + QStringLiteral("</tbody></table>");
}

// Passes its arguments on unchanged. The change is in centimetres, and headCircumferenceCard calls
// this only for an interval of at least one day.
QString growthExpectationText(double measuredChangeCm, int days, Lang lang, double previousAgeMonths,
                              double currentAgeMonths, int sex)
{
    return ofcGrowthSentence(measuredChangeCm, days, lang, previousAgeMonths, currentAgeMonths, sex);
}

// ---- measurement guide ---------------------------------------------------------------------

QString measurementGuideHtml(const ReportContext& ctx)
{
    const Lang lang = ctx.lang;
    QString html =
        QStringLiteral("<div class=\"sec\">%1</div><table class=\"gt\"><thead><tr><th>%2</th><th>%3</th><th>"
                       "%4</th><th>%5</th></tr></thead><tbody>")
            .arg(st(lang, "csr_measurement_guide"), st(lang, "csr_abbrev"), st(lang, "csr_definition_and_measurement"),
                 st(lang, "csr_reference"), st(lang, "csr_clinical_meaning"));
    for (const GlossaryEntry& e : glossaryEntries(lang))
        html +=
            QStringLiteral("<tr><td class=\"ab\"><b>%1</b><span>%2</span></td><td>%3</td><td>%4</td><td>%5</td></tr>")
                .arg(xmlEscape(e.symbol), xmlEscape(e.name), xmlEscape(e.definition), xmlEscape(e.reference),
                     xmlEscape(e.meaning));
    // renderClinicalReportHtml searches for exactly this opening div to split a long guide. If its
    // class or spelling changes here, it must change there too, or the guide stays on one page.
    // The table has to be closed before it, so that the first half is complete.
    html += QStringLiteral("</tbody></table><div class=\"gblocks\">");
    // The body is inserted as markup, which lets the first block put a line break between two
    // escaped texts. Plain text must be escaped by the caller, as is done for each block below.
    auto block = [](const QString& title, const QString& body) {
        return QStringLiteral("<div class=\"gb\"><b>%1</b><p>%2</p></div>").arg(title, body);
    };
    // 75, 85 and 90 fill the placeholders one after the other, lowest number first. They are the
    // limits used by ciSentenceKey, so both places must be changed together.
    html += block(st(lang, "csr_classifications"),
                  xmlEscape(choaLegendText(lang)) + QStringLiteral("<br>") +
                      xmlEscape(st(lang, "cri_1_2_normal_1_scaphocephaly_2").arg(75).arg(85).arg(90)));
    html += block(st(lang, "csr_how_to_read_changes"), xmlEscape(changeColourLegend(lang)));
    html += block(st(lang, "csr_slice_levels"),
                  xmlEscape(st(lang, "cri_slice_levels_are_measured_from_the") + QStringLiteral(" ") +
                            st(lang, "cri_level_names_are_schematic_and_scale") + QStringLiteral(" ") +
                            st(lang, "cri_the_report_scans_the_ear_planevertex")));
    html += block(st(lang, "csr_methodology"), xmlEscape(st(lang, "cri_measurements_are_derived_from_the_patient")));
    html += block(st(lang, "csr_important_notice"),
                  xmlEscape(st(lang, "cri_this_report_contains_measurements_computed_automatically")));
    return html + QStringLiteral("</div>");
}

// ---- volume by level -----------------------------------------------------------------------

QString slabRangeText(const SliceRow& row)
{
    return QStringLiteral("%1–%2").arg(core::measure::formatLength(row.lowerSliceId, 0),
                                       core::measure::formatLength(row.id, 0));
}

// Lists the slab and quadrant volumes of one scan with a total, or those of two scans side by
// side. Rows without quadrant volumes are ignored in both forms. If none is left, the result is an
// empty string and the report gets no volume page.
QString volumeLevelsHtml(const ScanReportModel& model, Lang lang)
{
    // The rows hold cubic millimetres and the formatter expects cubic centimetres, so 125000 is
    // passed on as 125.
    auto vol = [](double mm3) { return core::measure::formatVolume(mm3 / 1000.0, 1); };
    // The columns follow the order of the quadrant array, index 0 for Q1 up to index 3 for Q4.
    const QString quadrantHeads =
        QStringLiteral("<th>Q1 %1</th><th>Q2 %2</th><th>Q3 %3</th><th>Q4 %4</th>")
            .arg(st(lang, "csr_front_r"), st(lang, "csr_front_l"), st(lang, "csr_back_l"), st(lang, "csr_back_r"));
    auto highlight = [&](int id) {
        return id == model.currentSummarySliceId ? QStringLiteral(" class=\"hl\"") : QString();
    };
    QString html;
    int written = 0;
    if (!model.comparison) {
        html = QStringLiteral("<table class=\"mt vol\"><thead><tr><th>%1 (%2)</th><th>%3</th>%4</tr></thead><tbody>")
                   .arg(st(lang, "csr_range"), core::measure::lengthUnit(), st(lang, "csr_slab_volume"), quadrantHeads);
        // The sums are kept in unrounded cubic millimetres and formatted once at the end. The
        // total can therefore differ in its last digit from the sum of the printed rows.
        double slab = 0.0;
        std::array<double, 4> sums{0.0, 0.0, 0.0, 0.0};
        int lastId = 0;
        for (const SliceRow& r : model.current.rows) {
            if (!r.hasQuadrants)
                continue;
            ++written;
            // The total row is labelled from 0 to the last row counted, so the rows have to come
            // in rising order of id for that range to be right.
            lastId = r.id;
            slab += r.slabVolumeMm3;
            for (int k = 0; k < 4; ++k)
                sums[k] += r.quadrantVolumesMm3[k];
            html += QStringLiteral("<tr%1><td class=\"lvl\"><b>%2</b></td><td>%3</td><td>%4</td><td>%5</td><td>%6</td>"
                                   "<td>%7</td></tr>")
                        .arg(highlight(r.id), slabRangeText(r), vol(r.slabVolumeMm3), vol(r.quadrantVolumesMm3[0]),
                             vol(r.quadrantVolumesMm3[1]), vol(r.quadrantVolumesMm3[2]), vol(r.quadrantVolumesMm3[3]));
        }
        if (written == 0)
            return {};
        // With a single slab the total would only repeat the row above it.
        if (written >= 2)
            html +=
                QStringLiteral("<tr class=\"tot\"><td class=\"lvl\"><b>%1 %2–%3</b></td><td><b>%4</b></td><td>%5</td>"
                               "<td>%6</td><td>%7</td><td>%8</td></tr>")
                    .arg(st(lang, "csr_total"), core::measure::formatLength(0, 0),
                         core::measure::formatLength(lastId, 0), vol(slab), vol(sums[0]), vol(sums[1]), vol(sums[2]),
                         vol(sums[3]));
    } else {
        // This header has two lines, and only the slab volume is divided into previous, current
        // and change. The quadrant headings must span both lines, or the second line's cells would
        // not line up.
        QString heads = quadrantHeads;
        heads.replace(QStringLiteral("<th>"), QStringLiteral("<th rowspan=\"2\">"));
        html = QStringLiteral("<table class=\"mt vol vcmp\"><thead><tr><th rowspan=\"2\">%1 (%2)</th><th "
                              "colspan=\"3\">%3</th>%4</tr><tr><th>%5</th><th>%6</th><th>Δ</th></tr></thead><tbody>")
                   .arg(st(lang, "csr_range"), core::measure::lengthUnit(), st(lang, "csr_slab_volume"), heads,
                        st(lang, "csr_prev"), st(lang, "csr_curr"));
        bool starred = false;
        for (int id : model.sliceIds) {
            const SliceRow* p = model.previous.findSlice(id);
            const SliceRow* c = model.current.findSlice(id);
            // Treats a row without quadrant volumes like a missing row, so the code below has to
            // test only the pointers.
            if (p && !p->hasQuadrants)
                p = nullptr;
            if (c && !c->hasQuadrants)
                c = nullptr;
            if (!p && !c)
                continue;
            ++written;
            // Two slabs can be compared only if they also start at the same lower slice. If slice
            // 40 closes a slab from 20 before and from 30 now, the volumes differ already because
            // of the thickness; the change stays a dash and the row gets a star.
            const bool comparable = p && c && p->lowerSliceId == c->lowerSliceId;
            const bool star = p && c && !comparable;
            starred = starred || star;
            QString delta = kSectionDash;
            if (comparable) {
                const double d = c->slabVolumeMm3 - p->slabVolumeMm3;
                delta = (d > 0.0 ? QStringLiteral("+") : QString()) + vol(d);
            }
            QStringList quads;
            for (int k = 0; k < 4; ++k)
                quads << QStringLiteral("<span class=\"pv\">%1</span> → %2")
                             .arg(p ? vol(p->quadrantVolumesMm3[k]) : kSectionDash,
                                  c ? vol(c->quadrantVolumesMm3[k]) : kSectionDash);
            // The range shown is that of the current slab, or of the previous one if there is no
            // current one; the skip above makes sure that one of them exists. The star stands at
            // the previous volume, because that is the value whose range is not the one printed.
            html +=
                QStringLiteral("<tr%1><td class=\"lvl\"><b>%2</b></td><td class=\"pv\">%3</td><td>%4</td><td>%5</td>"
                               "<td>%6</td><td>%7</td><td>%8</td><td>%9</td></tr>")
                    .arg(highlight(id), slabRangeText(c ? *c : *p),
                         (p ? vol(p->slabVolumeMm3) : kSectionDash) + (star ? QStringLiteral("*") : QString()),
                         c ? vol(c->slabVolumeMm3) : kSectionDash, delta, quads[0], quads[1], quads[2], quads[3]);
        }
        if (written == 0)
            return {};
        // The explanation of the star belongs below the table, so this branch closes the table
        // itself.
        if (starred)
            html += QStringLiteral("</tbody></table><div class=\"tnote\">* %1</div>")
                        .arg(st(lang, "csr_slab_range_differs"));
    }
    // Closes the table unless the star note has done so. Without that note the text ends in a
    // table row, so a closing div at the end shows that the table is already closed.
    if (!html.endsWith(QStringLiteral("</div>")))
        html += QStringLiteral("</tbody></table>");
    return html + QStringLiteral("<div class=\"tnote\">%1</div>").arg(st(lang, "csr_volume_levels_note"));
}

} // namespace fendral::reports::cranialreport::internal
