/*
 * Builds the helmet report as one HTML page and passes it to the PDF writer. buildReportHtml
 * gathers the shared values in a Page, then runs the append functions in the order of the printed
 * document, each adding its markup to Page::html. That order is fixed by more than layout:
 * appendValidationTable leaves two div elements open that appendGuideAndFooter closes. The numbers
 * are formatted under a report locale that is set for the length of the build. Cards and check
 * rows show a dash and a neutral status for a value that was not measured, so a gap does not read
 * as a failure.
 */
#include "core/i18n/Lang.h"
#include "reports/clinical/ReportAnonymisation.h"
#include "reports/clinical/ReportFragments.h"
#include "reports/clinical/ReportPdf.h"
#include "reports/clinical/ReportWording.h"
#include "reports/helmet/HelmetReport.h"

#include <QDateTime>

#include <algorithm>

namespace fendral::reports::helmetreport {

namespace {

// Used for the printed criterion of the clearance row alone; the verdict of that row comes from
// shellNoCompression, so a new value here changes the text and not the result.
constexpr double kClearanceNoiseBandMm = 0.15;

// On the default clearance range of -2 to 10 mm, 12 mm long, the gradient stops fall at 0 mm (2/12
// = 16.7%), 2 mm (4/12 = 33.3%) and 6 mm (8/12 = 66.7%); 15.4% is about -0.15 mm. They are fixed
// text and do not follow clearanceMinMm or clearanceMaxMm.
const char* const kHelmetCss = R"(
.views-grid4 { display: grid; grid-template-columns: repeat(4, 1fr); gap: 2mm; }
.views-grid4 .mi img, .views-grid4 .mi-placeholder { height: 40mm; }
.views-grid2 .mi img, .views-grid2 .mi-placeholder { height: 62mm; }
.heat-legend { display: flex; align-items: center; gap: 2mm; justify-content: center; margin-top: 2mm; font-size: 7.5px; color: #475569; }
.heat-bar { width: 90mm; height: 3mm; border: 1px solid #cbd5e1;
  background: linear-gradient(90deg, #b3141a 0%, #ed4538 15.4%, #fab32e 16.7%, #4dbd5c 33.3%, #4094db 66.7%, #2945ad 100%); }
.heat-ticks { display: flex; justify-content: space-between; width: 90mm; margin: 0.6mm auto 0; font-size: 7px; color: #64748b; }
.heat-note { font-size: 7.5px; color: #475569; line-height: 1.5; margin-top: 1.5mm; }
.blk-list { margin: 0; padding: 2mm 3mm 2mm 7mm; font-size: 8px; line-height: 1.6; color: #7f1d1d; background: #fef2f2; }
.ok-banner { padding: 2mm 3mm; font-size: 8.5px; font-weight: 700; color: #14532d; background: #dcfce7; }
.draft-banner { margin: 2mm 6mm 0; padding: 2mm 3mm; border: 1px solid #fecaca; background: #fef2f2; color: #991b1b;
  font-size: 8.5px; font-weight: 700; text-align: center; letter-spacing: 0.3px; })";

// The page under construction with the values every section reads.
struct Page {
    // Both references borrow from the caller's input, d being its design member, so a Page must
    // not outlive that input.
    const ReportInput& in;
    const HelmetDesign& d;
    Lang lang;
    QString html;
    QString stamp;
    // These two start false and are set by buildReportHtml before the first section runs; the
    // sections use them to choose between a value and a dash.
    bool shellMeasured = false;
    bool fitAvailable = false;

    QString t(const char* key) const { return cranialreport::reportText(lang, key); }
    // The count is passed for the choice of wording; callers still insert the number with arg.
    QString tn(const char* key, qint64 n) const { return cranialreport::reportCountedText(lang, key, n); }
};

// The bare number, for places that print core::measure::lengthUnit() separately, such as the cards
// and the outer dimensions.
QString lengthValue(double mm)
{
    return report::formatLength1(mm);
}

// The thinnest wall named in the summary and on the card: where the wall was measured by rays
// in the shell to be exported, its 5th percentile or its thinner patch; otherwise the shell
// check's. Not known (false) before it was measured.
bool thinnestWall(const HelmetDesign& d, double& mm, bool& ok)
{
    const mesh::ExportWallReading& wall = d.exportWall;
    // mm and ok are written on both paths, even when the result is false, so a caller has to test
    // the result before using them. An open shell counts as not known here whatever was measured.
    if (!wall.byRays) {
        mm = d.shellMinWallMm;
        ok = d.shellWallOk;
        return d.shellWatertight;
    }
    // A patch value of 0 means there is none to compare; taken into the minimum it would win every
    // time. With lowMm 3.4 and a patch of 2.9 the result is 2.9, with a patch of 0 it is 3.4.
    mm = wall.thinPatchMm > 0.0 ? std::min(wall.lowMm, wall.thinPatchMm) : wall.lowMm;
    ok = wall.ok;
    return d.shellWatertight && wall.measured;
}

void appendHead(Page& p)
{
    p.html += QStringLiteral("<!doctype html><html lang=\"%1\"><head><meta charset=\"utf-8\"/><title>%2</title><style>")
                  .arg(cranialreport::htmlLang(p.lang), p.t("hcr_html_title"));
    p.html += report::baseCss();
    // Comes after the base style sheet, so where two rules are equally specific the helmet's own
    // rule wins.
    p.html += QLatin1String(kHelmetCss);
    p.html += QStringLiteral("</style></head><body>");
}

void appendHeader(Page& p, const ui::CranialPatientDemographics& patient)
{
    p.html += report::clinicStamp(patient.clinicLogoPath, patient.clinicName, p.t("hcr_clinic_logo_alt"));
    p.html += report::reportHeader(p.t("hcr_hdr_title"), p.t("hcr_hdr_sub"), p.t("hcr_hdr_report_date"), p.stamp);
    // The banner depends on ready alone, the same flag that colours the decision box and chooses
    // between the closing banner and the blocker list, so the three agree.
    if (!p.d.ready)
        p.html += QStringLiteral("<div class=\"draft-banner\">%1</div>").arg(p.t("hcr_draft_banner"));
}

// Takes the patient that went through applyAnonymisation; p.in.patient still holds the record as
// it came in and should not be read here.
void appendPatientBox(Page& p, const ui::CranialPatientDemographics& patient)
{
    // Without a valid evaluation date today stands in, both in the printed field and as the day
    // the age is counted to.
    const QDate evalDate = patient.evalDate.isValid() ? patient.evalDate : QDate::currentDate();
    // Anonymisation hides the birth date itself; the age in months is still added below as long as
    // the date is valid.
    QString birth = !patient.birthDate.isValid() || patient.anonymised
                        ? dash()
                        : report::escapeText(report::dateText(patient.birthDate, p.lang));
    if (patient.birthDate.isValid()) {
        // 30.4375 is 365.25 / 12, the mean length of a month in days: 183 days give 6.0 months. A
        // birth date after the evaluation gives a negative count and no age.
        const qint64 days = patient.birthDate.daysTo(evalDate);
        if (days >= 0)
            birth += p.t("hcr_pf_age_months").arg(report::formatNumber1(double(days) / 30.4375));
    }
    p.html += QStringLiteral("<div class=\"box\"><div class=\"box-hdr\">%1</div><div class=\"pat-grid\">")
                  .arg(p.t("hcr_box_patient"));
    // Does no escaping of its own, so each call below escapes the text it got from the record or
    // the operator. birth goes in as it is because its date was escaped when it was built.
    const auto field = [&](const char* key, const QString& value) { p.html += report::fieldRow(p.t(key), value); };
    field("hcr_pf_name", report::escapeText(report::textOrDash(patient.fullName)));
    field("hcr_pf_eval_date", report::escapeText(report::dateText(evalDate, p.lang)));
    field("hcr_pf_doctor", report::escapeText(report::textOrDash(patient.doctorName)));
    // sexText returns a word it does not know unchanged and unescaped, hence the escape around it.
    field("hcr_pf_gender", report::escapeText(sexText(patient.gender, p.lang)));
    field("hcr_pf_birth_age", birth);
    field("hcr_pf_diagnosis", report::escapeText(report::textOrDash(cranialreport::diagnosisText(patient, p.lang))));
    field("hcr_pf_operator", report::escapeText(report::textOrDash(p.in.operatorName)));
    p.html += QStringLiteral("</div></div>");
}

void appendDecisionBox(Page& p)
{
    const HelmetDesign& d = p.d;
    const QString colour = d.ready ? palette::green : palette::red;
    p.html += QStringLiteral("<div class=\"box\"><div class=\"box-hdr\">%1</div><div class=\"rs-panel\" "
                             "style=\"border-top-color:%2\">")
                  .arg(p.t("hcr_box_decision"), colour);
    // The number of blockers goes in twice: once to pick the wording for that count, once as the
    // figure shown.
    const QString title = d.ready
                              ? p.t("hcr_decision_ready")
                              : p.tn("hcr_decision_blocked", d.blockers.size()).arg(QString::number(d.blockers.size()));
    p.html +=
        QStringLiteral("<div class=\"rs-klass\" style=\"color:%1\">%2</div><div class=\"rs-vals\">").arg(colour, title);
    // Adds one figure to the panel. Each call is guarded by its own validity test, so an unknown
    // figure is left out here, where the cards below print a dash for it.
    const auto item = [&](const QString& value, const char* label) {
        p.html += QStringLiteral("<span class=\"rs-val\"><b>%1</b>%2</span>").arg(value, p.t(label));
    };
    if (d.current.valid)
        item(report::formatNumber1(d.current.cvai) + QLatin1Char('%'), "hcr_rs_cvai_scan");
    if (d.target.valid)
        item(report::formatNumber1(d.target.cvai) + QLatin1Char('%'), "hcr_rs_cvai_target");
    double thinnestMm = 0.0;
    // Needed for the call only; the panel shows the thickness without a verdict on it.
    bool wallOk = false;
    if (thinnestWall(d, thinnestMm, wallOk))
        item(report::formatLength1WithUnit(thinnestMm), "hcr_rs_min_wall");
    if (p.fitAvailable)
        item(report::formatLength1WithUnit(d.fit.minClearanceMm), "hcr_rs_min_gap");
    // Not ready is tested first, so warnings are mentioned only for a ready design. A ready design
    // with two warnings gets the counted text with 2, one without any the plain text.
    p.html += QStringLiteral("</div><div class=\"rs-narr\">%1</div></div></div>")
                  .arg(!d.ready ? p.t("hcr_decision_blocked_narr")
                       : fitWarningCount(d) == 0
                           ? p.t("hcr_decision_ready_narr")
                           : p.tn("hcr_decision_ready_warned_narr", fitWarningCount(d)).arg(fitWarningCount(d)));
}

void appendCards(Page& p)
{
    const HelmetDesign& d = p.d;
    const HeadAssessment& c = d.current;
    p.html += QStringLiteral("<div class=\"mcard-row\">");
    // An index of exactly 6.25 already warns, 6.2 does not. The colour is decided here and the
    // wording by cvaiSeverityText, so a change of the limits has to look at both.
    p.html += report::metricCard(
        QStringLiteral("CVAI"), c.valid ? report::formatNumber1(c.cvai) : dash(), QStringLiteral("%"),
        c.valid ? (c.cvai >= 6.25 ? QStringLiteral("warn") : QStringLiteral("ok")) : QStringLiteral("neu"),
        c.valid ? cvaiSeverityText(c.cvai, p.lang) : QString());
    // Class 1, from 75 to below 90, is the good one; the classes on either side of it both warn.
    p.html += report::metricCard(
        p.t("hcr_m_ci"), c.valid ? report::formatNumber1(c.cephalicIndex) : dash(), QStringLiteral("%"),
        c.valid ? (c.ciClass == 1 ? QStringLiteral("ok") : QStringLiteral("warn")) : QStringLiteral("neu"),
        c.valid ? ciClassText(c.ciClass, p.lang) : QString());
    double thinnestMm = 0.0;
    bool wallOk = false;
    // When the wall is not known, status 2 makes the card neutral, whatever wallOk holds.
    const bool wallKnown = thinnestWall(d, thinnestMm, wallOk);
    // The limit has to come from the same source as the value: leastMm belongs to the ray
    // measurement, minimumWallMm to the shell check. thinnestWall makes the same choice by byRays.
    p.html += report::metricCard(
        p.t("hcr_m_min_wall"), wallKnown ? lengthValue(thinnestMm) : dash(), core::measure::lengthUnit(),
        statusClass(wallKnown ? (wallOk ? 0 : 1) : 2),
        p.t("hcr_note_limit")
            .arg(report::formatLength1WithUnit(d.exportWall.byRays ? d.exportWall.leastMm : d.minimumWallMm)));
    // The colour follows fitClean and not the clearance printed, so the card can be red next to a
    // positive gap.
    p.html += report::metricCard(
        p.t("hcr_m_min_gap"), p.fitAvailable ? lengthValue(d.fit.minClearanceMm) : dash(), core::measure::lengthUnit(),
        statusClass(p.fitAvailable ? (d.fitClean ? 0 : 1) : 2),
        p.fitAvailable ? p.t("hcr_note_median").arg(report::formatLength1WithUnit(d.fit.medianClearanceMm))
                       : QString());
    p.html += QStringLiteral("</div>");
}

// Gives "scan → target" in words, the scan alone when the target is not valid, and nothing without
// a valid scan. The text function is a plain pointer taking a double, so one helper serves both
// the asymmetry and the cephalic index rows.
QString severityPair(const Page& p, double current, double target, QString (*text)(double, Lang))
{
    if (!p.d.current.valid)
        return QString();
    QString out = text(current, p.lang);
    if (p.d.target.valid)
        out += QStringLiteral(" \u2192 ") + text(target, p.lang);
    return out;
}

// Fits ciClassText to the signature severityPair expects. The class travels as a double, which
// holds 0, 1 and 2 exactly, so the cast back loses nothing.
QString ciText(double ciClass, Lang lang)
{
    return ciClassText(int(ciClass), lang);
}

void appendCranialTable(Page& p)
{
    const HeadAssessment& c = p.d.current;
    const HeadAssessment& g = p.d.target;
    p.html += report::sectionOpen(p.t("hcr_sec_cranial"));
    p.html +=
        QStringLiteral("<div class=\"clin-box\"><table class=\"clin-tbl\"><tr><th>%1</th><th class=\"num\">%2</th>"
                       "<th class=\"num\">%3</th><th class=\"num\">%4</th><th>%5</th></tr>")
            .arg(p.t("hcr_th_measure"), p.t("hcr_th_scan"), p.t("hcr_th_target"), p.t("hcr_th_change"),
                 p.t("hcr_th_assessment"));
    // When the target was measured on a higher slice, the change is taken from the scan on that
    // same slice, so that like is compared with like. With 8.0 on the widest slice and 7.0 on the
    // target's slice, the table shows 8.0 as the scan but takes the change from 7.0.
    const bool higherTargetSlice = p.d.currentOnTargetSlice.valid && c.valid;
    // Both choices are members of the design, so b refers to one of them without a copy. That
    // matters because MetricRows keeps references to c, g and b, and to the page's html, while the
    // rows are added.
    const HeadAssessment& b = higherTargetSlice ? p.d.currentOnTargetSlice : c;
    const MetricRows row(p.html, c, g, b);
    const QString pct = QStringLiteral("%");
    // Percentages pass their sign and false for isLength; lengths pass an empty unit and true. The
    // order of the values is scan, target, change base.
    row(p.t("hcr_m_cvai_long"), c.cvai, g.cvai, b.cvai, 1, pct, false,
        severityPair(p, c.cvai, g.cvai, cvaiSeverityText));
    row(p.t("hcr_m_cva"), c.cva, g.cva, b.cva, 1, QString(), true, p.t("hcr_ref_cva"));
    row(p.t("hcr_m_ci_long"), c.cephalicIndex, g.cephalicIndex, b.cephalicIndex, 1, pct, false,
        severityPair(p, c.ciClass, g.ciClass, ciText));
    row(p.t("hcr_m_length"), c.headLength, g.headLength, b.headLength, 1, QString(), true, QString());
    row(p.t("hcr_m_width"), c.headWidth, g.headWidth, b.headWidth, 1, QString(), true, QString());
    row(p.t("hcr_m_circumference"), c.circumference, g.circumference, b.circumference, 1, QString(), true,
        p.t("hcr_ref_circumference"));
    row(p.t("hcr_m_diag1"), c.diagonal1, g.diagonal1, b.diagonal1, 1, QString(), true, QString());
    row(p.t("hcr_m_diag2"), c.diagonal2, g.diagonal2, b.diagonal2, 1, QString(), true, QString());
    QString note = p.t("hcr_cranial_note").arg(report::formatNumber1(p.d.targetCiPct));
    // Tells the reader which slice the change refers to and names its CVAI, since that figure
    // stands nowhere else in the table.
    if (higherTargetSlice)
        note += QLatin1Char(' ') + p.t("hcr_target_slice_higher_note")
                                       .arg(report::formatLength1WithUnit(p.d.targetSliceAboveWidestMm),
                                            report::formatNumber1(b.cvai));
    if (c.valid && c.earLandmarksValid)
        note += QLatin1Char(' ') + p.t("hcr_ear_shift_note").arg(report::formatLength1WithUnit(c.tragusShiftAp));
    p.html += QStringLiteral("</table><div class=\"clin-note\">%1</div></div>").arg(note);
    p.html += report::sectionClose();
}

void appendViewsPage(Page& p)
{
    p.html += QStringLiteral("<div class=\"page\">") + report::sectionOpen(p.t("hcr_sec_views"));
    // An empty list gets one message for the whole section; a null image inside a filled list is a
    // different case and gets a placeholder in the grid.
    if (p.in.modelViews.empty())
        p.html += QStringLiteral("<div class=\"chart-empty\">%1</div>").arg(p.t("hcr_views_missing"));
    else
        viewGridHtml(p.html, p.in.modelViews, "views-grid2", p.lang);
    p.html += report::sectionClose() + report::sectionOpen(p.t("hcr_sec_heatmap"));
    if (p.in.clearanceViews.empty()) {
        p.html += QStringLiteral("<div class=\"chart-empty\">%1</div>").arg(p.t("hcr_heatmap_missing"));
    } else {
        viewGridHtml(p.html, p.in.clearanceViews, "views-grid4", p.lang);
        p.html += QStringLiteral(
                      "<div class=\"heat-legend\"><span>%1</span><span class=\"heat-bar\"></span><span>%2</span></div>")
                      .arg(p.t("hcr_heat_pressure"), p.t("hcr_heat_wide"));
        p.html += QStringLiteral("<div class=\"heat-ticks\">");
        // The two outer ticks come from the input and the three between them are fixed. They are
        // printed in this order, so the range is expected to reach below 0 and above 6 mm.
        for (double tick : {p.in.clearanceMinMm, 0.0, 2.0, 6.0, p.in.clearanceMaxMm})
            p.html += QStringLiteral("<span>%1</span>").arg(report::formatLength1WithUnit(tick));
        p.html += QStringLiteral("</div><div class=\"heat-note\">%1</div>").arg(p.t("hcr_heat_note"));
    }
    p.html += report::sectionClose() + QStringLiteral("</div>");
}

// Makes the status codes that checkRowHtml reads: 0 pass, 1 fail, 2 not measured. pass has no
// effect while measured is false, so callers may hand over a flag still at its default.
int verdict(bool measured, bool pass)
{
    return measured ? (pass ? 0 : 1) : 2;
}

// The lock parts are named only when there are some. The validation and manufacturing tables both
// use this text, so they give the same count.
QString partsText(const Page& p)
{
    QString text = p.tn("hcr_parts_value", p.d.mainParts).arg(p.d.mainParts);
    if (p.d.lockParts > 0)
        text += p.tn("hcr_parts_lock_suffix", p.d.lockParts).arg(p.d.lockParts);
    return text;
}

void appendValidationTable(Page& p)
{
    const HelmetDesign& d = p.d;
    const bool fit = p.fitAvailable;
    p.html += QStringLiteral("<div class=\"page\">") + report::sectionOpen(p.t("hcr_sec_validation"));
    p.html += QStringLiteral("<div class=\"clin-box\"><table class=\"clin-tbl\"><tr><th>%1</th><th>%2</th><th>%3</th>"
                             "<th>%4</th></tr>")
                  .arg(p.t("hcr_th_check"), p.t("hcr_th_result"), p.t("hcr_th_criterion"), p.t("hcr_th_verdict"));
    const auto row = [&](const char* label, const QString& result, const QString& criterion, int status) {
        p.html += checkRowHtml(p.t(label), result, criterion, status, p.lang);
    };
    // mm may be passed even when it was not measured; shown decides whether it is printed.
    const auto twoDecimals = [&](bool shown, double mm) { return shown ? report::formatLength2WithUnit(mm) : dash(); };

    // Watertightness decides the verdict, while the number of open edge loops only explains a
    // failure.
    row("hcr_v_integrity",
        p.shellMeasured ? (d.shellWatertight ? p.t("hcr_integrity_closed")
                                             : p.tn("hcr_integrity_open", d.openEdgeLoops).arg(d.openEdgeLoops))
                        : dash(),
        p.t("hcr_crit_integrity"), verdict(p.shellMeasured, d.shellWatertight));
    // Exactly two main parts pass; one or three fail. Lock parts are printed but do not count.
    row("hcr_v_parts", p.shellMeasured ? partsText(p) : dash(), p.t("hcr_crit_parts"),
        verdict(p.shellMeasured, d.mainParts == 2));
    const mesh::ExportWallReading& wall = d.exportWall;
    if (wall.byRays) {
        // The wall of the shell the export writes, as its gate measures it.
        const bool shown = d.shellWatertight && wall.measured;
        QString result = dash();
        if (shown) {
            const QString low = report::formatLength2(wall.lowMm);
            const QString high = report::formatLength2(wall.highMm);
            // The thinner patch gets a text of its own with a third figure; at 0 the range from
            // lowMm to highMm says it all.
            result = wall.thinPatchMm > 0.0
                         ? p.t("hcr_wall_rays_patch").arg(low, high, report::formatLength2(wall.thinPatchMm))
                         : p.t("hcr_wall_rays").arg(low, high);
        }
        row("hcr_v_min_wall", result,
            QStringLiteral("\u2265 %1 \u00b7 ").arg(report::formatLength2WithUnit(wall.leastMm)) +
                p.t("hcr_crit_wall_rays"),
            verdict(p.shellMeasured && shown, wall.ok));
    } else {
        QString wallCriterion = QStringLiteral("\u2265 %1").arg(report::formatLength1WithUnit(d.minimumWallMm));
        // Names the lock seats left out of the check, so the reader knows what the figure does not
        // cover.
        if (d.excludedLockSeats >= 1)
            wallCriterion +=
                QStringLiteral(" \u00b7 ") + p.tn("hcr_crit_wall_excl", d.excludedLockSeats).arg(d.excludedLockSeats);
        row("hcr_v_min_wall", twoDecimals(d.shellWatertight, d.shellMinWallMm), wallCriterion,
            verdict(p.shellMeasured && d.shellWatertight, d.shellWallOk));
    }
    row("hcr_v_min_gap", twoDecimals(fit, d.fit.minClearanceMm),
        QStringLiteral("\u2265 \u2212%1").arg(report::formatLength2WithUnit(kClearanceNoiseBandMm)),
        verdict(fit, d.shellNoCompression));
    // For information: a measured median passes whatever its value, so the row can be passed or
    // not measured but not failed.
    row("hcr_v_median_gap", twoDecimals(fit, d.fit.medianClearanceMm), p.t("hcr_crit_info"), verdict(fit, true));
    // The area is held in mm² and divided by 100 for cm²: 250 mm² become 2.5. The verdict looks at
    // the number of penetrations and not at the area, so an area that rounds to 0.0 can still
    // fail.
    row("hcr_v_contact_area",
        fit ? core::measure::formatArea(d.fit.penetrationAreaMm2 / 100.0, 1) + QLatin1Char(' ') +
                  core::measure::areaUnit()
            : dash(),
        p.t("hcr_crit_zero"), verdict(fit, d.fit.penetrationCount == 0));
    row("hcr_v_max_pen", twoDecimals(fit, d.fit.maxPenetrationMm), p.t("hcr_crit_zero"),
        verdict(fit, !(d.fit.maxPenetrationMm > 0.0)));
    QString donning = dash();
    // Three outcomes of a donning check: no undercut, an undercut the lid opening clears, and one
    // that blocks. The arg belongs to the last two texts; the first has no figure to take.
    if (d.donningChecked)
        donning = d.donningUndercutMm <= 0.0 ? p.t("hcr_donning_no_undercut")
                                             : p.t(d.lidOpeningVerified ? "hcr_donning_opening" : "hcr_donning_blocked")
                                                   .arg(report::formatLength1WithUnit(d.donningUndercutMm));
    row("hcr_v_donning", donning, p.t("hcr_crit_donning"), verdict(d.donningChecked, d.isDonningOk()));
    // A blocking issue fails; an issue that does not block is a warning of a measured fit, never
    // a pass.
    for (const FitIssue& issue : d.fit.issues) {
        // Penetrations already show in the contact area and maximum penetration rows above.
        // fitWarningCount leaves this code out too, so the warnings counted in the banners match
        // the rows.
        if (issue.code == "COLLISION")
            continue;
        // Code "OVER_COMPRESSION" looks up "hsd_fitw_over_compression". Getting the key itself
        // back is taken as no text found, and the issue's own message is printed instead.
        const QString key = QStringLiteral("hsd_fitw_") + QString::fromStdString(issue.code).toLower();
        const QString text = core::Lang::sFor(cranialreport::htmlLang(p.lang), key);
        // Severity 2 fails even when the fit figures are not available; a lesser issue is a
        // warning with them and not measured without them.
        row("hcr_v_fit_warning", text == key ? report::escapeStdText(issue.message) : report::escapeText(text),
            QString(),
            issue.severity == 2 ? 1
            : fit               ? 3
                                : 2);
    }
    // The rest of the page (manufacturing, clinical checks, the guide) keeps the section's inset.
    p.html += QStringLiteral("</table></div>") + report::sectionClose() + QStringLiteral("<div class=\"sec\">");
}

void appendManufacturingAndDesign(Page& p)
{
    const HelmetDesign& d = p.d;
    p.html += QStringLiteral(
                  "<div class=\"two-col\" style=\"margin-top:3mm\"><div class=\"clin-box\"><table class=\"clin-tbl\">"
                  "<tr><th colspan=\"2\">%1</th></tr>")
                  .arg(p.t("hcr_sec_manufacturing"));
    const auto kv = [&](const char* key, const QString& value) { p.html += report::kvRow(p.t(key), value); };
    // The three sizes share one unit at the end, which is why they use the bare lengthValue.
    kv("hcr_k_dims", p.shellMeasured ? QStringLiteral("%1 \u00d7 %2 \u00d7 %3 %4")
                                           .arg(lengthValue(d.outerSizeXMm), lengthValue(d.outerSizeYMm),
                                                lengthValue(d.outerSizeZMm), core::measure::lengthUnit())
                                     : dash());
    // Judged by its own value and not by shellMeasured: 0 means the volume is not known.
    kv("hcr_k_material", d.materialVolumeCc > 0.0 ? core::measure::formatVolume(d.materialVolumeCc, 1) +
                                                        QLatin1Char(' ') + core::measure::volumeUnit()
                                                  : dash());
    kv("hcr_k_bodies", p.shellMeasured ? partsText(p) : dash());
    // A count goes through the locale of the report's language, whereas the revision below is an
    // identifier and stays plain digits.
    kv("hcr_k_triangles",
       p.shellMeasured ? cranialreport::reportLocale(p.lang).toString(qlonglong(d.triangleCount)) : dash());
    // The thickness set in the design, printed whether or not a shell was measured; measured walls
    // stand in the validation table.
    kv("hcr_k_nominal_wall", report::formatLength1WithUnit(d.wallThicknessMm));
    p.html += QStringLiteral(
                  "</table></div><div class=\"clin-box\"><table class=\"clin-tbl\"><tr><th colspan=\"2\">%1</th></tr>")
                  .arg(p.t("hcr_sec_design"));
    kv("hcr_k_strategy", report::escapeStdText(d.strategyName));
    kv("hcr_k_target_ci", report::formatNumber1(d.targetCiPct) + QStringLiteral(" %"));
    kv("hcr_k_target_committed", p.t(d.targetCommitted ? "hcr_yes" : "hcr_no"));
    kv("hcr_k_confidence", report::formatNumber(d.targetConfidence, 2));
    kv("hcr_k_revision", QString::number(d.revision));
    p.html += QStringLiteral("</table></div></div>");
}

void appendClinicalAndApproval(Page& p)
{
    const HelmetDesign& d = p.d;
    const auto kv = [&](const char* key, const QString& value) { p.html += report::kvRow(p.t(key), value); };
    p.html += QStringLiteral(
                  "<div class=\"two-col\" style=\"margin-top:3mm\"><div class=\"clin-box\"><table class=\"clin-tbl\">"
                  "<tr><th colspan=\"2\">%1</th></tr>")
                  .arg(p.t("hcr_sec_clinical"));
    QString synostosis;
    // A suspicion outranks the screening flag, so it is shown even if synostosisScreened is false.
    // The findings list may stay empty, in which case the red chip stands without details.
    if (d.synostosisSuspected) {
        QStringList findings;
        if (d.lambdoidSuspected)
            findings << p.t(d.lambdoidRightSide ? "hrl_syn_lambdoid_right" : "hrl_syn_lambdoid_left");
        if (d.sagittalSuspected)
            findings << p.t("hrl_syn_sagittal");
        synostosis = report::chip(p.t("hcr_syn_flag"), palette::red) + QLatin1Char(' ') +
                     report::escapeText(findings.join(QStringLiteral("; ")));
    } else {
        // No suspicion counts as a clear result only after a screening; otherwise the row says it
        // was not evaluated.
        synostosis = p.t(d.synostosisScreened ? "hcr_syn_none" : "hcr_syn_not_evaluated");
    }
    kv("hcr_k_synostosis", synostosis);
    kv("hcr_k_suture", d.sutureConfirmed
                           ? report::chip(p.t("hcr_confirmed"), palette::green) + QLatin1Char(' ') +
                                 report::escapeText(report::textOrDash(QString::fromStdString(d.sutureNote)))
                           : report::chip(p.t("hcr_not_confirmed"), palette::red));
    kv("hcr_chk_align", checklistChip(d.checkAlignment));
    kv("hcr_chk_metrics", checklistChip(d.checkMetrics));
    kv("hcr_chk_target", checklistChip(d.checkTarget));
    kv("hcr_chk_trim", checklistChip(d.checkTrimZones));
    kv("hcr_chk_fit", checklistChip(d.checkFit));
    kv("hcr_chk_parent", checklistChip(d.checkParentInfo));
    p.html += QStringLiteral(
                  "</table></div><div class=\"clin-box\"><table class=\"clin-tbl\"><tr><th colspan=\"2\">%1</th></tr>")
                  .arg(p.t("hcr_sec_approval"));
    kv("hcr_k_approval", d.approved ? report::chip(p.t("hcr_approved"), palette::green)
                                    : report::chip(p.t("hcr_not_approved"), palette::amber));
    // The approval fields are free text in UTF-8: converted first, then replaced by a dash when
    // empty, then escaped.
    const auto stdText = [](const std::string& s) {
        return report::escapeText(report::textOrDash(QString::fromStdString(s)));
    };
    kv("hcr_k_approved_by", stdText(d.approvedBy));
    kv("hcr_k_approved_at", stdText(d.approvedAt));
    kv("hcr_k_note", stdText(d.approvalNote));
    // Exported means that the current revision was exported: revision 7 with 6 exported gives no.
    // Both numbers start at 0, so without the hasTarget test a new design would read as exported.
    kv("hcr_k_exported", p.t(d.hasTarget && d.exportedRevision == d.revision ? "hcr_yes" : "hcr_no"));
    p.html += QStringLiteral("</table>");
    if (d.ready) {
        const int warnings = fitWarningCount(d);
        p.html +=
            QStringLiteral("<div class=\"ok-banner\">%1</div>")
                .arg(warnings == 0 ? p.t("hcr_ready_banner") : p.tn("hcr_ready_banner_warned", warnings).arg(warnings));
    } else {
        p.html += QStringLiteral("<div class=\"box-hdr\" style=\"background:#b91c1c\">%1</div><ul class=\"blk-list\">")
                      .arg(p.t("hcr_blockers_title"));
        for (const std::string& blocker : d.blockers)
            p.html += QStringLiteral("<li>%1</li>").arg(report::escapeStdText(blocker));
        // Keeps the list from being empty when the design is not ready but names no reason.
        if (d.blockers.empty())
            p.html += QStringLiteral("<li>%1</li>").arg(p.t("hcr_blocker_unknown"));
        p.html += QStringLiteral("</ul>");
    }
    p.html += QStringLiteral("</div></div>");
}

void appendGuideAndFooter(Page& p)
{
    // A template used twice: arg returns a new string and leaves block as it was. The first place
    // takes an extra class, empty for the plain block.
    const QString block = QStringLiteral("<div class=\"guide-block%1\"><div class=\"guide-block-hdr\">%2</div>"
                                         "<div class=\"guide-block-body\">%3</div></div>");
    p.html += QStringLiteral("<div class=\"guide-tail\">");
    p.html += block.arg(QString(), p.t("hcr_method_hdr"), p.t("hcr_method_body"));
    p.html += block.arg(QStringLiteral(" warn"), p.t("hcr_warning_hdr"), p.t("hcr_warning_body"));
    QString footer = p.t("hcr_footer").arg(report::escapeText(p.stamp));
    if (!p.in.versionText.isEmpty())
        footer += QStringLiteral(" \u00b7 Fendral ") + report::escapeText(p.in.versionText);
    // The four closing div tags end, in turn, the footer, the guide-tail, and the "sec" and "page"
    // elements left open by appendValidationTable. A section that opens or closes one more has to
    // be matched here.
    p.html += QStringLiteral("<div class=\"rep-footer\">%1</div></div></div></div></body></html>").arg(footer);
}

} // namespace

QString buildReportHtml(const ReportInput& input)
{
    // Has to come before any number is formatted and live until the return. As a scope object it
    // puts the former locale back when an exception leaves the function too.
    const report::ReportLocaleScope locale(input.lang);
    // The copy the header and the patient box print from.
    const ui::CranialPatientDemographics patient = report::applyAnonymisation(input.patient, input.lang);
    // The fields after stamp are not listed and keep their false defaults until the lines below
    // set them.
    Page p{input, input.design, input.lang, QString(), QString()};
    p.stamp = QDateTime::currentDateTime().toString(cranialreport::dateFormat(input.lang) + QStringLiteral(" HH:mm"));
    // Either a measured rail or a built shell makes the shell rows count as measured;
    // watertightness is asked separately where it matters.
    p.shellMeasured = p.d.railMeasured || p.d.shellBuilt;
    // A fit that ran but is not valid counts as not available, so its figures are not shown as
    // results.
    p.fitAvailable = p.d.fit.run && p.d.fit.valid;
    // Room for about a million characters up front, two bytes each in a QString, so the many
    // appends below seldom have to move the text.
    p.html.reserve(1048576);

    appendHead(p);
    appendHeader(p, patient);
    // Puts the patient and decision boxes side by side; both close what they open, so the element
    // can be closed right after them.
    p.html += QStringLiteral("<div class=\"top-row\">");
    appendPatientBox(p, patient);
    appendDecisionBox(p);
    p.html += QStringLiteral("</div>");
    appendCards(p);
    appendCranialTable(p);
    appendViewsPage(p);
    appendValidationTable(p);
    appendManufacturingAndDesign(p);
    appendClinicalAndApproval(p);
    appendGuideAndFooter(p);
    return p.html;
}

bool exportReportPdf(const ReportInput& input, const QString& outputPath, QString* error)
{
    // Returns false so that each check can refuse in one statement; the text is looked up only
    // when the caller gave somewhere to put it.
    const auto refuse = [&](const char* key) {
        if (error)
            *error = cranialreport::reportText(input.lang, key);
        return false;
    };
    if (!input.design.hasTarget)
        return refuse("hcr_err_no_design");
    if (outputPath.isEmpty())
        return refuse("hcr_err_output_path_empty");
    // The page is finished before writeReportPdf is entered, so the report locale is already
    // restored while it prints.
    return report::writeReportPdf(buildReportHtml(input), outputPath, error);
}

} // namespace fendral::reports::helmetreport
