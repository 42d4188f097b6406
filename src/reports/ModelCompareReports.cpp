// The compare screen's report side: the pre-check of its scans and the exports of the
// compare and the single-scan reports.

#include "core/i18n/CountedText.h"
#include "core/i18n/Lang.h"
#include "reports/ModelCompareWorkspace.h"
#include "reports/clinical/ReportTexts.h"
#include "reports/cranial/CranialReportPreflightDialog.h"
#include "reports/cranial/CranialReportRunner.h"
#include "ui/components/dialogs/AppAlertDialog.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFuture>
#include <QToolButton>

namespace fendral::reports {

namespace pf = cranialreport::preflight;
using cranialreport::CranialReportPreflightDialog;
using cranialreport::CranialReportRunner;

namespace {

// How long an export waits for a scan's background measurement (a 1M-point head takes a few
// seconds); after that it goes on with what is there and the pre-check says what is missing.
constexpr int kMeasurementWaitMs = 120000;

// Waits in event-loop slices for a report model made on a worker; false when the run was
// cancelled meanwhile (the worker then finishes on its own copies and its model is dropped).
bool awaitReportModel(CranialReportRunner& runner, QFuture<cranialreport::ScanReportModel> future,
                      cranialreport::ScanReportModel& model)
{
    // The cancel check stands before result(), which blocks until the worker has finished: a
    // cancelled run leaves here at once with the caller's model untouched. A true return means
    // that model holds this worker's answer.
    runner.waitFor([&future]() { return future.isFinished(); }, kMeasurementWaitMs);
    if (runner.cancelled())
        return false;
    model = future.result();
    return true;
}

void alert(QWidget* parent, const QString& message)
{
    ui::AppAlertDialog::showAlert(parent, core::Lang::s("cmp_report"), message, 1);
}

} // namespace

// Scan i sits in panel i, so the slot found is also the panel's index. An unused slot has an empty
// id, which is why an empty scanId is turned away first: with slots A, empty, B, the id of B gives
// 2, while an empty id would otherwise match slot 1 instead of giving -1.
int ModelCompareWorkspace::panelIndexOfScan(const QString& scanId) const
{
    if (scanId.isEmpty())
        return -1;
    for (int i = 0; i < slotCount(); ++i) {
        if (scans_[static_cast<size_t>(i)].scanId == scanId)
            return i;
    }
    return -1;
}

// The ids come in the order of the series, not of the panels, and leave out scans without a mesh.
// Issues of the pre-check point into such a list by position, so checkScans and applyPreflightFix
// must work with the same list.
QStringList ModelCompareWorkspace::loadedSeriesScanIds() const
{
    QStringList ids;
    for (const compare::ScanSeriesEntry& entry : series_.entries) {
        if (entry.loaded && !entry.scanId.isEmpty())
            ids << entry.scanId;
    }
    return ids;
}

// Gives one entry for each id in the same order, even for an id that neither the series nor a
// panel knows. Dropping one would shift the positions by which applyPreflightFix finds an issue's
// scan.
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
        facts.needsAlignment = scan && scan->mesh && !measuresComparable(*scan);
        // A scan with a mesh counts as measured even while its rows are still to come, since
        // prepareScanForReport measures it on the way to a report.
        facts.hasMeasurements = scan && (!dataOf(*scan).sliceRows.isEmpty() || scan->mesh);
        entries.append(facts);
    }
    return entries;
}

// Answers whether the screen is being left: true only when, after an alignment fix, a scan is out
// in the tools. Both callers turn that into kLeave. A date edit, another action or an id the
// series lacks gives false.
bool ModelCompareWorkspace::applyPreflightFix(const pf::Issue& issue, const QStringList& scanIds)
{
    // An issue that names no scan, or a position past the list, gives an empty id. For a date fix
    // the first scan without a valid date is then taken, and failing that the first of the list:
    // with T1 dated and T2 and T3 undated, T2 is opened for editing.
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
        // startToolSession returns nothing, so its outcome is read from pendingScanId_:
        // openScanInTools sets it before calling the handler and clears it again when the handler
        // refuses.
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
    preflightBadge_->setText(core::Lang::counted("cmp_preflight_badge", warnings).arg(warnings));
    preflightBadge_->setVisible(warnings > 0);
}

void ModelCompareWorkspace::onPreflightReviewRequested()
{
    const QStringList ids = loadedSeriesScanIds();
    // The ids are captured by value, so the positions in the issues keep pointing at the same
    // scans while a fix changes a date and with it the series. The facts are read anew at each
    // call and show a date that was just edited.
    const auto collect = [this, ids]() {
        return pf::checkScans(preflightScanEntries(ids), ids.size() > 1, cranialreport::currentLang());
    };
    const auto fix = [this, ids](const pf::Issue& issue) {
        return applyPreflightFix(issue, ids) ? CranialReportPreflightDialog::kLeave : 0;
    };
    CranialReportPreflightDialog::run(this, CranialReportPreflightDialog::kReview, collect, fix, darkMode_);
    refreshSummary();
}

