#include "app/connections/ExportConnectionBinder.h"

#include "app/connections/ExportGatePrompt.h"
#include "app/connections/SingleScanReportRequest.h"
#include "app/events/ExportEvents.h"
#include "core/commands/CommandEvents.h"
#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "mesh/ExportedMeshCheck.h"
#include "mesh/IMeshModule.h"
#include "mesh/Mesh.h"
#include "mesh/MeshFileStore.h"
#include "mesh/MeshHandler.h"
#include "mesh/NeighbourEvents.h"
#include "mesh/SessionFiles.h"
#include "tools/ExportStrategy.h"
#include "tools/MakeWatertightCommand.h"
#include "tools/insoles/InsoleShell.h"
#include "ui/MeshFileDialog.h"
#include "ui/UiEvents.h"
#include "ui/panels/ExportTool.h"
#include "ui/panels/ExportVTPTool.h"
#include "ui/panels/MeshEditComponents.h"
#include "viewport/VtkWidget.h"
#include "workspace/GlobalContext.h"
#include "workspace/ProductFlags.h"
#include "workspace/Toolbox.h"
#include "workspace/WorkspaceTemplate.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QMessageBox>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <vtkPolyData.h>

#include <atomic>
#include <memory>

namespace fendral::app {

namespace {

const QLatin1String kHelmetProduct("Vava Vuvavi Rodezi");
const QLatin1String kInsolesProduct("Insoles");
const QLatin1String kHeadScanProduct("Zazo Duroda Zezezozi");

vtkPolyData* polyDataOf(const ModelExportDeps& deps, const std::string& name)
{
    mesh::MeshHandler* meshes = deps.meshModule ? deps.meshModule->meshHandler() : nullptr;
    mesh::Mesh* found = meshes ? meshes->getMesh(name) : nullptr;
    return found ? found->polyData.GetPointer() : nullptr;
}

std::string meshToExport(const ModelExportDeps& deps)
{
    if (deps.productName == kInsolesProduct) {
        vtkPolyData* shell = polyDataOf(deps, "insoles_shell");
        if (shell && shell->GetNumberOfPoints() > 0) {
            return "insoles_shell";
        }
    }
    return "default";
}

void publishHint(const ModelExportDeps& deps, const QString& text)
{
    if (deps.bus) {
        deps.bus->publish(ui::OverlayHintRequestedEvent{text.toStdString(), 4000});
    }
}

// Asks before a file is replaced; true when the path is free or the user agreed.
bool mayWrite(const ModelExportDeps& deps, const QString& path)
{
    if (!QFileInfo::exists(path)) {
        return true;
    }
    return deps.dialogs.ask(deps.dialogParent, core::Lang::s("sys_export_overwrite_title"),
                            core::Lang::s("sys_export_overwrite_question").arg(QFileInfo(path).fileName()), false);
}

using WriteOutcome = core::Result<mesh::SurfaceSummary>;

const QLatin1String kWriteJobName("exportFileWriteJob");
constexpr int kProgressIntervalMs = 100;

QObject* runningWrite(const ModelExportDeps& deps)
{
    return deps.jobOwner ? deps.jobOwner->findChild<QObject*>(kWriteJobName, Qt::FindDirectChildrenOnly) : nullptr;
}

template <typename Event> void publishOn(core::EventBus* bus, Event event)
{
    if (bus) {
        bus->publish(event);
    }
}

// Runs job(progress) on the thread pool with its progress on the busy card, then done(result)
// on the GUI thread. The job owner holds one such job at a time; when it is destroyed first
// the job still runs, but done is not called.
template <typename T>
void runExportJob(const ModelExportDeps& deps, const QString& label, std::function<T(std::function<void(int)>)> job,
                  std::function<void(const T&)> done)
{
    auto percent = std::make_shared<std::atomic<int>>(0);
    publishOn(deps.bus, core::BackgroundTaskStartedEvent{label.toStdString()});
    auto* watcher = new QFutureWatcher<T>(deps.jobOwner);
    watcher->setObjectName(kWriteJobName);
    auto* ticker = new QTimer(watcher);
    ticker->setInterval(kProgressIntervalMs);
    auto published = std::make_shared<int>(-1);
    QObject::connect(ticker, &QTimer::timeout, watcher, [bus = deps.bus, percent, published]() {
        const int now = percent->load();
        if (now != *published) {
            *published = now;
            publishOn(bus, core::BackgroundTaskProgressEvent{now});
        }
    });
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, done]() {
        watcher->setObjectName(QString());
        watcher->deleteLater();
        done(watcher->result());
    });
    ticker->start();
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [job, percent]() {
        return job([percent](int value) { percent->store(value); });
    }));
}

