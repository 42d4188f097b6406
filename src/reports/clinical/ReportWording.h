#pragma once

#include "reports/clinical/ReportTexts.h"
#include "ui/CranialPatientDemographics.h"

#include <QDate>
#include <QList>
#include <QString>

// The short fixed sentences of the cranial reports: ages, intervals, interpretation of one
// measure, flattened back side and the mirror check over scans. Pure, any thread. Date
// functions give an empty text for an invalid date or reversed dates.
namespace fendral::reports::cranialreport {

// Side codes: 0 undetermined, 1 right back, 2 left back.
struct FlatSideEvidence {
    int axisSide = 0;
    int quadrantSide = 0;
    bool balanced = false;
};

struct MirrorCheck {
    bool conflict = false;
    bool intraScanConflict = false;
    QString warning;
    QList<int> sides;
};

// The slice values the flat-side evidence reads (mm and the four quadrant volumes).
struct FlatSideSlice {
    double diagonal1 = 0.0;
    double diagonal2 = 0.0;
    double q1 = 0.0;
    double q2 = 0.0;
    double q3 = 0.0;
    double q4 = 0.0;
};

// The record's diagnosis as a report in that language prints it: its coded diagnoses by the
// report's own name of each code ("dx_" and the code), the catalogue's name where the report
// has none; the diagnosis text as the record holds it when it is a note of its own (typed, or
// no codes).
QString diagnosisText(const ui::CranialPatientDemographics& record, Lang lang);

// Whole calendar months and the remaining days ("%1 months %2 days", or "%1 days").
QString formatAgeMonthsDays(const QDate& from, const QDate& to, Lang lang);
QString ageYearsMonthsText(const QDate& from, const QDate& to, Lang lang);
QString ageText(const QDate& birth, const QDate& date, Lang lang);
QString intervalText(const QDate& from, const QDate& to, Lang lang);
QString backSideText(int side, Lang lang);
QString volumeChangeText(double difference, double band, Lang lang);
QString helmetWindowText(Lang lang);
QString cephalicIndexText(double ci, Lang lang);
QString diagonalDifferenceText(double differenceMm, Lang lang);
QString asymmetryText(double cvai, Lang lang);
// Every "." of the text becomes the language's decimal separator.
QString localizeDecimal(const QString& number, Lang lang);
FlatSideEvidence flatSideEvidence(const FlatSideSlice& slice);
QString lateralityText(const FlatSideEvidence& evidence, Lang lang);
MirrorCheck mirrorCheck(const QList<FlatSideEvidence>& scans, Lang lang);

} // namespace fendral::reports::cranialreport
