/*
 * Answers three bus events with dialogs on the workspace widget. A save request opens a dialog
 * whose signals are turned back into upload events, and save statuses are handed to that dialog. A
 * PDF request runs from start to end in one call: it checks the head, asks for patient data and
 * file, waits for a running scan, then writes the documents. The workspace and the dialog are held
 * as QPointers, since either may be destroyed between events.
 */
#include "app/connections/CranialDialogPresenter.h"

#include "app/bootstrap/ReportHeadMeasures.h"
#include "core/events/CranialCaptureEvents.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "geometry/head/MaxCircumferenceScan.h"
#include "mesh/IMeshModule.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshIdentityWatcher.h"
#include "reports/cranial/CranialReportExport.h"
#include "reports/cranial/CranialReportRunner.h"
#include "services/PatientsManager.h"
#include "ui/components/dialogs/AppAlertDialog.h"
#include "ui/components/tools/CranialSaveToServerDialog.h"
#include "workspace/GlobalContext.h"

#include <QFileInfo>
#include <QVariant>

#include <vtkPolyData.h>

namespace fendral::app {

namespace {

// Name of a dynamic property on the dialog itself, so each dialog remembers its own upload. Until
// it is set, property() returns an invalid QVariant, which reads as false.
const char* const kUploadEverStarted = "fendral.uploadEverStarted";

} // namespace

CranialDialogPresenter::CranialDialogPresenter(QWidget* workspace, core::EventBus* bus,
                                               workspace::GlobalContext* context)
    : workspace_(workspace)
    , bus_(bus)
    , context_(context)
{ }

// Opening a second dialog does not close the first; it only takes over saveDialog_, so statuses
// then go to the newer one.
void CranialDialogPresenter::showSaveDialog(const core::CranialSaveToServerDialogShowEvent& event)
{
    if (!workspace_)
        return;
    auto* dialog = new ui::CranialSaveToServerDialog(event.photos, event.sliceRows, event.manualPhotos, workspace_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    saveDialog_ = dialog;
    // The handlers capture this local copy and not the presenter, so they do not depend on the
    // presenter's lifetime.
    core::EventBus* bus = bus_;
    QObject::connect(dialog, &ui::CranialSaveToServerDialog::uploadRequested, dialog,
                     [bus](const QMap<QString, QImage>& presetImages, const QMap<QString, QImage>& manualImages,
                           const QList<core::HeadSlicerSliceRow>& metrics) {
                         if (bus)
                             bus->publish(core::CranialUploadStartRequestedEvent{presetImages, manualImages, metrics});
                     });
    // finished is emitted for accepting and rejecting alike, so each way of ending the dialog
    // passes here. A dialog closed without an upload sends no abort, which could otherwise hit an
    // upload begun elsewhere.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, bus](int) {
        if (bus && dialog->property(kUploadEverStarted).toBool())
            bus->publish(core::CranialUploadAbortRequestedEvent{});
    });
    // After the start request of the same signal.
    QObject::connect(dialog, &ui::CranialSaveToServerDialog::uploadRequested, dialog,
                     [dialog]() { dialog->setProperty(kUploadEverStarted, true); });
    dialog->setModal(false);
    dialog->show();
}

// A status that arrives after the dialog was deleted is dropped, because the QPointer is null by
// then.
void CranialDialogPresenter::setImageSaveStatus(const QString& key, bool saved)
{
    if (saveDialog_)
        saveDialog_->markUploadResult(key, saved);
}

