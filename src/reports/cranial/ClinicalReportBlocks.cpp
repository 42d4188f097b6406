/*
 * Builds the HTML fragments that the cranial report pages are put together from: formatted values,
 * page frames, headers, patient data, cards, table cells, verdicts and picture grids. Data flows
 * from the ScanReportModel through small formatters, which settle the dash for missing values,
 * into string templates that larger blocks nest inside each other. A ReportContext carries the
 * model, language, logos and page count to the page-level blocks and has to be completed before
 * the first footer is written. Numbers and lengths go through the shared measurement formatting,
 * so the unit system and the thread's decimal separator must be set before these functions run.
 */
#include "core/units/MeasurementFormat.h"
#include "reports/clinical/ReportPdf.h"
#include "reports/clinical/ReportWording.h"
#include "reports/cranial/AgeCvaiCharts.h"
#include "reports/cranial/BandScale.h"
#include "reports/cranial/ClinicalReport.h"
#include "reports/cranial/ContourFigures.h"
#include "reports/cranial/SvgFragments.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace fendral::reports::cranialreport::internal {

namespace {

const QString kDash = QStringLiteral("\u2014");

QString rt(Lang lang, const char* key)
{
    return reportText(lang, key);
}

QString hexColour(const QColor& colour)
{
    return colour.name(QColor::HexRgb).toLower();
}

} // namespace

// ---- formatters -----------------------------------------------------------------------------

QString numberOrDash(double value)
{
    // A negative number is the model's mark for a missing measurement, while zero is a real value
    // and is shown. The separate finite test is needed because NaN is not less than zero. Signed
    // quantities such as differences or z-scores must not pass through here, since their negative
    // values would turn into dashes.
    return value < 0.0 || !std::isfinite(value) ? kDash : core::measure::number(value, 1);
}

QString lengthOrDash(double mm)
{
    return mm < 0.0 || !std::isfinite(mm) ? kDash : core::measure::formatLength(mm, 1);
}

QString signedLength(double mm)
{
    // Only the plus sign is added here; a negative length brings its own minus and zero stays
    // bare. There is no dash for a missing value, so callers decide beforehand whether a
    // difference exists.
    return (mm > 0.0 ? QStringLiteral("+") : QString()) + core::measure::formatLength(mm, 1);
}

QString signedNumber(double value)
{
    return (value > 0.0 ? QStringLiteral("+") : QString()) + core::measure::number(value, 1);
}

QString dateText(const QDate& date, Lang lang)
{
    return date.isValid() ? date.toString(dateFormat(lang)) : kDash;
}

QString textOrDash(const QString& text)
{
    // Text of blanks only counts as missing. The result is already escaped, so callers pass plain
    // text in and insert the result unchanged; escaping it again would show entities to the
    // reader.
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? kDash : xmlEscape(trimmed);
}

// Collects what the page blocks share, so that logos are read and encoded once per report instead
// of once per page. The context keeps a pointer to the model, not a copy, so the model must
// outlive it. pageCount stays 0 here and has to be set by the caller before any footer is
// rendered.
ReportContext makeReportContext(const ScanReportModel& model, Lang lang)
{
    ReportContext ctx;
    ctx.model = &model;
    ctx.lang = lang;
    ctx.title = rt(lang, model.comparison ? "csr_cranial_comparison_report" : "csr_cranial_assessment_report");
    ctx.logoUri = report::logoDataUri();
    ctx.clinicLogoUri = report::fileDataUri(model.demographics.clinicLogoPath.trimmed());
    ctx.clinicName = model.demographics.clinicName.trimmed();
    return ctx;
}

namespace {

QDate reportDay(const Demographics& demographics)
{
    // Without a valid evaluation date the report is dated today, so the same model can give a
    // different header on another day.
    return demographics.evalDate.isValid() ? demographics.evalDate : QDate::currentDate();
}

} // namespace

// ---- page frame ----------------------------------------------------------------------------

QString pageHtml(const ReportContext& ctx, int pageNo, const QString& header, const QString& body)
{
    // The three parts go in with one arg call, which replaces all placeholders in a single pass.
    // Chained calls would search the inserted HTML as well, and its many percent signs could then
    // be mistaken for placeholders.
    return QStringLiteral("<section class=\"page\">%1<div class=\"pb\">%2</div>%3</section>")
        .arg(header, body, pageFooterHtml(ctx, pageNo));
}