void ModelCompareWorkspace::onExportComparePdf()
{
    publishReportRequest(1);
    exportAbOrSingleReport();
}

void ModelCompareWorkspace::onExportSinglePdf()
{
    publishReportRequest(0);
    exportSingleMeshReport();
}

// Counts the panels holding a scan, even one still without its mesh: up to two give the pair's or
// the single report, three or more the longitudinal one.
void ModelCompareWorkspace::onExportCranialReport()
{
    if (loadedScanCount() < 3)
        exportAbOrSingleReport();
    else
        exportLongitudinalReport();
}

// Gathers what the report reads of a scan at this moment; the exports call it again after a fix,
// so that edited dates and new rows reach the next model. A scan no longer in a panel gives an
// input without a mesh, which the callers test before they build the first model.
cranialreport::ScanInput ModelCompareWorkspace::makeScanInput(const QString& scanId) const
{
    cranialreport::ScanInput input;
    const int p = panelIndexOfScan(scanId);
    if (p < 0)
        return input;
    const LoadedScan& scan = scans_[static_cast<size_t>(p)];
    input.mesh = scan.mesh;
    input.label = scan.label.isEmpty() ? core::Lang::s("cmp_default_scan_file") : scan.label;
    const int s = series_.indexOf(scanId);
    input.scanDate = s >= 0 ? series_.entries[s].scanDate : QDate();
    input.slices = dataOf(scan).sliceRows;
    input.slicesSourceKey = QLatin1String(compare::dataSourceKey(dataOf(scan).sliceRowsRank));
    input.views = dataOf(scan).views;
    // Inserted last, so a view stored with the scan replaces one of the same name: with a stored
    // "top" and a drawn "top" and "front", the report gets the stored top and the drawn front.
    for (auto it = scan.storedViews.cbegin(); it != scan.storedViews.cend(); ++it)
        input.views.insert(it.key(), it.value());
    input.photos = reportPhotosOf(scan);
    return input;
}

QMap<QString, QImage> ModelCompareWorkspace::reportPhotosOf(const LoadedScan& scan) const
{
    if (!dataOf(scan).photos.isEmpty())
        return dataOf(scan).photos;
    // The capture page holds the pictures of the session's working scan only.
    if (!mainFlowScanId_.isEmpty() && scan.scanId == mainFlowScanId_ && imageProvider_)
        return imageProvider_();
    return {};
}

