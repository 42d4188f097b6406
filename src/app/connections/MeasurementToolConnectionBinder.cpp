/*
 * Forwards the 3D view's four measurement switches to the event bus, one event type per kind of
 * measurement, each carrying the new on or off value.
 */
#include "app/connections/MeasurementToolConnectionBinder.h"

#include "core/events/EventBus.h"
#include "viewport/NeighbourInputEvents.h"
#include "viewport/VtkWidget.h"

namespace fendral::app {

void MeasurementToolConnectionBinder::bind(viewport::VtkWidget* view, core::EventBus* bus, QObject* context)
{
    // A null bus ends the call here; the process-wide bus does not take its place, unlike in the
    // limb lengthening and ring binders. The lambdas keep this raw pointer, so the bus must
    // outlive the connections.
    if (!view || !bus) {
        return;
    }
    QObject* ctx = context ? context : view;
    QObject::connect(view, &viewport::VtkWidget::angleMeasurementEnabledChanged, ctx, [bus](bool enabled) {
        bus->publish(viewport::AngleMeasurementToolToggleRequestedEvent{enabled});
    });
    QObject::connect(view, &viewport::VtkWidget::distanceMeasurementEnabledChanged, ctx, [bus](bool enabled) {
        bus->publish(viewport::DistanceMeasurementToolToggleRequestedEvent{enabled});
    });
    QObject::connect(view, &viewport::VtkWidget::perimeterMeasurementEnabledChanged, ctx, [bus](bool enabled) {
        bus->publish(viewport::PerimeterMeasurementToolToggleRequestedEvent{enabled});
    });
    QObject::connect(view, &viewport::VtkWidget::volumeMeasurementEnabledChanged, ctx, [bus](bool enabled) {
        bus->publish(viewport::VolumeMeasurementToolToggleRequestedEvent{enabled});
    });
}

} // namespace fendral::app
