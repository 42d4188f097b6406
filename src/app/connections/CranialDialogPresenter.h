#pragma once

#include "ui/components/tools/CranialSaveToServerDialog.h"

#include <QPointer>

#include <memory>

class QObject;
class QWidget;

namespace fendral::core {
class EventBus;
struct CranialSaveToServerDialogShowEvent;
struct CranialSinglePdfFlowRequestedEvent;
} // namespace fendral::core

namespace fendral::workspace {
struct GlobalContext;
} // namespace fendral::workspace

namespace fendral::app {

// Opens the cranial save-to-server dialog for the capture handler and carries the upload's
// per-image statuses to the newest dialog, and runs the single-scan PDF export of the working
// head. Every operation does nothing once the workspace widget is gone. GUI thread only.
class CranialDialogPresenter {
public:
    CranialDialogPresenter(QWidget* workspace, core::EventBus* bus, workspace::GlobalContext* context = nullptr);

    // A non-modal dialog, deleted on close: its upload request becomes
    // CranialUploadStartRequestedEvent, and closing it after any upload was started asks for
    // the upload to be aborted.
    void showSaveDialog(const core::CranialSaveToServerDialogShowEvent& event);
    void setImageSaveStatus(const QString& key, bool saved);

    // The clinician's and the parents' PDF of the working head: the patient record and file
    // dialogs, then the report runner's progress dialog while the maximum-circumference search
    // ends and both documents print. The success state shows only when both files were
    // written; a cancelled prompt, a declined overwrite or a failed print never shows it.
    void runSinglePdfFlow(const core::CranialSinglePdfFlowRequestedEvent& event);

    ui::CranialSaveToServerDialog* saveDialog() const { return saveDialog_; }

    // The presenter's bus subscriptions (workspace lifetime); they keep it alive.
    static void subscribe(const std::shared_ptr<CranialDialogPresenter>& presenter, core::EventBus* bus);

private:
    QPointer<QWidget> workspace_;
    core::EventBus* bus_ = nullptr;
    workspace::GlobalContext* context_ = nullptr;
    QPointer<ui::CranialSaveToServerDialog> saveDialog_;
};

} // namespace fendral::app
