/*
 * Wires one page to the bus in both directions in a single call: page signals become request
 * events, and result events are written back through the page's setters. The two halves end
 * differently: the signal connections hang on a context object, while the bus handlers hold a
 * guarded pointer to the page and test it on delivery. Nothing is remembered between calls, so a
 * second bind of the same page would add a second set of connections.
 */
#include "app/connections/FingerRotationConnectionBinder.h"

#include "core/events/EventBus.h"
#include "core/tools/ToolEvents.h"
#include "core/tools/ToolId.h"
#include "geometry/fingers/FingerToolIds.h"
#include "tools/fingers/FingerRotationEvents.h"
#include "ui/panels/FingerRotationTool.h"
#include "viewport/NeighbourInputEvents.h"

#include <QPointer>

namespace fendral::app {

namespace fr = tools::fingers;

void FingerRotationConnectionBinder::bind(ui::FingerRotationTool* page, core::EventBus* bus, QObject* context)
{
    if (!page || !bus) {
        return;
    }
    // Qt drops a connection when either its sender or this object is destroyed. The handlers
    // capture the bus as a plain pointer, so the bus must live until one of the two is gone.
    QObject* ctx = context ? context : page;
    using Page = ui::FingerRotationTool;
    // Shared by three handlers below, which copy it; it holds the bus pointer by value, so the
    // copies stay valid after bind returns.
    const auto backToSelecting = [bus]() { bus->publish(viewport::FingerRotationSelectionToggleRequestedEvent{true}); };
    QObject::connect(page, &Page::selectionDeleteRequested, ctx,
                     [bus](int id) { bus->publish(fr::FingerRotationSelectionRemoveRequestedEvent{id}); });
    QObject::connect(page, &Page::rotationActivated, ctx, [bus, backToSelecting](bool enabled) {
        if (enabled) {
            bus->publish(viewport::FingerRotationActivateRequestedEvent{true});
        } else {
            // Switching off publishes no activate request with false; it asks for selection to be
            // switched on instead.
            backToSelecting();
        }
    });
    QObject::connect(page, &Page::deformationResetRequested, ctx,
                     [bus]() { bus->publish(fr::FingerRotationResetRequestedEvent{}); });
    // The region is published first, then the mode if it has to change. Id 3 with rotation off
    // gives both events; id 3 with rotation on gives just the region, so rotation goes on; id -1,
    // no region, still publishes the region event but leaves the mode alone.
    QObject::connect(page, &Page::rotationTargetChanged, ctx, [bus, backToSelecting](int id, bool rotationActive) {
        bus->publish(fr::FingerRotationRegionSelectedEvent{id});
        if (id != -1 && !rotationActive) {
            backToSelecting();
        }
    });
    QObject::connect(page, &Page::lassoEditConfirmRequested, ctx,
                     [bus]() { bus->publish(fr::FingerRotationLassoEditConfirmRequestedEvent{}); });
    QObject::connect(page, &Page::lassoEditCancelRequested, ctx,
                     [bus]() { bus->publish(fr::FingerRotationLassoEditCancelRequestedEvent{}); });
    QObject::connect(page, &Page::addJointModeToggled, ctx, [bus, backToSelecting](bool enabled, int targetId) {
        if (enabled) {
            // Selecting is requested before the joint mode, so handlers get the two requests in
            // that order. Leaving the joint mode sends just the toggle event.
            backToSelecting();
        }
        bus->publish(fr::FingerRotationAddJointModeToggleRequestedEvent{enabled, targetId});
    });
    QObject::connect(page, &Page::addRegionRequested, ctx,
                     [bus]() { bus->publish(fr::FingerRotationAddRegionRequestedEvent{}); });
    QObject::connect(page, &Page::applyRequested, ctx,
                     [bus]() { bus->publish(fr::FingerRotationApplyRequestedEvent{}); });

    // Becomes null when the page is destroyed, which the handlers below rely on because their
    // subscriptions are not tied to the page or to the context.
    QPointer<Page> guarded(page);
    bus->subscribe<fr::FingerRotationSelectionAddedEvent>([guarded](fr::FingerRotationSelectionAddedEvent& e) {
        if (guarded) {
            guarded->addSegmentItem(e.selectionId, QString::fromStdString(e.name), QColor(e.red, e.green, e.blue, 255),
                                    e.parentId);
        }
    });
    bus->subscribe<fr::FingerRotationSelectionRemovedEvent>([guarded](fr::FingerRotationSelectionRemovedEvent& e) {
        if (guarded) {
            guarded->removeSegmentItem(e.selectionId);
        }
    });
    bus->subscribe<fr::FingerRotationSelectionContentChangedEvent>(
        [guarded](fr::FingerRotationSelectionContentChangedEvent& e) {
            if (guarded) {
                guarded->setSelectionContent(e.selectionId, e.hasContent);
            }
        });
    bus->subscribe<core::ActiveToolChangedEvent>([guarded](core::ActiveToolChangedEvent& e) {
        if (guarded) {
            // Activating a tool other than finger rotation clears the check, so the button also
            // follows switches made outside this page.
            guarded->setRotationChecked(e.toolId == core::ToolFingerRotation);
        }
    });
    bus->subscribe<viewport::FingerRotationLassoEditModeChangedEvent>(
        [guarded](viewport::FingerRotationLassoEditModeChangedEvent& e) {
            if (guarded) {
                guarded->setLassoEditMode(e.enabled);
            }
        });
    bus->subscribe<viewport::FingerRotationAddJointModeChangedEvent>(
        [guarded](viewport::FingerRotationAddJointModeChangedEvent& e) {
            if (guarded) {
                // The mode shown is the one reported on the bus, together with its target, not the
                // one the page asked for.
                guarded->setAddJointMode(e.enabled, e.targetId);
            }
        });
    bus->subscribe<fr::FingerRotationStatusEvent>([guarded](fr::FingerRotationStatusEvent& e) {
        if (guarded) {
            guarded->setStatusText(QString::fromStdString(e.text));
        }
    });
}

} // namespace fendral::app
