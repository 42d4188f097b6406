/*
 * Connects the photo capture page to the event bus. Page signals become capture, save, tab and
 * custom slice events, while captured images, slice rows, scan loads and completed uploads come
 * back as calls on the page. The signal connections and the bus subscriptions have separate
 * lifetimes, so the subscriptions check a guarded page pointer before touching it.
 */
#include "app/connections/CranialPhotoCaptureConnector.h"

#include "app/connections/CranialDialogPresenter.h"
#include "core/events/CranialCaptureEvents.h"
#include "core/events/EventBus.h"
#include "mesh/HeadAnalysisEvents.h"
#include "mesh/MeshEvents.h"
#include "ui/components/tools/CranialPhotoCaptureTool.h"

#include <QPointer>

#include <memory>

namespace fendral::app {

// With the page, workspace, bus or connection context missing, nothing is wired. The global
// context may be null and is only passed on; the PDF export then reports that the mesh module is
// not ready.
void CranialPhotoCaptureConnector::wirePhotoCaptureFlow(ui::CranialPhotoCaptureTool* page, QWidget* workspace,
                                                        core::EventBus* bus, QObject* connectionContext,
                                                        workspace::GlobalContext* context)
{
    if (!page || !workspace || !bus || !connectionContext)
        return;
    // No reference to the presenter is kept here; its subscriptions hold the only ones.
    CranialDialogPresenter::subscribe(std::make_shared<CranialDialogPresenter>(workspace, bus, context), bus);

    using Page = ui::CranialPhotoCaptureTool;
    QPointer<Page> guarded(page);
    // Capture and retake share one event type and differ only in its flag: false here, true for a
    // retake of the same key.
    QObject::connect(page, &Page::captureRequested, connectionContext, [bus](const QString& key) {
        bus->publish(core::CranialPhotoCaptureRequestedEvent{key, false});
    });
    QObject::connect(page, &Page::retakeRequested, connectionContext, [bus](const QString& key) {
        bus->publish(core::CranialPhotoCaptureRequestedEvent{key, true});
    });
    // The photos are read from the page at the moment of the click. They must be published before
    // the dialog request, or the dialog could be built from an older set.
    QObject::connect(page, &Page::saveToServerRequested, connectionContext, [bus, guarded]() {
        if (!guarded)
            return;
        bus->publish(core::CranialManualPhotosStagedEvent{guarded->manualPhotos()});
        bus->publish(core::CranialSaveDialogRequestedEvent{});
    });
    QObject::connect(page, &Page::tabChanged, connectionContext,
                     [bus](int tabIndex) { bus->publish(core::CranialCaptureTabChangedEvent{tabIndex}); });
    QObject::connect(page, &Page::customSliceAdded, connectionContext,
                     [bus](int heightMm) { bus->publish(core::CranialCustomSliceAddedEvent{heightMm}); });
    QObject::connect(page, &Page::customSliceDialogShown, connectionContext,
                     [bus]() { bus->publish(core::CranialCustomSliceDialogShownEvent{}); });
    QObject::connect(page, &Page::customSliceDialogHidden, connectionContext,
                     [bus]() { bus->publish(core::CranialCustomSliceDialogHiddenEvent{}); });

    const auto workspaceLifetime = core::SubscriptionLifetime::Workspace;
    bus->subscribe<core::CranialPhotoCapturedEvent>(
        [guarded](core::CranialPhotoCapturedEvent& event) {
            if (guarded)
                guarded->setCapturedImage(event.key, event.image);
        },
        workspaceLifetime);
    // The rows are copied into a QList, the type the page takes. An empty event still reaches the
    // page, with an empty list.
    bus->subscribe<mesh::HeadSlicerSlicesReadyEvent>(
        [guarded](mesh::HeadSlicerSlicesReadyEvent& event) {
            if (!guarded)
                return;
            QList<core::HeadSlicerSliceRow> rows;
            for (const core::HeadSlicerSliceRow& row : event.slices)
                rows.append(row);
            guarded->setSyncedHeadSlicerSlices(rows);
        },
        workspaceLifetime);
    // Pictures of the previous scan must not be uploaded with the new one.
    bus->subscribe<mesh::DefaultMeshLoadedEvent>(
        [guarded](mesh::DefaultMeshLoadedEvent&) {
            if (guarded)
                guarded->refreshPhotoCards();
        },
        workspaceLifetime);
    bus->subscribe<core::CranialAllImagesSavedEvent>(
        [guarded](core::CranialAllImagesSavedEvent&) {
            if (guarded)
                guarded->markAllImagesSaved();
        },
        workspaceLifetime);
}

} // namespace fendral::app
