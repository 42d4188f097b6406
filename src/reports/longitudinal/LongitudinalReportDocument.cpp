/*
 * Turns a finished follow-up payload into one HTML string. readFrame parses the JSON once into a
 * Frame, and the append functions then add their sections to the same output string in the order
 * renderLongitudinalReportHtml calls them. Scans are matched by position: metric values, views,
 * photos, summaries and the perScan cells of a slice share the index of the scan list, and base
 * and curr name the two compared scans. Some helpers open elements that their caller closes, and
 * the last section closes the document itself, so the call order is part of the markup.
 */
#include "core/units/MeasurementFormat.h"
#include "reports/clinical/ClinicalReferences.h"
#include "reports/clinical/InterpretationTexts.h"
#include "reports/clinical/MeasureChange.h"
#include "reports/clinical/ReportPdf.h"
#include "reports/clinical/ReportWording.h"
#include "reports/cranial/AgeCvaiCharts.h"
#include "reports/cranial/ReportCharts.h"
#include "reports/cranial/ReportModel.h"
#include "reports/cranial/SvgFragments.h"
#include "reports/longitudinal/LongitudinalReport.h"

#include <QDate>
#include <QJsonArray>
#include <QPointF>

#include <cmath>
#include <limits>

namespace fendral::reports::longitudinal {

namespace measure = core::measure;
using cranialreport::reportCountedText;
using cranialreport::reportText;
using cranialreport::internal::fmt1;
using cranialreport::internal::xmlEscape;

namespace internal {

QString formatIsoDate(const QString& text, Lang lang)
{
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    // An empty text is not a valid date and comes back empty, so callers can still test the result
    // for emptiness, as scanDateText does before it falls back to the dash.
    return date.isValid() ? date.toString(cranialreport::dateFormat(lang)) : text;
}

int changeKind(double delta, double band)
{
    // The comparison is strict, so a change equal to the band already counts: with a band of 2.0,
    // 1.9 gives 0, 2.0 gives 2 and -2.0 gives 3. The band has to be above zero, because with a
    // band of 0 an unchanged value would fall through to 3.
    if (std::abs(delta) < band)
        return 0;
    return delta > 0.0 ? 2 : 3;
}

// The class follows the sense of a change and not its sign: kind 2, which changeKind gives for a
// rise, becomes "neg". The kind numbers must also match the values of ChangeDirection, since
// appendDeltaCell casts between the two.
QString changeClass(int kind)
{
    switch (kind) {
    case 1:
        return QStringLiteral("unc");
    case 2:
        return QStringLiteral("neg");
    case 3:
        return QStringLiteral("pos");
    default:
        return QStringLiteral("neu");
    }
}

} // namespace internal

namespace {

using internal::changeClass;
using internal::changeKind;
using internal::formatIsoDate;

// The placeholder for a missing value. It is the character itself and not an HTML entity, so it
// reads the same whether or not it passes through xmlEscape.
const QString kDash = QStringLiteral("\u2014");

// One scan as the sections need it. scanDate keeps the payload's text for parsing and for
// comparing days, while dateText holds the same date in the report language for display.
struct ScanEntry {
    QString label, scanDate, dateText, color = QStringLiteral("#0f766e"), dateSourceLabel, panelLabel, dataSourceLabel,
                                       snapshotId;
    // -1 means the age is unknown. 0 is a real age, so tests use >= 0.0.
    double ageMonths = -1.0;
    // 0 means no height was given; the height card then shows a dash and computes no change.
    double headHeightMm = 0.0;
    bool isBaseline = false, isCurrent = false, sliceRowsLocal = false, viewsLocal = false, needsAlignment = false,
         dateIsFallback = false;
    // Both stay empty objects when the payload has none, and isEmpty is the test for missing data.
    QJsonObject mirror, tpd;
};

// One measure over the whole series. The three lists have one item per scan, while from, to and
// the texts describe the comparison of the base scan with the current one as the payload worked it
// out.
struct Metric {
    QList<bool> hasValue;
    QList<double> values;
    QStringList sources;
    bool hasFrom = false, hasTo = false, available = false, lowerBetter = false;
    // These hold a value only where hasFrom or hasTo is set. A plain 0.0 cannot serve as the sign
    // of a missing value, because equal diagonals really measure 0.
    double from = 0.0, to = 0.0;
    QString valueText, statusWord, css = QStringLiteral("neu"), classFrom, classTo, unit;
};

Metric readMetric(const QJsonObject& series, const QString& key, int scanCount)
{
    // A missing key gives empty arrays and objects here, so an absent metric becomes one without
    // values and needs no special case in the cards or charts.
    const QJsonObject m = series.value(key).toObject();
    const QJsonArray values = m.value("values").toArray();
    const QJsonArray sources = m.value("sources").toArray();
    Metric out;
    // The loop runs over the scans and not over the arrays, so the lists fit the scan count even
    // when the payload's arrays are shorter: reading past the end of a QJsonArray gives an
    // undefined value, which is not a double and counts as no value.
    for (int i = 0; i < scanCount; ++i) {
        out.hasValue << values.at(i).isDouble();
        out.values << (values.at(i).isDouble() ? values.at(i).toDouble() : 0.0);
        out.sources << sources.at(i).toString();
    }
    // The two compared values come from the delta object and not from values[base] and
    // values[curr], so the cards show the pair that the change text and its word were made from.
    const QJsonObject delta = m.value("delta").toObject();
    out.hasFrom = delta.value("hasFrom").toBool();
    out.hasTo = delta.value("hasTo").toBool();
    out.from = delta.value("from").toDouble();
    out.to = delta.value("to").toDouble();
    out.available = delta.value("available").toBool();
    out.valueText = delta.value("valueText").toString();
    out.statusWord = delta.value("statusWord").toString();
    out.css = delta.value("css").toString(QStringLiteral("neu"));
    out.classFrom = m.value("classFrom").toString();
    out.classTo = m.value("classTo").toString();
    out.unit = m.value("unit").toString();
    out.lowerBetter = m.value("lowerBetter").toBool();
    return out;
}

// Everything the sections share, read once from the payload.
struct Frame {
    // The default only fills the member; readFrame replaces it with the language of the report
    // before t is used.
    Lang lang = Lang::Turkish;
    QJsonObject payload, patient, series, deltaBasis, plausibility, mirror, comparability, treatment;
    QJsonArray axialSlices, views, photos, trajectory, summaries;
    QList<ScanEntry> entries;
    // Positions in entries. With no scans all three stay 0, so base and curr do not prove that an
    // entry exists; entry() or a comparison with n has to guard the access.
    int n = 0, base = 0, curr = 0;
    bool deltasAllowed = false, suppressStable = false, testRetest = false;
    double headTopMm = 0.0;
    int summarySliceMm = 0;
    QString generatedAt, followUpText;
    Metric cvai, ci, diagDiff, circumference;