QString pageFooterHtml(const ReportContext& ctx, int pageNo)
{
    const QString clinic = ctx.clinicName.isEmpty() ? QStringLiteral("Fendral") : xmlEscape(ctx.clinicName);
    return QStringLiteral("<div class=\"pf\"><span>%1 · %2</span><span>%3</span><span>%4 %5 / %6</span></div>")
        .arg(clinic, xmlEscape(ctx.title), rt(ctx.lang, "csr_for_clinical_decision_support_diagnosis_and"),
             rt(ctx.lang, "csr_page"), QString::number(pageNo), QString::number(ctx.pageCount));
}

QString coverHeaderHtml(const ReportContext& ctx, const QString& subtitle)
{
    const QString logo =
        ctx.logoUri.isEmpty() ? QString() : QStringLiteral("<img src=\"%1\" alt=\"Fendral\">").arg(ctx.logoUri);
    // Both logos are left out entirely when their data URI is empty, so a clinic without a logo
    // gets no broken image and no empty box.
    const QString clinicLogo = ctx.clinicLogoUri.isEmpty()
                                   ? QString()
                                   : QStringLiteral("<img class=\"mh-clinic\" src=\"%1\" alt=\"%2\">")
                                         .arg(ctx.clinicLogoUri, rt(ctx.lang, "csr_clinic_logo"));
    return QStringLiteral("<header class=\"mh\"><div class=\"mh-logo\">%1<span>FENDRAL</span></div><div "
                          "class=\"mh-mid\"><div class=\"mh-t\">%2</div><div class=\"mh-s\">%3</div></div>%4<div "
                          "class=\"mh-badge\"><span>%5</span><b>%6</b></div></header>")
        .arg(logo, xmlEscape(ctx.title), xmlEscape(subtitle), clinicLogo, rt(ctx.lang, "csr_report_date"),
             dateText(reportDay(ctx.model->demographics), ctx.lang));
}

QString compactHeaderHtml(const ReportContext& ctx, const QString& pageTitle)
{
    return QStringLiteral("<div class=\"ph\"><div><div class=\"ph-t\">%1</div><div class=\"ph-s\">%2</div></div><div "
                          "class=\"ph-m\">%3<br>%4</div></div>")
        .arg(xmlEscape(pageTitle), xmlEscape(ctx.title), xmlEscape(ctx.model->demographics.fullName),
             dateText(reportDay(ctx.model->demographics), ctx.lang));
}

QString patientBoxHtml(const ReportContext& ctx, bool withNotes)
{
    const ScanReportModel& model = *ctx.model;
    const Demographics& d = model.demographics;
    const Lang lang = ctx.lang;
    auto cell = [](const QString& label, const QString& value, const QString& kind = QStringLiteral("pc")) {
        return QStringLiteral("<div class=\"%3\"><span>%1</span><b>%2</b></div>").arg(label, value, kind);
    };
    // The age belongs to the day of the scan, not to the day of printing. The evaluation date
    // stands in only when the scan date is unknown, and with neither the age is a dash.
    const QDate reference = model.current.scanDate.isValid() ? model.current.scanDate : d.evalDate;
    const QString age =
        !d.birthDate.isValid() || !reference.isValid() ? kDash : xmlEscape(ageText(d.birthDate, reference, lang));
    QString html = QStringLiteral("<div class=\"pat\">");
    html += cell(rt(lang, "csr_full_name"), textOrDash(d.fullName));
    // Anonymising hides the date of birth but not the age in the next cell, which the measurements
    // need to be read against.
    html += cell(rt(lang, "csr_date_of_birth"), d.anonymised ? kDash : dateText(d.birthDate, lang));
    html += cell(rt(lang, model.comparison ? "csr_age_at_current_scan" : "csr_age_at_scan"), age);
    html += cell(rt(lang, "csr_sex"), textOrDash(patientSexText(d.gender, lang)));
    html += cell(rt(lang, "csr_physician"), textOrDash(d.doctorName));
    // The seven fields fill the two rows of four with the diagnosis, the longest, over two.
    html += cell(rt(lang, "csr_working_diagnosis"), textOrDash(diagnosisText(d, lang)), QStringLiteral("pc pc-wide"));
    html += cell(rt(lang, "csr_clinic"), textOrDash(ctx.clinicName));
    html += QStringLiteral("</div>");
    const QString notes = d.notes.trimmed();
    if (withNotes && !notes.isEmpty())
        html += QStringLiteral("<div class=\"notes\"><b>%1:</b> %2</div>").arg(rt(lang, "csr_note"), xmlEscape(notes));
    return html;
}

