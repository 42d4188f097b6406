/*
 * Analyses the loaded scans of a series in the background and writes them as a follow-up PDF on
 * request. seriesChanged starts an analysis pass when the set of meshes differs from the last one,
 * and the coordinator's callbacks fill three maps keyed by scan id. exportReport asks the user for
 * options, waits for measurements and analyses, then builds a snapshot per scan from those maps.
 * Waits have a limit and the user can cancel, so the report may be written with some analyses
 * absent.
 */
#include "reports/longitudinal/FollowUpReportExport.h"

#include "core/i18n/Lang.h"
#include "reports/cranial/CranialReportRunner.h"
#include "reports/longitudinal/LongitudinalAnalysisCoordinator.h"
#include "reports/longitudinal/LongitudinalReport.h"
#include "ui/components/dialogs/AppConfirmDialog.h"

#include <QFileInfo>

namespace fendral::reports::longitudinal {

FollowUpReportExporter::FollowUpReportExporter(core::EventBus* bus, SeriesProvider series, ScanProvider scans,
                                               const QString& tag, QWidget* dialogParent)
    : QObject(dialogParent)
    , series_(std::move(series))
    , scans_(std::move(scans))
    , dialogParent_(dialogParent)
{
    // The body uses series_ and scans_ because the parameters of similar name have already been
    // moved from. The callbacks capture this and store results by scan id, so a later result for
    // the same scan replaces the earlier one.
    coordinator_ = new LongitudinalAnalysisCoordinator(
        bus, series_,
        [this](int i) {
            const std::optional<ShownScan> shown = scans_(i);
            return shown ? shown->panel.mesh : vtkSmartPointer<vtkPolyData>();
        },
        [this](const QString& id, const ScanAnthropometry& a) { anthropometry_.insert(id, a); },
        [this](const QString& id, const ScanAsymmetry& a) { asymmetry_.insert(id, a); },
        [this](const QString& id, const cranialreport::internal::VolumeSplit& v) { volume_.insert(id, v); }, tag, this);
}

FollowUpReportExporter::~FollowUpReportExporter() = default;

void FollowUpReportExporter::seriesChanged()
{
    const compare::ScanSeries& series = series_();
    // Fingerprint of the pass: scan id, mesh address and modification time. Swapping a mesh
    // changes the address, and editing it in place changes the time once VTK marks it modified, so
    // either one triggers a new analysis.
    QStringList pass;
    for (int i = 0; i < series.entries.size(); ++i) {
        const std::optional<ShownScan> shown = scans_(i);
        if (series.entries[i].loaded && shown && shown->panel.mesh)
            pass << series.entries[i].scanId + QStringLiteral("@") +
                        QString::number(reinterpret_cast<quintptr>(shown->panel.mesh.Get())) + QStringLiteral(":") +
                        QString::number(shown->panel.mesh->GetMTime());
    }
    // With fewer than two usable meshes, earlier results and lastPass_ stay as they are. An
    // unchanged fingerprint returns too, which makes repeated calls cheap.
    if (pass.size() < 2 || pass == lastPass_)
        return;
    // The fingerprint is stored, the maps emptied and the clock started before analyzeAll, so
    // results that arrive during that call are kept and are not mixed with those of older meshes.
    lastPass_ = pass;
    anthropometry_.clear();
    asymmetry_.clear();
    volume_.clear();
    passAge_.start();
    coordinator_->analyzeAll();
}

// An analysis that has not arrived leaves its field at the default, so a partial result is normal
// here.
ScanAnalyses FollowUpReportExporter::analysesOf(const QString& scanId) const
{
    ScanAnalyses a;
    if (anthropometry_.contains(scanId))
        a.anthropometry = anthropometry_.value(scanId);
    if (asymmetry_.contains(scanId))
        a.asymmetry = asymmetry_.value(scanId);
    if (volume_.contains(scanId))
        a.volume = volume_.value(scanId);
    return a;
}

bool FollowUpReportExporter::analysesPending() const
{
    const compare::ScanSeries& series = series_();
    for (int i = 0; i < series.entries.size(); ++i) {
        const std::optional<ShownScan> shown = scans_(i);
        // A missing volume result counts as pending however old the pass is. The age limit below
        // covers only the bus requests, so a caller that waits on this needs a limit of its own.
        if (series.entries[i].loaded && shown && shown->panel.mesh && !volume_.contains(series.entries[i].scanId))
            return true;
    }
    // Nobody may answer the bus requests (no head analysis tools in this workspace): they are
    // awaited only while the pass is young.
    return coordinator_->pendingRequestCount() > 0 && passAge_.isValid() && passAge_.elapsed() < kAnalysisWaitMs;
}

// Runs the export from start to finish. Dialogs and waits can let the series change meanwhile, so
// series_() and scans_() are asked again at each stage and scans are tracked by id, not by
// position.
void FollowUpReportExporter::exportReport(const ExportContext& context)
{
    const compare::ScanSeries& series = series_();
    if (series.loadedCount() <= 1)
        return;
    QWidget* parent = dialogParent_.data();
    const bool includeSummary = ui::AppConfirmDialog::ask(parent, core::Lang::s("cmp_followup_report"),
                                                          core::Lang::s("cmp_auto_summary_question"),
                                                          core::Lang::s("cmp_add"), core::Lang::s("cmp_dont_add"));
    const std::optional<cranialreport::CranialReportTarget> target =
        cranialreport::CranialReportRunner::promptOutputFile(parent, nullptr, core::Lang::s("cmp_followup_pdf_dialog"),
                                                             core::Lang::s("cmp_file_followup_pdf"));
    if (!target)
        return;
    cranialreport::CranialReportRunner runner(parent);
    // The choice of scans is fixed here. A scan loaded later is left out, and one removed later is
    // skipped when the snapshots are built.
    QStringList ids;
    for (int i = 0; i < series_().entries.size(); ++i) {
        const compare::ScanSeriesEntry& entry = series_().entries[i];
        if (entry.loaded && !entry.scanId.isEmpty() && scans_(i))
            ids << entry.scanId;
    }
    // value() gives a default entry when the baseline index is out of range, where operator[]
    // would not be valid.
    const QString baselineId = series_().entries.value(series_().baselineIndex()).scanId;
    for (const QString& id : ids) {
        // The scan may have left the series since its id was collected, hence the generic label
        // for a negative index. Index 0 is shown as T1.
        const int index = series_().indexOf(id);
        if (!runner.setStatus(
                core::Lang::s("cmp_report_preparing_metrics_for")
                    .arg(index >= 0 ? QStringLiteral("T%1").arg(index + 1) : core::Lang::s("cmp_scan_generic"))))
            return;
    }
    // Both callbacks in the context are optional, and calling an empty std::function would throw.
    if (context.measuring && context.measuring()) {
        runner.waitFor([&context] { return !context.measuring(); }, kAnalysisWaitMs);
        if (runner.cancelled())
            return;
    }
    // Comes after the measuring wait so the fingerprint sees the meshes as they are now, and
    // before analysesPending, which would otherwise judge results of an older pass.
    seriesChanged();
    if (analysesPending()) {
        if (!runner.setStatus(core::Lang::s("cmp_waiting_analysis")))
            return;
        // Only a cancel ends the export here. When the time runs out, it goes on with the analyses
        // that have arrived.
        runner.waitFor([this] { return !analysesPending(); }, kAnalysisWaitMs);
        if (runner.cancelled())
            return;
    }
    if (!runner.setStatus(core::Lang::s("cmp_followup_generating_pdf")))
        return;
    if (context.drawViews) {
        context.drawViews(ids);
        if (runner.cancelled())
            return;
    }
    CranialLongitudinalReportSnapshot snapshot;
    for (int i = 0; i < series_().entries.size(); ++i) {
        const QString id = series_().entries[i].scanId;
        if (!ids.contains(id))
            continue;
        const std::optional<ShownScan> shown = scans_(i);
        compare::ScanDataEntry stored;
        if (shown) {
            stored = shown->data;
            stored.photos = shown->photos; // with the capture page's for the session's scan
        }
        // The baseline index counts positions in the snapshot, so it is taken just before the scan
        // is appended. If T1 is not loaded and T2 is the baseline, the index is 0 here although it
        // is 1 in the series.
        if (id == baselineId)
            snapshot.baselineIndex = static_cast<int>(snapshot.scans.size());
        // The panel and stored data are passed as pointers to locals of this loop pass, valid only
        // until it ends.
        snapshot.scans << buildScanSnapshot(series_(), i, target->demographics.birthDate,
                                            shown ? &shown->panel : nullptr, analysesOf(id), shown ? &stored : nullptr,
                                            context.photos, cranialreport::currentLang());
    }
    // Counted again because scans may have gone during the waits. The user has seen progress by
    // now, so this ends with a message, unlike the silent return at the top.
    if (snapshot.scans.size() <= 1) {
        runner.fail(core::Lang::s("cmp_followup_min2_loaded"));
        return;
    }
    QString error;
    if (writeLongitudinalReportPdf(context.measures, target->demographics, snapshot, target->pdfPath, &error,
                                   cranialreport::currentLang(), includeSummary))
        runner.succeed({target->pdfPath});
    else
        runner.fail(core::Lang::s("cmp_pdf_failed_with_written")
                        .arg(QFileInfo(target->pdfPath).fileName() + QStringLiteral(": ") + error, QString()));
}

} // namespace fendral::reports::longitudinal