// What the product says the file it exports is: a device (limb shell, splint, AFO, insole) is
// one closed, outward solid; the other products' models (a head scan, a generic scan) and the
// raw VTP export hold the scan as it is, described but not refused.
mesh::ExportExpectations expectationsOf(const ModelExportDeps& deps, bool modelExport)
{
    const workspace::ProductFlags product = workspace::makeProductFlags(deps.productName);
    mesh::ExportExpectations expected;
    expected.solidRequired = modelExport && (product.lowerExtremity || product.upperExtremity || product.splint ||
                                             product.afo || product.insoles);
    return expected;
}

// Back on the GUI thread: the busy card closes, the file is announced with what the gate
// measured, or the failure box names the file and what went wrong.
void finishWrite(const ModelExportDeps& deps, const QString& path, const WriteOutcome& written,
                 const mesh::ExportVerdict& verdict, bool modelExport)
{
    publishOn(deps.bus, core::BackgroundTaskFinishedEvent{written.ok()});
    if (!written.ok()) {
        const char* key = written.errorKey == "sys_export_write_failed" ? "hsd_validate_status_export_fail_write"
                                                                        : written.errorKey.c_str();
        deps.dialogs.warn(deps.dialogParent, core::Lang::s("sys_export_failed_title"), core::Lang::s(key).arg(path));
        return;
    }
    if (deps.fileStore) {
        deps.fileStore->announceSaved(path);
    }
    if (modelExport) {
        publishOn(deps.bus, ModelExportFinishedEvent{true, path.toStdString()});
    }
    publishHint(deps, savedWithVerdictText(path, verdict));
}

WriteOutcome writeCopy(const QString& path, vtkPolyData* snapshot, mesh::VerifiedWriteOptions options)
{
    try {
        return mesh::writeVerifiedMesh(path, snapshot, options);
    } catch (...) {
        return WriteOutcome::failure("sys_export_write_failed");
    }
}

struct GatedWrite {
    mesh::ExportVerdict verdict;
    // Only a copy that passed the gate is written without asking.
    bool attempted = false;
    WriteOutcome written = WriteOutcome::failure("sys_export_write_failed");
};

// Read on the GUI thread, where the settings live.
bool plyAsciiSetting()
{
    return mesh::exportFormatSetting() == QLatin1String("ply-ascii");
}

// The copy the user confirmed despite its failures, written on the thread pool.
void writeConfirmed(const ModelExportDeps& deps, const QString& path, vtkSmartPointer<vtkPolyData> snapshot,
                    const mesh::ExportVerdict& verdict, bool modelExport)
{
    const QPointer<mesh::MeshFileStore> store(deps.fileStore);
    const bool plyAscii = plyAsciiSetting();
    runExportJob<WriteOutcome>(
        deps, core::Lang::s("sys_export_writing").arg(QFileInfo(path).fileName()),
        [path, snapshot, plyAscii](std::function<void(int)> progress) {
            mesh::VerifiedWriteOptions options;
            options.plyAscii = plyAscii;
            options.progress = std::move(progress);
            return writeCopy(path, snapshot, options);
        },
        [deps, store, path, verdict, modelExport](const WriteOutcome& written) {
            ModelExportDeps now = deps;
            now.fileStore = store.data();
            finishWrite(now, path, written, verdict, modelExport);
        });
}

// Takes a copy of the surface as it is now, measures it at the export gate on the thread pool
// and, when it passes, writes it there, reads the written bytes back and compares them (the
// history stays free meanwhile: undo and further edits change the working mesh, not the copy).
// A copy that fails is written only after the user confirms the listed failures.
void writeInBackground(const ModelExportDeps& deps, const QString& path, vtkPolyData* polyData, bool modelExport)
{
    if (!mayWrite(deps, path)) {
        return;
    }
    auto snapshot = vtkSmartPointer<vtkPolyData>::New();
    snapshot->DeepCopy(polyData);
    const mesh::ExportExpectations expected = expectationsOf(deps, modelExport);
    const bool plyAscii = plyAsciiSetting();
    const QPointer<mesh::MeshFileStore> store(deps.fileStore);
    runExportJob<GatedWrite>(
        deps, core::Lang::s("sys_export_writing").arg(QFileInfo(path).fileName()),
        [path, snapshot, expected, plyAscii](std::function<void(int)> progress) {
            GatedWrite out;
            try {
                // The measure takes the first half of the bar, the write the second.
                out.verdict = mesh::checkForExport(snapshot, expected, [&progress](int p) { progress(p / 2); });
            } catch (...) {
                out.verdict = mesh::judgeForExport({}, expected);
            }
            if (out.verdict.passed()) {
                out.attempted = true;
                mesh::VerifiedWriteOptions options;
                options.plyAscii = plyAscii;
                options.progress = [&progress](int p) { progress(50 + p / 2); };
                out.written = writeCopy(path, snapshot, options);
            }
            return out;
        },
        [deps, store, path, snapshot, modelExport](const GatedWrite& out) {
            ModelExportDeps now = deps;
            now.fileStore = store.data();
            if (out.attempted) {
                finishWrite(now, path, out.written, out.verdict, modelExport);
                return;
            }
            publishOn(now.bus, core::BackgroundTaskFinishedEvent{false});
            if (!mayWriteDespiteGate(now.dialogs, now.dialogParent, out.verdict)) {
                publishHint(now, core::Lang::s("export_gate_refused_fmt")
                                     .arg(out.verdict.failures.join(QStringLiteral("; "))));
                return;
            }
            writeConfirmed(now, path, snapshot, out.verdict, modelExport);
        });
}

