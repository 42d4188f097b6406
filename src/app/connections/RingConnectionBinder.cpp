/*
 * Turns the ring page's signals into bus events, with tool activation and deactivation going to
 * the mesh editing controller. Traffic is one way: nothing is subscribed here, so without a panel
 * there is nothing to do. Transition settings are published as they change and once more just
 * before a constriction is applied.
 */
#include "app/connections/RingConnectionBinder.h"

#include "app/controllers/MeshEditingController.h"
#include "core/events/EventBus.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/panels/RingEvents.h"
#include "ui/panels/RingTool.h"

#include <QComboBox>
#include <QPointer>
#include <QSlider>
#include <QSpinBox>

#include <cmath>

namespace fendral::app {

void RingConnectionBinder::bind(ui::RingTool* panel, MeshEditingController* controller, core::EventBus* bus,
                                QObject* context)
{
    if (!panel) {
        return;
    }
    if (!bus) {
        bus = core::globalEventBus().get();
    }
    if (!bus) {
        return;
    }
    QObject* ctx = context ? context : panel;
    using ui::RingTool;
    // Guarded because the controller may be destroyed while the connections live on; its calls are
    // then skipped.
    QPointer<MeshEditingController> editing(controller);
    QObject::connect(panel, &RingTool::ringActivateRequested, ctx, [editing, bus]() {
        if (editing) {
            editing->onRingToolActivateRequested();
        }
        // Published even without a controller, and after its call when there is one. Deactivation
        // below publishes no event and goes to the controller alone.
        bus->publish(ui::RingToolActivateRequestedEvent{});
    });
    QObject::connect(panel, &RingTool::ringDeactivateRequested, ctx, [editing]() {
        if (editing) {
            editing->onRingToolDeactivateRequested();
        }
    });
    QObject::connect(panel, &RingTool::addSingleRingRequested, ctx,
                     [bus]() { bus->publish(ui::RingSingleAddRequestedEvent{}); });
    // The page's signal carries no id, so -1 goes out where a ring id would stand.
    QObject::connect(panel, &RingTool::removeSelectedRingRequested, ctx,
                     [bus]() { bus->publish(ui::RingDeleteRequestedEvent{-1}); });
    QObject::connect(panel, &RingTool::ringSelectionChanged, ctx,
                     [bus](int ringId) { bus->publish(ui::RingSelectRequestedEvent{ringId}); });
    // The transition settings the page shows are the ones applied, also before the user
    // touched them.
    QPointer<RingTool> page(panel);
    QObject::connect(panel, &RingTool::applyConstrictionRequested, ctx, [page, bus]() {
        if (page) {
            // The box holds a decimal value and the event a whole number; lround takes halves away
            // from zero, so 2.4 becomes 2 and 2.5 becomes 3.
            bus->publish(ui::RingEntryTransitionDistanceChangedEvent{
                static_cast<int>(std::lround(page->entryDistanceBox()->value()))});
            bus->publish(ui::RingFalloffTypeChangedEvent{page->falloffTypeBox()->currentIndex()});
            bus->publish(ui::RingFalloffSoftnessChangedEvent{page->softnessSlider()->value()});
            bus->publish(ui::RingSmoothingIterationsChangedEvent{page->smoothingBox()->value()});
        }
        // Must stay last: published earlier, the request would go out ahead of the settings it is
        // to be applied with.
        bus->publish(ui::ApplyConstrictionRequestedEvent{});
    });
    QObject::connect(panel, &RingTool::constrictionValueChanged, ctx,
                     [bus](double value) { bus->publish(ui::RingConstrictionValueChangedEvent{value}); });
    QObject::connect(panel, &RingTool::entryTransitionDistanceChanged, ctx,
                     [bus](int value) { bus->publish(ui::RingEntryTransitionDistanceChangedEvent{value}); });
    QObject::connect(panel, &RingTool::falloffTypeChanged, ctx,
                     [bus](int index) { bus->publish(ui::RingFalloffTypeChangedEvent{index}); });
    QObject::connect(panel, &RingTool::falloffSoftnessChanged, ctx,
                     [bus](int value) { bus->publish(ui::RingFalloffSoftnessChangedEvent{value}); });
    QObject::connect(panel, &RingTool::smoothingIterationsChanged, ctx,
                     [bus](int value) { bus->publish(ui::RingSmoothingIterationsChangedEvent{value}); });
}

} // namespace fendral::app
