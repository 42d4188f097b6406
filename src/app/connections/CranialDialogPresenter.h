#pragma once

#include "ui/components/tools/CranialSaveToServerDialog.h"

#include <QPointer>

#include <memory>

class QObject;
class QWidget;

namespace fendral::core {
class EventBus;
struct CranialSaveToServerDialogShowEvent;
} // namespace fendral::core

namespace fendral::app {

// Opens the cranial save-to-server dialog for the capture handler and carries the upload's
// per-image statuses to the newest dialog. Every operation does nothing once the workspace
// widget is gone. GUI thread only.
class CranialDialogPresenter {
public:
    CranialDialogPresenter(QWidget* workspace, core::EventBus* bus);

    // A non-modal dialog, deleted on close: its upload request becomes
    // CranialUploadStartRequestedEvent, and closing it after any upload was started asks for
    // the upload to be aborted.
    void showSaveDialog(const core::CranialSaveToServerDialogShowEvent& event);
    void setImageSaveStatus(const QString& key, bool saved);

    ui::CranialSaveToServerDialog* saveDialog() const { return saveDialog_; }

    // The presenter's bus subscriptions (workspace lifetime); they keep it alive.
    static void subscribe(const std::shared_ptr<CranialDialogPresenter>& presenter, core::EventBus* bus);

private:
    QPointer<QWidget> workspace_;
    core::EventBus* bus_ = nullptr;
    QPointer<ui::CranialSaveToServerDialog> saveDialog_;
};

} // namespace fendral::app
