/*
 * Turns a series of at least two scans into a follow-up report, as HTML or as a PDF. The PDF path
 * runs through the HTML one: demographics are anonymised, a JSON payload is built from them, and
 * the payload is rendered and handed to the PDF writer.
 */
#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "reports/clinical/ReportAnonymisation.h"
#include "reports/clinical/ReportPdf.h"
#include "reports/longitudinal/LongitudinalPayload.h"
#include "reports/longitudinal/LongitudinalReport.h"

namespace fendral::reports::longitudinal {

QString renderLongitudinalReport(const cranialreport::HeadMeasures& measures,
                                 const ui::CranialPatientDemographics& demographics,
                                 const CranialLongitudinalReportSnapshot& snapshot, Lang lang, bool includeAutoSummary,
                                 QJsonObject* payloadOut)
{
    if (snapshot.scans.size() < 2)
        return {};
    // Held as a local so that it covers both the payload and the HTML, where numbers are turned
    // into text.
    core::measure::DecimalSeparatorScope separator(cranialreport::decimalPoint(lang));
    const ui::CranialPatientDemographics patient = report::applyAnonymisation(demographics, lang);
    QJsonObject payload = buildLongitudinalPayload(measures, patient, snapshot, lang);
    payload.insert("includeAutoSummary", includeAutoSummary);
    // The caller's copy holds the anonymised patient and the summary flag; with fewer than two
    // scans it is left untouched.
    if (payloadOut)
        *payloadOut = payload;
    return renderLongitudinalReportHtml(payload, lang);
}

bool writeLongitudinalReportPdf(const cranialreport::HeadMeasures& measures,
                                const ui::CranialPatientDemographics& demographics,
                                const CranialLongitudinalReportSnapshot& snapshot, const QString& pdfPath,
                                QString* error, Lang lang, bool includeAutoSummary)
{
    // Checked here too, because the renderer only returns an empty string and gives no reason.
    if (snapshot.scans.size() < 2) {
        if (error)
            *error = core::Lang::s("cmp_followup_min2_chrono");
        return false;
    }
    const QString html = renderLongitudinalReport(measures, demographics, snapshot, lang, includeAutoSummary);
    return report::writeReportPdf(html, pdfPath, error);
}

} // namespace fendral::reports::longitudinal