QString photoStripHtml(const QList<CaptionedPhoto>& photos)
{
    QString html = QStringLiteral("<div class=\"photos\">");
    for (const CaptionedPhoto& photo : photos)
        html += QStringLiteral("<figure><img src=\"%1\" alt=\"\"><figcaption>%2</figcaption></figure>")
                    .arg(jpegDataUri(photo.second, 85), xmlEscape(photo.first));
    return html + QStringLiteral("</div>");
}

// Joins the prepared parts of a summary card. The fields are inserted as they are, so whoever
// fills the card supplies finished HTML and has already escaped free text. Empty delta and scale
// fields leave nothing behind, and the chip gets its wrapper only when it has content.
QString kpiCardHtml(const KpiCard& card)
{
    const QString chip =
        card.chip.isEmpty() ? QString() : QStringLiteral("<div class=\"kpi-c\">%1</div>").arg(card.chip);
    return QStringLiteral("<div class=\"kpi %1\"><div class=\"kpi-t\">%2</div><div class=\"kpi-h\">%3</div><div "
                          "class=\"kpi-v\"><b>%4</b><span>%5</span></div>%6%7%8<div class=\"kpi-m\">%9</div></div>")
        .arg(card.tone, card.title, card.hint, card.value, card.unit, chip, card.delta, card.scale, card.note);
}

// Picks the CSS class for a change by its clinical direction, not by its sign: an improvement is
// neg and a worsening pos, whichever way the number moved. The order of the tests matters. A
// change that cannot be compared stays neutral even on the same day, and only then can a same-day
// or uncertain change be marked unc.
QString changeToneClass(const MeasureChange& change, bool sameDay, bool scaleMismatch)
{
    // A wrong scale between two scans distorts lengths but cancels out in ratios such as CVAI and
    // the cephalic index, so a mismatch neutralises only the length measures.
    const bool lengthMeasure = change.kind == MeasureKind::Cva || change.kind == MeasureKind::Circumference;
    if (!change.comparable || (scaleMismatch && lengthMeasure))
        return QStringLiteral("neu");
    if (sameDay || change.direction == ChangeDirection::Uncertain)
        return QStringLiteral("unc");
    if (change.direction == ChangeDirection::Improving)
        return QStringLiteral("neg");
    if (change.direction == ChangeDirection::Worsening)
        return QStringLiteral("pos");
    return QStringLiteral("neu");
}

QString kpiDeltaHtml(const MeasureChange& change, const QString& suffix, bool sameDay, bool scaleMismatch, Lang lang,
                     bool isLength)
{
    const QString status = changeStatusText(change, sameDay, scaleMismatch, lang);
    // Without a comparable pair the delta holds no usable number, so the card shows a dash with
    // the reason. With a scale mismatch the number is still printed, but in the neutral tone.
    if (!change.comparable)
        return QStringLiteral("<div class=\"kpi-d neu\">Δ — · %1</div>").arg(status);
    return QStringLiteral("<div class=\"kpi-d %1\">Δ %2 %3 · %4</div>")
        .arg(changeToneClass(change, sameDay, scaleMismatch),
             isLength ? signedLength(change.delta) : signedNumber(change.delta), suffix, xmlEscape(status));
}

QString choaChipHtml(double cvai, Lang lang)
{
    // Level 0 means that the value could not be classified, and then there is no chip at all.
    const CvaiSeverity severity = classifyCvaiSeverity(cvai, lang);
    if (severity.level == 0)
        return {};
    static const char* const kWords[] = {"cri_no_data",  "cpr_normal", "cpr_mild",
                                         "cpr_moderate", "cri_severe", "cri_very_severe"};
    // The level indexes the six words above, from no data at 0 to very severe at 5. The clamp
    // keeps the index inside the array.
    const int level = std::clamp(choaLevel(cvai), 0, 5);
    return QStringLiteral("<span class=\"chip\" style=\"background:%1\">CHOA %2 · %3</span>")
        .arg(hexColour(severity.colour), QString::number(severity.level), xmlEscape(rt(lang, kWords[level])));
}