// Asks for the target and starts its write; one file is written at a time.
void chooseAndWrite(const ModelExportDeps& deps, vtkPolyData* polyData, bool modelExport)
{
    if (!deps.jobOwner) {
        return;
    }
    if (runningWrite(deps)) {
        publishHint(deps, core::Lang::s("sys_export_still_writing"));
        return;
    }
    const QString path =
        modelExport ? deps.dialogs.chooseModelPath(deps.dialogParent) : deps.dialogs.chooseVtpPath(deps.dialogParent);
    if (!path.isEmpty()) {
        writeInBackground(deps, path, polyData, modelExport);
    }
}

void exportDirect(const ModelExportDeps& deps, const std::string& meshName)
{
    if (vtkPolyData* polyData = polyDataOf(deps, meshName)) {
        chooseAndWrite(deps, polyData, true);
    }
}

// The helmet shell is exported from its validation step once the design passes it.
void refuseHelmetExport(const ModelExportDeps& deps)
{
    vtkPolyData* shell = polyDataOf(deps, "helmetShell");
    const char* reason = shell && shell->GetNumberOfPoints() > 0 ? "hsd_validate_status_export_not_validated"
                                                                 : "hsd_validate_status_export_no_shell";
    deps.dialogs.warn(deps.dialogParent, core::Lang::s("hsd_validate_status_export_blocked"), core::Lang::s(reason));
}

void repairThenExport(const ModelExportDeps& deps, const std::string& meshName,
                      std::shared_ptr<tools::IExportStrategy> strategy)
{
    auto dropped = std::make_shared<int>(0);
    auto repair = [strategy, dropped](vtkPolyData* input, const std::function<void(int)>& progress) {
        return strategy->makeWatertight(input, progress, dropped.get());
    };
    auto command = std::make_unique<tools::MakeWatertightCommand>(deps.meshModule, deps.sceneView, repair, deps.bus);
    deps.commands->executeCommandAsync(std::move(command), [deps, meshName, dropped](bool succeeded) {
        if (succeeded) {
            if (*dropped > 0) {
                publishHint(deps, core::Lang::s("sys_export_watertight_dropped").arg(*dropped));
            }
            exportDirect(deps, meshName);
            return;
        }
        if (deps.dialogs.ask(deps.dialogParent, core::Lang::s("sys_export_watertight_title"),
                             core::Lang::s("sys_export_watertight_failed_question"), false)) {
            exportDirect(deps, meshName);
        }
    });
}

QString chooseVtpPathWithDialog(QWidget* parent)
{
    const QString path =
        QFileDialog::getSaveFileName(parent, core::Lang::s("sys_file_dialog_save_vtp"), QString(),
                                     QStringLiteral("VTP Files (*.vtp)"), nullptr, QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty() || path.endsWith(QLatin1String(".vtp"), Qt::CaseInsensitive)) {
        return path;
    }
    return path + QStringLiteral(".vtp");
}

} // namespace

ExportDialogs ExportDialogs::standard()
{
    ExportDialogs dialogs;
    dialogs.chooseModelPath = &ui::MeshFileDialog::chooseModelExportPathUnconfirmed;
    dialogs.chooseVtpPath = &chooseVtpPathWithDialog;
    dialogs.ask = [](QWidget* parent, const QString& title, const QString& text, bool yesIsDefault) {
        return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                                     yesIsDefault ? QMessageBox::Yes : QMessageBox::No) == QMessageBox::Yes;
    };
    dialogs.warn = [](QWidget* parent, const QString& title, const QString& text) {
        QMessageBox::warning(parent, title, text, QMessageBox::Ok);
    };
    return dialogs;
}

