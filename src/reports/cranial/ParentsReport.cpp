/*
 * Turns one scan model into a complete two-page HTML document in plain language for a family.
 * renderParentsReportHtml picks the summary slice of the current scan and, when comparing, of the
 * previous one, and turns each CVAI into a severity level. The current level then selects the
 * verdict, the marked step of the scale and the next-step advice. Each page body is built as an
 * HTML string and wrapped by parentsPageHtml with a header and footer. The small HTML helpers
 * insert their arguments unescaped, so text from the model has to pass through xmlEscape before it
 * reaches them.
 */
#include "core/units/MeasurementFormat.h"
#include "reports/clinical/ClinicalReferences.h"
#include "reports/clinical/ReportPdf.h"
#include "reports/cranial/ClinicalReport.h"
#include "reports/cranial/ContourFigures.h"
#include "reports/cranial/SvgFragments.h"

namespace fendral::reports::cranialreport {

namespace internal {

namespace {

QString pt(Lang lang, const char* key)
{
    return reportText(lang, key);
}

// An invalid date becomes an em dash, so the sentence or header around it never shows a blank.
QString parentsDateText(const QDate& date, Lang lang)
{
    return date.isValid() ? date.toString(dateFormat(lang)) : QStringLiteral("\u2014");
}

// The arguments may hold markup: the CVAI point passes a text with a bold part. Keep the single
// arg call with three strings. It fills all markers in one pass, while chained calls would search
// inserted text again and could take the start of a Turkish percentage such as "%4.2" for a
// marker.
QString pointHtml(const QString& title, const QString& value, const QString& text)
{
    return QStringLiteral("<div class=\"pt\"><div class=\"pt-t\">%1</div><div class=\"pt-v\">%2</div><p>%3</p></div>")
        .arg(title, value, text);
}

QString termHtml(const QString& term, const QString& definition)
{
    return QStringLiteral("<div class=\"term\"><b>%1</b><span>%2</span></div>").arg(term, definition);
}

// Only the header depends on first; pageNo and pageCount are merely printed in the footer. The
// body is ready HTML and goes in as it is, whereas title and the names from the demographics are
// escaped here.
QString parentsPageHtml(const ScanReportModel& model, Lang lang, const QString& title, int pageNo, int pageCount,
                        const QString& body, bool first)
{
    const Demographics& d = model.demographics;
    QString header;
    if (first) {
        // Without a logo the whole img element is left out, because an empty src would show as a
        // broken image.
        const QString logoUri = report::logoDataUri();
        const QString logo = logoUri.isEmpty() ? QString() : QStringLiteral("<img src=\"%1\" alt=\"\">").arg(logoUri);
        // The date shown is the evaluation date, or today's date when that is invalid, so such a
        // model gives a different header on another day.
        header = QStringLiteral("<header class=\"mh\"><div class=\"mh-logo\">%1<span>FENDRAL</span></div><div "
                                "class=\"mh-mid\"><div class=\"mh-t\">%2</div><div class=\"mh-s\">%3</div></div><div "
                                "class=\"mh-badge\"><span>%4</span><b>%5</b></div></header>")
                     .arg(logo, xmlEscape(title), pt(lang, "cpr_plain_language_summary_for_families_3d"),
                          pt(lang, "cpr_date"),
                          parentsDateText(d.evalDate.isValid() ? d.evalDate : QDate::currentDate(), lang));
    } else {
        header = QStringLiteral("<div class=\"ph\"><div><div class=\"ph-t\">%1</div><div class=\"ph-s\">%2</div></div>"
                                "<div class=\"ph-m\">%3</div></div>")
                     .arg(pt(lang, "cpr_what_you_should_know"), xmlEscape(title), xmlEscape(d.fullName));
    }
    // An empty clinic name falls back to a fixed one, which keeps the first of the three footer
    // spans filled.
    const QString clinic = d.clinicName.isEmpty() ? QStringLiteral("Fendral") : xmlEscape(d.clinicName);
    const QString footer =
        QStringLiteral("<div class=\"pf\"><span>%1</span><span>%2</span><span>%3 %4 / %5</span></div>")
            .arg(clinic, pt(lang, "cpr_this_report_is_not_a_diagnosis"), pt(lang, "csr_page"), QString::number(pageNo),
                 QString::number(pageCount));
    return QStringLiteral("<section class=\"page parent\">%1<div class=\"pb\">%2</div>%3</section>")
        .arg(header, body, footer);
}

// Takes references, so the caller must have found both slices first. The earlier contour is added
// first as the thinner grey line, the current one second as the thicker teal line.
ContourFigure beforeNowContourFigure(const SliceRow& previous, const SliceRow& current)
{
    ContourFigure figure;
    figure.lines << ContourFigureLine{previous.contour, QStringLiteral("#94a3b8"), 1.8, true, false};
    figure.lines << ContourFigureLine{current.contour, QStringLiteral("#0f766e"), 2.6, false, false};
    figure.sizePx = 300;
    return figure;
}

} // namespace

// Maps a severity level to headline, explanation and accent colour. Levels 4 and 5 share one
// verdict, although severityScaleHtml gives them separate steps.
ParentsVerdict parentsVerdict(int level, Lang lang)
{
    switch (level) {
    case 1:
        return {pt(lang, "cpr_the_head_shape_looks_symmetrical"), pt(lang, "cpr_the_measured_left_right_difference_is"),
                QStringLiteral("#16a34a")};
    case 2:
        return {pt(lang, "cpr_there_is_mild_asymmetry_in_the"), pt(lang, "cpr_mild_differences_are_common_in_babies"),
                QStringLiteral("#ca8a04")};
    case 3:
        return {pt(lang, "cpr_there_is_moderate_asymmetry_in_the"), pt(lang, "cpr_at_this_level_your_doctor_may"),
                QStringLiteral("#ea580c")};
    case 4:
    case 5:
        return {pt(lang, "cpr_there_is_marked_asymmetry_in_the"),
                pt(lang, "cpr_we_recommend_discussing_these_results_and"), QStringLiteral("#dc2626")};
    // Level 0 and anything else outside 1 to 5 gets the neutral "not enough measurements" wording
    // instead of a statement about the head shape.
    default:
        return {pt(lang, "cpr_not_enough_measurements_for_an_assessment"), pt(lang, "cpr_please_talk_to_your_doctor"),
                QStringLiteral("#64748b")};
    }
}

// Levels count from 1 while the two tables count from 0, hence the i - 1. A level of 0 matches no
// step, which is how "no previous scan" is passed in. With level 2 and previousLevel 3, the second
// step is highlighted and marked "now", and the third is marked "before".
QString severityScaleHtml(int level, int previousLevel, Lang lang)
{
    static const char* const kLabels[] = {"cpr_normal", "cpr_mild", "cpr_moderate", "cpr_marked", "cpr_very_marked"};
    static const char* const kColours[] = {"#16a34a", "#eab308", "#f97316", "#dc2626", "#991b1b"};
    QString html = QStringLiteral("<div class=\"steps\">");
    for (int i = 1; i <= 5; ++i) {
        QString markers;
        // When both scans fall on the same step only the "now" marker is drawn, so two markers
        // never share a step.
        if (previousLevel == i && previousLevel != level)
            markers += QStringLiteral("<em class=\"prev\">%1</em>").arg(pt(lang, "cpr_before"));
        if (level == i)
            markers += QStringLiteral("<em>%1</em>").arg(pt(lang, "cpr_now"));
        html += QStringLiteral("<div class=\"step%1\" style=\"--c:%2\"><i></i><span>%3</span>%4</div>")
                    .arg(level == i ? QStringLiteral(" on") : QString(), QString::fromLatin1(kColours[i - 1]),
                         pt(lang, kLabels[i - 1]), markers);
    }
    return html + QStringLiteral("</div>");
}

// Turkish puts the percent sign before the number, other languages after it: 4.2 gives "%4.2" or
// "4.2%", apart from the decimal separator.
QString percentText(double value, Lang lang)
{
    const QString n = core::measure::number(value, 1);
    return lang == Lang::Turkish ? QStringLiteral("%") + n : n + QStringLiteral("%");
}

// Side codes are 1 for right and 2 for left, with 0 for unknown. A side is named only if the two
// findings do not contradict each other: axis 1 with back 2 gives an empty string, axis 1 with
// back 0 gives the weaker wording about the diagonal, and axis 1 with back 1 names the right back
// of the head.
QString parentsFlatSideText(int axisSide, int backSide, Lang lang)
{
    if (axisSide == 0 || (backSide != 0 && backSide != axisSide))
        return {};
    if (backSide == 0)
        return pt(lang, axisSide == 1 ? "cpr_diag_axis_right" : "cpr_diag_axis_left");
    if (axisSide == 1)
        return pt(lang, "cpr_the_right_back_of_the_head");
    if (axisSide == 2)
        return pt(lang, "cpr_the_left_back_of_the_head");
    return {};
}

} // namespace internal

// Any of the slices, dates and optional measurements may be absent. The part that depends on one
// is then dropped or replaced by neutral text, and the document still comes out complete.
QString renderParentsReportHtml(const ScanReportModel& model, Lang lang)
{
    using namespace internal;
    // Has to be a named object created before the first number is formatted: it stays in force
    // until the function returns, while an unnamed temporary would end on this line.
    const core::measure::DecimalSeparatorScope separator(decimalPoint(lang));
    const Demographics& d = model.demographics;
    const VisitModel& current = model.current;
    // May be null, so every later use of r is guarded. r0 is null as well whenever the model holds
    // no comparison.
    const SliceRow* r = current.findSlice(model.currentSummarySliceId);
    const SliceRow* r0 = model.comparison ? model.previous.findSlice(model.previousSummarySliceId) : nullptr;
    const QDate scanDate = current.scanDate.isValid() ? current.scanDate : d.evalDate;
    // A missing slice is passed as -1.0 and not as 0, because a CVAI of 0 would mean perfect
    // symmetry.
    const int level = classifyCvaiSeverity(r ? r->cvai : -1.0, lang).level;
    const int previousLevel = model.comparison && r && r0 ? classifyCvaiSeverity(r0->cvai, lang).level : 0;
    const QString title = pt(lang, "cpr_your_baby_s_head_shape_report");
    const ParentsVerdict verdict = parentsVerdict(level, lang);

    // Greeting line.
    const QString name = d.fullName.trimmed();
    QString age = QStringLiteral("\u2014");
    if (d.birthDate.isValid() && scanDate.isValid()) {
        age = formatAgeMonthsDays(d.birthDate, scanDate, lang);
        // From 24 average months on, the age is given in years and months. 730 days / 30.4375 is
        // 23.98 and keeps months and days; 731 days gives 24.02 and switches. The date comparison
        // keeps a scan dated before birth out of this branch.
        if (!age.isEmpty() && d.birthDate <= scanDate && d.birthDate.daysTo(scanDate) / 30.4375 >= 24.0)
            age = ageYearsMonthsText(d.birthDate, scanDate, lang);
        age = xmlEscape(age);
    }
    const QString doctor = d.doctorName.trimmed();
    // The doctor part carries its own leading separator, so nothing dangles at the end of the line
    // when no doctor is given.
    QString page1 =
        QStringLiteral("<div class=\"hello\"><b>%1</b> · %2 · %3 %4%5</div>")
            .arg(name.isEmpty() ? pt(lang, "cpr_your_baby") : xmlEscape(name), age, pt(lang, "cpr_scan"),
                 parentsDateText(scanDate, lang),
                 doctor.isEmpty() ? QString()
                                  : QStringLiteral(" · %1 %2").arg(pt(lang, "cpr_doctor"), xmlEscape(doctor)));

    page1 += QStringLiteral("<div class=\"res\" style=\"border-color:%1\"><div class=\"res-t\" "
                            "style=\"color:%1\">%2</div><p>%3</p>%4</div>")
                 .arg(verdict.colour, xmlEscape(verdict.title), xmlEscape(verdict.text),
                      severityScaleHtml(level, previousLevel, lang));

    if (model.comparison && r && r0) {
        // Trend 2 is shown in green and 3 in red. Trend 1 reads as no clear change, and any other
        // value as no firm comparison; both of these are grey.
        const int trend = cvaiTrend(model);
        const char* key = trend == 2   ? "cpr_compared_with_the_previous_scan_the"
                          : trend == 3 ? "cpr_compared_with_the_previous_scan_the_2"
                          : trend == 1 ? "cpr_no_clear_change_since_the_previous"
                                       : "cpr_a_firm_comparison_with_the_previous";
        const QString colour = trend == 2   ? QStringLiteral("#16a34a")
                               : trend == 3 ? QStringLiteral("#dc2626")
                                            : QStringLiteral("#475569");
        // Left out when the scans are less than a day apart. It brings its own trailing separator,
        // so the sentence closes up without it.
        const QString interval = model.daysBetween >= 1
                                     ? xmlEscape(intervalText(model.previous.scanDate, current.scanDate, lang) +
                                                 QStringLiteral(" ") + pt(lang, "cpr_apart") + QStringLiteral(" · "))
                                     : QString();
        page1 += QStringLiteral("<div class=\"chg\" style=\"border-color:%1\"><b style=\"color:%1\">%2</b><span>%3: %4 "
                                "→ %5 · %6%7 %8</span></div>")
                     .arg(colour, pt(lang, key), pt(lang, "cpr_asymmetry_measure_cvai"), percentText(r0->cvai, lang),
                          percentText(r->cvai, lang), interval, pt(lang, "cpr_previous_scan"),
                          parentsDateText(model.previous.scanDate, lang));
    }

    QString points;
    // Without a current slice the CVAI and head-ratio points are skipped, but the circumference
    // below can still appear because it comes from the visit itself.
    if (r) {
        QString text = pt(lang, "cpr_the_difference_between_the_head_s");
        const QString flat =
            parentsFlatSideText(model.currentFlatSide.axisSide, model.currentFlatSide.quadrantSide, lang);
        if (!flat.isEmpty())
            text += QStringLiteral(" <b>%1</b>").arg(flat);
        points += pointHtml(pt(lang, "cpr_asymmetry_cvai"), percentText(r->cvai, lang), text);
        const double ci = r->cephalicIndex;
        // The order of the tests matters: 90 has to be tried before 85, or a ratio of 92 would be
        // called slightly wide. A ratio of 87 is slightly wide, and 75 up to just below 85 gets
        // the general sentence.
        const QString ciText = ci <= 0.0    ? QString()
                               : ci < 75.0  ? pt(lang, "cpr_the_head_is_long_and_narrow")
                               : ci >= 90.0 ? pt(lang, "cpr_the_head_is_clearly_wide_for")
                               : ci >= 85.0 ? pt(lang, "cpr_the_head_is_slightly_wide_for")
                                            : pt(lang, "cpr_the_length_to_width_ratio_of");
        points += pointHtml(pt(lang, "cpr_head_ratio_ci"), percentText(ci, lang), ciText);
    }
    if (current.maxCircumferenceCm) {
        const double c = *current.maxCircumferenceCm;
        QString text = pt(lang, "cpr_circumference_at_the_widest_part_of");
        const double a = current.ageMonths;
        // A tape value far from the scan's says nothing reassuring about either.
        if (current.tapeOfcCm && tapeAndScanDisagree(*current.tapeOfcCm, c)) {
            text += QStringLiteral(" ") + pt(lang, "cpr_tape_scan_disagree");
        } else if (a >= 0.0 && (model.sex == 0 || model.sex == 1) && current.tapeOfcCm && *current.tapeOfcCm > 25.0 &&
                   *current.tapeOfcCm < 65.0 && a <= 24.0) {
            // The percentile rests on the tape value, not on the scan's circumference. It is
            // reached only for a known sex code, an age of 0 to 24 months and a tape value
            // strictly between 25 and 65 cm. Percentiles of exactly 3 and 97 still count as usual.
            const double p = ofcPercentile(*current.tapeOfcCm, a, model.sex == 1).percentile;
            text += QStringLiteral(" ") + pt(lang, p < 3.0 || p > 97.0 ? "cpr_it_appears_outside_the_usual_range"
                                                                       : "cpr_within_the_usual_range_for_age");
        }
        if (model.comparison && model.previous.maxCircumferenceCm) {
            const double change = c - *model.previous.maxCircumferenceCm;
            // A plus sign is added by hand for growth or no change, since number formatting writes
            // only the minus. The translated sentence must contain a %1 for the value.
            text += QStringLiteral(" ") + pt(lang, "cpr_change_since_last_scan_1_cm")
                                              .arg((change >= 0.0 ? QStringLiteral("+") : QString()) +
                                                   core::measure::formatLengthCm(change, 1));
        }
        points +=
            pointHtml(pt(lang, "cpr_head_circumference"),
                      core::measure::formatLengthCm(c, 1) + QStringLiteral(" ") + core::measure::lengthUnitCm(), text);
    }
    page1 += QStringLiteral("<div class=\"pts\">%1</div>").arg(points);

    if (r) {
        QString viewCard;
        // The picture from above is optional. If it is missing, viewCard stays empty and the
        // contour figure stands alone.
        if (current.views.contains(QStringLiteral("top")))
            viewCard =
                QStringLiteral("<div class=\"pfig\"><div class=\"pfig-t\">%1</div><img src=\"%2\" "
                               "alt=\"\"><p>%3</p></div>")
                    .arg(pt(lang, "cpr_view_from_above"), jpegDataUri(current.views.value(QStringLiteral("top")), 85),
                         pt(lang, "cpr_model_created_from_the_3d_scan"));
        QString figTitle, figure, caption;
        // With an earlier slice the two contours are laid over each other; otherwise the current
        // contour is shown with its mirror data.
        if (model.comparison && r0) {
            figTitle = pt(lang, "cpr_head_shape_before_and_now");
            figure = contourFigureSvg(beforeNowContourFigure(*r0, *r), lang);
            caption = pt(lang, "cpr_cross_section_seen_from_above_front");
        } else {
            figTitle = pt(lang, "cpr_head_shape_and_symmetry");
            figure = mirrorContourSvg(r->contour, current.mirror, lang);
            caption = pt(lang, "cpr_cross_section_seen_from_above_front_2");
        }
        page1 += QStringLiteral("<div class=\"pfigs\">%1<div class=\"pfig\"><div class=\"pfig-t\">%2</div>%3<p>%4</p>"
                                "</div></div>")
                     .arg(viewCard, figTitle, figure, caption);
    }

    QString page2 = QStringLiteral("<div class=\"sec\">%1</div>").arg(pt(lang, "cpr_what_can_you_do_at_home"));
    page2 += QStringLiteral("<ul class=\"tips\"><li>%1</li><li>%2</li><li>%3</li><li>%4</li></ul><p "
                            "class=\"muted\">%5</p>")
                 .arg(pt(lang, "cpr_b_tummy_time_b_while_your"), pt(lang, "cpr_b_encourage_turning_b_offer_toys"),
                      pt(lang, "cpr_b_safe_sleep_b_always_put"), pt(lang, "cpr_b_less_time_on_firm_surfaces"),
                      pt(lang, "cpr_these_are_general_suggestions_your_doctor"));
    page2 += QStringLiteral("<div class=\"sec\">%1</div>").arg(pt(lang, "cpr_next_step"));
    // This sentence is the only part of the second page's body that depends on the child's result:
    // from level 3 up it says that the doctor decides.
    page2 += QStringLiteral("<div class=\"next\"><p>%1</p><p>%2</p></div>")
                 .arg(pt(lang, "cpr_bring_this_report_to_your_next"),
                      pt(lang, level >= 3 ? "cpr_only_your_doctor_decides_whether_a"
                                          : "cpr_with_mild_or_normal_results_follow"));
    page2 += QStringLiteral("<div class=\"sec\">%1</div>").arg(pt(lang, "cpr_terms"));
    page2 += QStringLiteral("<div class=\"terms\">%1%2%3%4%5</div>")
                 .arg(termHtml(pt(lang, "cpr_plagiocephaly"), pt(lang, "cpr_flattening_on_one_side_of_the")),
                      termHtml(pt(lang, "cpr_brachycephaly"), pt(lang, "cpr_flattening_of_the_back_of_the")),
                      termHtml(QStringLiteral("CVAI"), pt(lang, "cpr_cranial_vault_asymmetry_index_the_difference")),
                      termHtml(QStringLiteral("CI"), pt(lang, "cpr_cephalic_index_head_width_divided_by")),
                      termHtml(pt(lang, "cpr_3d_scan"), pt(lang, "cpr_a_contact_free_painless_light_based")));

    // The parents' style sheet follows the clinical one, so its rules win at equal specificity.
    // Both go in through the same single arg call, which leaves percent signs in the CSS alone.
    QString html = QStringLiteral("<!DOCTYPE html><html lang=\"%1\"><head><meta charset=\"utf-8\"><title>%2</title>"
                                  "<style>%3%4</style></head><body>")
                       .arg(htmlLang(lang), xmlEscape(title), QString::fromLatin1(clinicalReportCss()),
                            QString::fromLatin1(parentsReportCss()));
    // The page count is written out in both calls, so adding a page means changing each of them.
    html += parentsPageHtml(model, lang, title, 1, 2, page1, true);
    html += parentsPageHtml(model, lang, title, 2, 2, page2, false);
    return html + QStringLiteral("</body></html>");
}

} // namespace fendral::reports::cranialreport