void ModelCompareWorkspace::refreshReportViews(const QString& scanId)
{
    // The scan is looked up by id instead of keeping one pointer: drawing the views lets events
    // run, and a panel added or removed in between can move the elements of scans_.
    const auto scanOf = [this, scanId]() -> LoadedScan* {
        const int p = panelIndexOfScan(scanId);
        return p >= 0 ? &scans_[static_cast<size_t>(p)] : nullptr;
    };
    LoadedScan* current = scanOf();
    if (!current || !current->mesh)
        return;
    const compare::ScanDataEntry& data = dataOf(*current);
    // Views captured by the tools are kept, and so are views already drawn of the present surface.
    // With meshRevision 3 and viewsRevision 2 the views are drawn again and marked 3, and a second
    // call then returns here.
    if ((data.viewsRank == compare::DataSourceRank::localTools && !data.views.isEmpty()) ||
        data.viewsRevision == data.meshRevision)
        return;
    const int panel = static_cast<int>(current - scans_.data());
    // Read before the drawing starts: a mesh replaced while events run raises meshRevision, and
    // the number stored below must stay behind it so that the next call draws again.
    const int revision = dataOf(*current).meshRevision;
    // One frame per event-loop turn: the progress dialog keeps answering while they are drawn.
    QMap<QString, QImage> views =
        renderPanelViews(panel, []() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
    current = scanOf(); // the scan list may have changed meanwhile
    if (!current || !scanData_.setViews(scanId, views, compare::DataSourceRank::localCalculation))
        return;
    dataOf(*current).viewsRevision = revision; // drawn of that surface, even if it changed meanwhile
    refreshSummary();
}

// False means the run is to stop. A scan that has left the panels is no failure here: the true
// returned lets the export reach its own check of the scan input and report the removal there.
bool ModelCompareWorkspace::prepareScanForReport(const QString& scanId, const QString& label,
                                                 CranialReportRunner& runner)
{
    if (panelIndexOfScan(scanId) < 0)
        return !runner.cancelled();
    if (!downloadStoredRecordForReport(scanId, label, runner))
        return false;
    if (panelIndexOfScan(scanId) < 0)
        return !runner.cancelled();
    if (!runner.setStatus(core::Lang::s("cmp_report_preparing_metrics_for").arg(label)))
        return false;
    const auto scanOf = [this, scanId]() -> LoadedScan* {
        const int p = panelIndexOfScan(scanId);
        return p >= 0 ? &scans_[static_cast<size_t>(p)] : nullptr;
    };
    LoadedScan* scan = scanOf();
    // Rows measured for the scan's current surface are kept; otherwise the scan is measured on
    // a worker like every scan of this screen, and the run waits for it in event-loop slices.
    if (dataOf(*scan).sliceRows.isEmpty() && !scan->measuring)
        startMeasurement(*scan);
    // Ends when the measurement has been applied, when the scan has gone, or after the limit of
    // two minutes. A measurement that was already running is waited for too, because starting
    // another would make applyMeasurement drop its rows.
    runner.waitFor(
        [&scanOf]() {
            const LoadedScan* current = scanOf();
            return !current || !current->measuring;
        },
        kMeasurementWaitMs);
    // The report's views of the surface as it stands now, rendered once per revision.
    refreshReportViews(scanId);
    return !runner.cancelled();
}

// The gate before the files are written: scan, patient and model issues are collected together,
// and the export goes on only when the dialog says so and the run is not cancelled. demographics
// is changed in place and model is read through its pointer, so the next collection checks what
// rebuild() made.
bool ModelCompareWorkspace::runReportPreflight(CranialReportRunner& runner, const QStringList& scanIds, bool comparison,
                                               cranialreport::Demographics& demographics,
                                               const cranialreport::ScanReportModel* model,
                                               const std::function<void()>& rebuild)
{
    const cranialreport::Lang lang = cranialreport::currentLang();
    runner.setDialogHidden(true);
    const auto collect = [&]() {
        QList<pf::Issue> issues = pf::checkScans(preflightScanEntries(scanIds), comparison, lang);
        issues += pf::checkPatient(demographics, lang);
        if (model)
            issues += pf::checkReportModel(*model, lang);
        return issues;
    };
    const auto fix = [&](const pf::Issue& issue) {
        if (issue.fixAction == pf::kFixPatient) {
            if (const auto edited = CranialReportRunner::promptPatientDemographics(this, &demographics)) {
                demographics = *edited;
                rebuild();
            }
            return 0;
        }
        // Leaving for the tools skips the rebuild, as the report is given up. Otherwise the model
        // is built again, because an edited date is part of its scan inputs.
        if (applyPreflightFix(issue, scanIds))
            return CranialReportPreflightDialog::kLeave;
        rebuild();
        return 0;
    };
    const bool go =
        CranialReportPreflightDialog::run(this, CranialReportPreflightDialog::kGate, collect, fix, darkMode_);
    runner.setDialogHidden(false);
    return go && !runner.cancelled();
}

// Ends the run one way or the other: the paths are handed on only after the writer has succeeded
// with the whole list, otherwise its error text goes into the failure message.
void ModelCompareWorkspace::writeReports(CranialReportRunner& runner, const cranialreport::ScanReportModel& model,
                                         const QList<cranialreport::ReportOutput>& outputs)
{
    if (!runner.setStatus(core::Lang::s("cmp_report_generating_clinician_parent")))
        return;
    QString error;
    QStringList paths;
    if (cranialreport::writeCranialReportPdfs(model, outputs, &error)) {
        for (const cranialreport::ReportOutput& output : outputs)
            paths << output.path;
        runner.succeed(paths);
    } else {
        runner.fail(core::Lang::s("cmp_pdf_failed").arg(error));
    }
}

void ModelCompareWorkspace::exportAbOrSingleReport()
{
    pair_.clamp(panelCount());
    const auto showsMesh = [this](int p) {
        const LoadedScan* scan = scanInPanel(p);
        return scan && scan->mesh;
    };
    if (pair_.a == pair_.b || !showsMesh(pair_.a) || !showsMesh(pair_.b)) {
        exportSingleMeshReport();
        return;
    }
    // From here on the scans are known by id: waiting for measurements lets events run, and a
    // panel index could stand for another scan afterwards.
    const QString idA = scans_[static_cast<size_t>(pair_.a)].scanId;
    const QString idB = scans_[static_cast<size_t>(pair_.b)].scanId;
    if (idA.isEmpty() || idB.isEmpty()) {
        alert(this, core::Lang::s("cmp_report_both_scans_need_record"));
        return;
    }
    // Diagonals of scans aligned along different axes cannot be set side by side.
    if (const QStringList unaligned = unalignedScanLabels({idA, idB}); !unaligned.isEmpty()) {
        alert(this, core::Lang::s("cmp_report_refused_not_aligned").arg(unaligned.join(QStringLiteral(", "))));
        return;
    }
    auto target = CranialReportRunner::promptOutputFile(this, nullptr, core::Lang::s("cmp_compare_pdf_dialog"),
                                                        core::Lang::s("cmp_file_compare_pdf"));
    if (!target)
        return;
    if (idA == idB) {
        alert(this, core::Lang::s("cmp_scan_already_loaded").arg(panelTitle(pair_.a)));
        return;
    }
    // The earlier scan in the series is the previous visit.
    const int sA = series_.indexOf(idA);
    const int sB = series_.indexOf(idB);
    // A lower series index means an earlier visit: with A at T3 (index 2) and B at T1 (index 0), 2
    // < 0 is false and B becomes the previous scan. When either is not in the series, B also
    // counts as the previous one.
    const bool aFirst = sA >= 0 && sB >= 0 && sA < sB;
    const QString previousId = aFirst ? idA : idB;
    const QString currentId = aFirst ? idB : idA;
    const QList<cranialreport::ReportOutput> outputs =
        cranialreport::reportOutputPaths(target->pdfPath, cranialreport::currentLang());
    if (!CranialReportRunner::confirmOverwrites(this, outputs))
        return;

    // Created only after the alignment check, the file prompt and the overwrite question, so
    // calling the export off in one of them starts no run.
    CranialReportRunner runner(this);
    if (!prepareScanForReport(previousId, core::Lang::s("cmp_panel_previous_scan"), runner) ||
        !prepareScanForReport(currentId, core::Lang::s("cmp_panel_current_scan"), runner))
        return;
    cranialreport::ScanInput previous = makeScanInput(previousId);
    cranialreport::ScanInput current = makeScanInput(currentId);
    const auto removed = [](const cranialreport::ScanInput& input) {
        return !input.mesh || input.mesh->GetNumberOfPoints() == 0;
    };
    if (removed(previous) || removed(current)) {
        runner.fail(core::Lang::s("cmp_report_a_scan_removed"));
        return;
    }
    if (!runner.setStatus(core::Lang::s("cmp_preflight_running")))
        return;
    // The model's volumes and cuts run on a worker: the screen keeps answering meanwhile.
    cranialreport::ScanReportModel model;
    if (!awaitReportModel(runner,
                          cranialreport::startComparisonReportModel(measures_, target->demographics, previous, current),
                          model))
        return;
    // Both inputs are taken anew, so what a fix changed reaches the model. The result of the wait
    // is not looked at: after a cancel the former model stays, and runReportPreflight returns
    // false for a cancelled run.
    const auto rebuild = [&]() {
        previous = makeScanInput(previousId);
        current = makeScanInput(currentId);
        awaitReportModel(runner,
                         cranialreport::startComparisonReportModel(measures_, target->demographics, previous, current),
                         model);
    };
    if (!runReportPreflight(runner, {previousId, currentId}, true, target->demographics, &model, rebuild))
        return;
    writeReports(runner, model, outputs);
}

void ModelCompareWorkspace::exportSingleMeshReport()
{
    pair_.clamp(panelCount());
    if (!scanInPanel(pair_.a) || !scanInPanel(pair_.a)->mesh) {
        alert(this, core::Lang::s("cmp_load_mesh1_first"));
        return;
    }
    const QString id = scans_[static_cast<size_t>(pair_.a)].scanId;
    auto target = CranialReportRunner::promptOutputFile(this, nullptr, core::Lang::s("cmp_single_pdf_dialog"),
                                                        core::Lang::s("cmp_file_single_pdf"));
    if (!target)
        return;
    const QList<cranialreport::ReportOutput> outputs =
        cranialreport::reportOutputPaths(target->pdfPath, cranialreport::currentLang());
    if (!CranialReportRunner::confirmOverwrites(this, outputs))
        return;

    CranialReportRunner runner(this);
    if (!prepareScanForReport(id, core::Lang::s("cmp_scan_generic"), runner))
        return;
    cranialreport::ScanInput input = makeScanInput(id);
    // The scan can leave its panel while the run waits, and makeScanInput then gives no mesh. A
    // mesh without points is refused the same way, before a worker is started.
    if (!input.mesh || input.mesh->GetNumberOfPoints() == 0) {
        runner.fail(core::Lang::s("cmp_report_scan_removed"));
        return;
    }
    if (!runner.setStatus(core::Lang::s("cmp_preflight_running")))
        return;
    cranialreport::ScanReportModel model;
    if (!awaitReportModel(runner, cranialreport::startSingleScanReportModel(measures_, target->demographics, input),
                          model))
        return;
    const auto rebuild = [&]() {
        input = makeScanInput(id);
        awaitReportModel(runner, cranialreport::startSingleScanReportModel(measures_, target->demographics, input),
                         model);
    };
    if (!runReportPreflight(runner, {id}, false, target->demographics, &model, rebuild))
        return;
    writeReports(runner, model, outputs);
}

} // namespace fendral::reports