QString choaLegendText(Lang lang)
{
    // Up to four significant digits without trailing zeros: 6.25 stays 6.25 and 11.0 becomes 11.
    // These four limits repeat those of cvaiScaleBands, so a change to one has to be made in the
    // other too, or legend and scale will disagree.
    auto limit = [lang](double v) { return localizeDecimal(QString::number(v, 'g', 4), lang); };
    return rt(lang, "cri_choa_1_normal_1_2_mild").arg(limit(3.5), limit(6.25), limit(8.75), limit(11.0));
}

QString figureHtml(const QString& title, const QString& body, const QString& caption)
{
    return QStringLiteral("<div class=\"fig\"><div class=\"fig-t\">%1</div><div class=\"fig-b\">%2</div><div "
                          "class=\"fig-c\">%3</div></div>")
        .arg(title, body, caption);
}

// Explains the line styles of a contour comparison: dashed for the previous scan, and for the
// current one the same #0f766e that levelSeries gives its current series.
QString contourLegendHtml(Lang lang)
{
    return QStringLiteral("<div class=\"lg\"><span><i class=\"dash\"></i>%1</span><span><i "
                          "style=\"background:#0f766e\"></i>%2</span></div>")
        .arg(rt(lang, "csr_previous"), rt(lang, "csr_current"));
}

// The first cell of a table row: the slice height, its name and up to two tags. A slice id is its
// height in millimetres, which is why it can be formatted directly as a length. Tags describe the
// current visit only, and one level can carry both when the summary slice is also the plane of the
// largest circumference.
QString levelCellHtml(const ScanReportModel& model, int sliceId, Lang lang)
{
    QString tags;
    if (sliceId == model.currentSummarySliceId)
        tags += QStringLiteral("<span class=\"tag sum\">%1</span>").arg(rt(lang, "csr_summary"));
    // A level measured only at the previous visit has no current row; it keeps its heading and
    // simply lacks this tag.
    const SliceRow* row = model.current.findSlice(sliceId);
    if (row && row->atMaxPlane)
        tags += QStringLiteral("<span class=\"tag max\">%1</span>").arg(rt(lang, "csr_max_circ"));
    return QStringLiteral("<td class=\"lvl\"><b>+%1 %4</b><span class=\"lvn\">%2</span>%3</td>")
        .arg(core::measure::formatLength(sliceId, 0),
             xmlEscape(sliceLevelName(sliceId, model.current.headHeightMm, lang)), tags, core::measure::lengthUnit());
}

QString levelLabel(int sliceId, double headHeightMm, Lang lang)
{
    const QString earPlane = rt(lang, "csr_ear_plane_1_mm").arg(core::measure::formatLength(sliceId, 0));
    const QString name = sliceLevelName(sliceId, headHeightMm, lang);
    // A level without a name is identified by its height alone, which avoids a separator with
    // nothing in front of it.
    return name.isEmpty() ? earPlane : name + QStringLiteral(" · ") + earPlane;
}

// ---- cells and cards -----------------------------------------------------------------------

QString rowValueText(const SliceRow* row, double SliceRow::*measure, bool isLength)
{
    // The measure argument is a pointer to a member of SliceRow, so one function serves every
    // column. A missing row and a missing value in an existing row look the same to the reader.
    if (!row)
        return kDash;
    return isLength ? lengthOrDash(row->*measure) : numberOrDash(row->*measure);
}

QString cvaiPercentText(const SliceRow* row, Lang lang)
{
    if (!row)
        return kDash;
    const QString n = numberOrDash(row->cvai);
    // Turkish writes the percent sign before the number: 4.2 becomes %4,2 there and 4.2% in the
    // other languages, given the matching decimal separator.
    return lang == Lang::Turkish ? QStringLiteral("%") + n : n + QStringLiteral("%");
}

QString rowDeltaText(const SliceRow* previous, const SliceRow* current, double SliceRow::*measure, int decimals)
{
    // Both values must be present. Subtracting with a negative missing-value mark would give a
    // plausible but meaningless difference.
    if (!previous || !current || previous->*measure < 0.0 || current->*measure < 0.0)
        return kDash;
    const double delta = current->*measure - previous->*measure;
    // A negative number of decimals selects a length, which is converted to the display unit;
    // otherwise the difference is printed unconverted. From 6.0 to 4.5 with one decimal the cell
    // reads -1.5.
    if (decimals < 0)
        return signedLength(delta);
    return (delta > 0.0 ? QStringLiteral("+") : QString()) + core::measure::number(delta, decimals);
}

