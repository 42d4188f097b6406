/*
 * Passes the import handler's reports from the bus to the import page and runs the windows that
 * ask the user about shell repair. The page is looked up anew for each report, so a page that does
 * not exist at that moment is skipped. Hole-fill reports and window requests are queued for a
 * later turn of the event loop, while the other reports reach the page inside the publish call.
 * The repair dialog is tracked in one shared state, and its result returns to the bus when it
 * finishes.
 */
#include "app/connections/ImportConnectionBinder.h"

#include "app/connections/ImportPanelLookup.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "tools/import/ImportEvents.h"
#include "ui/components/dialogs/DuplicateShellDialog.h"

#include <QMessageBox>
#include <QPushButton>

#include <memory>

namespace fendral::app {

namespace {

// Shared by the open, finish and close callbacks. The QPointer becomes null by itself if the
// dialog is destroyed, for example together with its parent workspace.
struct DialogState {
    QPointer<ui::DuplicateShellDialog> dialog;
};

// Runs from the event queue, so workspace and context are checked here again: either may have gone
// since the request was published. The workspace becomes the dialog's parent.
void openRepairDialog(const tools::ShellRepairDialogRequestedEvent& event,
                      const QPointer<workspace::WorkspaceTemplate>& workspace, const QPointer<QObject>& context,
                      core::EventBus* bus, const std::shared_ptr<DialogState>& state)
{
    if (!workspace || !context) {
        return;
    }
    // A request made while a dialog is open brings that one forward; it keeps the report it was
    // created with.
    if (state->dialog) {
        state->dialog->raise();
        state->dialog->activateWindow();
        return;
    }
    auto* dialog = new ui::DuplicateShellDialog(event.report, workspace.data());
    state->dialog = dialog;
    // The dialog is not run modally through exec, so the decision is read here, once it has
    // finished. Any decision other than the two named ones, such as a plain dismissal, gives -10.
    QObject::connect(dialog, &QDialog::finished, context.data(), [dialog, bus, state](int) {
        const int decision = dialog->decision();
        const int index = decision == ui::DuplicateShellDialog::kKeepLargest      ? 0
                          : decision == ui::DuplicateShellDialog::kRemoveEnclosed ? 1
                                                                                  : -10;
        // The state is emptied before publishing, so a subscriber that reacts at once by asking to
        // close the dialog finds none. The comparison leaves the state alone if it already refers
        // to another dialog.
        if (state->dialog == dialog) {
            state->dialog = nullptr;
        }
        bus->publish(tools::ShellRepairRequestedEvent{index});
    });
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

} // namespace

void ImportConnectionBinder::bind(core::EventBus* bus, workspace::WorkspaceTemplate* workspace, QObject* context)
{
    if (!bus) {
        return;
    }
    const QPointer<workspace::WorkspaceTemplate> guarded(workspace);
    // The dialog's finished connection needs a receiver, so the workspace stands in when no
    // context is given; with neither, no repair dialog opens.
    const QPointer<QObject> guardedContext(context ? context : workspace);
    auto state = std::make_shared<DialogState>();

    // The event is copied into the posted function because the reference handed to the subscriber
    // need not outlast the publish call. The same holds for the next two subscriptions.
    bus->subscribe<tools::FillHolesPreviewModeChangedEvent>([guarded](tools::FillHolesPreviewModeChangedEvent& e) {
        postToImportPanel(guarded, [e](ui::ImportTool* p) { p->setFillHolesPreviewMode(e.active); });
    });
    bus->subscribe<tools::FillHolesPreviewStatusEvent>([guarded](tools::FillHolesPreviewStatusEvent& e) {
        postToImportPanel(guarded, [e](ui::ImportTool* p) { p->setHoleFillProgress(e.current, e.total, e.text); });
    });
    bus->subscribe<tools::FillHolesPreviewControlsShownEvent>([guarded](tools::FillHolesPreviewControlsShownEvent& e) {
        postToImportPanel(guarded, [e](ui::ImportTool* p) { p->setFillHolesPreviewControlsVisible(e.shown); });
    });
    // From here to the message event the page is updated directly within publish, so these events
    // have to be published on the GUI thread.
    bus->subscribe<tools::ImportUnitScaleStateEvent>([guarded](tools::ImportUnitScaleStateEvent& e) {
        if (ui::ImportTool* p = importPanelOf(guarded.data())) {
            p->setUnitScaleState(e.unitScale, e.autoScale, e.longestEdge);
        }
    });
    bus->subscribe<tools::ShellAnalysisStartedEvent>([guarded](tools::ShellAnalysisStartedEvent&) {
        if (ui::ImportTool* p = importPanelOf(guarded.data())) {
            // The first argument follows the analysis: 1 when started, 2 or 3 when completed, 0
            // when failed. Start and failure pass -1 in place of a recommended action. The empty
            // message removes the text left by an earlier run.
            p->setShellAnalysisState(1, -1);
            p->setImportMessage(QString());
        }
    });
    bus->subscribe<tools::ShellAnalysisProgressEvent>([guarded](tools::ShellAnalysisProgressEvent& e) {
        if (ui::ImportTool* p = importPanelOf(guarded.data())) {
            p->setShellAnalysisProgress(e.percent);
        }
    });
    bus->subscribe<tools::ShellAnalysisCompletedEvent>([guarded](tools::ShellAnalysisCompletedEvent& e) {
        if (ui::ImportTool* p = importPanelOf(guarded.data())) {
            // With hasIssue true and recommendedAction 1 the page receives (3, 1); without an
            // issue the first value is 2.
            p->setShellAnalysisState(e.hasIssue ? 3 : 2, e.recommendedAction);
        }
    });
    bus->subscribe<tools::ShellAnalysisFailedEvent>([guarded](tools::ShellAnalysisFailedEvent& e) {
        if (ui::ImportTool* p = importPanelOf(guarded.data())) {
            p->setShellAnalysisState(0, -1);
            p->setImportMessage(e.message);
        }
    });
    bus->subscribe<tools::ImportLoadProgressEvent>([guarded](tools::ImportLoadProgressEvent& e) {
        if (ui::ImportTool* p = importPanelOf(guarded.data())) {
            p->setLoadProgress(e.active, e.percent, e.text);
        }
    });
    bus->subscribe<tools::ImportMessageEvent>([guarded](tools::ImportMessageEvent& e) {
        if (ui::ImportTool* p = importPanelOf(guarded.data())) {
            p->setImportMessage(e.message);
        }
    });
    bus->subscribe<tools::ShellRepairInfoRequestedEvent>([guarded, bus](tools::ShellRepairInfoRequestedEvent& e) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) {
            return;
        }
        // Queued so that the publisher returns before any window is created.
        QMetaObject::invokeMethod(
            app,
            [guarded, bus, e]() {
                if (!guarded) {
                    return;
                }
                // Kind 2 shows the demo dialog and leaves the message unused; kind 1 gives a
                // warning box and any other kind an information box.
                if (e.kind == 2) {
                    ui::DuplicateShellDialog::showDemo(guarded.data())->show();
                    return;
                }
                auto* box = new QMessageBox(e.kind == 1 ? QMessageBox::Warning : QMessageBox::Information,
                                            core::Lang::s("import_shell_analysis_title"), e.message, QMessageBox::Ok,
                                            guarded.data());
                // The box is shown without blocking and no pointer to it is kept, so it must
                // delete itself on closing or it would stay until the workspace is destroyed.
                box->setAttribute(Qt::WA_DeleteOnClose);
                if (e.offersVoxelRemesh) {
                    QPushButton* remesh =
                        box->addButton(core::Lang::s("import_shell_voxel_remesh_btn"), QMessageBox::AcceptRole);
                    remesh->setObjectName(QStringLiteral("import.shellAnalysis.voxelRemesh"));
                    // Enter then triggers the remesh button rather than OK. Only a click on remesh
                    // publishes a request, with index -3; OK just closes the box.
                    box->setDefaultButton(remesh);
                    QObject::connect(remesh, &QPushButton::clicked, box,
                                     [bus]() { bus->publish(tools::ShellRepairRequestedEvent{-3}); });
                }
                box->show();
            },
            Qt::QueuedConnection);
    });
    bus->subscribe<tools::ShellRepairDialogRequestedEvent>([guarded, guardedContext, bus,
                                                            state](tools::ShellRepairDialogRequestedEvent& e) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) {
            return;
        }
        QMetaObject::invokeMethod(
            app,
            [e, guarded, guardedContext, bus, state]() { openRepairDialog(e, guarded, guardedContext, bus, state); },
            Qt::QueuedConnection);
    });
    // Closing the visible dialog also ends in its finished signal, so a repair request carrying
    // its decision is still published. With no dialog open nothing happens.
    bus->subscribe<tools::ShellRepairDialogCloseRequestedEvent>([state](tools::ShellRepairDialogCloseRequestedEvent&) {
        if (state->dialog) {
            state->dialog->close();
        }
    });
}

} // namespace fendral::app
