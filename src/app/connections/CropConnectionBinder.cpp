/*
 * Carries the crop page's requests onto the event bus and brings the handler's state back to the
 * page. On the way out, Qt signals become published events, some with a value and some paired with
 * a switch to the marker tool. On the way back, one wrapper finds the page when an event arrives,
 * through cropPanelOf if bind was given a workspace. The outgoing connections end with the context
 * object, while the incoming handlers are not tied to it and rely on guarded pointers.
 */
#include "app/connections/CropConnectionBinder.h"

#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "core/tools/ToolEvents.h"
#include "mesh/NeighbourEvents.h"
#include "tools/crop/CropEvents.h"
#include "ui/panels/CropTool.h"
#include "viewport/SessionToolIds.h"
#include "workspace/Toolbox.h"
#include "workspace/WorkspaceEvents.h"
#include "workspace/WorkspaceTemplate.h"

#include <QPointer>

namespace fendral::app {

namespace crop = tools::crop;

ui::CropTool* CropConnectionBinder::cropPanelOf(workspace::WorkspaceTemplate* workspace)
{
    // Null is passed down from step to step, so a missing workspace or toolbox ends in the same
    // null result as a missing page.
    workspace::Toolbox* toolbox = workspace ? workspace->toolbox() : nullptr;
    QWidget* page = toolbox ? toolbox->page(QLatin1String(kPageKey)) : nullptr;
    if (!page) {
        return nullptr;
    }
    // The registered page may be the crop panel itself or a widget that holds it at some depth.
    // The search below covers the second case and gives null when there is no such child.
    if (auto* panel = qobject_cast<ui::CropTool*>(page)) {
        return panel;
    }
    return page->findChild<ui::CropTool*>();
}

void CropConnectionBinder::bind(ui::CropTool* panel, core::EventBus* bus, workspace::WorkspaceTemplate* workspace,
                                QObject* context)
{
    if (!panel || !bus) {
        return;
    }
    QObject* ctx = context ? context : panel;
    // For requests without data: the event is built once here, kept by value in the connection and
    // published again at each signal. A request that carries a value, such as the band width,
    // needs a connection of its own.
    auto forward = [panel, ctx, bus](auto signal, auto event) {
        QObject::connect(panel, signal, ctx, [bus, event]() { bus->publish(event); });
    };
    forward(&ui::CropTool::cropActivateRequested, crop::CropToolActivateRequestedEvent{});
    forward(&ui::CropTool::applyCropRequested, crop::CropApplyRequestedEvent{});
    forward(&ui::CropTool::cancelCropRequested, crop::CropCancelRequestedEvent{});
    forward(&ui::CropTool::toggleCropSelectionRequested, crop::CropToggleSelectionRequestedEvent{});
    forward(&ui::CropTool::confirmCropRequested, crop::CropConfirmRequestedEvent{});
    forward(&ui::CropTool::backToSplineRequested, crop::CropBackToSplineRequestedEvent{});
    forward(&ui::CropTool::bandCutConfirmRequested, crop::CropBandCutConfirmRequestedEvent{});
    QObject::connect(panel, &ui::CropTool::bandCutWidthChanged, ctx,
                     [bus](double widthMm) { bus->publish(crop::CropBandCutWidthChangedEvent{widthMm}); });
    // The point placement tool comes on before band mode starts and after it or a new crop ends.
    QObject::connect(panel, &ui::CropTool::bandCutActivateRequested, ctx, [bus]() {
        bus->publish(core::SetActiveToolEvent{core::ToolMarker});
        bus->publish(crop::CropBandCutActivateRequestedEvent{});
    });
    QObject::connect(panel, &ui::CropTool::bandCutCancelRequested, ctx, [bus]() {
        bus->publish(crop::CropBandCutCancelRequestedEvent{});
        bus->publish(core::SetActiveToolEvent{core::ToolMarker});
    });
    QObject::connect(panel, &ui::CropTool::newCropRequested, ctx, [bus]() {
        bus->publish(crop::CropNewRequestedEvent{});
        bus->publish(core::SetActiveToolEvent{core::ToolMarker});
    });

    QObject::connect(panel, &ui::CropTool::circleAutoEnabledChanged, ctx,
                     [bus](bool enabled) { bus->publish(crop::CropCircleAutoEnabledEvent{enabled}); });
    QObject::connect(panel, &ui::CropTool::circleHeightOffsetChanged, ctx,
                     [bus](double deltaMm) { bus->publish(crop::CropCircleHeightOffsetEvent{deltaMm}); });

    // Without a workspace the page given is the one shown (a page on its own).
    const QPointer<workspace::WorkspaceTemplate> guarded(workspace);
    // With a workspace, this pointer is not used for the answers; they go to whatever crop page
    // the workspace has at that moment.
    const QPointer<ui::CropTool> guardedPanel(panel);
    // Stored as a flag at bind time because a workspace destroyed later also reads as null through
    // its guarded pointer. Testing that pointer instead would send its late events to the panel as
    // if it stood alone.
    const bool standalone = workspace == nullptr;
    // Turns a function on page and event into a bus handler. The page is looked up anew for each
    // event, so a page replaced after binding still gets the updates, and an event that finds no
    // page is dropped.
    auto onPanel = [guarded, guardedPanel, standalone](auto apply) {
        return [guarded, guardedPanel, standalone, apply](auto& event) {
            if (ui::CropTool* page = standalone ? guardedPanel.data() : cropPanelOf(guarded.data())) {
                apply(page, event);
            }
        };
    };
    bus->subscribe<crop::CropApplyStartedEvent>(
        onPanel([](ui::CropTool* p, crop::CropApplyStartedEvent&) { p->setApplyRunning(true); }));
    bus->subscribe<crop::CropApplyProgressEvent>(onPanel([](ui::CropTool* p, crop::CropApplyProgressEvent& e) {
        // A progress event updates either the number or the text. With percent 40 and no message
        // the progress becomes 40; with percent 40 and a message only the text changes and the 40
        // is ignored.
        if (e.message.isEmpty()) {
            p->setApplyProgress(e.percent);
        } else {
            p->setApplyStatusText(e.message);
        }
    }));
    bus->subscribe<crop::CropApplyFinishedEvent>(onPanel([](ui::CropTool* p, crop::CropApplyFinishedEvent& e) {
        p->setApplyRunning(false);
        // Unlike during progress, the message is passed on even when it is empty.
        p->setApplyStatusText(e.message);
    }));
    bus->subscribe<crop::CropApplyBlockedEvent>(onPanel([](ui::CropTool* p, crop::CropApplyBlockedEvent& e) {
        // The event carries a translation key, not a readable name, so the operation is translated
        // first and then put into the translated sentence.
        p->showApplyBlocked(core::Lang::s("mesh_busy_queued_fmt").arg(core::Lang::s(e.operationKey.c_str())));
    }));
    bus->subscribe<crop::CropSelectionControlsVisibleEvent>(
        onPanel([](ui::CropTool* p, crop::CropSelectionControlsVisibleEvent& e) {
            p->setSelectionControlsVisible(e.visible);
        }));
    bus->subscribe<crop::CropSelectionStatusEvent>(onPanel([](ui::CropTool* p, crop::CropSelectionStatusEvent& e) {
        p->setSelectionStatus(e.selectedIndex, e.regionCount, e.keptShare);
    }));
    bus->subscribe<crop::CropLoopClosedEvent>(
        onPanel([](ui::CropTool* p, crop::CropLoopClosedEvent& e) { p->setLoopClosed(e.closed); }));
    bus->subscribe<crop::CropOpenLineReadyEvent>(
        onPanel([](ui::CropTool* p, crop::CropOpenLineReadyEvent& e) { p->setOpenLineReady(e.ready); }));
    bus->subscribe<crop::CropLineConsumedEvent>(
        onPanel([](ui::CropTool* p, crop::CropLineConsumedEvent& e) { p->setLineConsumed(e.consumed); }));
    bus->subscribe<crop::CropCircleCutSupportedEvent>(
        onPanel([](ui::CropTool* p, crop::CropCircleCutSupportedEvent& e) { p->setCircleCutSupported(e.supported); }));
    bus->subscribe<crop::CropBandCutActiveEvent>(
        onPanel([](ui::CropTool* p, crop::CropBandCutActiveEvent& e) { p->setBandCutActive(e.active); }));
    bus->subscribe<crop::CropBandCutReadyEvent>(
        onPanel([](ui::CropTool* p, crop::CropBandCutReadyEvent& e) { p->setBandCutReady(e.ready); }));
    // The page is told only whether the marker tool is the active one, so a change to some other
    // tool arrives as false.
    bus->subscribe<core::ActiveToolChangedEvent>(onPanel(
        [](ui::CropTool* p, core::ActiveToolChangedEvent& e) { p->setActiveToolId(e.toolId == core::ToolMarker); }));
    // A step change, like the workspace teardown below, clears the marker state directly, without
    // relying on a tool change event to follow.
    bus->subscribe<mesh::workspaceStepChangedEvent>(
        onPanel([](ui::CropTool* p, mesh::workspaceStepChangedEvent&) { p->setActiveToolId(false); }));
    bus->subscribe<workspace::WorkspaceTeardownEvent>(
        onPanel([](ui::CropTool* p, workspace::WorkspaceTeardownEvent&) { p->setActiveToolId(false); }));
}

} // namespace fendral::app