// Each stage returns early on failure or refusal, and the progress runner is created only after
// the prompts, so a cancelled prompt leaves no progress display behind.
void CranialDialogPresenter::runSinglePdfFlow(const core::CranialSinglePdfFlowRequestedEvent& event)
{
    namespace cr = reports::cranialreport;
    if (!workspace_)
        return;
    QWidget* parent = workspace_;
    mesh::IMeshModule* meshModule = context_ ? context_->meshModule : nullptr;
    mesh::MeshHandler* meshes = meshModule ? meshModule->meshHandler() : nullptr;
    if (!meshes) {
        ui::AppAlertDialog::showAlert(parent, core::Lang::s("hel_report_error_title"),
                                      core::Lang::s("hel_report_mesh_module_not_ready"), 2);
        return;
    }
    mesh::Mesh* head = meshes->getMesh("default");
    // A mesh entry without geometry, or with zero points, counts as no head loaded.
    if (!head || !head->polyData || head->polyData->GetNumberOfPoints() == 0) {
        ui::AppAlertDialog::showAlert(parent, core::Lang::s("hel_report_title"),
                                      core::Lang::s("hel_report_load_head_first"), 1);
        return;
    }
    // Holds its own reference, so the geometry stays alive through the prompts and the wait below
    // even if the mesh entry is given other data meanwhile.
    const vtkSmartPointer<vtkPolyData> polyData = head->polyData;

    std::optional<cr::Demographics> offered;
    // context_ needs no test here: the mesh handler was reached through it, so it is not null.
    // Without a current patient, offered stays empty and the prompt gets a null pointer.
    if (services::PatientsManager* patients = context_->patientsManager) {
        if (const auto patient = patients->currentPatient()) {
            offered = cr::Demographics{};
            offered->fullName = QString::fromStdString(patient->name);
            offered->evalDate = QDate::currentDate();
        }
    }
    const auto target = cr::CranialReportRunner::promptOutputFile(parent, offered ? &*offered : nullptr,
                                                                  core::Lang::s("hel_report_single_pdf_save_title"),
                                                                  core::Lang::s("cmp_file_single_pdf"));
    // The workspace is tested again because it may have been closed while the prompt was open.
    if (!target || !workspace_)
        return;
    const QList<cr::ReportOutput> outputs = cr::reportOutputPaths(target->pdfPath, cr::currentLang());
    if (!cr::CranialReportRunner::confirmOverwrites(parent, outputs))
        return;

    cr::CranialReportRunner runner(parent);
    cr::ScanInput scan;
    scan.mesh = polyData;
    const mesh::MeshIdentityWatcher* identity = meshModule->meshIdentityWatcher();
    // The scan is labelled with its source file name; without a watcher or a recorded name a fixed
    // word is used, so the label is not empty.
    scan.label = identity && !identity->sourceFileName.empty() ? QString::fromStdString(identity->sourceFileName)
                                                               : QStringLiteral("tarama");
    scan.slices = event.sliceRows;
    if (!scan.slices.isEmpty())
        scan.slicesSourceKey = QStringLiteral("clr_local_tools"); // the head-scan tools' own slices
    scan.landmarks = bootstrap::placedReportLandmarks(meshModule);
    scan.views = event.photos;
    scan.photos = event.manualPhotos;
    geometry::head::AutoMaxSliceScanner& scanner = geometry::head::AutoMaxSliceScanner::instance();
    // Waits on this exact geometry, so a search running on another mesh does not hold up the
    // report. The lambda's copy of polyData keeps it valid for the repeated checks.
    runner.awaitAutoMaxScan([&scanner, polyData]() { return scanner.isScanningMesh(polyData); }, 20000);
    if (!runner.setStatus(core::Lang::s("cmp_report_generating_clinician_parent")))
        return;
    QString error;
    const bool written =
        cr::exportSingleScanReport(bootstrap::reportHeadMeasures(), target->demographics, scan, outputs, &error);
    QStringList paths;
    // Success needs both the export's own result and each file present on disk. With two outputs
    // and one missing, allThere ends false and the runner reports failure.
    bool allThere = written;
    for (const cr::ReportOutput& output : outputs) {
        paths << output.path;
        allThere = allThere && QFileInfo::exists(output.path);
    }
    if (allThere)
        runner.succeed(paths);
    else
        runner.fail(core::Lang::s("cmp_pdf_failed").arg(error));
}

// Each handler captures the shared pointer by value, so the caller may drop its own reference
// straight after this call.
void CranialDialogPresenter::subscribe(const std::shared_ptr<CranialDialogPresenter>& presenter, core::EventBus* bus)
{
    if (!presenter || !bus)
        return;
    const auto workspace = core::SubscriptionLifetime::Workspace;
    bus->subscribe<core::CranialSaveToServerDialogShowEvent>(
        [presenter](core::CranialSaveToServerDialogShowEvent& event) { presenter->showSaveDialog(event); }, workspace);
    bus->subscribe<core::CranialImageSaveStatusEvent>(
        [presenter](core::CranialImageSaveStatusEvent& event) {
            presenter->setImageSaveStatus(event.key, event.saved);
        },
        workspace);
    bus->subscribe<core::CranialSinglePdfFlowRequestedEvent>(
        [presenter](core::CranialSinglePdfFlowRequestedEvent& event) { presenter->runSinglePdfFlow(event); },
        workspace);
}

} // namespace fendral::app
