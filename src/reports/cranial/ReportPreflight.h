#pragma once

// The checks run before a cranial report is created: what the report will print is missing or
// doubtful (patient fields, scan dates, alignment, measurements, the summary slice, growth
// plausibility). Each finding carries the action that fixes it. Pure functions of their
// arguments; they never fail and return an empty list when everything is present. Texts are
// report texts in the given language.

#include "reports/cranial/ReportModel.h"

#include <QDate>
#include <QList>
#include <QString>

namespace fendral::reports::cranialreport::preflight {

constexpr int kInfo = 0;
constexpr int kWarning = 1;

constexpr int kFixNone = 0;
constexpr int kFixDate = 1;
constexpr int kFixAlign = 2;
constexpr int kFixPatient = 3;

struct Issue {
    int severity = kWarning;
    int fixAction = kFixNone;
    int scanIndex = -1; // position in the checked scan list; -1 when not about one scan
    QString text;
};

// One scan as the checks see it, in scan order.
struct ScanFacts {
    QString label;
    QDate scanDate; // invalid when unknown
    bool needsAlignment = false; // only the automatic axis, no landmark alignment
    bool hasMeasurements = false;
};

QList<Issue> checkPatient(const Demographics& demographics, Lang lang);
// comparison: a comparison or follow-up report (dates matter, same-day pairs are listed).
QList<Issue> checkScans(const QList<ScanFacts>& scans, bool comparison, Lang lang);
QList<Issue> checkReportModel(const ScanReportModel& model, Lang lang);
int warningCount(const QList<Issue>& issues);

} // namespace fendral::reports::cranialreport::preflight
