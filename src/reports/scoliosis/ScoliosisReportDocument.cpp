/*
 * Builds the brace report as one HTML string and hands it to the PDF writer. A single Page object
 * carries the snapshot, pictures, patient record, language and output string through a chain of
 * append functions, each adding its markup to the end of the same string. Several of them leave a
 * div open for a later piece to close, so the call order in buildReportHtml is both the printed
 * order and what keeps the tags balanced. Numbers are formatted while the report locale is in
 * force, and patient fields are read from the anonymised copy.
 */
#include "core/units/MeasurementFormat.h"
#include "reports/clinical/ReportAnonymisation.h"
#include "reports/clinical/ReportFragments.h"
#include "reports/clinical/ReportPdf.h"
#include "reports/clinical/ReportTexts.h"
#include "reports/scoliosis/ScoliosisReport.h"

#include <QDateTime>
#include <QStringList>

#include <cmath>

namespace fendral::reports::scoliosisreport {

namespace {

// Capacity reserved up front, not a limit: 1048576 QChars take 2 MiB, and a longer page still
// grows the string. It spares repeated reallocation while the sections are appended.
constexpr qsizetype kReservedCharacters = 1048576;

// The state of one build, passed by reference through the append functions. The first three
// members are references, so the snapshot, the view list and the patient record must outlive the
// Page.
struct Page {
    const ScoliosisReportData& d;
    const std::vector<ScoliosisReportView>& views;
    const ui::CranialPatientDemographics& patient;
    Lang lang;
    QString html;
    // Creation time as text, filled in after construction and before the first section; the header
    // and the footer both print it.
    QString stamp;

