/*
 * Collects the findings shown before a report is created, in three independent steps: patient
 * fields, the scan list, and the finished model. The model step reuses modelNotes, so it reports
 * the same doubts in the same words as the report, and it leaves date findings to the scan step so
 * that they are not listed twice.
 */
#include "reports/cranial/ReportPreflight.h"

namespace fendral::reports::cranialreport::preflight {

QList<Issue> checkPatient(const Demographics& demographics, Lang lang)
{
    QList<Issue> issues;
    if (!demographics.birthDate.isValid())
        issues.append({kWarning, kFixPatient, -1, reportText(lang, "cpf_patient_birth_date_missing")});
    // A sex that parseSex cannot read counts as missing, the same as an empty field.
    if (parseSex(demographics.gender) == -1)
        issues.append({kInfo, kFixPatient, -1, reportText(lang, "cpf_patient_sex_missing")});
    // 0 or less means no tape value, matching the model builders, which ignore such values.
    if (demographics.tapeOfcCm <= 0.0)
        issues.append({kInfo, kFixPatient, -1, reportText(lang, "cpf_patient_tape_ofc_missing")});
    return issues;
}

QList<Issue> checkScans(const QList<ScanFacts>& scans, bool comparison, Lang lang)
{
    QList<Issue> issues;
    // One scan can give several findings; each carries its position i so that the fix can be
    // applied to the right scan.
    for (int i = 0; i < scans.size(); ++i) {
        const ScanFacts& scan = scans[i];
        if (!scan.hasMeasurements)
            issues.append({kWarning, kFixNone, i, reportText(lang, "cpf_scan_no_measurements").arg(scan.label)});
        if (comparison && !scan.scanDate.isValid())
            issues.append(
                {kWarning, kFixDate, i, reportText(lang, "cpf_scan_date_missing_comparison").arg(scan.label)});
        if (scan.needsAlignment)
            issues.append({kWarning, kFixAlign, i, reportText(lang, "cpf_scan_not_aligned").arg(scan.label)});
    }
    if (!comparison)
        return issues;
    // Compares each scan with all scans before it, so three scans of one day give three findings:
    // 0-1, 0-2 and 1-2. The index is that of the scan further down the list.
    for (int j = 1; j < scans.size(); ++j) {
        for (int m = 0; m < j; ++m) {
            const QDate& later = scans[j].scanDate;
            // One validity test is enough, since a date equal to a valid one is valid too.
            if (later.isValid() && scans[m].scanDate == later)
                issues.append(
                    {kInfo, kFixDate, j, reportText(lang, "cpf_scans_same_day").arg(scans[m].label, scans[j].label)});
        }
    }
    return issues;
}

QList<Issue> checkReportModel(const ScanReportModel& model, Lang lang)
{
    QList<Issue> issues;
    for (const ReportNote& note : modelNotes(model, lang)) {
        // Unknown order and same-day scans are the scan checks' findings.
        if (note.kind == 0 || note.kind == 1)
            continue;
        int fix = kFixNone;
        // A growth mismatch offers the date fix only when a date is unknown; with both dates known
        // it has no fix action.
        if (note.kind == 2 &&
            (model.growth.datesUnknown || !model.previous.scanDate.isValid() || !model.current.scanDate.isValid()))
            fix = kFixDate;
        issues.append({kWarning, fix, -1, note.text});
    }
    const QList<SliceRow>& rows = model.current.rows;
    // Excludes the next finding: this one needs rows without a summary row, the other needs no
    // rows at all.
    if (!rows.isEmpty() && !model.current.findSlice(model.currentSummarySliceId))
        issues.append({kWarning, kFixNone, -1, reportText(lang, "cpf_no_summary_slice")});
    if (rows.isEmpty())
        issues.append({kWarning, kFixNone, -1, reportText(lang, "cpf_no_slice_data")});
    return issues;
}

int warningCount(const QList<Issue>& issues)
{
    int count = 0;
    for (const Issue& issue : issues)
        count += issue.severity == kWarning ? 1 : 0;
    return count;
}

} // namespace fendral::reports::cranialreport::preflight
