#pragma once

#include "reports/clinical/ReportTexts.h"

#include <QList>
#include <QString>
#include <QStringList>

// The interpretive wording of one visit: the quadrant left-right pattern, the eleven rows of
// the measurement guide and the interpretation paragraph of the summary slice. Sentences may
// carry <b> markup (HTML fragments, inserted unescaped). Each builder writes its numbers with
// the report language's decimal separator. Pure, any thread.
namespace fendral::reports::cranialreport {

struct QuadrantInterpretation {
    QString lowestQuadrant;
    QString highestQuadrant;
    QString pattern;
    QString detail;
    int lowestIndex = -1;
    double diagonalBalance = 0.0;
    double frontDiffPercent = 0.0;
    double backDiffPercent = 0.0;
    double diagonalDiffPercent = 0.0;
};

struct GlossaryEntry {
    QString symbol;
    QString name;
    QString definition;
    QString reference;
    QString meaning;
};

// Q1 front-right, Q2 front-left, Q3 back-left, Q4 back-right, volumes in any one unit.
QuadrantInterpretation quadrantInterpretation(double q1, double q2, double q3, double q4, Lang lang);
QList<GlossaryEntry> glossaryEntries(Lang lang);
// cvai < 0: not computable; cvaMm < 0: missing; hasData false: no summary slice.
QStringList interpretationText(double ci, double cvai, double cvaMm, double circumferenceMm, bool hasData, int heightMm,
                               const QString& levelName, Lang lang);

namespace internal {
QString quadrantSideText(double percent, Lang lang);
QString cephalicBandsText(Lang lang);
QString choaBandsText(Lang lang);
} // namespace internal

} // namespace fendral::reports::cranialreport
