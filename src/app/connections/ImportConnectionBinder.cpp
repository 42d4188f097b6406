#include "app/connections/ImportConnectionBinder.h"

#include "app/connections/ImportPanelLookup.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "tools/import/ImportEvents.h"
#include "ui/panels/ShellRepairDialog.h"

#include <QMessageBox>

#include <memory>

namespace fendral {

namespace infrastructure::connections {

namespace {

struct DialogState {
    QPointer<ShellRepairDialog> dialog;
};

void openRepairDialog(const ShellRepairDialogRequestedEvent& event, const QPointer<WorkspaceTemplate>& workspace,
                      const QPointer<QObject>& context, EventBus* bus, const std::shared_ptr<DialogState>& state)
{
    if (!workspace || !context) {
        return;
    }
    if (state->dialog) {
        state->dialog->raise();
        state->dialog->activateWindow();
        return;
    }
    auto* dialog = new ShellRepairDialog(event.report, workspace.data());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    state->dialog = dialog;
    QObject::connect(dialog, &QDialog::finished, context.data(), [dialog, bus, state](int) {
        const int choice = dialog->choice();
        const int index = choice == ShellRepairDialog::kKeepLargest    ? 0
                          : choice == ShellRepairDialog::kDropEnclosed ? 1
                                                                       : -10;
        if (state->dialog == dialog) {
            state->dialog = nullptr;
        }
        bus->publish(ShellRepairRequestedEvent{index});
    });
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

} // namespace

void ImportConnectionBinder::bind(EventBus* bus, WorkspaceTemplate* workspace, QObject* context)
{
    if (!bus) {
        return;
    }
    const QPointer<WorkspaceTemplate> guarded(workspace);
    const QPointer<QObject> guardedContext(context ? context : workspace);
    auto state = std::make_shared<DialogState>();

    bus->subscribe<FillHolesPreviewModeChangedEvent>([guarded](FillHolesPreviewModeChangedEvent& e) {
        postToImportPanel(guarded, [e](ImportTool* p) { p->setFillHolesPreviewMode(e.active); });
    });
    bus->subscribe<FillHolesPreviewStatusEvent>([guarded](FillHolesPreviewStatusEvent& e) {
        postToImportPanel(guarded, [e](ImportTool* p) { p->setHoleFillProgress(e.current, e.total, e.text); });
    });
    bus->subscribe<FillHolesPreviewControlsShownEvent>([guarded](FillHolesPreviewControlsShownEvent& e) {
        postToImportPanel(guarded, [e](ImportTool* p) { p->setFillHolesPreviewControlsVisible(e.shown); });
    });
    bus->subscribe<ImportUnitScaleStateEvent>([guarded](ImportUnitScaleStateEvent& e) {
        if (ImportTool* p = importPanelOf(guarded.data())) {
            p->setUnitScaleState(e.unitScale, e.autoScale, e.longestEdge);
        }
    });
    bus->subscribe<ShellAnalysisStartedEvent>([guarded](ShellAnalysisStartedEvent&) {
        if (ImportTool* p = importPanelOf(guarded.data())) {
            p->setShellAnalysisState(1, -1);
            p->setImportMessage(QString());
        }
    });
    bus->subscribe<ShellAnalysisProgressEvent>([guarded](ShellAnalysisProgressEvent& e) {
        if (ImportTool* p = importPanelOf(guarded.data())) {
            p->setShellAnalysisProgress(e.percent);
        }
    });
    bus->subscribe<ShellAnalysisCompletedEvent>([guarded](ShellAnalysisCompletedEvent& e) {
        if (ImportTool* p = importPanelOf(guarded.data())) {
            p->setShellAnalysisState(e.hasIssue ? 3 : 2, e.recommendedAction);
        }
    });
    bus->subscribe<ShellAnalysisFailedEvent>([guarded](ShellAnalysisFailedEvent& e) {
        if (ImportTool* p = importPanelOf(guarded.data())) {
            p->setShellAnalysisState(0, -1);
            p->setImportMessage(e.message);
        }
    });
    bus->subscribe<ImportMessageEvent>([guarded](ImportMessageEvent& e) {
        if (ImportTool* p = importPanelOf(guarded.data())) {
            p->setImportMessage(e.message);
        }
    });
    bus->subscribe<ShellRepairInfoRequestedEvent>([guarded](ShellRepairInfoRequestedEvent& e) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) {
            return;
        }
        QMetaObject::invokeMethod(
            app,
            [guarded, e]() {
                if (!guarded) {
                    return;
                }
                if (e.kind == 2) {
                    ShellRepairDialog* demo = ShellRepairDialog::demo(guarded.data());
                    demo->setAttribute(Qt::WA_DeleteOnClose);
                    demo->show();
                    return;
                }
                auto* box =
                    new QMessageBox(e.kind == 1 ? QMessageBox::Warning : QMessageBox::Information,
                                    Lang::s("import_shell_analysis_title"), e.message, QMessageBox::Ok, guarded.data());
                box->setAttribute(Qt::WA_DeleteOnClose);
                box->show();
            },
            Qt::QueuedConnection);
    });
    bus->subscribe<ShellRepairDialogRequestedEvent>([guarded, guardedContext, bus,
                                                     state](ShellRepairDialogRequestedEvent& e) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) {
            return;
        }
        QMetaObject::invokeMethod(
            app,
            [e, guarded, guardedContext, bus, state]() { openRepairDialog(e, guarded, guardedContext, bus, state); },
            Qt::QueuedConnection);
    });
    bus->subscribe<ShellRepairDialogCloseRequestedEvent>([state](ShellRepairDialogCloseRequestedEvent&) {
        if (state->dialog) {
            state->dialog->close();
        }
    });
}

} // namespace infrastructure::connections

} // namespace fendral
