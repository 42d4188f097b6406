/*
 * Passes each measurement switch of the view on to the bus as a toggle request of its own, after
 * settling once which bus to use and which object owns the connections.
 */
#include "app/connections/SideToolConnectionBinder.h"

#include "core/events/EventBus.h"
#include "viewport/NeighbourInputEvents.h"
#include "viewport/VtkWidget.h"

namespace fendral::app {

void SideToolConnectionBinder::bind(viewport::VtkWidget* view, core::EventBus* bus, QObject* context)
{
    if (!view)
        return;
    // Only the plain pointer is captured by the handlers below, so the bus must live as long as
    // the connections do.
    core::EventBus* target = bus ? bus : core::globalEventBus().get();
    if (!target)
        return;
    // Qt drops all four connections when this object is destroyed, and also when the view is.
    QObject* owner = context ? context : view;
    using viewport::VtkWidget;
    QObject::connect(view, &VtkWidget::angleMeasurementEnabledChanged, owner, [target](bool enabled) {
        target->publish(viewport::AngleMeasurementToolToggleRequestedEvent{enabled});
    });
    QObject::connect(view, &VtkWidget::distanceMeasurementEnabledChanged, owner, [target](bool enabled) {
        target->publish(viewport::DistanceMeasurementToolToggleRequestedEvent{enabled});
    });
    QObject::connect(view, &VtkWidget::perimeterMeasurementEnabledChanged, owner, [target](bool enabled) {
        target->publish(viewport::PerimeterMeasurementToolToggleRequestedEvent{enabled});
    });
    QObject::connect(view, &VtkWidget::volumeMeasurementEnabledChanged, owner, [target](bool enabled) {
        target->publish(viewport::VolumeMeasurementToolToggleRequestedEvent{enabled});
    });
}

} // namespace fendral::app