namespace {

std::optional<double> rowMeasure(const SliceRow* row, double SliceRow::*measure)
{
    // An absent row becomes an empty optional, whereas a negative measure is passed on unchanged
    // for compareMeasure to judge.
    if (!row)
        return std::nullopt;
    return row->*measure;
}

} // namespace

// Writes the previous value, the current value and the change as three cells. The values are
// formatted independently of the comparison, so one visit's number still appears when the other is
// missing. Change and colour come from the same MeasureChange and cannot contradict each other.
QString comparisonCellsHtml(const SliceRow* previous, const SliceRow* current, bool sameDay, bool scaleMismatch,
                            MeasureKind kind, double SliceRow::*measure, bool isLength)
{
    const MeasureChange change =
        compareMeasure(kind, rowMeasure(previous, measure), rowMeasure(current, measure), true, true);
    const QString delta =
        change.comparable ? (isLength ? signedLength(change.delta) : signedNumber(change.delta)) : kDash;
    return QStringLiteral("<td class=\"pv\">%1</td><td>%2</td><td class=\"dl %3\">%4</td>")
        .arg(rowValueText(previous, measure, isLength), rowValueText(current, measure, isLength),
             changeToneClass(change, sameDay, scaleMismatch), delta);
}

void appendValueRow(QStringList& rows, const QString& label, const QString& value)
{
    rows << QStringLiteral("<tr><td>%1</td><td class=\"num\">%2</td></tr>").arg(label, value);
}

QList<double> seriesValues(const VisitModel& visit, const QList<int>& levels, double SliceRow::*measure)
{
    QList<double> values;
    for (int id : levels) {
        const SliceRow* row = visit.findSlice(id);
        // The list keeps one entry per requested level, because a chart finds its x position by
        // index. Skipping a missing level would shift all later values to the wrong place; NaN
        // leaves a gap instead.
        values << (row && row->*measure >= 0.0 ? row->*measure : std::numeric_limits<double>::quiet_NaN());
    }
    return values;
}

QList<ChartSeries> levelSeries(const ScanReportModel& model, Lang lang, const QList<int>& levels,
                               double SliceRow::*measure, bool isLength)
{
    QList<ChartSeries> series;
    // The two colours are the ends of the seriesColour ramp, so a pair of scans looks the same
    // here as in charts that use the ramp. The older series comes first.
    if (model.comparison)
        series << ChartSeries{rt(lang, "csr_previous"), QStringLiteral("#94a3b8"),
                              seriesValues(model.previous, levels, measure)};
    series << ChartSeries{rt(lang, model.comparison ? "csr_current" : "csr_measured"), QStringLiteral("#0f766e"),
                          seriesValues(model.current, levels, measure)};
    // Lengths are converted here, once, because chartAxesSvg prints its numbers without
    // conversion. Axis limits therefore have to be taken from the converted values. Gaps are
    // skipped and stay NaN.
    if (isLength)
        for (ChartSeries& s : series)
            for (double& v : s.values)
                if (std::isfinite(v))
                    v = core::measure::toDisplayLength(v);
    return series;
}

// Shows one quadrant's volume and its share of the total, which must be greater than zero because
// the share is divided by it.
QString quadrantCellHtml(double total, const char* cssClass, const QString& label, double quadrantMm3)
{
    const double share = quadrantMm3 / total * 100.0;
    // An even split gives 25 % per quadrant, and a share within 1.5 points of that stays neutral.
    // With a total of 1200000 mm³, a quadrant of 264000 mm³ has 22 % and turns red, while one
    // above 26.5 % turns green. The two limits themselves are neutral.
    const char* background = share < 23.5 ? "#fee2e2" : share > 26.5 ? "#dcfce7" : "#f1f5f9";
    return QStringLiteral("<div class=\"q %1\" style=\"background:%2\"><span>%3</span><b>%4</b><em>%5%</em></div>")
        .arg(QString::fromLatin1(cssClass), QString::fromLatin1(background), label,
             core::measure::formatVolume(quadrantMm3 / 1000.0, 1), core::measure::number(share, 0));
}

void appendCaptionedPhotos(QList<CaptionedPhoto>& photos, const VisitModel& visit, const QString& prefix)
{
    for (auto it = visit.photos.cbegin(); it != visit.photos.cend(); ++it)
        photos << CaptionedPhoto{prefix + it.key(), it.value()};
}