    // Looks a text up in the report's language. The result goes into the markup unescaped, so
    // dictionary entries count as HTML.
    QString t(const char* key) const { return cranialreport::reportText(lang, key); }
};

// Stands in when the input has no snapshot. Being a function-local static, it can be bound by
// reference for the whole build without copying a record, and its initialisation is thread-safe.
const ScoliosisReportData& defaultData()
{
    static const ScoliosisReportData data;
    return data;
}

// One decimal in the report locale, or the dash for an angle that could not be measured. The
// degree sign is left to the callers.
QString degrees(double value)
{
    return std::isnan(value) ? dash() : report::formatNumber1(value);
}

void appendHeadAndHeader(Page& p)
{
    p.html += QStringLiteral("<!doctype html><html lang=\"%1\"><head><meta charset=\"utf-8\"/><title>%2</title><style>")
                  .arg(cranialreport::htmlLang(p.lang), p.t("sco_html_title"));
    p.html += report::baseCss();
    p.html += QStringLiteral("</style></head><body>");

    p.html += report::clinicStamp(p.patient.clinicLogoPath, p.patient.clinicName, p.t("sco_clinic_logo_alt"));
    p.html += report::reportHeader(p.t("sco_hdr_title"), p.t("sco_hdr_sub"), p.t("sco_hdr_report_date"), p.stamp);
}

void appendPatientBox(Page& p)
{
    const ui::CranialPatientDemographics& pt = p.patient;
    // A missing evaluation date prints as today, unlike a missing birth date, which prints as a
    // dash.
    const QDate evalDate = pt.evalDate.isValid() ? pt.evalDate : QDate::currentDate();
    // The dash is substituted before escaping, so an empty field and a filled one take the same
    // path into the HTML.
    const auto escaped = [](const QString& text) { return report::escapeText(report::textOrDash(text)); };
    QString birth =
        !pt.birthDate.isValid() || pt.anonymised ? dash() : report::escapeText(report::dateText(pt.birthDate, p.lang));
    // The age is appended even where the birth date became a dash, so an anonymised report still
    // shows it. Zero means not given and adds nothing.
    if (p.d.clinical.age > 0)
        birth += p.t("sco_pf_age_suffix").arg(report::formatNumber1(p.d.clinical.age));
    // The sign test has to come before risserText, which clamps to 0-5 and would print a Risser of
    // -1 (not given) as stage 0.
    QString maturity = p.d.clinical.risser < 0 ? dash() : risserText(p.d.clinical.risser, p.lang);
    // Sanders uses 0 for not given, whereas Risser 0 is a real stage, hence the different tests.
    // With Risser -1 and Sanders 4 the text is the dash followed by " · Sanders 4".
    if (p.d.clinical.sanders > 0)
        maturity += QStringLiteral(" · Sanders %1").arg(p.d.clinical.sanders);

    p.html += QStringLiteral("<div class=\"box\"><div class=\"box-hdr\">%1</div><div class=\"pat-grid\">")
                  .arg(p.t("sco_box_patient_info"));
    // Expects a value ready for HTML: the calls below escape free text before passing it in.
    const auto field = [&](const char* key, const QString& value) { p.html += report::fieldRow(p.t(key), value); };
    field("sco_pf_full_name", escaped(pt.fullName));
    field("sco_pf_evaluation_date", report::escapeText(report::dateText(evalDate, p.lang)));
    field("sco_pf_doctor", escaped(pt.doctorName));
    field("sco_pf_gender", escaped(cranialreport::patientSexText(pt.gender, p.lang)));
    field("sco_pf_birth_date_age", birth);
    field("sco_pf_skeletal_maturity", report::escapeText(maturity));
    field("sco_pf_diagnosis_note", escaped(pt.diagnosis));
    // Written out instead of using field because the value needs its own style: a long file name
    // without spaces would not wrap otherwise. An anonymised report passes an empty name, which is
    // then treated like a missing one.
    p.html += QStringLiteral("<div class=\"pf\"><div class=\"pf-lbl\">%1</div><div class=\"pf-val\" "
                             "style=\"word-break:break-all\">%2</div></div>")
                  .arg(p.t("sco_pf_scan_model"),
                       escaped(pt.anonymised ? QString() : QString::fromStdString(p.d.scanFileName)));
    field("sco_pf_notes", escaped(pt.notes));
    p.html += QStringLiteral("</div></div>");
}

// What the clinician let the alignment correct, in the report's language.
QString confirmedCorrectionText(const scoliosis::AlignmentDoubts& doubts, const Page& p)
{
    // Parts are collected in a fixed order and joined at the end, so separators appear only
    // between parts: one doubt gives no "; " and two give one.
    QStringList parts;
    if (doubts.upsideDown)
        parts << p.t("sco_doubt_upside_down");
    if (doubts.lying)
        parts << p.t("sco_doubt_lying");
    // The angles here and in the tilt part come from the doubts record itself, not from the
    // snapshot's pelvicObliquityDeg and trunkTiltDeg, which the source line prints separately.
    if (doubts.obliquity)
        parts << p.t("sco_doubt_obliquity").arg(report::formatNumber1(doubts.pelvicObliquityDeg));
    if (doubts.tilt)
        parts << p.t("sco_doubt_tilt").arg(report::formatNumber1(doubts.trunkTiltDeg));
    return parts.join(QStringLiteral("; "));
}

// Prints the headline grade, four key angles, the treatment advice and a line on where the numbers
// came from. The append functions before and after it stay independent, as it closes each div it
// opens.
void appendOverallResult(Page& p)
{
    const ScoliosisReportData& d = p.d;
    const CurveAnalysis& a = d.analysis;
    // The largest of the three curves sets the colour and grade of the whole box. With PT 40, MT
    // 32 and TL/L 28 it is PT that decides, although the angles below list only MT and TL/L; PT
    // itself appears in the three-plane table.
    const ReportGrade overall = gradeCobb(largestCurve(a).cobb, p.lang);
    p.html += QStringLiteral("<div class=\"box\"><div class=\"box-hdr\">%1</div><div class=\"rs-panel\" "
                             "style=\"border-top-color:%2\">")
                  .arg(p.t("sco_box_overall_result"), overall.colour);
    // Only the classification depends on a.valid. The grade in front of it comes from the Cobb
    // number and is printed either way.
    p.html += QStringLiteral("<div class=\"rs-klass\" style=\"color:%1\">%2 · %3</div>")
                  .arg(overall.colour, report::escapeText(overall.text),
                       a.valid ? report::escapeText(lenkeShortLabel(a.lenkeType)) : p.t("sco_not_classified"));
    p.html += QStringLiteral("<div class=\"rs-vals\">");
    // Prints one angle with its label; the label is inserted as it stands and so must already be
    // valid HTML.
    const auto value = [&](double v, const QString& label) {
        p.html += QStringLiteral("<span class=\"rs-val\"><b>%1°</b>%2</span>").arg(degrees(v), label);
    };
    value(a.mt.cobb, p.t("sco_lbl_main_thoracic_cobb"));
    value(a.tl.cobb, QStringLiteral("TL/L Cobb"));
    value(a.atrDeg, p.t("sco_rs_max_atr"));
    value(a.kyphosisDeg, p.t("sco_rs_kyphosis_t5_t12"));
    p.html += QStringLiteral("</div>");
    // treatmentAdvice returns HTML, so escaping it would show its tags as text. Without a valid
    // analysis a fixed sentence takes its place.
    p.html += QStringLiteral("<div class=\"rs-narr\"><b>%1</b><br/>%2</div>")
                  .arg(indicationText(d.indication.level, p.lang),
                       a.valid ? treatmentAdvice(d, p.lang) : p.t("sco_spine_analysis_not_run"));
    // The source line grows in steps: measurement method, then alignment, then confirmed
    // corrections. Each arg call acts on the new fragment before it is appended, so text already
    // in the line is never searched for placeholders.
    QString source = p.t(a.radiographApplied ? "sco_source_radiograph" : "sco_source_surface_topography");
    if (d.aligned)
        // As the alignment page says it: a lean the alignment did not turn away was measured.
        source += p.t(d.trunkTiltCorrected ? "sco_source_alignment_corrected" : "sco_source_alignment_tilt_measured")
                      .arg(report::formatNumber1(d.pelvicObliquityDeg), report::formatNumber1(d.trunkTiltDeg));
    // Confirmed corrections are listed only for an aligned trunk with at least one doubt set, so
    // the list passed in is not expected to be empty.
    if (d.aligned && d.confirmedDoubts.any())
        source += p.t("sco_source_confirmed_correction").arg(confirmedCorrectionText(d.confirmedDoubts, p));
    // Closes the source line, the panel and the box, in that order.
    p.html += QStringLiteral("<div class=\"rs-src\">%1</div></div></div>").arg(source);
}

void appendCards(Page& p)
{
    const CurveAnalysis& a = p.d.analysis;
    // Turns a curve's apex and convex side into the small line under its card. An apex of 8 reads
    // T8 and 14 reads L2; values outside 0-18 are clamped by vertebraLevelName to C7 or S1.
    const auto apexNote = [&](const SpinalCurve& c) {
        return p.t("sco_note_apex").arg(vertebraLevelName(c.apex), convexSideText(c.convexRight, p.lang));
    };
    const QString deg = QStringLiteral("°");
    p.html += QStringLiteral("<div class=\"mcard-row\">");
    p.html += report::metricCard(p.t("sco_lbl_main_thoracic_cobb"), degrees(a.mt.cobb), deg,
                                 gradeCobb(a.mt.cobb, p.lang).cssClass, apexNote(a.mt));
    p.html += report::metricCard(p.t("sco_lbl_tll_cobb"), degrees(a.tl.cobb), deg,
                                 gradeCobb(a.tl.cobb, p.lang).cssClass, apexNote(a.tl));
    p.html += report::metricCard(p.t("sco_lbl_max_trunk_rotation"), degrees(a.atrDeg), deg,
                                 gradeAtr(a.atrDeg, p.lang).cssClass,
                                 p.t("sco_note_rib_hump_mm").arg(report::formatLength1(a.ribHumpMm)));
    // The grade is taken from the stored millimetres while the card shows the value in the chosen
    // length unit, so switching units cannot change the colour.
    p.html += report::metricCard(p.t("sco_lbl_coronal_balance"), report::formatLength1(a.coronalBalanceMm),
                                 core::measure::lengthUnit(), gradeCoronalBalance(a.coronalBalanceMm, p.lang).cssClass,
                                 QStringLiteral("SVA %1").arg(report::formatLength1WithUnit(a.svaMm)));
    p.html += QStringLiteral("</div>");
}

void appendThreePlaneTable(Page& p)
{
    const CurveAnalysis& a = p.d.analysis;
    const Lang lang = p.lang;
    p.html += report::sectionOpen(p.t("sco_sec_3plane")) + QStringLiteral("<div class=\"clin-box\">");
    p.html +=
        QStringLiteral("<table class=\"clin-tbl\"><tr><th>%1</th><th>%2</th><th>%3</th><th>%4</th></tr>")
            .arg(p.t("sco_th_measurement"), p.t("sco_th_value"), p.t("sco_th_reference"), p.t("sco_th_assessment"));
    // clinicalRow inserts its arguments unescaped, so value and reference must arrive as HTML;
    // only the name is looked up here.
    const auto row = [&](const char* name, const QString& value, const QString& reference, const ReportGrade& g) {
        p.html += clinicalRow(p.t(name), value, reference, g);
    };
    const QString deg = QStringLiteral("°");
    // PT is graded by the same Cobb function as the other two curves but prints its own reference
    // text.
    row("sco_lbl_pt_cobb", curveValueText(a.pt, lang), p.t("sco_ref_pt_cobb"), gradeCobb(a.pt.cobb, lang));
    row("sco_lbl_main_thoracic_cobb", curveValueText(a.mt, lang), p.t("sco_ref_cobb_brace_surgery"),
        gradeCobb(a.mt.cobb, lang));
    row("sco_lbl_tll_cobb", curveValueText(a.tl, lang), p.t("sco_ref_cobb_brace_surgery"), gradeCobb(a.tl.cobb, lang));
    row("sco_lbl_thoracic_kyphosis", degrees(a.kyphosisDeg) + deg, p.t("sco_ref_kyphosis"),
        gradeKyphosis(a.kyphosisDeg, lang));
    row("sco_lbl_lumbar_lordosis", degrees(a.lordosisDeg) + deg, p.t("sco_ref_lordosis"),
        gradeLordosis(a.lordosisDeg, lang));
    // The 20 is the limit in millimetres printed in the reference column, converted to the shown
    // unit. It is separate from the grading function, as are the 40 and 10 further down, so a
    // changed threshold has to be edited in both places.
    row("sco_lbl_coronal_balance", report::formatLength1WithUnit(a.coronalBalanceMm),
        p.t("sco_ref_coronal_balance").arg(report::formatLength0(20)), gradeCoronalBalance(a.coronalBalanceMm, lang));
    row("sco_lbl_sagittal_balance", report::formatLength1WithUnit(a.svaMm),
        p.t("sco_ref_sva").arg(report::formatLength0(40)), gradeSva(a.svaMm, lang));
    row("sco_lbl_max_trunk_rotation", degrees(a.atrDeg) + deg, p.t("sco_ref_atr"), gradeAtr(a.atrDeg, lang));
    row("sco_lbl_rib_hump_diff", report::formatLength1WithUnit(a.ribHumpMm),
        p.t("sco_ref_rib_hump").arg(report::formatLength0(10)), gradeRibHump(a.ribHumpMm, lang));
    // The two closing divs after the table end the note and the clin-box opened with the section.
    p.html += QStringLiteral("</table><div class=\"clin-note\">%1</div></div>").arg(p.t("sco_method_note"));
    p.html += report::sectionClose();
}

// Two tables side by side: classification and bracing criteria on the left, the prescribed
// correction on the right.
void appendClassification(Page& p)
{
    const ScoliosisReportData& d = p.d;
    const CurveAnalysis& a = d.analysis;
    const Lang lang = p.lang;
    const auto kv = [&](const char* key, const QString& value) { p.html += report::kvRow(p.t(key), value); };
    p.html += report::sectionOpen(p.t("sco_sec_classification")) + QStringLiteral("<div class=\"two-col\">");
    p.html += QStringLiteral("<div class=\"clin-box\"><table class=\"clin-tbl\"><tr><th colspan=\"2\">%1</th></tr>")
                  .arg(p.t("sco_th_classification"));
    kv("sco_kv_lenke_type", a.valid ? report::escapeText(lenkeTypeName(a.lenkeType)) : dash());
    kv("sco_kv_lumbar_modifier", report::escapeText(lumbarModifierText(a.lumbarModifier, lang)));
    kv("sco_kv_sagittal_modifier", report::escapeText(sagittalModifierText(a.sagittalModifier, lang)));
    QString rigo = dash();
    // The clinician's mark depends on a valid analysis too: without one the row stays a bare dash,
    // even if an override is set.
    if (a.valid) {
        rigo = report::escapeText(rigoTypeText(a.rigoClass, lang));
        // The override only adds the mark; the printed type is read from a.rigoClass. The test is
        // >= 0 because 0 is a real class and -1 means no choice.
        if (d.clinical.rigoOverride >= 0)
            rigo += QLatin1Char(' ') + p.t("sco_rigo_by_clinician");
    }
    kv("sco_kv_rigo_type", rigo);
    const BraceIndication& ind = d.indication;
    kv("sco_crit_age", criterionChip(ind.ageCriterion, lang));
    kv("sco_crit_risser", criterionChip(ind.risserCriterion, lang));
    kv("sco_crit_cobb", criterionChip(ind.cobbCriterion, lang));
    kv("sco_crit_prior", criterionChip(ind.treatmentCriterion, lang));
    kv("sco_crit_menarche", criterionChip(ind.menarcheCriterion, lang));
    // An unknown menarche does not block the overall result, but an unknown age, Risser, Cobb or
    // prior treatment does. Four criteria met with menarche unknown gives the green chip; an
    // unknown Risser gives the amber one.
    kv("sco_crit_overall", allCriteriaMet(ind) ? report::chip(p.t("sco_crit_met"), palette::green)
                                               : report::chip(p.t("sco_crit_not_met_all"), palette::amber));
    p.html += QStringLiteral("</table></div>");

    const scoliosis::BraceCorrection& c = d.design.correction;
    p.html += QStringLiteral("<div class=\"clin-box\"><table class=\"clin-tbl\"><tr><th colspan=\"2\">%1</th></tr>")
                  .arg(p.t("sco_th_correction_prescription"));
    kv("sco_kv_brace_paradigm", report::escapeText(paradigmText(d.design.paradigm, lang)));
    // Only 1 selects night-time wear; any other code prints as full-time.
    kv("sco_kv_wear_mode", p.t(d.design.wearMode == 1 ? "sco_wear_night" : "sco_wear_full"));
    kv("sco_kv_thoracic_shift_derot",
       p.t("sco_val_shift_derot")
           .arg(report::formatLength1(c.thoracicShift), report::formatNumber1(c.thoracicDerotation)));
    kv("sco_kv_lumbar_shift_derot",
       p.t("sco_val_shift_derot").arg(report::formatLength1(c.lumbarShift), report::formatNumber1(c.lumbarDerotation)));
    kv("sco_kv_sagittal_guidance", report::formatLength1WithUnit(c.sagittalThoracic));
    kv("sco_kv_pelvic_shift", p.t(c.lockPelvis ? "sco_val_pelvic_shift_locked" : "sco_val_pelvic_shift_free")
                                  .arg(report::formatLength1(c.pelvisShift)));
    kv("sco_kv_max_pressure_relief",
       p.t("sco_val_pressure_relief")
           .arg(report::formatLength1(d.deepestPressureMm), report::formatLength1(d.widestReliefMm)));
    // Ends the note, the right-hand box and the two-column wrapper opened at the top of the
    // section.
    p.html += QStringLiteral("</table><div class=\"clin-note\">%1</div></div></div>").arg(p.t("sco_correction_note"));
    p.html += report::sectionClose();
}

void appendViewsPage(Page& p)
{
    const ScoliosisReportData& d = p.d;
    p.html +=
        QStringLiteral("<div class=\"views-page\"><div class=\"views-page-title\">%1</div><div class=\"views-grid3\">")
            .arg(p.t("sco_views_title"));
    // Each pair is a picture id and its caption key, in grid order. The ids must match those given
    // to the pictures in ScoliosisReportInput, since viewCell finds a picture by id.
    static const char* const cells[][2] = {{"front", "sco_view_front"},
                                           {"back", "sco_view_back"},
                                           {"right", "sco_view_right"},
                                           {"left", "sco_view_left"},
                                           {"pressure_back", "sco_view_pressure_back"},
                                           {"pressure_front", "sco_view_pressure_front"}};
    for (const auto& cell : cells)
        p.html += viewCell(p.views, cell[0], cell[1], p.lang);
    p.html += QStringLiteral("</div><div class=\"legend-row\"><span class=\"lg neg\"></span>%1<span class=\"lg mid\">"
                             "</span>%2<span class=\"lg pos\"></span>%3</div>")
                  .arg(p.t("sco_legend_pressure"), p.t("sco_legend_contact"), p.t("sco_legend_relief"));
    // One message serves both charts, whichever data is lacking.
    const QString empty = QStringLiteral("<div class=\"chart-empty\">%1</div>").arg(p.t("sco_chart_no_landmarks"));
    // The chart functions return an empty string when there is too little data. The card is
    // printed regardless, with the message in place of the drawing, so the two-card grid keeps its
    // shape.
    const auto card = [&](const QString& title, const QString& sub, const QString& chart) {
        p.html +=
            QStringLiteral("<div class=\"chart-card\"><div class=\"chart-title\">%1</div><div class=\"chart-sub\">"
                           "%2</div>%3</div>")
                .arg(title, sub, chart.isEmpty() ? empty : chart);
    };
    p.html += QStringLiteral("<div class=\"charts-grid\">");
    card(p.t("sco_chart_coronal_title"), p.t("sco_chart_coronal_legend"),
         coronalSpineChart(d.torso, d.analysis, p.lang));
    card(p.t("sco_chart_section_title").arg(vertebraLevelName(d.apexLevel)), p.t("sco_chart_section_sub"),
         apexSectionChart(d, p.lang));
    p.html += QStringLiteral("</div>");
    // Unlike the charts, a map without a complete grid leaves no card behind. The image is built
    // once and kept, since it is both tested and embedded.
    const QString map = pressureMapImage(d);
    // %4 occurs twice and both are replaced by the front label, so the axis starts and ends at the
    // front after a full turn through left, back and right.
    if (!map.isEmpty())
        p.html += QStringLiteral("<div class=\"chart-card map-card\"><div class=\"chart-title\">%1</div>"
                                 "<div class=\"chart-sub\">%2</div><img class=\"map-img\" src=\"%3\"/>"
                                 "<div class=\"map-axis\"><span>%4</span><span>%5</span><span>%6</span><span>%7</span>"
                                 "<span>%4</span></div></div>")
                      .arg(p.t("sco_map_title"), p.t("sco_map_sub"), map, p.t("sco_chart_side_front"),
                           p.t("sco_chart_side_left"), p.t("sco_chart_side_back"), p.t("sco_chart_side_right"));
    p.html += QStringLiteral("</div>");
}

// The sections write straight into p.html, so the order of these calls is the printed order.
void appendBracePlan(Page& p)
{
    const ScoliosisReportData& d = p.d;
    p.html += QStringLiteral("<div class=\"page\">");
    appendPadsSection(p.html, d, p.lang);
    appendTrimSection(p.html, d, p.lang);
    appendCustomisationSection(p.html, d, p.lang);
    appendProductionMetrics(p.html, d, p.lang);
    // The only section here that needs anything from the patient record: the flag makes it leave
    // out the visit notes.
    appendFollowUpSection(p.html, d, p.patient.anonymised, p.lang);
    appendManufacturingPlan(p.html, d, p.lang);
    appendDesignProcess(p.html, d, p.lang);
    appendValidationSection(p.html, d, p.lang);
    p.html += QStringLiteral("</div>");
}

void appendGuide(Page& p)
{
    p.html +=
        QStringLiteral("<div class=\"guide-page\"><div class=\"guide-title\">%1</div>").arg(p.t("sco_guide_title"));
    p.html += QStringLiteral("<table class=\"gtbl\"><tr><th>%1</th><th>%2</th><th>%3</th></tr>")
                  .arg(p.t("sco_th_abbreviation"), p.t("sco_th_description"), p.t("sco_th_reference_threshold"));
    // The abbreviation is fixed text in every language, decoded as UTF-8 because "Rigo-Chêneau" is
    // not plain ASCII. The description is a dictionary key, while the reference is passed as
    // finished text.
    const auto row = [&](const char* abbreviation, const char* description, const QString& reference) {
        abbreviationRow(p.html, QString::fromUtf8(abbreviation), p.t(description), reference);
    };
    row("Cobb", "sco_guide_cobb_desc", p.t("sco_guide_cobb_ref"));
    row("PT / MT / TL-L", "sco_guide_regions_desc", p.t("sco_guide_regions_ref"));
    row("ATR", "sco_guide_atr_desc", p.t("sco_guide_atr_ref"));
    row("CSVL", "sco_guide_csvl_desc", p.t("sco_guide_csvl_ref"));
    // Repeats the 40 mm limit of the sagittal balance row in the three-plane table; the two
    // literals must be kept equal.
    row("SVA", "sco_guide_sva_desc", QStringLiteral("|SVA| ≤ %1").arg(report::formatLength0WithUnit(40)));
    row("Lenke", "sco_guide_lenke_desc", p.t("sco_guide_lenke_ref"));
    row("Rigo-Chêneau", "sco_guide_rigo_desc", p.t("sco_guide_rigo_ref"));
    row("Risser", "sco_guide_risser_desc", p.t("sco_guide_risser_ref"));
    row("SRS", "sco_guide_srs_desc", p.t("sco_guide_srs_ref"));
    row("APP", "sco_guide_app_desc", p.t("sco_guide_app_ref"));
    p.html += QStringLiteral("</table>");
    // A template used twice: arg returns a new string and leaves block unchanged. %1 is added
    // directly to the class name, so a variant needs its leading space, as in " warn".
    const QString block = QStringLiteral("<div class=\"guide-block%1\"><div class=\"guide-block-hdr\">%2</div>"
                                         "<div class=\"guide-block-body\">%3</div></div>");
    // QString::number ignores the locale, so the two counts print as plain digits without group
    // separators; the height beside them follows the report locale and unit.
    p.html += block.arg(
        QString(), p.t("sco_guide_methodology_hdr"),
        p.t("sco_guide_methodology_body")
            .arg(QString::number(p.d.pointCount), QString::number(p.d.cellCount), report::formatLength1(p.d.heightMm)));
    p.html += QStringLiteral("<div class=\"guide-tail\">");
    p.html += block.arg(QStringLiteral(" warn"), p.t("sco_guide_warning_hdr"), p.t("sco_guide_warning_body"));
    // Closes the footer, guide-tail and guide-page, then the document itself, so nothing may be
    // appended after the guide.
    p.html += QStringLiteral("<div class=\"rep-footer\">%1</div></div></div></body></html>")
                  .arg(p.t("sco_footer_generated").arg(report::escapeText(p.stamp)));
}

} // namespace

QString buildReportHtml(const ScoliosisReportInput& input)
{
    const ScoliosisReportData& data = input.data ? *input.data : defaultData();
    // Anonymisation happens once, here. Page refers to this local copy, so the sections cannot
    // reach the original record; it has to be declared before p.
    const ui::CranialPatientDemographics patient = report::applyAnonymisation(input.patient, input.lang);
    // Must stay a named object: a temporary would end at the semicolon and the sections would be
    // formatted in the thread's previous locale. It restores that locale on return.
    const report::ReportLocaleScope locale(input.lang);
    Page p{data, input.views, patient, input.lang, QString(), QString()};
    // Read from the clock once, so the header and the footer cannot show different minutes.
    p.stamp = QDateTime::currentDateTime().toString(cranialreport::dateFormat(input.lang) + QStringLiteral(" HH:mm"));
    p.html.reserve(kReservedCharacters);
    appendHeadAndHeader(p);
    // The wrapper opened here places the patient and result boxes in one row and is closed right
    // after them.
    p.html += QStringLiteral("<div class=\"top-row\">");
    appendPatientBox(p);
    appendOverallResult(p);
    p.html += QStringLiteral("</div>");
    appendCards(p);
    appendThreePlaneTable(p);
    appendClassification(p);
    appendViewsPage(p);
    appendBracePlan(p);
    appendGuide(p);
    // A member is copied on return, not moved, but QString shares its data, so the text itself is
    // not duplicated.
    return p.html;
}

bool exportReportPdf(const ScoliosisReportInput& input, const QString& outputPath, QString* error)
{
    // Writes the message if the caller gave a place for it and returns false, so each check can
    // return its result directly.
    const auto refuse = [&](const char* key) {
        if (error)
            *error = cranialreport::reportText(input.lang, key);
        return false;
    };
    // The pointer is tested first, so valid is never read through an empty one. The default record
    // that buildReportHtml would use is therefore never exported.
    if (!input.data || !input.data->valid)
        return refuse("sco_err_data_not_ready");
    if (outputPath.isEmpty())
        return refuse("sco_err_output_path_empty");
    // The HTML is complete before the writer is entered, and the report locale set for the build
    // has already been restored by then. Failures while writing are reported through the same
    // error pointer.
    return report::writeReportPdf(buildReportHtml(input), outputPath, error);
}

} // namespace fendral::reports::scoliosisreport
