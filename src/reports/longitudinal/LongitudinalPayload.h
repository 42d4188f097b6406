#pragma once

#include "reports/clinical/ReportTexts.h"
#include "reports/cranial/HeadMeasures.h"
#include "reports/longitudinal/LongitudinalSnapshot.h"
#include "ui/CranialPatientDemographics.h"

#include <QDate>
#include <QJsonObject>
#include <QString>

// The follow-up report's payload: one JSON object that holds every number, flag, text,
// colour, figure and picture of the follow-up document, already in the report language.
// Built in three stages: the frame (delta basis, patient, scans, pictures, trajectory), the
// slice stage (working rows, summaries, metric series, slice levels) and the assessment stage
// (same-day mode, growth plausibility, mirror check, comparability, narrative, treatment).
//
// The builder runs on its caller's thread, reads its inputs only and never fails; every cut
// goes through measures.sliceAt and is made at most once per scan and height in one build.
// Numbers are written with the thread's decimal separator, so the caller sets the report
// language's separator first. Pictures are bounded before encoding (views and mirror figures
// 900 px, photos 1200 px). An anonymised patient keeps the ages at each scan but the payload
// carries no birth date, physician, notes, file names or photos.
namespace fendral::reports::longitudinal {

using cranialreport::Lang;
using ui::CranialPatientDemographics;

struct DeltaBasis {
    int baseIdx = -1;
    int currIdx = -1;
    bool deltasAllowed = false;
    QString warning;
};

// The current scan is always the newest; a baseline outside the series is the oldest; no
// change is computed against itself.
DeltaBasis resolveDeltaBasis(int baselineIndex, int scanCount, Lang lang);
QString dateSourceText(int code, Lang lang);
// Days from birth / 30.4375; -1 for an invalid date or a date before the birth.
double ageMonthsAt(const CranialPatientDemographics& demographics, const QDate& date);
// Both dates valid, equal, and both the scans' own dates.
bool isSameRealDate(const QDate& a, const QDate& b, int sourceA, int sourceB);
// Days from a to b; -1 when a date is invalid or is not the scan's own date.
int realDaysBetween(const QDate& a, const QDate& b, int sourceA, int sourceB);
QString treatmentContextText(const TreatmentContext& treatment, Lang lang);

QJsonObject buildLongitudinalPayload(const cranialreport::HeadMeasures& measures,
                                     const CranialPatientDemographics& demographics,
                                     const CranialLongitudinalReportSnapshot& snapshot, Lang lang);

// The largest side a picture keeps in the payload.
constexpr int kViewImageMaxPx = 900;
constexpr int kPhotoImageMaxPx = 1200;

} // namespace fendral::reports::longitudinal
