// The compare screen's report side: the pre-check of its scans and the exports of the
// compare and the single-scan reports.

#include "core/i18n/Lang.h"
#include "reports/ModelCompareWorkspace.h"
#include "reports/clinical/ReportTexts.h"
#include "reports/cranial/CranialReportPreflightDialog.h"

#include <QToolButton>

namespace fendral::reports {

namespace pf = cranialreport::preflight;
using cranialreport::CranialReportPreflightDialog;

int ModelCompareWorkspace::panelIndexOfScan(const QString& scanId) const
{
    if (scanId.isEmpty())
        return -1;
    for (int i = 0; i < loadedScanCount(); ++i) {
        if (scans_[static_cast<size_t>(i)].scanId == scanId)
            return i;
    }
    return -1;
}

QStringList ModelCompareWorkspace::loadedSeriesScanIds() const
{
    QStringList ids;
    for (const compare::ScanSeriesEntry& entry : series_.entries) {
        if (entry.loaded && !entry.scanId.isEmpty())
            ids << entry.scanId;
    }
    return ids;
}

QList<pf::ScanFacts> ModelCompareWorkspace::preflightScanEntries(const QStringList& scanIds) const
{
    QList<pf::ScanFacts> entries;
    for (const QString& id : scanIds) {
        const int s = series_.indexOf(id);
        const int p = panelIndexOfScan(id);
        const LoadedScan* scan = p >= 0 ? &scans_[static_cast<size_t>(p)] : nullptr;
        pf::ScanFacts facts;
        const QString base = s >= 0 ? series_.entries[s].label : (scan ? scan->label : QString());
        facts.label = s >= 0 ? QStringLiteral("%1 · %2").arg(timepointLabel(s), base) : base;
        facts.scanDate = s >= 0 ? series_.entries[s].scanDate : QDate();
        // Every scan on this screen is aligned on loading; none is known to have only the
        // automatic axis.
        facts.needsAlignment = false;
        facts.hasMeasurements = scan && (!scan->sliceRows.isEmpty() || scan->mesh);
        entries.append(facts);
    }
    return entries;
}

bool ModelCompareWorkspace::applyPreflightFix(const pf::Issue& issue, const QStringList& scanIds)
{
    QString id = issue.scanIndex >= 0 && issue.scanIndex < scanIds.size() ? scanIds[issue.scanIndex] : QString();
    if (id.isEmpty() && issue.fixAction == pf::kFixDate) {
        for (const QString& candidate : scanIds) {
            const int s = series_.indexOf(candidate);
            if (s >= 0 && !series_.entries[s].scanDate.isValid()) {
                id = candidate;
                break;
            }
        }
        if (id.isEmpty() && !scanIds.isEmpty())
            id = scanIds.first();
    }
    const int s = series_.indexOf(id);
    if (s < 0)
        return false;
    if (issue.fixAction == pf::kFixDate) {
        editScanDate(s);
        return false;
    }
    if (issue.fixAction == pf::kFixAlign) {
        startToolSession(s);
        return !pendingScanId_.isEmpty();
    }
    return false;
}

void ModelCompareWorkspace::updatePreflightBadge(int loadedCount)
{
    int warnings = 0;
    if (loadedCount > 1) {
        const QStringList ids = loadedSeriesScanIds();
        warnings =
            pf::warningCount(pf::checkScans(preflightScanEntries(ids), ids.size() > 1, cranialreport::currentLang()));
    }
    preflightBadge_->setText(core::Lang::s("cmp_preflight_badge").arg(warnings));
    preflightBadge_->setVisible(warnings > 0);
}

void ModelCompareWorkspace::onPreflightReviewRequested()
{
    const QStringList ids = loadedSeriesScanIds();
    const auto collect = [this, ids]() {
        return pf::checkScans(preflightScanEntries(ids), ids.size() > 1, cranialreport::currentLang());
    };
    const auto fix = [this, ids](const pf::Issue& issue) {
        return applyPreflightFix(issue, ids) ? CranialReportPreflightDialog::kLeave : 0;
    };
    CranialReportPreflightDialog::run(this, CranialReportPreflightDialog::kReview, collect, fix, darkMode_);
    refreshSummary();
}

} // namespace fendral::reports
