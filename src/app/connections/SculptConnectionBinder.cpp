/*
 * Wires two pages' signals to a controller and to bus events, and feeds bus events back into the
 * pages. Page signals travel through Qt connections that end with the page or the receiver,
 * whereas bus subscriptions are not tied to a page's life and so check a QPointer first. Outgoing
 * requests are published on the bus that was passed in; for subscriptions a null bus is replaced
 * by the global one. Stroke history is handed on to SculptStrokeHistory together with a function
 * that undoes one step.
 */
#include "app/connections/SculptConnectionBinder.h"

#include "app/connections/SculptStrokeHistory.h"
#include "app/controllers/AppSessionController.h"
#include "app/controllers/MeshEditingController.h"
#include "app/events/SculptEvents.h"
#include "core/events/EventBus.h"
#include "core/tools/ToolEvents.h"
#include "geometry/region/RegionToolIds.h"
#include "geometry/sculpt/SculptToolIds.h"
#include "mesh/MeshEvents.h"
#include "tools/region/RegionSelectEvents.h"
#include "ui/panels/RegionSelectionTool.h"
#include "ui/panels/SculptTool.h"

#include <QListWidget>
#include <QPointer>

#include <functional>

namespace fendral::app {

void SculptConnectionBinder::bind(ui::SculptTool* panel, MeshEditingController* controller,
                                  AppSessionController* session, core::CommandManager* history, core::EventBus* bus)
{
    if (!panel)
        return;
    using ui::SculptTool;
    using C = MeshEditingController;
    if (controller) {
        // SculptStrokeHistory may connect to this same signal further down. Qt calls directly
        // connected slots in connection order, so the controller then reacts before the stroke
        // list is synced.
        QObject::connect(panel, &SculptTool::sculptActivateRequested, controller, &C::onSculptToolActivateRequested);
        QObject::connect(panel, &SculptTool::applySculptRequested, controller, &C::onApplySculptRequested);
        QObject::connect(panel, &SculptTool::sculptSizeChanged, controller, &C::onSculptSizeChanged);
        QObject::connect(panel, &SculptTool::sculptStrengthChanged, controller, &C::onSculptStrengthChanged);
        QObject::connect(panel, &SculptTool::sculptTypeChanged, controller, &C::onSculptTypeChanged);
        QObject::connect(panel, &SculptTool::brushColorChanged, controller, &C::onBrushColorChanged);
        QObject::connect(panel, &SculptTool::transitionMultiplierChanged, controller,
                         &C::onTransitionMultiplierChanged);
        QObject::connect(panel, &SculptTool::smoothingPassesChanged, controller, &C::onSmoothingPassesChanged);
        QObject::connect(panel, &SculptTool::parametricFalloffChanged, controller, &C::onParametricFalloffChanged);
        QObject::connect(panel, &SculptTool::addBrushRequested, controller, &C::onAddBrushRequested);
        QObject::connect(panel, &SculptTool::removeBrushRequested, controller, &C::onRemoveBrushRequested);
        QObject::connect(panel, &SculptTool::activeBrushChanged, controller, &C::onActiveBrushChanged);
        QObject::connect(panel, &SculptTool::requestBrushSettings, controller, &C::onRequestBrushSettings);
    }

    // The page is sender and context at once, so these connections vanish with it. The lambdas
    // hold the bus as a plain pointer, which means a bus passed in has to outlive the page.
    QObject::connect(panel, &SculptTool::regionSelectModeActivated, panel,
                     [bus]() { core::publishOn(bus, core::SetActiveToolEvent{core::ToolRegionSelect}); });
    QObject::connect(panel, &SculptTool::paintModeActivated, panel,
                     [bus]() { core::publishOn(bus, core::SetActiveToolEvent{core::ToolSculpt}); });
    QObject::connect(panel, &SculptTool::regionConfirmRequested, panel,
                     [bus]() { core::publishOn(bus, tools::RegionSelectConfirmRequestedEvent{}); });
    QObject::connect(panel, &SculptTool::regionClearRequested, panel,
                     [bus]() { core::publishOn(bus, tools::RegionSelectClearRequestedEvent{}); });

    // Subscribing needs an actual bus object. Without one the function ends here, with the page's
    // signals already connected but no stroke history and no reset on a new scan.
    core::EventBus* events = bus ? bus : core::globalEventBus().get();
    if (!events)
        return;
    // Stays empty without a session, which SculptStrokeHistory accepts.
    std::function<void()> undoOnce;
    if (session)
        undoOnce = [guard = QPointer<AppSessionController>(session)]() {
            // The function is kept by the stroke history and may be called after the session
            // controller is gone; the call then does nothing and the undo stack does not shrink,
            // which ends the loop in undoLastStroke().
            if (guard)
                guard->onUndoRequested();
        };
    SculptStrokeHistory::follow(panel, history, *events, std::move(undoOnce));
    QPointer<SculptTool> page(panel);
    // A new scan starts with one brush in the sculpt handler; the page follows.
    events->subscribe<mesh::DefaultMeshLoadedEvent>([page](mesh::DefaultMeshLoadedEvent&) {
        if (!page)
            return;
        auto* list = page->findChild<QListWidget*>(QStringLiteral("sculptBrushList"));
        // Rows go from the last to the second, so a removal does not shift the rows still to be
        // removed. With three rows, row 2 goes, then row 1, and row 0 stays; a missing list starts
        // at 0 and removes nothing.
        for (int row = list ? list->count() - 1 : 0; row >= 1; --row)
            page->removeBrushItem(row);
        page->selectBrushRow(0);
        // Asks for the settings of the remaining brush; the request reaches the controller through
        // the requestBrushSettings connection made above, if a controller was given.
        emit page->requestBrushSettings(0);
    });
}

// Has no controller: every button becomes a bus event, and the answer comes back as a
// RegionSelectionChangedEvent.
void SculptConnectionBinder::bindRegionSelectionPage(ui::RegionSelectionTool* page, core::EventBus* bus)
{
    if (!page)
        return;
    using ui::RegionSelectionTool;
    QObject::connect(page, &RegionSelectionTool::regionSelectionRequested, page,
                     [bus]() { core::publishOn(bus, core::SetActiveToolEvent{core::ToolRegionSelect}); });
    QObject::connect(page, &RegionSelectionTool::addRegionRequested, page,
                     [bus]() { core::publishOn(bus, tools::RegionSelectAddRequestedEvent{}); });
    QObject::connect(page, &RegionSelectionTool::clearRegionsRequested, page,
                     [bus]() { core::publishOn(bus, tools::RegionSelectClearRequestedEvent{}); });
    // The buttons are connected before this check, so they are wired even when there is no bus to
    // hear the selection from.
    core::EventBus* events = bus ? bus : core::globalEventBus().get();
    if (!events)
        return;
    // The subscription can outlast the page; the guard turns later events into no-ops.
    QPointer<RegionSelectionTool> guarded(page);
    events->subscribe<tools::RegionSelectionChangedEvent>([guarded](tools::RegionSelectionChangedEvent& e) {
        if (guarded)
            guarded->showSelection(e.regions, e.cells);
    });
}

} // namespace fendral::app