QString scanCardHtml(const ScanReportModel& model, Lang lang, const VisitModel& visit, const QString& title,
                     const QString& cssClass)
{
    const QDate birth = model.demographics.birthDate;
    const QString age =
        !birth.isValid() || !visit.scanDate.isValid() ? kDash : xmlEscape(ageText(birth, visit.scanDate, lang));
    // The visit label is hidden together with the identity, since it is free text and could name
    // the patient.
    const QString label = model.demographics.anonymised ? kDash : xmlEscape(visit.label);
    // Where the visit's numbers come from: its own rows' source, and this report's own cuts
    // of the mesh where it measured levels the rows lack.
    QStringList sources;
    if (!visit.slicesSourceKey.isEmpty())
        sources << rt(lang, visit.slicesSourceKey.toLatin1().constData());
    // One row cut for this report is enough to name the local calculation as a source.
    const bool cutHere =
        std::any_of(visit.rows.begin(), visit.rows.end(), [](const SliceRow& row) { return row.measuredForReport; });
    // When the visit's own rows already come from the local calculation, the source was added
    // above and is not listed a second time.
    if (cutHere && visit.slicesSourceKey != QLatin1String("clr_local_calc"))
        sources << rt(lang, "clr_local_calc");
    const QString source =
        sources.isEmpty() ? QString() : rt(lang, "clr_measured_source").arg(sources.join(QStringLiteral(" + ")));
    return QStringLiteral("<div class=\"sp %1\"><span>%2</span><b>%3</b><em>%4 · %5</em><em>%6</em></div>")
        .arg(cssClass, title, dateText(visit.scanDate, lang), age, label, source);
}

// Puts the current CVAI into the context of age, with a chart above and a timeline below. Both
// need the age at the current scan, and the chart also needs the summary slice.
QString ageContextCardHtml(const ScanReportModel& model, Lang lang)
{
    const SliceRow* summary = model.current.findSlice(model.currentSummarySliceId);
    // If either is missing, the card explains why and draws the timeline without markers, so the
    // layout keeps its place.
    if (model.current.ageMonths < 0.0 || !summary)
        return QStringLiteral("<div class=\"card\"><div class=\"card-t\">%1</div><div class=\"muted\">%2</div>%3</div>")
            .arg(rt(lang, "csr_age_context"), rt(lang, "csr_no_age_context_the_date_of"),
                 ageTimelineSvg({}, lang, QString()));
    const SliceRow* previousSummary =
        model.comparison ? model.previous.findSlice(model.previousSummarySliceId) : nullptr;
    QString chart;
    // A trajectory needs an age and a summary slice at both visits. If the previous one lacks
    // either, the chart falls back to the single current point.
    if (model.comparison && model.previous.ageMonths >= 0.0 && previousSummary)
        chart = ageCvaiTrajectorySvg(
            {QPointF(model.previous.ageMonths, previousSummary->cvai), QPointF(model.current.ageMonths, summary->cvai)},
            lang);
    else
        chart = ageCvaiChartSvg(model.current.ageMonths, summary->cvai, lang);
    QList<double> ages;
    // The timeline needs only the age, so it can show two markers while the chart above shows one
    // point. The current age goes last because the last known entry is the one that gets the
    // caption.
    if (model.comparison && model.previous.ageMonths >= 0.0)
        ages << model.previous.ageMonths;
    ages << model.current.ageMonths;
    const QString label = rt(lang, model.comparison ? "csr_current_2" : "csr_patient");
    // The note appears only past 18 months, where the single-point chart pins the patient to its
    // right edge and the position no longer shows the true age.
    const QString note =
        model.current.ageMonths > 18.0
            ? QStringLiteral("<div class=\"muted\">%1</div>").arg(rt(lang, "csr_the_chart_covers_018_months_the"))
            : QString();
    return QStringLiteral("<div class=\"card\"><div class=\"card-t\">%1</div><div class=\"agechart\">%2</div><div "
                          "class=\"card-st\">%3</div>%4<div class=\"muted\">%5</div>%6</div>")
        .arg(rt(lang, "csr_age_context_cvai"), chart, rt(lang, "csr_helmet_assessment_window"),
             ageTimelineSvg(ages, lang, label), helmetWindowText(lang), note);
}

