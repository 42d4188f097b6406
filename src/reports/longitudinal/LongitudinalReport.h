#pragma once

#include "reports/clinical/ReportTexts.h"
#include "reports/cranial/HeadMeasures.h"
#include "reports/longitudinal/LongitudinalSnapshot.h"
#include "ui/CranialPatientDemographics.h"

#include <QJsonObject>
#include <QString>

// The follow-up (longitudinal) cranial report: one self-contained HTML document built from
// the payload of a scan series, and its export to a PDF.
//
// The document reads nothing but the payload (every key optional), the report dictionary,
// the unit setting and the logos. Every text that is not a dictionary text is escaped before
// it enters the document, also the narrative built from free-typed values; pictures and
// figures go in as the payload holds them. Numbers use the thread's decimal separator, which
// the export sets to the report language's for the whole rendering. GUI thread for the
// export (printing waits in a nested event loop); the document builder is pure.
namespace fendral::reports::longitudinal {

using cranialreport::Lang;

QString renderLongitudinalReportHtml(const QJsonObject& payload, Lang lang);

// Below two scans nothing is rendered (an empty text). payloadOut, when given, receives the
// payload that was rendered.
QString renderLongitudinalReport(const cranialreport::HeadMeasures& measures,
                                 const ui::CranialPatientDemographics& demographics,
                                 const CranialLongitudinalReportSnapshot& snapshot, Lang lang, bool includeAutoSummary,
                                 QJsonObject* payloadOut = nullptr);
// False with the UI text "cmp_followup_min2_chrono" below two scans, or with the printer's
// error text; the file at pdfPath is replaced only by a complete PDF. error may be null.
bool writeLongitudinalReportPdf(const cranialreport::HeadMeasures& measures,
                                const ui::CranialPatientDemographics& demographics,
                                const CranialLongitudinalReportSnapshot& snapshot, const QString& pdfPath,
                                QString* error, Lang lang, bool includeAutoSummary);

namespace internal {
QString reportCss();
// "yyyy-MM-dd" in the language's date pattern; any other text unchanged.
QString formatIsoDate(const QString& text, Lang lang);
// 0 inside the band, 2 above it, 3 below it.
int changeKind(double delta, double band);
// 1 "unc", 2 "neg" (better), 3 "pos" (worse), else "neu".
QString changeClass(int kind);
} // namespace internal

} // namespace fendral::reports::longitudinal
