#include "app/connections/CranialCaptureConnectionBinder.h"

#include "core/events/CranialCaptureEvents.h"
#include "core/events/EventBus.h"
#include "ui/components/tools/CranialPhotoCaptureTool.h"

#include <QPointer>

namespace fendral::app {

void CranialCaptureConnectionBinder::bind(ui::CranialPhotoCaptureTool* page, QObject* slicerPage, core::EventBus* bus,
                                          QObject* context)
{
    if (!page)
        return;
    QObject* receiver = context ? context : page;
    using Page = ui::CranialPhotoCaptureTool;
    QObject::connect(page, &Page::cameraPresetRequested, receiver, [bus](const QString& key) {
        if (bus)
            bus->publish(core::CranialCameraPresetRequestedEvent{key});
    });
    if (slicerPage) {
        QPointer<QObject> slicer(slicerPage);
        // The slicer adds and focuses its slice before the view turns to the top.
        QObject::connect(page, &Page::customSliceConfigureRequested, slicerPage, [slicer](double heightMm) {
            QMetaObject::invokeMethod(slicer, "addLayerRequested", Q_ARG(double, heightMm));
            QMetaObject::invokeMethod(slicer, "focusSliceRequested", Q_ARG(double, heightMm));
        });
        QObject::connect(page, &Page::unfocusAfterCaptureRequested, slicerPage,
                         [slicer]() { QMetaObject::invokeMethod(slicer, "unfocusSliceRequested"); });
    }
    QObject::connect(page, &Page::customSliceConfigureRequested, receiver, [bus](double heightMm) {
        if (bus)
            bus->publish(core::CranialCustomSliceConfigureRequestedEvent{heightMm});
    });
    QPointer<Page> guarded(page);
    QObject::connect(page, &Page::manualPhotoListChanged, receiver, [bus, guarded]() {
        if (bus && guarded)
            bus->publish(core::CranialManualPhotosStagedEvent{guarded->manualPhotos()});
    });
}

} // namespace fendral::app