// A class code of 0 stands for an index without a class and gives no chip, in the same way as
// level 0 does for the CHOA chip.
QString classChipHtml(const CephalicIndexClass& ciClass)
{
    if (ciClass.classCode == 0)
        return {};
    return QStringLiteral("<span class=\"chip\" style=\"background:%1\">%2</span>")
        .arg(hexColour(ciClass.colour), xmlEscape(ciClass.label));
}

QString measureLegendHtml(Lang lang)
{
    const QList<QPair<const char*, QString>> lines = {
        {"#00b400", rt(lang, "csr_ap_front_back")}, {"#f0c000", rt(lang, "csr_ml_right_left")},
        {"#ff7a00", rt(lang, "csr_diagonal_1")},    {"#0074e8", rt(lang, "csr_diagonal_2")},
        {"#00aabe", QStringLiteral("Rmin")},        {"#d400c8", QStringLiteral("Rmax")}};
    QString html = QStringLiteral("<div class=\"lg\">");
    for (const auto& line : lines)
        html += QStringLiteral("<span><i style=\"background:%1\"></i>%2</span>")
                    .arg(QString::fromLatin1(line.first), line.second);
    return html + QStringLiteral("</div>");
}

// ---- verdict, WHO block, views -------------------------------------------------------------

QString toneClass(int tone)
{
    // Maps the severity group to a style: 1 warns, 2 and above is bad, and 0 or below is ok.
    if (tone == 1)
        return QStringLiteral("warn");
    if (tone >= 2)
        return QStringLiteral("bad");
    return QStringLiteral("ok");
}

// Writes the conclusion box. Its style class follows the classification's group, while its border
// and headline take the classification's own colour. Headline, sub-line and notes are inserted
// unchanged, so they must arrive as finished HTML.
QString verdictHtml(const QStringList& notes, const QString& headline, const QString& subLine,
                    const CvaiSeverity& classification)
{
    QString items;
    for (const QString& note : notes)
        items += QStringLiteral("<li>%1</li>").arg(note);
    // An unclassified result has no meaningful colour of its own and gets a neutral grey.
    const QString colour = classification.level != 0 ? hexColour(classification.colour) : QStringLiteral("#94a3b8");
    return QStringLiteral("<div class=\"verdict %1\" style=\"border-left-color:%2\"><div class=\"vd-h\" "
                          "style=\"color:%2\">%3</div><div class=\"vd-s\">%4</div><ul class=\"vd-n\">%5</ul></div>")
        .arg(toneClass(classification.group), colour, headline, subLine, items);
}

// Places a head circumference in the WHO reference as percentile and z-score. Two checks come
// first, each with its own message: one for missing patient data, one for values outside the
// table.
QString whoOfcKpiHtml(double ofcCm, double ageMonths, int sex, Lang lang)
{
    // The comparison is negated so that a NaN age is caught too; ageMonths < 0.0 would let it
    // through. A negative sex means unknown.
    if (!(ageMonths >= 0.0) || sex < 0)
        return QStringLiteral("<div class=\"kpi-m\">%1</div>").arg(rt(lang, "csr_date_of_birth_and_sex_are"));
    // The reference is asked only for a circumference strictly between 25 and 65 cm and an age up
    // to and including 24 months. NaN fails this test as well.
    if (!(ofcCm > 25.0 && ofcCm < 65.0 && ageMonths <= 24.0))
        return QStringLiteral("<div class=\"kpi-m\">%1</div>").arg(rt(lang, "csr_the_who_table_covers_024_months"));
    const OfcReference reference = ofcPercentile(ofcCm, ageMonths, sex == 1);
    const double z = reference.zScore;
    // A z-score that rounds to zero is printed as plain zero. Otherwise 0.03 would appear as +0.0,
    // and a small negative one could carry a minus sign.
    const QString zText = std::abs(z) < 0.05 ? core::measure::number(0.0, 1) : signedNumber(z);
    // The bands are symmetrical around zero and have no labels, so only the boundaries -2, -1, 1
    // and 2 are written. A z-score of 1.5 sits at 75 % of the -3 ... 3 scale, and anything beyond
    // 3 is pinned to the edge.
    const QList<ScaleBand> bands = {{-2.0, QStringLiteral("#fca5a5"), {}},
                                    {-1.0, QStringLiteral("#fde68a"), {}},
                                    {1.0, QStringLiteral("#bbf7d0"), {}},
                                    {2.0, QStringLiteral("#fde68a"), {}},
                                    {3.0, QStringLiteral("#fca5a5"), {}}};
    return QStringLiteral("<div class=\"kpi-c\"><span class=\"chip\" style=\"background:#0f766e\">WHO ≈ P%1 · z "
                          "%2</span></div>%3")
        .arg(core::measure::number(reference.percentile, 0), zText,
             bandScaleHtml(bands, -3.0, 3.0, z, true, std::numeric_limits<double>::quiet_NaN()));
}