void ExportConnectionBinder::exportModel(const ModelExportDeps& deps)
{
    if (deps.productName == kHelmetProduct) {
        refuseHelmetExport(deps);
        return;
    }
    const std::string meshName = meshToExport(deps);
    vtkPolyData* polyData = polyDataOf(deps, meshName);
    if (!polyData) {
        publishHint(deps, core::Lang::s("tut_ue_msg_export_no_mesh"));
        return;
    }
    if (meshName == "insoles_shell") {
        // The shell holds the walls and the base only: the insole is the top and the shell
        // together, which close into one solid (so no repair is asked for).
        if (vtkSmartPointer<vtkPolyData> solid = tools::insoles::mergeInsoleSolid(
                polyDataOf(deps, "default"), polyData, tools::insoles::insoleShellParameters().subdivisionPasses)) {
            chooseAndWrite(deps, solid, true);
            return;
        }
    }
    std::shared_ptr<tools::IExportStrategy> strategy =
        tools::makeExportStrategy(deps.productName.toStdString(), deps.cncMode);
    if (!strategy->requiresWatertight() || !deps.commands) {
        exportDirect(deps, meshName);
        return;
    }
    QString question = core::Lang::s("sys_export_watertight_question");
    const int extraRegions = mesh::countConnectedRegions(polyData) - 1;
    if (extraRegions > 0) {
        question += QStringLiteral("\n\n") + core::Lang::s("sys_export_watertight_drops_regions").arg(extraRegions);
    }
    if (!deps.dialogs.ask(deps.dialogParent, core::Lang::s("sys_export_watertight_title"), question, true)) {
        exportDirect(deps, meshName);
        return;
    }
    repairThenExport(deps, meshName, std::move(strategy));
}

void ExportConnectionBinder::exportVtp(const ModelExportDeps& deps)
{
    if (vtkPolyData* polyData = polyDataOf(deps, "default")) {
        chooseAndWrite(deps, polyData, false);
    }
}

void ExportConnectionBinder::bind(ui::ExportTool* exportPanel, ui::ExportVTPTool* vtpPanel, core::EventBus* bus,
                                  workspace::WorkspaceTemplate* workspace, workspace::GlobalContext* context,
                                  const QString& productName, QObject* connectionContext, ExportDialogs dialogs)
{
    if (!exportPanel && !vtpPanel) {
        return;
    }
    QObject* ctx =
        connectionContext ? connectionContext : (exportPanel ? static_cast<QObject*>(exportPanel) : vtpPanel);
    if (!bus) {
        bus = core::globalEventBus().get();
    }
    if (!bus) {
        return;
    }
    QPointer<workspace::WorkspaceTemplate> target(workspace);
    // Read at click time: the workspace's mode and mesh model may change after binding.
    auto depsNow = [bus, target, context, productName, dialogs, ctx]() {
        ModelExportDeps deps;
        deps.bus = bus;
        deps.dialogParent = target.data();
        deps.meshModule = context->meshModule;
        deps.sceneView = context->vtkWidget ? context->vtkWidget->sceneView() : nullptr;
        deps.fileStore = context->meshFileStore;
        deps.commands = context->commandManager;
        deps.productName = productName;
        deps.cncMode = target->isCncMode();
        deps.dialogs = dialogs;
        deps.jobOwner = ctx;
        return deps;
    };
    if (exportPanel) {
        // Only the head scan prints a report from the export page.
        if (exportPanel->pdfButton())
            exportPanel->pdfButton()->setVisible(productName == kHeadScanProduct);
        if (ui::SmoothingComponent* smoothing = exportPanel->smoothing()) {
            QObject::connect(
                smoothing, &ui::SmoothingComponent::applySmoothing, ctx,
                [bus](int iterations, float factor, int level) {
                    bus->publish(mesh::SmoothingRequestedEvent{iterations, static_cast<double>(factor), level});
                });
        }
        QObject::connect(exportPanel, &ui::ExportTool::exportFileRequested, ctx, [target, context, depsNow]() {
            if (target && context) {
                exportModel(depsNow());
            }
        });
    }
    if (exportPanel) {
        QObject::connect(exportPanel, &ui::ExportTool::exportPdfRequested, ctx, [target](bool) {
            if (const std::shared_ptr<core::EventBus> global = core::globalEventBus())
                requestSingleScanReport(*global, target);
        });
    }
    if (vtpPanel) {
        QObject::connect(vtpPanel, &ui::ExportVTPTool::exportFileRequested, ctx, [target, context, depsNow]() {
            if (target && context) {
                exportVtp(depsNow());
            }
        });
    }
}

} // namespace fendral::app
