#pragma once

#include "reports/clinical/MeasureChange.h"
#include "reports/clinical/ReportTexts.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

// The words of a follow-up: the narrative sentences and the six headed summary sections built
// from one assessment record. Sentences never claim a direction the data cannot carry
// (same-day scans, different slice planes, scale or date mismatch). Pure, any thread.
namespace fendral::reports::cranialreport {

struct FollowUpAssessment {
    int scanCount = 0;
    QString followUpText;
    bool testRetest = false;
    bool deltasAllowed = true;
    bool suppressStable = false;
    MeasureChange cvai{MeasureKind::Cvai};
    MeasureChange diagDiff{MeasureKind::Cva};
    MeasureChange ci{MeasureKind::CephalicIndex};
    MeasureChange circumference{MeasureKind::Circumference};
    QString cvaiClassFrom;
    QString cvaiClassTo;
    QString ciClassTo;
    QString mirrorWarning;
    QString plausibilityWarning;
    QString deltaBasisWarning;
    QString ageFromText;
    QString ageToText;
    int intervalDays = -1;
    std::optional<double> baselineOfcPercentile;
    std::optional<double> currentOfcPercentile;
    QString baselineFlatSide;
    QString currentFlatSide;
    QString quadrantPattern;
    QString treatmentContext;
    double ageFromMonths = -1.0;
    double ageToMonths = -1.0;
    int sex = -1;
};

struct FollowUpSection {
    QString heading;
    QStringList sentences;
};
using FollowUpSummary = QList<FollowUpSection>;

QStringList followUpNarrative(const FollowUpAssessment& a, Lang lang);
// Always six sections, each with at least one sentence.
FollowUpSummary followUpSummary(const FollowUpAssessment& a, Lang lang);

// The Turkish ablative and dative suffixes of a number as it is spoken ("10" -> 'dan, 'a).
QPair<QString, QString> turkishNumberSuffixes(const QString& number);
QString withAblativeSuffix(Lang lang, const QString& number);
QString withDativeSuffix(Lang lang, const QString& number);

// The expected head circumference growth over an interval against the measured change, or an
// empty text for an interval of 0 days or less or when either age is unknown (negative, or
// not below the later age).
QString ofcGrowthSentence(double measuredChangeCm, int intervalDays, Lang lang, double ageFromMonths,
                          double ageToMonths, int sex);

} // namespace fendral::reports::cranialreport
