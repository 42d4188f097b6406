#pragma once

#include "reports/clinical/ReportTexts.h"

#include <QList>
#include <QString>
#include <QStringList>

// Whether the scans of a follow-up may be compared in millimetres: the comparability rows of
// the series and the growth plausibility of baseline against current. Pure, any thread;
// numbers are written with the report language's decimal separator.
namespace fendral::reports::cranialreport {

struct QualityScanInput {
    QString label;
    QString alignmentMethod;
    QString alignmentVersion;
    bool frankfurtAligned = false;
    int vertexCount = 0;
    QString meshFingerprint;
    QList<int> sliceHeights;
    QString holesNote;
    double summaryCircumferenceMm = 0.0;
    bool localCalc = false;
    int definitionVersion = 0;
};

struct QualityRow {
    QString label;
    QString value;
    bool ok = true;
};

struct FollowUpQuality {
    QList<QualityRow> rows;
    bool mismatch = false;
    QStringList warnings;
    double scaleRatio = 1.0;
};

struct PlausibilitySliceRow {
    int levelId = 0;
    double circumferenceMm = 0.0;
};

struct GrowthPlausibilityInput {
    QList<PlausibilitySliceRow> baselineRows;
    QList<PlausibilitySliceRow> currentRows;
    double baselineOfcCm = 0.0;
    double currentOfcCm = 0.0;
    int intervalDays = -1;
    double ageFromMonths = -1.0;
    double ageToMonths = -1.0;
    int sex = -1;
};

struct GrowthPlausibility {
    bool scaleMismatch = false;
    bool datesUnknown = false;
    double medianCircRatio = 1.0;
    double ratioLow = 1.0;
    double ratioHigh = 1.0;
    int comparedSlices = 0;
    bool ofcRateImplausible = false;
    double ofcDeltaCm = 0.0;
    double ofcLimitCm = 0.0;
    double expectedOfcGrowthCm = 0.0;
    bool suppressStable = false;
    QString warning;
};

// The upper circumference ratio (later / earlier) that growth allows: 1.04 plus 1.5 times the
// expected growth as a fraction of the earlier circumference. The lower limit is 0.96.
double circumferenceRatioHigh(double expectedGrowthCm, double earlierCircumferenceCm);

FollowUpQuality followUpQualityRows(const QList<QualityScanInput>& scans, Lang lang, double expectedGrowthCm);
GrowthPlausibility growthPlausibility(const GrowthPlausibilityInput& input, Lang lang);

} // namespace fendral::reports::cranialreport