    // Returns the dictionary text as it is. Texts with %1 markers are completed by the caller, and
    // callers decide on escaping.
    QString t(const char* key) const { return reportText(lang, key); }
    // An index outside the list yields a blank entry, so a payload without scans leads to dashes
    // in the cards and not to a read beyond the list.
    ScanEntry entry(int i) const { return i >= 0 && i < entries.size() ? entries[i] : ScanEntry{}; }
};

QString scanDateText(const ScanEntry& e)
{
    QString text = e.dateText.isEmpty() ? kDash : e.dateText;
    // A date that is not the scan's own carries its source in brackets. If the payload names no
    // source, the date stands alone.
    if (e.dateIsFallback && !e.dateSourceLabel.isEmpty())
        text += QStringLiteral(" (%1)").arg(e.dateSourceLabel);
    return text;
}

QString caption(const ScanEntry& e)
{
    // The result is already escaped. Pass it to patientField or summaryCell as it is, since a
    // second xmlEscape would show the entities as text.
    return xmlEscape(e.label + QStringLiteral(" \u00b7 ") + scanDateText(e));
}

// Reads the payload in one pass. Absent keys fall back to empty values, and the order matters at
// the end: the scans must be in entries before n, the compared scans, the follow-up time and the
// metrics can be worked out.
Frame readFrame(const QJsonObject& p, Lang lang)
{
    Frame f;
    f.lang = lang;
    f.payload = p;
    f.patient = p.value("patient").toObject();
    f.series = p.value("series").toObject();
    f.deltaBasis = p.value("deltaBasis").toObject();
    f.plausibility = p.value("plausibility").toObject();
    f.mirror = p.value("mirror").toObject();
    f.comparability = p.value("comparability").toObject();
    f.treatment = p.value("treatment").toObject();
    f.axialSlices = p.value("axialSlices").toArray();
    f.views = p.value("images").toObject().value("views").toArray();
    f.photos = p.value("photos").toArray();
    f.trajectory = p.value("ageCvaiTrajectory").toArray();
    f.summaries = p.value("summaries").toArray();
    f.deltasAllowed = f.deltaBasis.value("deltasAllowed").toBool();
    f.suppressStable = f.plausibility.value("suppressStable").toBool();
    f.testRetest = p.value("testRetest").toBool();
    f.headTopMm = p.value("headTopMm").toDouble(0.0);
    f.summarySliceMm = p.value("summarySliceMm").toInt(0);
    f.generatedAt = formatIsoDate(p.value("generatedAt").toString(), lang);
    // The position of a scan in this array is its index in the rest of the report, so an entry is
    // added even when its object is empty. Skipping one would shift the views, photos and perScan
    // cells against their scans.
    for (const QJsonValue& v : p.value("scans").toArray()) {
        const QJsonObject o = v.toObject();
        ScanEntry e;
        e.label = o.value("label").toString();
        e.scanDate = o.value("scanDate").toString();
        e.dateText = formatIsoDate(e.scanDate, lang);
        e.color = o.value("color").toString(QStringLiteral("#0f766e"));
        e.dateSourceLabel = o.value("dateSourceLabel").toString();
        e.panelLabel = o.value("panelLabel").toString();
        e.dataSourceLabel = o.value("dataSourceLabel").toString();
        e.snapshotId = o.value("snapshotId").toString();
        e.ageMonths = o.value("ageMonths").toDouble(-1.0);
        e.headHeightMm = o.value("headHeightMm").toDouble(0.0);
        e.isBaseline = o.value("isBaseline").toBool();
        e.isCurrent = o.value("isCurrent").toBool();
        e.sliceRowsLocal = o.value("sliceRowsLocal").toBool();
        e.viewsLocal = o.value("viewsLocal").toBool();
        e.needsAlignment = o.value("needsAlignment").toBool();
        e.dateIsFallback = o.value("dateIsFallback").toBool();
        e.mirror = o.value("mirror").toObject();
        e.tpd = o.value("tpd").toObject();
        f.entries << e;
    }
    f.n = static_cast<int>(f.entries.size());
    // Without flags the last scan is the current one and the first is the base. The flags read
    // below replace these defaults, and if several scans carry the same flag the last of them
    // counts.
    f.curr = f.n >= 2 ? f.n - 1 : 0;
    for (int i = 0; i < f.n; ++i) {
        if (f.entries[i].isBaseline)
            f.base = i;
        if (f.entries[i].isCurrent)
            f.curr = i;
    }
    f.followUpText = p.value("followUpText").toString();
    // The duration is worked out here only if the payload has no text for it and the first and
    // last ages are known and in order. A negative span is left as an empty text, which the
    // summary cell shows as a dash.
    if (f.followUpText.isEmpty() && f.n > 0 && f.entries.first().ageMonths >= 0.0 &&
        f.entries.last().ageMonths >= f.entries.first().ageMonths) {
        // Months are turned back into days with the same 30.4375 that made them, then into weeks.
        // Ages of 4.0 and 6.0 months give 2.0 * 30.4375 / 7 = 8.7, shown as 9 weeks.
        const double weeks = (f.entries.last().ageMonths - f.entries.first().ageMonths) * 30.4375 / 7.0;
        const auto rounded = static_cast<qint64>(std::round(weeks));
        // The rounded count goes in twice: once so that reportCountedText can pick the form that
        // fits the number, once as the value for the text's marker.
        f.followUpText = reportCountedText(f.lang, "clr_1_weeks", rounded).arg(rounded);
    }
    // Comes after the duration on purpose, because a same-day repeat replaces whatever text was
    // read or computed before.
    if (f.testRetest)
        f.followUpText = f.t("clr_0_days_same_day_testretest");
    // These calls need n, which sets the length of the value lists.
    f.cvai = readMetric(f.series, "cvai", f.n);
    f.ci = readMetric(f.series, "ci", f.n);
    f.diagDiff = readMetric(f.series, "diagDiff", f.n);
    f.circumference = readMetric(f.series, "circumference", f.n);
    return f;
}

QString dashIfEmpty(const QString& text)
{
    // Trimming comes first, so a field of blanks also becomes a dash.
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? kDash : trimmed;
}

QString patientField(const QString& label, const QString& value)
{
    // Both parts go in unescaped: the value may hold ready markup or an escaped caption, so the
    // caller escapes patient text. Joining by + also keeps a "%1" typed into a field from being
    // taken for a marker.
    return QStringLiteral("<div class=\"pf\"><div class=\"pf-lbl\">") + label +
           QStringLiteral("</div><div class=\"pf-val\">") + value + QStringLiteral("</div></div>");
}

QString summaryCell(const QString& label, const QString& value)
{
    // The two values are filled in by one arg call, so a "%2" inside the label is not replaced by
    // the value. As in patientField, the caller escapes.
    return QStringLiteral("<div class=\"oz\"><div class=\"oz-lbl\">%1</div><div class=\"oz-val\">%2</div></div>")
        .arg(label, value);
}

void appendHeader(const Frame& f, QString& out)
{
    const QString clinicName = f.patient.value("clinicName").toString().trimmed();
    const QString clinicLogo = report::fileDataUri(f.patient.value("clinicLogoPath").toString().trimmed());
    // The stamp appears when either the name or the logo exists. A logo path that yields no data
    // leaves the name alone in it.
    if (!clinicName.isEmpty() || !clinicLogo.isEmpty()) {
        out += QStringLiteral("<div class=\"clinic-logo-stamp\">");
        if (!clinicLogo.isEmpty())
            out += QStringLiteral("<img src=\"") + clinicLogo + QStringLiteral("\" alt=\"Klinik logo\"/>");
        if (!clinicName.isEmpty())
            out +=
                QStringLiteral("<div class=\"clinic-logo-name\">") + xmlEscape(clinicName) + QStringLiteral("</div>");
        out += QStringLiteral("</div>");
    }
    const QString logoUri = report::logoDataUri();
    // If the product logo cannot be read, a drawn square with a letter takes its place and the
    // header keeps its layout.
    const QString logo =
        logoUri.isEmpty()
            ? QStringLiteral(
                  "<div style=\"width:14mm;height:14mm;background:#282e69;border-radius:3mm;display:flex;"
                  "align-items:center;justify-content:center;color:#fff;font-weight:800;font-size:9px;\">F</div>")
            : QStringLiteral("<img src=\"") + logoUri + QStringLiteral("\" alt=\"Fendral\"/>");
    out += QStringLiteral("<div class=\"hdr\"><div class=\"hdr-logo\">") + logo +
           QStringLiteral(
               "<div class=\"hdr-logo-word\">FENDRAL</div></div><div class=\"hdr-mid\"><div class=\"hdr-title\">") +
           f.t("clr_cranial_progress_report") + QStringLiteral("</div><div class=\"hdr-sub\">") +
           f.t("clr_3d_scan_nbsp_nbsp_longitudinal_follow").arg(f.n) +
           QStringLiteral("</div></div><div class=\"hdr-badge\"><div class=\"hdr-badge-lbl\">") +
           f.t("clr_report_date") + QStringLiteral("</div><div class=\"hdr-badge-val\">") + xmlEscape(f.generatedAt) +
           QStringLiteral("</div></div></div>");

    // The messages are collected unescaped in two lists and written at the end, so the severe ones
    // come first whatever order the checks run in, and each text is escaped once.
    QStringList bad, warn;
    // The same warning field serves two levels: with the conflict flag it is a severe alert,
    // without it an ordinary one.
    if (f.mirror.value("conflict").toBool())
        bad << f.mirror.value("warning").toString();
    else if (!f.mirror.value("warning").toString().isEmpty())
        warn << f.mirror.value("warning").toString();
    if (f.suppressStable)
        bad << f.plausibility.value("warning").toString();
    if (f.comparability.value("mismatch").toBool())
        for (const QJsonValue& w : f.comparability.value("warnings").toArray())
            bad << w.toString();
    // With a single scan there is nothing to compare, so the missing basis is worth a notice only
    // from two scans on.
    if (!f.deltasAllowed && f.n > 1)
        warn << f.deltaBasis.value("warning").toString();
    if (f.testRetest)
        warn << f.payload.value("testRetestNotice").toString();
    QStringList edited;
    for (const QJsonValue& v : f.payload.value("scanDateEditedLabels").toArray())
        edited << v.toString();
    if (!edited.isEmpty())
        warn << f.t("clr_acquisition_date_edited_manually_for_1").arg(edited.join(QStringLiteral(", ")));
    // An alert whose payload text is missing is dropped here, so the flags above can add texts
    // without testing them.
    for (const QString& text : bad)
        if (!text.isEmpty())
            out += QStringLiteral("<div class=\"lg-alert bad\">") + xmlEscape(text) + QStringLiteral("</div>");
    for (const QString& text : warn)
        if (!text.isEmpty())
            out += QStringLiteral("<div class=\"lg-alert warn\">") + xmlEscape(text) + QStringLiteral("</div>");
}

void appendOverview(const Frame& f, QString& out)
{
    const Lang lang = f.lang;
    const QDate birth = QDate::fromString(f.patient.value("birthDate").toString(), QStringLiteral("yyyy-MM-dd"));
    const ScanEntry current = f.entry(f.curr);
    QDate currentDate = QDate::fromString(current.scanDate, QStringLiteral("yyyy-MM-dd"));
    // Without a usable scan date the age beside the birth date is the age today.
    if (!currentDate.isValid())
        currentDate = QDate::currentDate();
    QString birthText = formatIsoDate(f.patient.value("birthDate").toString(), lang).trimmed();
    const QString ageText = cranialreport::ageText(birth, currentDate, lang);
    // Clears only the date. The age text was built before this and can still appear, so an
    // anonymised patient shows a dash followed by the age where one is known.
    if (f.patient.value("anonymised").toBool())
        birthText.clear();
    QString birthValue = birthText.isEmpty() ? kDash : xmlEscape(birthText);
    if (!ageText.isEmpty())
        birthValue += QStringLiteral(" (%1)").arg(xmlEscape(ageText));

    out += QStringLiteral("<div class=\"top-row\"><div class=\"box\"><div class=\"box-hdr\">") +
           f.t("clr_patient_information") + QStringLiteral("</div><div class=\"pat-grid\">");
    out += patientField(f.t("clr_full_name"), xmlEscape(dashIfEmpty(f.patient.value("fullName").toString())));
    out += patientField(f.t("clr_physician"), xmlEscape(dashIfEmpty(f.patient.value("doctorName").toString())));
    out +=
        patientField(f.t("csr_sex"),
                     xmlEscape(dashIfEmpty(cranialreport::patientSexText(f.patient.value("gender").toString(), lang))));
    out += patientField(f.t("clr_birth_date_age"), birthValue);
    // caption has already escaped its text, unlike the patient fields around it.
    out += patientField(f.t("clr_baseline_scan_basis"), caption(f.entry(f.base)));
    out += patientField(f.t("clr_diagnosis"), xmlEscape(dashIfEmpty(f.patient.value("diagnosis").toString())));
    out += patientField(f.t("clr_treatment_context"), xmlEscape(f.treatment.value("text").toString()));
    out += patientField(f.t("clr_notes"), xmlEscape(dashIfEmpty(f.patient.value("notes").toString())));
    out += QStringLiteral("</div></div><div class=\"box\"><div class=\"box-hdr\">") + f.t("clr_follow_up_summary") +
           QStringLiteral("</div><div class=\"ozet-grid\">");
    // The first scan is the oldest entry and need not be the base, which has its own field in the
    // patient box.
    out += summaryCell(f.t("clr_first_scan"), caption(f.entry(0)));
    out += summaryCell(f.t("clr_last_scan"), caption(current));
    out += summaryCell(f.t("clr_scan_count"), QString::number(f.n));
    out += summaryCell(f.t("clr_follow_up_duration"), f.followUpText.isEmpty() ? kDash : xmlEscape(f.followUpText));
    out += QStringLiteral("</div></div></div>");

    out += QStringLiteral("<div class=\"lg-timeline\">");
    for (int i = 0; i < f.n; ++i) {
        const ScanEntry& e = f.entries[i];
        if (i > 0)
            out += QStringLiteral("<span class=\"lg-tl-arrow\">&#8594;</span>");
        // The badges are independent of each other, so a scan can be base and current at once, as
        // in a series where no change may be computed.
        QString badges;
        if (e.isBaseline)
            badges += QStringLiteral("<span class=\"lg-tl-badge\">%1</span>").arg(f.t("clr_basis"));
        if (e.isCurrent)
            badges += QStringLiteral("<span class=\"lg-tl-badge\">%1</span>").arg(f.t("csr_current_2"));
        if (e.sliceRowsLocal)
            badges += QStringLiteral("<span class=\"lg-tl-badge local\">%1</span>").arg(f.t("clr_local_calc"));
        if (e.needsAlignment)
            badges += QStringLiteral("<span class=\"lg-tl-badge bad\">%1</span>").arg(f.t("clr_alignment_required"));
        QString age;
        // The date-based wording is preferred. When it comes out empty, the payload's age in
        // months stands in with one decimal, so the age does not depend on a birth date being
        // present.
        if (e.ageMonths >= 0.0) {
            const QString text =
                cranialreport::ageText(birth, QDate::fromString(e.scanDate, QStringLiteral("yyyy-MM-dd")), lang);
            age = text.isEmpty() ? f.t("clr_1_mo").arg(measure::number(e.ageMonths, 1))
                                 : QStringLiteral(" \u00b7 ") + text;
        }
        QString extra;
        if (!e.panelLabel.isEmpty())
            extra += QStringLiteral(" \u00b7 ") + e.panelLabel;
        if (!e.dataSourceLabel.isEmpty())
            extra += QStringLiteral(" \u00b7 ") + e.dataSourceLabel;
        // Eight characters of the id are enough to tell snapshots apart by eye and keep the
        // timeline line short.
        if (!e.snapshotId.isEmpty())
            extra += QStringLiteral(" \u00b7 snap ") + e.snapshotId.left(8);
        // The texts are collected plain and escaped here in one place; badges is markup from
        // dictionary texts and goes in as it is.
        out += QStringLiteral("<div class=\"lg-tl-item\"><span class=\"lg-tl-dot\" style=\"background:") + e.color +
               QStringLiteral("\"></span><div class=\"lg-tl-txt\"><div class=\"lg-tl-lbl\">") + xmlEscape(e.label) +
               badges + QStringLiteral("</div><div class=\"lg-tl-sub\">") + xmlEscape(scanDateText(e)) +
               xmlEscape(age) + xmlEscape(extra) + QStringLiteral("</div></div></div>");
    }
    out += QStringLiteral("</div>");

    // Decision panel.
    QString severity;
    // Stays 0 when the current scan has no CVAI. The panel then keeps its neutral look and its
    // heading says that there is no data, so missing data does not raise the warning colours.
    int group = 0;
    if (f.cvai.hasTo) {
        const cranialreport::CvaiSeverity s = cranialreport::classifyCvaiSeverity(f.cvai.to, lang);
        severity = s.label;
        group = s.group;
    }
    QString panelClass = QStringLiteral("lg-decision");
    if (group >= 2)
        panelClass += QStringLiteral(" bad");
    else if (group == 1)
        panelClass += QStringLiteral(" warn");
    out += QStringLiteral("<div class=\"%1\"><h3>%2 \u00b7 %3</h3>")
               .arg(panelClass, xmlEscape(severity.isEmpty() ? f.t("clr_no_cvai_data") : severity),
                    xmlEscape(f.payload.value("headlineWord").toString()));
    // -1.0 stands for no value, because 0 would be a measured CVAI of perfect symmetry.
    out += QStringLiteral("<p>") + xmlEscape(cranialreport::asymmetryText(f.cvai.hasTo ? f.cvai.to : -1.0, lang)) +
           QStringLiteral("</p><div class=\"lg-pills\">");
    // Writes text and class unescaped. Callers escape payload texts themselves, as the CI pill
    // does with its class name.
    auto pill = [&out](const QString& css, const QString& text) {
        out += QStringLiteral("<span class=\"lg-pill %1\">%2</span>").arg(css, text);
    };
    if (f.cvai.available) {
        // Translates the classes of a change into those of a pill: "neg" is the better direction
        // and turns "ok", "pos" turns "bad", and a stable value gets no extra class.
        const QString css = f.cvai.css == "neg"   ? "ok"
                            : f.cvai.css == "pos" ? "bad"
                            : f.cvai.css == "unc" ? "warn"
                                                  : "";
        // Both values are shown only if the payload has a usable change. Otherwise the pill falls
        // back to the current value without an arrow.
        pill(css, QStringLiteral("CVAI %1\u2192%2").arg(fmt1(f.cvai.from), fmt1(f.cvai.to)));
    } else if (f.cvai.hasTo) {
        pill(QString(), QStringLiteral("CVAI %1").arg(fmt1(f.cvai.to)));
    }
    if (f.ci.hasTo) {
        const cranialreport::CephalicIndexClass c = cranialreport::classifyCephalicIndex(f.ci.to, lang);
        // The colour comes from the class computed here and the wording from the payload where it
        // has one, with the computed label as the fallback.
        pill(c.severity < 2 ? "ok" : "warn",
             QStringLiteral("CI: %1").arg(f.ci.classTo.isEmpty() ? xmlEscape(c.label) : xmlEscape(f.ci.classTo)));
    }
    // The metric is kept in millimetres while the formatter expects centimetres, hence the
    // division: 432 mm becomes 43.2 cm before the unit setting is applied.
    if (f.circumference.available)
        pill("info", QStringLiteral("OFC %1\u2192%2 %3")
                         .arg(measure::formatLengthCm(f.circumference.from / 10.0, 1),
                              measure::formatLengthCm(f.circumference.to / 10.0, 1), measure::lengthUnitCm()));
    // 0 means that the payload names no summary level, and the pill is left out.
    if (f.summarySliceMm > 0) {
        const QString level = cranialreport::sliceLevelName(f.summarySliceMm, f.headTopMm, lang);
        pill("info", f.t("clr_summary_slice_1_mm_2")
                         .arg(measure::formatLength(f.summarySliceMm, 0),
                              level.isEmpty() ? QString() : QStringLiteral(" \u00b7 ") + xmlEscape(level)));
    }
    out += QStringLiteral("</div>");
    QJsonObject summarySlice;
    for (const QJsonValue& v : f.axialSlices)
        if (v.toObject().value("isSummary").toBool()) {
            summarySlice = v.toObject();
            break;
        }
    // Without a marked summary slice the last slice of the list is read. An empty list leaves an
    // empty object, whose cell has no hasData, and the reading below is skipped.
    if (summarySlice.isEmpty() && !f.axialSlices.isEmpty())
        summarySlice = f.axialSlices.last().toObject();
    const QJsonObject cell = summarySlice.value("perScan").toArray().at(f.curr).toObject();
    if (cell.value("hasData").toBool()) {
        const cranialreport::QuadrantInterpretation reading =
            cranialreport::quadrantInterpretation(cell.value("q1").toDouble(), cell.value("q2").toDouble(),
                                                  cell.value("q3").toDouble(), cell.value("q4").toDouble(), lang);
        // A reading without data is recognised by its dictionary text. This works because both
        // texts come from the same dictionary in the same language, so the key here must stay the
        // one that the reading uses.
        if (!reading.pattern.isEmpty() && reading.pattern != f.t("cri_no_quadrant_data")) {
            QStringList items;
            const QJsonArray sides = f.mirror.value("sides").toArray();
            // Stops at the shorter of the two lists, so missing side texts shorten the list of
            // sides and do not leave labels without a side.
            for (int i = 0; i < f.n && i < sides.size(); ++i)
                items << f.entries[i].label + QStringLiteral(": ") + sides.at(i).toString();
            const QString flat =
                items.isEmpty()
                    ? QString()
                    : QStringLiteral(" (%1 \u2014 %2)").arg(f.t("clr_flat_side"), items.join(QStringLiteral(", ")));
            // flat still holds plain labels and is escaped as a whole here. Escaping the labels
            // earlier would escape them twice.
            out += QStringLiteral("<p style=\"margin-top:1.2mm\">%1 \u00b7 %2%3</p>")
                       .arg(xmlEscape(current.label), xmlEscape(reading.pattern), xmlEscape(flat));
        }
    }
    out += QStringLiteral("</div>");
}

// Metric cards (first row, notes line, second row) and the comparability table.
QString formatMetricValue(const Metric& m, double x)
{
    // Values in "mm" go through the reader's length unit. The indices have no length unit and are
    // printed with one decimal by fmt1.
    return m.unit == "mm" ? measure::formatLength(x, 1) : fmt1(x);
}

QString metricDeltaText(const Metric& m)
{
    if (m.unit == "mm" && m.available) {
        // The change of a length is worked out again from both ends in millimetres and then
        // converted, so it agrees with the unit that the card shows. 430 to 436 gives "+6" in
        // millimetres. Other measures, and lengths without a usable change, keep the payload's
        // text.
        const double d = m.to - m.from;
        return (d > 0.0 ? QStringLiteral("+") : QString()) + measure::formatLength(d, 1) + QStringLiteral(" ") +
               measure::lengthUnit();
    }
    return m.valueText;
}

QString signedLength(double mm)
{
    // Zero also gets a plus sign here; the minus of a negative change comes from the number
    // itself.
    return (mm >= 0.0 ? QStringLiteral("+") : QString()) + measure::formatLength(mm, 1);
}

QString valueSpan(const QString& value, const QString& unit, const QString& mark)
{
    return QStringLiteral("<span class=\"mv\">%1</span><span class=\"munit\"> %2%3</span>").arg(value, unit, mark);
}

// "base label -> current label", the cards' title suffix.
QString comparedScans(const Frame& f)
{
    // Returns markup with escaped labels and an arrow entity, so it must not be escaped again.
    return QStringLiteral("%1 &#8594; %2").arg(xmlEscape(f.entry(f.base).label), xmlEscape(f.entry(f.curr).label));
}

// A metric's card: from and to (marked where read from the cache or computed here), the change
// and its word, the classes and what the current value means.
void appendMetricCard(const Frame& f, const char* titleKey, const Metric& m, const QString& meaning,
                      const QString& badge, QString& out)
{
    const auto sourceMark = [&f, &m](int index) {
        // value() gives an empty text for an index outside the list, which leads to no mark. The
        // same holds for a source that is neither the cache nor a local computation.
        const QString s = m.sources.value(index);
        return s == "cache" ? f.t("clr_a") : s == "local" ? f.t("clr_l") : QString();
    };
    const QString unit = m.unit == "mm" ? measure::lengthUnit() : m.unit;
    out += QStringLiteral(
               "<div class=\"lg-card\"><div class=\"lg-card-title\">%1 \u00b7 %2</div><div class=\"lg-card-vals\">")
               .arg(f.t(titleKey), comparedScans(f));
    // The base value is hidden where no change is allowed, even if it was measured, since the base
    // would then stand beside itself or beside a scan it cannot be compared with.
    out += m.hasFrom && f.deltasAllowed ? valueSpan(formatMetricValue(m, m.from), unit, sourceMark(f.base))
                                        : valueSpan(kDash, QString(), QString());
    out += QStringLiteral("<span class=\"marr\"> &#8594; </span>");
    out += m.hasTo ? valueSpan(formatMetricValue(m, m.to), unit, sourceMark(f.curr))
                   : valueSpan(kDash, QString(), QString());
    out += QStringLiteral("</div>");
    // If both values exist but may not be compared, the card says so. In the other cases the
    // payload's status word explains the state.
    const QString status =
        !f.deltasAllowed && m.hasFrom && m.hasTo ? f.t("clr_basis_is_current_not_computed") : m.statusWord;
    out += QStringLiteral("<div class=\"lg-card-delta %1\">&#916; %2 \u00b7 %3</div>")
               .arg(m.css, xmlEscape(metricDeltaText(m)), xmlEscape(status));
    // One known class is enough for the line, and the other side becomes a dash. The base class
    // follows the same rule as the base value and is hidden when changes are not allowed.
    if (!m.classFrom.isEmpty() || !m.classTo.isEmpty())
        out += QStringLiteral("<div class=\"lg-card-cls\">%1 &#8594; <b>%2</b></div>")
                   .arg(m.classFrom.isEmpty() || !f.deltasAllowed ? kDash : xmlEscape(m.classFrom),
                        m.classTo.isEmpty() ? kDash : xmlEscape(m.classTo));
    // The badge is finished markup from appendMetricCards and follows the escaped meaning
    // unchanged.
    if (!meaning.isEmpty())
        out += QStringLiteral("<div class=\"lg-card-mean\"><b>%1</b> %2%3</div>")
                   .arg(f.t("clr_meaning"), xmlEscape(meaning), badge);
    out += QStringLiteral("</div>");
}

// What the circumference card's value means: a slice's (or the widest plane's) circumference,
// not the tape's, with the tape OFC's percentile and a disagreement with it where known.
QString ofcMeaningText(const Frame& f, bool widestPlane)
{
    // -1 stands for no tape measurement; the tests for > 0.0 treat a stored 0 the same way.
    const double tape = f.patient.value("tapeOfcCm").toDouble(-1.0);
    QString ofcMeaning = f.t(widestPlane ? "clr_widest_plane_circumference_not_tape_measure"
                                         : "clr_summary_slice_circumference_not_tape_measure");
    // The doubt about scale or date is tested first, because a percentile depends on both the size
    // and the age at the scan.
    if (tape > 0.0 && f.suppressStable) {
        ofcMeaning = f.t("clr_scale_date_mismatch_percentile_withheld");
    } else if (tape > 0.0) {
        // The age is taken at the current scan's date. Missing dates or an unknown sex leave the
        // general text in place, since a percentile needs both.
        const double age = cranialreport::monthsBetween(
            QDate::fromString(f.patient.value("birthDate").toString(), QStringLiteral("yyyy-MM-dd")),
            QDate::fromString(f.entry(f.curr).scanDate, QStringLiteral("yyyy-MM-dd")));
        const int sex = cranialreport::parseSex(f.patient.value("gender").toString());
        if (sex >= 0 && age >= 0.0) {
            const cranialreport::OfcReference p = cranialreport::ofcPercentile(tape, age, sex == 1);
            if (p.valid)
                ofcMeaning = f.t("clr_tape_ofc_who_p")
                                 .arg(measure::formatLengthCm(tape, 1), QString::number(p.percentile, 'f', 0));
        }
        // Tape and scan are compared in centimetres, so the scan's millimetres are divided by ten:
        // a tape value of 41.0 and a scan of 430 mm differ by 2.0 cm. Whether that counts as a
        // disagreement is decided by tapeAndScanDisagree, and the remark is added to whichever
        // text was chosen above.
        if (f.circumference.hasTo && cranialreport::tapeAndScanDisagree(tape, f.circumference.to / 10.0))
            ofcMeaning +=
                QStringLiteral(" ") + f.t("csr_tape_scan_disagree")
                                          .arg(measure::formatLengthCm(std::abs(tape - f.circumference.to / 10.0), 1));
    } else if (f.suppressStable) {
        ofcMeaning = f.t("clr_scale_date_mismatch_percentile_withheld");
    } else {
        ofcMeaning += QStringLiteral(" ") + f.t("clr_who_needs_tape_ofc");
    }
    return ofcMeaning;
}

// The four metric cards (CVAI, CVA, CI, OFC); the OFC card names a level other than the summary
// slice's.
void appendMetricCards(const Frame& f, const QJsonObject& summary, bool widestPlane, QString& out)
{
    // Turns a missing current value into -1.0 for the explanatory texts, which could not tell a
    // bare 0.0 from a measured zero.
    const auto current = [](const Metric& m) { return m.hasTo ? m.to : -1.0; };
    QString badge;
    const int ofcSlice = summary.value("ofcSliceMm").toInt();
    // The circumference may be read at another height than the other summary values. With sliceMm
    // 40 and ofcSliceMm 55 the card names the level +55 mm; with equal levels, or a level below 1,
    // there is no badge.
    if (!f.suppressStable && ofcSlice >= 1 && ofcSlice != summary.value("sliceMm").toInt())
        badge = QStringLiteral(" <span class=\"lg-tl-badge\">%1 \u00b7 +%2 %3</span>")
                    .arg(f.t("crp_ofc_level_differs"), measure::formatLength(ofcSlice, 0), measure::lengthUnit());
    out += QStringLiteral("<div class=\"lg-card-row\">");
    appendMetricCard(f, "clr_cvai_asymmetry_index", f.cvai, cranialreport::asymmetryText(current(f.cvai), f.lang),
                     QString(), out);
    appendMetricCard(f, "clr_diagonal_difference_cva", f.diagDiff,
                     cranialreport::diagonalDifferenceText(current(f.diagDiff), f.lang), QString(), out);
    appendMetricCard(f, "clr_cephalic_index_ci", f.ci, cranialreport::cephalicIndexText(current(f.ci), f.lang),
                     QString(), out);
    appendMetricCard(f, "clr_head_circumference_3d_ofc", f.circumference, ofcMeaningText(f, widestPlane), badge, out);
    out += QStringLiteral("</div>");
}

// Where the summary values were read, which came from the cache or were computed here, and the
// stored values the slices overrode.
void appendSummaryNotes(const Frame& f, bool widestPlane, QString& out)
{
    QStringList notes;
    // A level below 1 mm is no real summary height and prints as a dash.
    notes << f.t(widestPlane ? "clr_summary_values_read_above_the_widest_plane"
                             : "clr_summary_values_are_read_from_the")
                 .arg(f.summarySliceMm < 1 ? kDash : measure::formatLength(f.summarySliceMm, 0));
    // The marks beside the card values need an explanation only if they can occur, so the sources
    // of the four metrics are searched over the whole series, not just at the two compared scans.
    bool anyCache = false, anyLocal = false;
    for (const Metric* m : {&f.cvai, &f.ci, &f.diagDiff, &f.circumference})
        for (const QString& s : m->sources) {
            anyCache = anyCache || s == "cache";
            anyLocal = anyLocal || s == "local";
        }
    if (anyCache)
        notes << f.t("clr_a_no_slice_data_analysis_plane");
    if (anyLocal)
        notes << f.t("clr_l_no_cloud_measurement_slice_computed");
    const QJsonArray overrides = f.payload.value("summaryOverrideLog").toArray();
    // The count is followed by the single override texts, where the payload has them. Everything
    // is joined first and escaped once below.
    if (!overrides.isEmpty())
        notes << f.t("clr_1_cached_top_level_value_s").arg(overrides.size());
    for (const QJsonValue& text : f.payload.value("summaryOverrideTexts").toArray())
        notes << text.toString();
    out += QStringLiteral("<div class=\"lg-disclaimer\">") + xmlEscape(notes.join(QStringLiteral(" "))) +
           QStringLiteral("</div>");
}

// A card of two texts (base and current), the change and what it means.
void appendTextCard(const Frame& f, const char* titleKey, const QString& baseText, const QString& currentText,
                    const QString& css, const QString& delta, const QString& meaning, QString& out)
{
    // Only the meaning is escaped here. Both texts, the class and the change go in as finished
    // markup, because the change holds a delta entity; callers escape the payload texts inside
    // them.
    out += QStringLiteral(
               "<div class=\"lg-card\"><div class=\"lg-card-title\">%1 \u00b7 %2</div><div class=\"lg-card-vals\">"
               "<span class=\"mv\">%3</span><span class=\"marr\"> &#8594; </span><span class=\"mv\">%4</span></div>"
               "<div class=\"lg-card-delta %5\">%6</div><div class=\"lg-card-mean\"><b>%7</b> %8</div></div>")
               .arg(f.t(titleKey), comparedScans(f), baseText, currentText, css, delta, f.t("clr_meaning"),
                    xmlEscape(meaning));
}

// The regional pattern of the summary level's quadrants, and its balance's change.
void appendQuadrantCard(const Frame& f, QString& out)
{
    const Lang lang = f.lang;
    // Stays empty without a marked summary slice. Both cells are then empty too, and the card
    // shows dashes with the text for missing quadrant data.
    QJsonObject summaryLevel;
    for (const QJsonValue& v : f.axialSlices)
        if (v.toObject().value("isSummary").toBool()) {
            summaryLevel = v.toObject();
            break;
        }
    const QJsonObject baseCell = summaryLevel.value("perScan").toArray().at(f.base).toObject();
    const QJsonObject currCell = summaryLevel.value("perScan").toArray().at(f.curr).toObject();
    auto reading = [lang](const QJsonObject& o) {
        return o.value("hasData").toBool()
                   ? cranialreport::quadrantInterpretation(o.value("q1").toDouble(), o.value("q2").toDouble(),
                                                           o.value("q3").toDouble(), o.value("q4").toDouble(), lang)
                   : cranialreport::QuadrantInterpretation{};
    };
    auto usable = [](const QJsonObject& o) {
        // A cell can have data and still hold no volume in the quadrants. The small limit stands
        // in for a comparison with zero and keeps such a cell from being read as a balance.
        return o.value("hasData").toBool() && o.value("q1").toDouble() + o.value("q3").toDouble() > 1e-9;
    };
    // The base needs permission for a comparison as well as data. The current cell is shown
    // whenever it can be read.
    const bool baseUsable = usable(baseCell) && f.deltasAllowed;
    const bool currUsable = usable(currCell);
    const auto baseReading = reading(baseCell);
    const auto currReading = reading(currCell);
    auto readingText = [](const cranialreport::QuadrantInterpretation& r) {
        return xmlEscape(r.pattern) + QStringLiteral(" (%1%)").arg(fmt1(r.diagonalBalance));
    };
    QString qDelta = kDash, qCss = QStringLiteral("neu");
    if (currUsable) {
        // With a readable current scan but no usable base, or on a same-day repeat, the card says
        // that nothing was compared. If the current scan has no volumes, the plain dash stays.
        if (!baseUsable || f.testRetest) {
            qDelta = f.t("clr_no_data_not_compared");
        } else {
            const double d = currReading.diagonalBalance - baseReading.diagonalBalance;
            // The balance is a percentage with 100 as perfect symmetry, so a rise is the better
            // direction. From 88 to 94 is +6, beyond the band of 5, and reads as towards symmetry;
            // 88 to 92 is +4 and reads as stable. Exactly 5 already counts as a change.
            const char* word = std::abs(d) < 5 ? "clr_stable_noise_band"
                               : d > 0         ? "clr_towards_symmetry"
                                               : "clr_away_from_symmetry";
            qDelta = QStringLiteral("&#916; %1 %2 \u00b7 %3")
                         .arg(f.t("clr_balance"),
                              (d >= 0 ? QStringLiteral("+") : QString()) + fmt1(d) + QStringLiteral(" %"), f.t(word));
            // Must use the same limit as the word above, or colour and wording would contradict
            // each other.
            qCss = std::abs(d) < 5 ? "neu" : d > 0 ? "neg" : "pos";
        }
    }
    appendTextCard(
        f, "clr_regional_pattern_quadrants", baseUsable ? readingText(baseReading) : kDash,
        currUsable ? readingText(currReading) : kDash, qCss, qDelta,
        f.t(currUsable ? "clr_diagonal_balance_100_perfect_symmetry_the" : "clr_no_quadrant_volume_data_on_the"), out);
}

// The ear's forward shift at both scans and its change.
void appendEarShiftCard(const Frame& f, QString& out)
{
    auto tpdText = [&f](const QJsonObject& tpd) {
        // The markers are numbered out of reading order: %4 is the unit and stands before the side
        // in brackets, which is %3.
        return QStringLiteral("%1\u00b0 / %2 %4 (%3)")
            .arg(fmt1(tpd.value("angleDeg").toDouble()), measure::formatLength(tpd.value("offsetMm").toDouble(), 1),
                 f.t(tpd.value("rightForward").toBool() ? "csr_right_forward" : "csr_left_forward"),
                 measure::lengthUnit());
    };
    const QJsonObject baseTpd = f.entry(f.base).tpd;
    const QJsonObject currTpd = f.entry(f.curr).tpd;
    const bool baseTpdUsable = !baseTpd.isEmpty() && f.deltasAllowed;
    QString tDelta = kDash, tCss = QStringLiteral("neu");
    // On a same-day repeat or with a doubtful scale both shifts are still shown, but the change
    // remains a dash.
    if (baseTpdUsable && !currTpd.isEmpty() && !f.testRetest && !f.suppressStable) {
        const double d = currTpd.value("offsetMm").toDouble() - baseTpd.value("offsetMm").toDouble();
        // From 1 mm on, in either direction, the card speaks of a measurement change and takes
        // kind 1, "unc". The shift is an estimate, so the change is not rated as better or worse.
        const bool changed = std::abs(d) >= 1.0;
        tDelta = QStringLiteral("&#916; %1 %2 \u00b7 %3")
                     .arg(signedLength(d), measure::lengthUnit(),
                          f.t(changed ? "clr_measurement_change" : "clr_stable_noise_band"));
        tCss = changeClass(changed ? 1 : 0);
    }
    appendTextCard(f, "clr_tpd_tragus_forward_shift", baseTpdUsable ? tpdText(baseTpd) : kDash,
                   currTpd.isEmpty() ? kDash : tpdText(currTpd), tCss, tDelta,
                   f.t("clr_estimated_ear_level_front_back_shift"), out);
}

// The head's height over the ear plane at both scans and its change.
void appendHeadHeightCard(const Frame& f, QString& out)
{
    // Setting the base to 0 where no change is allowed does two things at once: heightText shows a
    // dash for it, and the condition below skips the change.
    const double b = f.deltasAllowed ? f.entry(f.base).headHeightMm : 0.0;
    const double c = f.entry(f.curr).headHeightMm;
    auto heightText = [](double mm) {
        return mm > 0.0 ? measure::formatLength(mm, 1) + QStringLiteral(" ") + measure::lengthUnit() : kDash;
    };
    QString hDelta = kDash, hCss = QStringLiteral("neu");
    if (b > 0.0 && c > 0.0 && !f.testRetest && !f.suppressStable) {
        const double d = c - b;
        // Wording and colour both take the band of 2.0 mm and have to be changed together. From
        // 118 to 121 is +3, which changeKind rates as 2 and changeClass turns into "neg".
        hDelta = QStringLiteral("&#916; %1 %2 \u00b7 %3")
                     .arg(signedLength(d), measure::lengthUnit(),
                          xmlEscape(cranialreport::volumeChangeText(d, 2.0, f.lang)));
        hCss = changeClass(changeKind(d, 2.0));
    }
    appendTextCard(f, "clr_head_height_earvertex", heightText(b), heightText(c), hCss, hDelta,
                   f.t("clr_height_from_the_ear_frankfurt_plane"), out);
}

void appendComparability(const Frame& f, QString& out)
{
    // Without rows the whole block is left out, heading included, so no empty table appears.
    const QJsonArray rows = f.comparability.value("rows").toArray();
    if (rows.isEmpty())
        return;
    out += QStringLiteral("<div class=\"lg-block\"><div class=\"lg-block-h\">") + f.t("clr_comparability") +
           QStringLiteral("</div><table class=\"cmp-tbl\"><tbody>");
    for (const QJsonValue& v : rows) {
        const QJsonObject r = v.toObject();
        const bool ok = r.value("ok").toBool();
        // A row without an ok flag counts as not met and gets the warning sign.
        out += QStringLiteral("<tr class=\"%1\"><td>%2</td><td>%3</td><td class=\"st\">%4</td></tr>")
                   .arg(ok ? "ok" : "bad", xmlEscape(r.value("label").toString()),
                        xmlEscape(r.value("value").toString()), ok ? "&#10003;" : "&#9888;");
    }
    out += QStringLiteral("</tbody></table></div>");
}

void appendCards(const Frame& f, QString& out)
{
    // The summary of the current scan decides on the wording for the circumference. Past the end
    // of the list the object is empty, ofcCm is then no number, and the ordinary summary-slice
    // text applies.
    const QJsonObject summary = f.summaries.at(f.curr).toObject();
    // A current head widest at or below the ear plane: the card holds each scan's widest plane.
    const bool widestPlane = summary.value("ofcCm").isDouble() && summary.value("ofcSliceMm").toInt() <= 0;
    appendMetricCards(f, summary, widestPlane, out);
    appendSummaryNotes(f, widestPlane, out);
    out += QStringLiteral("<div class=\"lg-card-row\">");
    appendQuadrantCard(f, out);
    appendEarShiftCard(f, out);
    appendHeadHeightCard(f, out);
    out += QStringLiteral("</div>");
    appendComparability(f, out);
}

QList<double> metricChartValues(const Metric& m)
{
    QList<double> values;
    // Gaps become NaN because readMetric stores 0.0 for them, and a 0 would look like a measured
    // point. Lengths are converted here, so the limits that go into the same chart must be in the
    // display unit too.
    for (int i = 0; i < m.values.size(); ++i)
        values << (!m.hasValue[i]   ? std::numeric_limits<double>::quiet_NaN()
                   : m.unit == "mm" ? measure::toDisplayLength(m.values[i])
                                    : m.values[i]);
    return values;
}

double metricBaseline(const Metric& m)
{
    // The baseline is the base scan's value in the same unit as the chart values, or NaN when that
    // scan has none.
    if (!m.hasFrom)
        return std::numeric_limits<double>::quiet_NaN();
    return m.unit == "mm" ? measure::toDisplayLength(m.from) : m.from;
}

double quadrantVolume(const QJsonObject& o, const char* key)
{
    // Volumes are stored in cubic millimetres. 250000 becomes 250 cm3, and the unit setting is
    // applied to that figure.
    return measure::toDisplayVolume(o.value(key).toDouble() * 0.001);
}

// Trajectory, automatic summary, disclaimer and the trend charts page.
void appendTrends(const Frame& f, QString& out)
{
    const Lang lang = f.lang;
    QList<QPointF> points;
    for (const QJsonValue& v : f.trajectory) {
        const QJsonArray pair = v.toArray();
        // An item counts as a point only if it is an array of exactly two numbers' length, age
        // first and CVAI second; other shapes are skipped and show up in the count of plotted
        // scans below.
        if (v.isArray() && pair.size() == 2)
            points << QPointF(pair.at(0).toDouble(), pair.at(1).toDouble());
    }
    QList<double> ages;
    bool anyAge = false;
    // Starts false for an empty series, so a report without scans does not claim to have an age
    // axis.
    bool allAges = f.n > 0;
    for (const ScanEntry& e : f.entries) {
        ages << e.ageMonths;
        anyAge = anyAge || e.ageMonths >= 0.0;
        allAges = allAges && e.ageMonths >= 0.0;
    }
    const bool ruler = f.treatment.value("showHelmetRuler").toBool();
    // The block appears for plotted points or for a ruler that has at least one age to mark. In
    // the second case without points, a text takes the place of the trajectory.
    if (!points.isEmpty() || (anyAge && ruler)) {
        out += QStringLiteral("<div class=\"lg-block\"><div class=\"lg-block-h\">") +
               f.t("clr_cvai_trajectory_age_context") + QStringLiteral("</div>");
        if (!points.isEmpty()) {
            out += cranialreport::internal::ageCvaiTrajectorySvg(points, lang);
            // The two arg calls fill %1 with the scan count and then %2 with the plotted points,
            // whatever the order of the markers in the sentence. It tells the reader why a scan
            // has no dot.
            if (points.size() < f.n)
                out += QStringLiteral("<div class=\"agectx-sub\">") +
                       f.t("clr_2_of_1_scans_plotted_with").arg(f.n).arg(points.size()) + QStringLiteral("</div>");
        } else {
            out += QStringLiteral("<div class=\"chart-empty\">") + f.t("clr_no_scan_has_both_age_and") +
                   QStringLiteral("</div>");
        }
        if (anyAge && ruler)
            out +=
                QStringLiteral("<div class=\"agectx-sub\">%1 %2</div>")
                    .arg(xmlEscape(f.treatment.value("helmetWindowText").toString()), f.t("clr_each_tick_is_a_scan")) +
                cranialreport::internal::ageTimelineSvg(ages, lang, QString());
        out += QStringLiteral("</div>");
    }

    // A payload without this key gets the summary; it has to be switched off explicitly.
    if (f.payload.value("includeAutoSummary").toBool(true)) {
        out += QStringLiteral("<div class=\"clin-outer\"><div class=\"clin-box\"><div class=\"box-hdr\">") +
               f.t("clr_clinical_assessment_automatic_summary") + QStringLiteral("</div><div class=\"clin-note\">");
        const QJsonArray sections = f.payload.value("narrativeSections").toArray();
        // The sentences carry <b> markup around values; the values they hold (a free-typed
        // treatment label among them) were escaped where they entered them, here.
        auto sentencesOf = [](const QJsonArray& a) {
            QStringList s;
            for (const QJsonValue& v : a)
                s << v.toString();
            return s.join(QStringLiteral(" "));
        };
        // Sections with headings are preferred, and the flat list of sentences is used only when
        // there are none, so the same narrative is not printed twice.
        if (sections.isEmpty()) {
            out += sentencesOf(f.payload.value("narrative").toArray());
        } else {
            for (const QJsonValue& v : sections) {
                const QJsonObject s = v.toObject();
                out += QStringLiteral("<div class=\"clin-sec\"><b>%1</b> %2</div>")
                           .arg(xmlEscape(s.value("heading").toString()), sentencesOf(s.value("sentences").toArray()));
            }
        }
        out += QStringLiteral("</div></div></div>");
    }
    out += QStringLiteral("<div class=\"lg-disclaimer\">") + xmlEscape(f.t("cri_automatic_text_is_not_proof_of")) +
           QStringLiteral("</div>");

    QList<double> xs;
    // One unknown age moves the whole axis to the scan order. Ages of 4.2, unknown and 7.0 give
    // the positions 1, 2 and 3, since mixing months with positions, or plotting the -1, would put
    // points in the wrong place.
    for (int i = 0; i < f.n; ++i)
        xs << (allAges ? f.entries[i].ageMonths : double(i + 1));
    const QString xTitle = f.t(allAges ? "clr_age_months" : "clr_scan_order");
    out += QStringLiteral("<div class=\"charts-page\"><div class=\"charts-hdr\">") +
           f.t("clr_progress_trends_one_value_per_scan") + QStringLiteral("</div><div class=\"charts-grid\">");
    // The margin is a fraction of the range, while the normal band, the smallest span and the
    // noise are in the unit of the plotted values. The captured positions and axis title are
    // shared by the four charts.
    auto chart = [&](const Metric& m, const QString& title, const QString& subtitle, const QString& yTitle,
                     double margin, double low, double high, double minSpan, double noise) {
        cranialreport::internal::SeriesChart c;
        c.title = title;
        c.subtitle = subtitle;
        c.yTitle = yTitle;
        c.xTitle = xTitle;
        c.xs = xs;
        c.series = {{f.t("clr_follow_up"), QStringLiteral("#0f766e"), metricChartValues(m)}};
        c.marginFraction = margin;
        c.normalLow = low;
        c.normalHigh = high;
        c.minSpan = minSpan;
        c.noise = noise;
        c.baseline = metricBaseline(m);
        out += cranialreport::internal::seriesChartSvg(c, lang);
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The normal band runs from 0 to 3.5 and the noise is 0.5, the same numbers that the subtitle
    // prints. The values appear twice in the call and must be changed in both places.
    chart(f.cvai, f.t("clr_cvai_over_time"),
          f.t("clr_cvai_long_short_diagonal_short_100").arg(measure::number(3.5, 1), measure::number(0.5, 1)),
          QStringLiteral("CVAI %"), 0.12, 0.0, 3.5, 5.0, 0.5);
    chart(f.ci, f.t("clr_cephalic_index_ci_over_time"),
          f.t("clr_ci_ml_ap_100_green_band").arg(QStringLiteral("75"), QStringLiteral("85"), measure::number(0.5, 1)),
          QStringLiteral("CI %"), 0.08, 75.0, 85.0, 10.0, 0.5);
    // No normal band is given, hence the two NaN limits. The span and the noise are converted
    // because the plotted values are in the display unit; for CVAI and CI above no conversion is
    // needed.
    chart(f.diagDiff, f.t("clr_diagonal_difference_cva_mm_over_time"),
          f.t("clr_diagonal_1_diagonal_2_mm_expected").arg(measure::formatLength(1.0, 1)),
          QStringLiteral("CVA (%1)").arg(measure::lengthUnit()), 0.1, nan, nan, measure::toDisplayLength(5.0),
          measure::toDisplayLength(1.0));
    chart(f.circumference, f.t("clr_slice_circumference_mm_over_time"),
          f.t("clr_circumference_of_the_summary_slice_plane"), f.t("csr_circumference_mm"), 0.06, nan, nan,
          measure::toDisplayLength(30.0), measure::toDisplayLength(2.0));

    QJsonObject baseCell, currCell;
    for (const QJsonValue& v : f.axialSlices)
        if (v.toObject().value("isSummary").toBool()) {
            baseCell = v.toObject().value("perScan").toArray().at(f.base).toObject();
            currCell = v.toObject().value("perScan").toArray().at(f.curr).toObject();
        }
    // Follows the rule of the quadrant card: the base needs data, some volume in Q1 and Q3, and
    // permission for a comparison. The current scan needs only the first two, and without either
    // the bar chart is left out.
    const bool showBase = baseCell.value("hasData").toBool() &&
                          quadrantVolume(baseCell, "q3") + quadrantVolume(baseCell, "q1") > 1e-9 && f.deltasAllowed;
    const bool showCurr =
        currCell.value("hasData").toBool() && quadrantVolume(currCell, "q3") + quadrantVolume(currCell, "q1") > 1e-9;
    if (showBase || showCurr) {
        QList<cranialreport::internal::ChartSeries> series;
        auto quads = [](const QJsonObject& o) {
            return QList<double>{quadrantVolume(o, "q1"), quadrantVolume(o, "q2"), quadrantVolume(o, "q3"),
                                 quadrantVolume(o, "q4")};
        };
        if (showBase)
            series.push_back({xmlEscape(f.entry(f.base).label), f.entry(f.base).color, quads(baseCell)});
        // The current scan takes the teal of the trend lines and the base its own colour from the
        // payload. The labels are escaped before they enter the series.
        if (showCurr)
            series.push_back({xmlEscape(f.entry(f.curr).label), QStringLiteral("#0f766e"), quads(currCell)});
        out += cranialreport::internal::barChartCardSvg(f.t("clr_quadrant_volumes_cm3_summary_slice"),
                                                        f.t("clr_q1_front_right_q2_front_left"), measure::volumeUnit(),
                                                        {"Q1", "Q2", "Q3", "Q4"}, series, lang);
    }
    out += QStringLiteral("</div><div class=\"chart-note\">") + xmlEscape(f.t("clr_reading_note_each_dot_is_one")) +
           QStringLiteral("</div></div>");
}

void appendViews(const Frame& f, QString& out)
{
    struct View {
        // Name of the picture in the payload's view object, followed by the dictionary key of its
        // caption. The table's order is the order of the pictures in the row.
        const char* member;
        const char* caption;
    };
    static const View kViews[] = {{"top", "clr_top_vertex"},
                                  {"front", "csr_front"},
                                  {"back", "csr_back"},
                                  {"right", "clr_right_side"},
                                  {"left", "clr_left_side"}};
    const QString title = f.t("clr_model_views_per_scan");
    out +=
        QStringLiteral("<div class=\"views-page\"><div class=\"views-page-title\">") + title + QStringLiteral("</div>");
    for (int i = 0; i < f.n; ++i) {
        const ScanEntry& e = f.entries[i];
        // Three scans share a page. The page is closed and the next one opened before the 4th, 7th
        // and so on, and i > 0 keeps an empty page from coming first.
        if (i > 0 && i % 3 == 0)
            out += QStringLiteral("</div><div class=\"views-page\"><div class=\"views-page-title\">") + title +
                   QStringLiteral("</div>");
        QString badge;
        // A scan whose views were captured here shows only that badge; the alignment warning is
        // tested second.
        if (e.viewsLocal)
            badge = QStringLiteral(" <span class=\"lg-tl-badge local\">%1</span>").arg(f.t("clr_local_capture"));
        else if (e.needsAlignment)
            badge = QStringLiteral(" <span class=\"lg-tl-badge bad\">%1</span>").arg(f.t("clr_alignment_required"));
        out += QStringLiteral("<div class=\"lg-scan-hdr\"><span class=\"lg-tl-dot\" style=\"background:") + e.color +
               QStringLiteral("\"></span>") + xmlEscape(e.label) + QStringLiteral(" \u00b7 ") +
               xmlEscape(scanDateText(e)) + badge + QStringLiteral("</div><div class=\"lg-views-row\">");
        const QJsonObject views = f.views.at(i).toObject();
        for (const View& v : kViews) {
            const QString image = views.value(v.member).toString();
            out += QStringLiteral("<div class=\"mi\">");
            // A missing picture still gets its cell with a reason, so the five views stay in the
            // same columns for each scan.
            if (image.isEmpty())
                out += QStringLiteral("<div class=\"mi-placeholder\">") +
                       f.t(e.needsAlignment ? "clr_alignment_required_no_view_rendered" : "clr_no_image_available") +
                       QStringLiteral("</div>");
            else
                out += QStringLiteral("<img src=\"") + image + QStringLiteral("\"/>");
            out += QStringLiteral("<div class=\"mi-lbl\">") + f.t(v.caption) + QStringLiteral("</div></div>");
        }
        out += QStringLiteral("</div>");
    }
    bool anyMirror = false;
    // The mirror row appears if at least one scan has a figure. The others then get a placeholder,
    // which keeps the scans side by side in their order.
    for (const ScanEntry& e : f.entries)
        anyMirror = anyMirror || !e.mirror.isEmpty();
    if (anyMirror) {
        out += QStringLiteral("<div class=\"lg-scan-hdr\">") + f.t("clr_symmetry_mirror_per_scan_summary_slice") +
               QStringLiteral("</div><div class=\"lg-views-row\">");
        for (const ScanEntry& e : f.entries) {
            out += QStringLiteral("<div class=\"mi\">");
            if (e.mirror.isEmpty())
                out +=
                    QStringLiteral("<div class=\"mi-placeholder\">") + f.t("clr_no_contour") + QStringLiteral("</div>");
            else
                out += QStringLiteral("<img src=\"") + e.mirror.value("img").toString() + QStringLiteral("\"/>");
            // what is ready for output: the region name is escaped here and the dash needs no
            // escaping, so only the label is escaped below.
            const QString what = e.mirror.isEmpty()
                                     ? kDash
                                     : f.t("clr_max_diff_1_mm_2")
                                           .arg(measure::formatLength(e.mirror.value("maxDiffMm").toDouble(), 1),
                                                xmlEscape(e.mirror.value("region").toString()));
            out += QStringLiteral("<div class=\"mi-lbl\">%1 \u00b7 %2</div></div>").arg(xmlEscape(e.label), what);
        }
        out += QStringLiteral("</div><div class=\"chart-note\">") +
               xmlEscape(f.t("clr_reading_note_the_contour_is_mirrored")) + QStringLiteral("</div>");
    }
    out += QStringLiteral("</div>");
}

void appendPhotos(const Frame& f, QString& out)
{
    bool any = false;
    // Looks for photos before writing anything, so a series without them gets no page at all.
    for (const QJsonValue& v : f.photos)
        any = any || !v.toArray().isEmpty();
    if (!any)
        return;
    out += QStringLiteral("<div class=\"photo-page\"><div class=\"photo-page-title\">") +
           f.t("clr_manual_photo_captures_chronological") + QStringLiteral("</div>");
    for (int i = 0; i < f.n; ++i) {
        const QJsonArray photos = f.photos.at(i).toArray();
        if (photos.isEmpty())
            continue;
        out += QStringLiteral("<div class=\"photo-compare-heading\">%1 \u00b7 %2</div><div class=\"photo-grid\">")
                   .arg(xmlEscape(f.entries[i].label), xmlEscape(f.entries[i].dateText));
        for (const QJsonValue& v : photos) {
            const QString name = v.toObject().value("name").toString();
            const QString url = v.toObject().value("url").toString();
            // Pictures named as slices do not belong among the photos, and an entry without a
            // picture would leave an empty frame, so both are passed over.
            if (name.startsWith(QStringLiteral("slice")) || url.isEmpty())
                continue;
            // A name outside the five known views is used as its own caption. It comes from the
            // payload and is escaped below with the rest.
            const QString label = name == "front"   ? f.t("csr_front")
                                  : name == "back"  ? f.t("csr_back")
                                  : name == "right" ? f.t("clr_right_side")
                                  : name == "left"  ? f.t("clr_left_side")
                                  : name == "top"   ? f.t("clr_top")
                                                    : name;
            out += QStringLiteral("<div class=\"photo-cell\"><img src=\"") + url +
                   QStringLiteral("\"/><div class=\"photo-cell-lbl\">") + xmlEscape(label) +
                   QStringLiteral("</div></div>");
        }
        out += QStringLiteral("</div>");
    }
    out += QStringLiteral("</div>");
}

// Decides how a value is converted for display: lengths and volumes follow the unit setting, an
// index is printed as it is.
enum class RowFormat { Length, Index, Volume };
// Decides how a change in the row is judged and coloured in appendDeltaCell. Cva and Cvai also
// change what counts as a value in appendSliceRow.
enum class RowRule { Plain, Growth, Ci, Cva, Cvai };
struct SliceTableRow {
    // The heading's dictionary key, then the member of a perScan cell, which must match the
    // payload's spelling: with an unknown member the row shows dashes.
    const char* labelKey;
    const char* key;
    // Multiplies the stored value before it is tested, compared or printed. Volumes use 0.001 to
    // get from cubic millimetres to cubic centimetres, so their limits for a change are in cubic
    // centimetres.
    double scale;
    RowFormat format;
    RowRule rule;
};

QString formatTableValue(const SliceTableRow& row, double x)
{
    // Index values return early because their single decimal does not depend on the unit setting,
    // while the decimals of lengths and volumes are chosen for the unit shown.
    if (row.format == RowFormat::Index)
        return measure::number(x, 1);
    const double shown = row.format == RowFormat::Length ? measure::toDisplayLength(x) : measure::toDisplayVolume(x);
    return measure::number(shown, measure::displayDecimals(1));
}

// The slice pages' title bar and the legend of the scans' contour colours.
void appendContourLegend(const Frame& f, const QString& title, QString& out)
{
    // Opens the first slice page and leaves it open; appendSlicePages adds the cards and closes
    // it.
    out += QStringLiteral("<div class=\"slice-page\"><div class=\"sbar\">") + title +
           QStringLiteral("</div><div class=\"leg-bar\"><div class=\"leg-title\">") + f.t("clr_contour_colours") +
           QStringLiteral("</div>");
    for (const ScanEntry& e : f.entries)
        out += QStringLiteral(
                   "<div class=\"leg-item\"><div class=\"leg-line\" style=\"border-top-color:%1;border-top-style:solid;"
                   "border-top-width:%2\"></div><span>%3 \u00b7 %4</span></div>")
                   .arg(e.color, e.isCurrent ? "1.1mm" : "0.6mm", xmlEscape(e.label), xmlEscape(e.dateText));
    out += QStringLiteral("<div class=\"leg-item\"><span>") + f.t("clr_thin_grey_old_bold_teal_current") +
           QStringLiteral("</span></div></div>");
}

// The slice card's heading: its height above the ear plane, the level's name, and whether it
// is the summary or the automatic widest slice.
QString sliceHeading(const Frame& f, const QJsonObject& slice, int level)
{
    const QString levelName = cranialreport::sliceLevelName(level, f.headTopMm, f.lang);
    QString h = f.t("clr_1_mm_ear_plane").arg(measure::formatLength(level, 0));
    if (!levelName.isEmpty())
        h += QStringLiteral(" \u00b7 ") + levelName;
    // The star goes in front of the heading and the remark behind it. A slice can be both the
    // summary and the widest one, and then carries both remarks.
    if (slice.value("isSummary").toBool())
        h = QStringLiteral("\u2605 ") + h + f.t("clr_summary_slice");
    if (slice.value("isAutoMax").toBool())
        h += f.t("clr_automatic_max_circumference");
    return h;
}

// The slice table's head: a column per scan (its level where it differs, and where its figures
// come from) and the change columns.
void appendSliceTableHead(const Frame& f, const QJsonObject& slice, int level, QString& out)
{
    const QJsonArray mmPerScan = slice.value("mmPerScan").toArray();
    const QJsonArray perScan = slice.value("perScan").toArray();
    out += QStringLiteral("<table class=\"smtbl lgtbl\"><thead><tr><th>") + f.t("csr_measurement") +
           QStringLiteral("</th>");
    for (int j = 0; j < f.n; ++j) {
        const ScanEntry& e = f.entries[j];
        QString extra;
        // A scan without its own height gets -1 and no extra line. If a scan was cut at 42 while
        // the card stands for 40, its column shows +42, so the reader knows that the figures
        // belong to another level.
        const int mm = mmPerScan.at(j).toInt(-1);
        if (mm > 0 && mm != level)
            extra = QStringLiteral("<br/>+%1 %2").arg(measure::formatLength(mm, 0), measure::lengthUnit());
        // Figures computed here are marked per slice, and this mark takes the place of the scan's
        // general data source, which would not apply to them.
        if (perScan.at(j).toObject().value("source").toString() == "local")
            extra += QStringLiteral("<br/><span class=\"lg-tl-badge local\">%1</span>").arg(f.t("clr_local_calc"));
        else if (!e.dataSourceLabel.isEmpty())
            extra += QStringLiteral("<br/><span class=\"lg-tl-badge\">%1%2</span>")
                         .arg(xmlEscape(e.dataSourceLabel),
                              e.snapshotId.isEmpty() ? QString()
                                                     : QStringLiteral(" \u00b7 ") + xmlEscape(e.snapshotId.left(8)));
        out += QStringLiteral("<th><span class=\"dot\" style=\"background:%1\"></span>%2<br/>%3%4</th>")
                   .arg(e.color, xmlEscape(e.label), xmlEscape(e.dateText), extra);
    }
    // Two scans need a single change column. Otherwise there are two, from the base and from the
    // previous scan, and appendSliceRow has to follow the same condition so that head and rows
    // have equally many cells.
    if (f.n == 2)
        out += QStringLiteral("<th>\u0394 %1\u2192%2</th></tr></thead><tbody>")
                   .arg(xmlEscape(f.entry(f.base).label), xmlEscape(f.entry(f.curr).label));
    else
        out += QStringLiteral("<th>%1</th><th>%2</th></tr></thead><tbody>").arg(f.t("clr_base"), f.t("clr_prev"));
}

// The change from the scan at index to the current one in a row, coloured by the row's rule;
// a dash where either has no value or changes are not shown.
void appendDeltaCell(const Frame& f, const SliceTableRow& row, const QList<bool>& has, const QList<double>& values,
                     int index, QString& out)
{
    // The order of the tests matters: values is read with plain indexes below, so the current
    // position and the index are checked here first. An index of -1 means that the caller found no
    // scan to compare with, and a scan is not compared with itself.
    if (!f.deltasAllowed || f.curr >= f.n || !has.value(f.curr) || index < 0 || index == f.curr || !has.value(index)) {
        out += QStringLiteral("<td class=\"vd neu\">\u2014</td>");
        return;
    }
    // The difference is in the row's scaled unit, before conversion for display, so the limits
    // below do not move with the unit setting.
    const double d = values[f.curr] - values[index];
    cranialreport::ChangeDirection direction = cranialreport::ChangeDirection::Stable;
    switch (row.rule) {
    case RowRule::Plain:
        // Plain measures have no better or worse direction. A change of 1.0 or more, in mm or cm3,
        // is marked as uncertain, which only says that it exceeds the noise.
        direction =
            std::abs(d) >= 1.0 ? cranialreport::ChangeDirection::Uncertain : cranialreport::ChangeDirection::Stable;
        break;
    case RowRule::Growth:
        // The band is 2.0 in the row's unit: 2 mm for the circumference and 2 cm3 for the slab
        // volume. Growth is expected in both, so a rise takes the better class.
        direction = static_cast<cranialreport::ChangeDirection>(changeKind(d, 2.0));
        break;
    case RowRule::Ci:
    case RowRule::Cva:
    case RowRule::Cvai: {
        const auto kind = row.rule == RowRule::Ci    ? cranialreport::MeasureKind::CephalicIndex
                          : row.rule == RowRule::Cva ? cranialreport::MeasureKind::Cva
                                                     : cranialreport::MeasureKind::Cvai;
        // These three measures are judged by the shared rules of compareMeasure, which receives
        // the older value first. Swapping the two would turn better into worse.
        direction = cranialreport::compareMeasure(kind, values[index], values[f.curr], true, true).direction;
        break;
    }
    }
    QString css = changeClass(static_cast<int>(direction));
    const ScanEntry& a = f.entries[index];
    const ScanEntry& c = f.entries[f.curr];
    // Equal date texts count as the same day only if both are the scans' own dates. Two missing
    // dates are equal as well, hence the test for an empty text.
    const bool sameDay = !a.dateIsFallback && !c.dateIsFallback && !a.scanDate.isEmpty() && a.scanDate == c.scanDate;
    // On the same day, or with a doubtful scale, a change keeps its number but loses its rating:
    // it is "unc" beyond the noise and "neu" within it. CI and CVAI are ratios in which a common
    // scale factor cancels out, so a doubtful scale alone leaves their colours as they are.
    if (sameDay || (f.suppressStable && row.rule != RowRule::Ci && row.rule != RowRule::Cvai))
        css = direction != cranialreport::ChangeDirection::Stable ? "unc" : "neu";
    out += QStringLiteral("<td class=\"vd %1\">%2</td>")
               .arg(css, (d > 0.0 ? QStringLiteral("+") : QString()) + formatTableValue(row, d));
}

// One measure's row of the slice table: its value per scan and its change from the base scan
// (and from the previous scan with a value, for more than two scans).
void appendSliceRow(const Frame& f, const SliceTableRow& row, const QJsonObject& slice, int level, QString& out)
{
    const QJsonArray perScan = slice.value("perScan").toArray();
    QList<bool> has;
    QList<double> values;
    for (int j = 0; j < f.n; ++j) {
        const QJsonObject cell = perScan.at(j).toObject();
        const bool data = cell.value("hasData").toBool();
        const double v = cell.value(row.key).toDouble() * row.scale;
        // A CVA of 0 and a CVAI of 0 are measured values (equal diagonals); only
        // a missing key or the "not computable" -1 is no value.
        const bool value =
            data &&
            (row.rule == RowRule::Cva || row.rule == RowRule::Cvai ? cell.contains(row.key) && v >= 0.0 : v > 1e-9);
        has << value;
        values << v;
    }
    QString label = f.t(row.labelKey);
    // The slab volume names its range from the slice's lower limit up to the card's level, since
    // volumes of different slabs mean different things.
    if (row.rule == RowRule::Growth && row.format == RowFormat::Volume)
        label += f.t("clr_1_2_mm")
                     .arg(measure::formatLength(slice.value("slabFromMm").toInt(), 0), measure::formatLength(level, 0));
    out += QStringLiteral("<tr><td>") + label + QStringLiteral("</td>");
    for (int j = 0; j < f.n; ++j)
        out += has[j] ? QStringLiteral("<td class=\"vv\">") + formatTableValue(row, values[j]) + QStringLiteral("</td>")
                      : QStringLiteral("<td class=\"vmuted\">\u2014</td>");
    // A base scan without a value in this row is passed as -1 and gives a dash. No other scan
    // takes its place, because the column's heading promises the base.
    appendDeltaCell(f, row, has, values, has.value(f.base) ? f.base : -1, out);
    if (f.n != 2) {
        int p = -1;
        // Walks back from the current scan to the nearest one with a value. With values at scans
        // 1, 2 and 4 of four, the change is taken from scan 2, and with no earlier value p stays
        // -1 and a dash is printed.
        for (int j = f.curr - 1; j >= 0; --j)
            if (has.value(j)) {
                p = j;
                break;
            }
        appendDeltaCell(f, row, has, values, p, out);
    }
    out += QStringLiteral("</tr>");
}

void appendSlicePages(const Frame& f, QString& out)
{
    if (f.axialSlices.isEmpty())
        return;
    // The order here is the order of the rows in the printed table.
    static const SliceTableRow kRows[] = {
        {"csr_circumference_mm", "circumference", 1, RowFormat::Length, RowRule::Growth},
        {"clr_ap_mm", "ap", 1, RowFormat::Length, RowRule::Plain},
        {"clr_ml_mm", "ml", 1, RowFormat::Length, RowRule::Plain},
        {"clr_diagonal_1_mm", "diagonal1", 1, RowFormat::Length, RowRule::Plain},
        {"clr_diagonal_2_mm", "diagonal2", 1, RowFormat::Length, RowRule::Plain},
        {"clr_ci", "ci", 1, RowFormat::Index, RowRule::Ci},
        {"clr_cva_diagonal_diff_mm", "cva", 1, RowFormat::Length, RowRule::Cva},
        {"clr_cvai", "cvai", 1, RowFormat::Index, RowRule::Cvai},
        {"clr_slab_volume_cm3", "vol", 0.001, RowFormat::Volume, RowRule::Growth},
        {"clr_q1_front_r_cm3", "q1", 0.001, RowFormat::Volume, RowRule::Plain},
        {"clr_q2_front_l_cm3", "q2", 0.001, RowFormat::Volume, RowRule::Plain},
        {"clr_q3_back_l_cm3", "q3", 0.001, RowFormat::Volume, RowRule::Plain},
        {"clr_q4_back_r_cm3", "q4", 0.001, RowFormat::Volume, RowRule::Plain},
    };
    const QString title = f.t("clr_slice_analysis_longitudinal_comparison");
    // The table grows by one column per scan, so from five scans on a page holds two cards and
    // their overlay gets the wide layout. The test for perPage == 2 below relies on this link.
    const int perPage = f.n <= 4 ? 3 : 2;
    appendContourLegend(f, title, out);
    for (int k = 0; k < f.axialSlices.size(); ++k) {
        const QJsonObject slice = f.axialSlices.at(k).toObject();
        // With three cards to a page, the slices at index 3 and 6 start new ones. The contour
        // legend stands only on the first page, which appendContourLegend opened.
        if (k > 0 && k % perPage == 0)
            out += QStringLiteral("</div><div class=\"slice-page\"><div class=\"sbar\">") + title +
                   QStringLiteral("</div>");
        const int level = slice.value("nominalMm").toInt();
        out += QStringLiteral(
                   "<div class=\"slice-card\"><div class=\"slice-card-hdr\">%1 %2</div><div class=\"slice-body\">"
                   "<div class=\"lg-caveat\">%3</div>")
                   .arg(f.t("clr_slice"), xmlEscape(sliceHeading(f, slice, level)),
                        xmlEscape(f.t("cri_contours_assume_a_shared_frankfurt_alignment")));
        const QString overlay = slice.value("overlaySvg").toString();
        // A missing overlay has two explanations: no contour could be drawn, or there is no base
        // to lay the current contour over. deltasAllowed tells them apart.
        if (overlay.isEmpty())
            out +=
                QStringLiteral("<div class=\"lg-ovl\"><div class=\"mi-placeholder\">%1</div></div>")
                    .arg(f.t(f.deltasAllowed ? "clr_no_contour_rendered" : "clr_basis_is_current_overlay_not_drawn"));
        else
            out += QStringLiteral("<div class=\"lg-ovl") + (perPage == 2 ? QStringLiteral(" lg-ovl-wide") : QString()) +
                   QStringLiteral("\">") + overlay + QStringLiteral("</div>");
        appendSliceTableHead(f, slice, level, out);
        for (const SliceTableRow& row : kRows)
            appendSliceRow(f, row, slice, level, out);
        out += QStringLiteral("</tbody></table></div><div class=\"chart-note\">") +
               xmlEscape(f.t("clr_reading_note_thin_grey_contour_older")) + QStringLiteral("</div></div>");
    }
    out += QStringLiteral("</div>");
}

void appendGuide(const Frame& f, QString& out)
{
    out += QStringLiteral("<div class=\"guide-page\"><div class=\"guide-title\">") +
           f.t("clr_measurement_guide_and_notes") +
           QStringLiteral(
               "</div><table class=\"gtbl\"><thead><tr><th style=\"width:14mm\">%1</th><th style=\"width:34mm\">%2"
               "</th><th>%3</th><th style=\"width:38mm\">%4</th><th style=\"width:44mm\">%5</th></tr></thead><tbody>")
               .arg(f.t("csr_abbrev"), f.t("clr_metric"), f.t("clr_definition_how_measured"), f.t("csr_reference"),
                    f.t("clr_clinical_meaning"));
    for (const cranialreport::GlossaryEntry& g : cranialreport::glossaryEntries(f.lang))
        out += QStringLiteral(
                   "<tr><td class=\"abbr\">%1</td><td class=\"full\">%2</td><td>%3</td><td class=\"refcell\">%4</td>"
                   "<td>%5</td></tr>")
                   .arg(xmlEscape(g.symbol), xmlEscape(g.name), xmlEscape(g.definition), xmlEscape(g.reference),
                        xmlEscape(g.meaning));
    out += QStringLiteral("</tbody></table>");
    QStringList notes{
        cranialreport::changeColourLegend(f.lang),         f.t("cri_slice_levels_are_measured_from_the"),
        f.t("cri_level_names_are_schematic_and_scale"),    f.t("cri_the_report_scans_the_ear_planevertex"),
        f.t("clr_basis_changes_are_relative_to_the"),      f.t("clr_trajectory_chart_each_dot_is_one"),
        f.t("clr_slice_overlay_contours_share_scale_and"), f.t("clr_mirror_warning_if_the_flattened_side")};
    // Each note is escaped before the join, because the line breaks put between them are markup
    // and would otherwise be printed as text.
    for (QString& note : notes)
        note = xmlEscape(note);
    // Takes finished markup for both parts, so the bodies are escaped by the calls below.
    auto block = [&out](const QString& heading, const QString& body) {
        out += QStringLiteral(
                   "<div class=\"guide-block\"><div class=\"guide-block-hdr\">%1</div><div class=\"guide-block-body\">"
                   "%2</div></div>")
                   .arg(heading, body);
    };
    block(f.t("clr_how_to_read_this_report"), notes.join(QStringLiteral("<br/>")));
    block(f.t("clr_methodology"), xmlEscape(f.t("cri_measurements_are_derived_from_the_patient")));
    // Opens a group for the notice and the footer. It is closed together with the footer and the
    // guide page by the three closing tags at the end.
    out += QStringLiteral("<div class=\"guide-tail\">");
    block(f.t("clr_important_notice"), xmlEscape(f.t("cri_this_report_contains_measurements_computed_automatically")));
    // Also closes the body and the document, which were opened in renderLongitudinalReportHtml. A
    // section added after this one would land behind the end of the document.
    out += QStringLiteral("<div class=\"rep-footer\">") +
           f.t("clr_this_report_was_generated_automatically_by").arg(xmlEscape(f.generatedAt)) +
           QStringLiteral("</div></div></div></body></html>");
}

} // namespace

QString renderLongitudinalReportHtml(const QJsonObject& payload, Lang lang)
{
    // The payload is parsed once here, and the sections receive the result by const reference; the
    // growing text is the one thing they change.
    const Frame f = readFrame(payload, lang);
    QString out;
    // The room is counted in characters of two bytes, about 4 MB. Embedded pictures make the text
    // long, and reserving at the start avoids copying it again and again as it grows.
    out.reserve(2097152);
    out += QStringLiteral("<!doctype html><html lang=\"%1\"><head><meta charset=\"utf-8\"/><title>%2</title><style>")
               .arg(cranialreport::htmlLang(lang), f.t("clr_cranial_progress_report_longitudinal"));
    // Added by itself and not through arg, where percent signs followed by digits in the style
    // sheet could be taken for markers.
    out += internal::reportCss();
    out += QStringLiteral("</style></head><body>");
    appendHeader(f, out);
    appendOverview(f, out);
    appendCards(f, out);
    appendTrends(f, out);
    appendViews(f, out);
    appendSlicePages(f, out);
    appendPhotos(f, out);
    appendGuide(f, out);
    return out;
}

} // namespace fendral::reports::longitudinal
