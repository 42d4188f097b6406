#include "app/connections/RingConnectionBinder.h"

#include "app/controllers/MeshEditingController.h"
#include "core/events/EventBus.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/panels/RingEvents.h"
#include "ui/panels/RingTool.h"

#include <QPointer>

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
    QPointer<MeshEditingController> editing(controller);
    QObject::connect(panel, &RingTool::ringActivateRequested, ctx, [editing, bus]() {
        if (editing) {
            editing->onRingToolActivateRequested();
        }
        bus->publish(ui::RingToolActivateRequestedEvent{});
    });
    QObject::connect(panel, &RingTool::ringDeactivateRequested, ctx, [editing]() {
        if (editing) {
            editing->onRingToolDeactivateRequested();
        }
    });
    QObject::connect(panel, &RingTool::addSingleRingRequested, ctx,
                     [bus]() { bus->publish(ui::RingSingleAddRequestedEvent{}); });
    QObject::connect(panel, &RingTool::removeSelectedRingRequested, ctx,
                     [bus]() { bus->publish(ui::RingDeleteRequestedEvent{-1}); });
    QObject::connect(panel, &RingTool::ringSelectionChanged, ctx,
                     [bus](int ringId) { bus->publish(ui::RingSelectRequestedEvent{ringId}); });
    // The entry distance the page shows is the one applied, also before the user touched it.
    QPointer<RingTool> page(panel);
    QObject::connect(panel, &RingTool::applyConstrictionRequested, ctx, [page, bus]() {
        if (page) {
            bus->publish(ui::RingEntryTransitionDistanceChangedEvent{
                static_cast<int>(std::lround(page->entryDistanceBox()->value()))});
        }
        bus->publish(ui::ApplyConstrictionRequestedEvent{});
    });
    QObject::connect(panel, &RingTool::constrictionValueChanged, ctx,
                     [bus](double value) { bus->publish(ui::RingConstrictionValueChangedEvent{value}); });
    QObject::connect(panel, &RingTool::entryTransitionDistanceChanged, ctx,
                     [bus](int value) { bus->publish(ui::RingEntryTransitionDistanceChangedEvent{value}); });
}

} // namespace fendral::app