// This order decides how views are arranged in both the grid and the comparison table. A view
// stored under a key that is not in this list appears in neither.
const QStringList& viewKeys()
{
    static const QStringList keys = {QStringLiteral("top"), QStringLiteral("front"), QStringLiteral("back"),
                                     QStringLiteral("right"), QStringLiteral("left")};
    return keys;
}

QString viewCaption(const QString& key, Lang lang)
{
    if (key == QLatin1String("top"))
        return rt(lang, "csr_top_vertex");
    if (key == QLatin1String("front"))
        return rt(lang, "csr_front");
    if (key == QLatin1String("back"))
        return rt(lang, "csr_back");
    if (key == QLatin1String("right"))
        return rt(lang, "csr_right_side");
    if (key == QLatin1String("left"))
        return rt(lang, "csr_left_side");
    // An unknown key serves as its own caption, so a new view shows up untranslated instead of
    // nameless.
    return key;
}

QString viewImageHtml(const QMap<QString, QImage>* views, const QString& key, Lang lang)
{
    // A missing map, a missing key and an empty image all end in the same placeholder, so callers
    // can ask for a view without checking first.
    if (views && views->contains(key) && !views->value(key).isNull())
        return QStringLiteral("<img src=\"%1\" alt=\"%2\">").arg(jpegDataUri(views->value(key), 85), key);
    return QStringLiteral("<div class=\"ph-empty\">%1</div>").arg(rt(lang, "csr_no_view"));
}

QString viewGridHtml(const VisitModel& visit, Lang lang)
{
    QString html = QStringLiteral("<div class=\"views\">");
    // Views the visit does not have are left out, which closes the gap in the grid. A key that is
    // present with an empty image still takes its place, as a placeholder.
    for (const QString& key : viewKeys())
        if (visit.views.contains(key))
            html += QStringLiteral("<figure>%1<figcaption>%2</figcaption></figure>")
                        .arg(viewImageHtml(&visit.views, key, lang), viewCaption(key, lang));
    return html + QStringLiteral("</div>");
}

QString viewPairsHtml(const ScanReportModel& model, Lang lang)
{
    QString html = QStringLiteral("<table class=\"vpair\"><thead><tr><th></th><th>%1 · %2</th><th>%3 · "
                                  "%4</th></tr></thead><tbody>")
                       .arg(rt(lang, "csr_previous"), dateText(model.previous.scanDate, lang), rt(lang, "csr_current"),
                            dateText(model.current.scanDate, lang));
    // A row appears as soon as one of the two visits has the view. The other side then shows the
    // placeholder, which keeps previous and current in their columns.
    for (const QString& key : viewKeys())
        if (model.previous.views.contains(key) || model.current.views.contains(key))
            html += QStringLiteral("<tr><th>%1</th><td>%2</td><td>%3</td></tr>")
                        .arg(viewCaption(key, lang), viewImageHtml(&model.previous.views, key, lang),
                             viewImageHtml(&model.current.views, key, lang));
    return html + QStringLiteral("</tbody></table>");
}

QString visitPairHtml(const ScanReportModel& model, Lang lang)
{
    // A negative number of days means that the interval is not known. Zero is valid and stands for
    // two scans on the same day.
    const QString interval = model.daysBetween < 0
                                 ? rt(lang, "csr_interval_unknown")
                                 : xmlEscape(intervalText(model.previous.scanDate, model.current.scanDate, lang));
    return QStringLiteral("<div class=\"pair\">%1<div class=\"sp-mid\">→<span>%2</span></div>%3</div>")
        .arg(scanCardHtml(model, lang, model.previous, rt(lang, "csr_previous_scan"), QStringLiteral("prev")), interval,
             scanCardHtml(model, lang, model.current, rt(lang, "csr_current_scan"), QStringLiteral("curr")));
}

} // namespace fendral::reports::cranialreport::internal
