#include "app/connections/CranialDialogPresenter.h"

#include "core/events/CranialCaptureEvents.h"
#include "core/events/EventBus.h"
#include "ui/components/tools/CranialSaveToServerDialog.h"

#include <QVariant>

namespace fendral::app {

namespace {

const char* const kUploadEverStarted = "fendral.uploadEverStarted";

} // namespace

CranialDialogPresenter::CranialDialogPresenter(QWidget* workspace, core::EventBus* bus)
    : workspace_(workspace)
    , bus_(bus)
{ }

void CranialDialogPresenter::showSaveDialog(const core::CranialSaveToServerDialogShowEvent& event)
{
    if (!workspace_)
        return;
    auto* dialog = new ui::CranialSaveToServerDialog(event.photos, event.sliceRows, event.manualPhotos, workspace_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    saveDialog_ = dialog;
    core::EventBus* bus = bus_;
    QObject::connect(dialog, &ui::CranialSaveToServerDialog::uploadRequested, dialog,
                     [bus](const QMap<QString, QImage>& presetImages, const QMap<QString, QImage>& manualImages,
                           const QList<core::HeadSlicerSliceRow>& metrics) {
                         if (bus)
                             bus->publish(core::CranialUploadStartRequestedEvent{presetImages, manualImages, metrics});
                     });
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

void CranialDialogPresenter::setImageSaveStatus(const QString& key, bool saved)
{
    if (saveDialog_)
        saveDialog_->markUploadResult(key, saved);
}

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
}

} // namespace fendral::app
