#pragma once

#include "reports/clinical/ReportTexts.h"
#include "reports/clinical/WhoHeadCircumference.h"

#include <QColor>
#include <QDate>
#include <QString>

// The fixed references the cranial reports judge a head against: the WHO head circumference
// growth standard (0 to 24 months), the cephalic-index bands, the CVAI severity classes and
// CHOA levels, and the schematic slice levels. Pure functions, any thread.
namespace fendral::reports::cranialreport {

// Sex codes: 1 male, 0 female, anything else unknown (the mean of both tables).

// Value of a monthly table at a fractional age: t[0] at or below 0, linear inside, extrapolated
// with the last month's slope beyond 24. NaN for an age that is not a number.
double interpolateByMonth(const MonthlyTable& table, double ageMonths);
double expectedMedianOfcCm(double ageMonths, int sex);

struct OfcReference {
    bool valid = false;
    double zScore = 0.0;
    double percentile = 0.0; // 0.1 to 99.9
    double medianCm = 0.0;
    double sdCm = 0.0;
};

// Invalid unless 25 < ofcCm < 65 and 0 <= ageMonths <= 24 (an age that is not a number is
// invalid). z = (ofc - median) / SD with the WHO SD = M x S.
OfcReference ofcPercentile(double ofcCm, double ageMonths, bool male);
// A tape laid around the head over the hair and the convex envelope of the scan's widest slice
// agree within about a centimetre; beyond this one of them was taken wrongly (tape too low or
// loose, a scan cut at another level or with a loose cap) and the report says so.
constexpr double kTapeScanDisagreementCm = 1.5;
// Both values given (above 0) and further apart than kTapeScanDisagreementCm.
bool tapeAndScanDisagree(double tapeCm, double scanCm);
// "<P1", ">P99" or "P" with the whole percentile: a clamped 0.1 or 99.9 never reads P0/P100.
QString percentileText(double percentile);

double expectedOfcGrowthCm(int intervalDays, double ageFromMonths, double ageToMonths, int sex);
// Days / 30.4375, or -1 when a date is invalid or the dates are reversed.
double monthsBetween(const QDate& from, const QDate& to);

struct CephalicIndexClass {
    QString label;
    QColor colour;
    int severity = 0; // 0 normal or no data, 1 mild, 2 marked
    int classCode = 0; // 0 no data, 1 long-narrow, 2 normal, 3 mild brachy, 4 marked brachy
};
CephalicIndexClass classifyCephalicIndex(double ci, Lang lang);

struct CvaiSeverity {
    QString label;
    QColor colour;
    int group = 0;
    int level = 0; // 0 no data, 1 to 5
};
CvaiSeverity classifyCvaiSeverity(double cvai, Lang lang);
// CHOA plagiocephaly level: below 0 -> 0, below 3.5 -> 1, 6.25 -> 2, 8.75 -> 3, 11 -> 4, else 5.
int choaLevel(double cvai);

// Schematic level of a slice above the ear plane, or an empty text.
QString sliceLevelName(double sliceHeightMm, double headHeightMm, Lang lang);

} // namespace fendral::reports::cranialreport
