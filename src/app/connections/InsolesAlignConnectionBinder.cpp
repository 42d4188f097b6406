/*
 * Carries the landmark, alignment and measurement traffic between two insole pages and the event
 * bus. Page signals are published as events, and state events coming back are written to the page
 * that is found at the moment of delivery. bind checks the bus, hands each page it was given to
 * bindAlign or bindMeasure, and alone reports step changes. The lambdas hold the raw bus pointer,
 * so the bus has to outlive the page and workspace connections.
 */
#include "app/connections/InsolesAlignConnectionBinder.h"

#include "app/controllers/MeshEditingController.h"
#include "core/events/EventBus.h"
#include "tools/insoles/InsolesEvents.h"
#include "ui/panels/InsolesAlignTool.h"
#include "ui/panels/InsolesArchFillTool.h"
#include "ui/panels/InsolesMeasureTool.h"
#include "workspace/Toolbox.h"
#include "workspace/WorkspaceTemplate.h"

#include <QPointer>
#include <QString>

namespace fendral::app {

namespace ins = tools::insoles;

namespace {

// The workspace's page of that type under the step key, or, without a workspace, the page given.
template <typename Page>
Page* pageOf(const QPointer<workspace::WorkspaceTemplate>& workspace, bool standalone, const QPointer<Page>& given,
             const char* stepKey)
{
    // The QPointer gives null once the page has been destroyed, so callers have to test the result
    // in this mode too.
    if (standalone) {
        return given.data();
    }
    // Resolving the toolbox on each call finds the page it holds now, and a destroyed workspace
    // ends in null rather than in a stale pointer.
    workspace::Toolbox* toolbox = workspace ? workspace->toolbox() : nullptr;
    return toolbox ? toolbox->panelAs<Page>(QLatin1String(stepKey)) : nullptr;
}

} // namespace

void InsolesAlignConnectionBinder::bind(ui::InsolesAlignTool* alignPanel, ui::InsolesMeasureTool* measurePanel,
                                        core::EventBus* bus, workspace::WorkspaceTemplate* workspace,
                                        MeshEditingController* controller, QObject* context)
{
    if (!bus) {
        return;
    }
    if (alignPanel) {
        bindAlign(alignPanel, bus, workspace, controller, context);
    }
    if (measurePanel) {
        bindMeasure(measurePanel, bus, workspace, context);
    }
    if (workspace) {
        const QPointer<workspace::WorkspaceTemplate> guarded(workspace);
        // The workspace is both sender and receiver, so this link lasts as long as the workspace,
        // whatever happens to the context. It is made only here: calling bindAlign or bindMeasure
        // directly gives no step reports.
        QObject::connect(workspace, &workspace::WorkspaceTemplate::stepChanged, workspace, [guarded, bus](int step) {
            // The conditional produces a temporary list, and the const reference keeps it alive
            // until the lambda returns.
            const QStringList& keys = guarded ? guarded->stepKeys() : QStringList{};
            // A step outside the list gives a null key that matches neither name, so both flags go
            // out false. With the keys insoles_align and insoles_measure, step 1 publishes false
            // and true, and step -1 publishes false twice.
            const QString key = step >= 0 && step < keys.size() ? keys.at(step) : QString();
            bus->publish(ins::InsolesLandmarkStepActiveEvent{key == QLatin1String("insoles_align"),
                                                             key == QLatin1String("insoles_measure")});
        });
    }
}

void InsolesAlignConnectionBinder::bindAlign(ui::InsolesAlignTool* panel, core::EventBus* bus,
                                             workspace::WorkspaceTemplate* workspace, MeshEditingController* controller,
                                             QObject* context)
{
    if (!panel || !bus) {
        return;
    }
    QObject* ctx = context ? context : panel;
    using Page = ui::InsolesAlignTool;
    QObject::connect(panel, &Page::pickLandmarkRequested, ctx,
                     [bus](int which) { bus->publish(ins::InsolesLandmarkPickRequestedEvent{which}); });
    QObject::connect(panel, &Page::optionalLandmarksToggled, ctx,
                     [bus](bool open) { bus->publish(ins::InsolesOptionalLandmarksToggledEvent{open}); });
    QObject::connect(panel, &Page::alignRequested, ctx, [bus]() { bus->publish(ins::InsolesAlignRequestedEvent{}); });
    QObject::connect(panel, &Page::clearRequested, ctx,
                     [bus]() { bus->publish(ins::InsolesLandmarksClearRequestedEvent{}); });
    QObject::connect(panel, &Page::footSideChanged, ctx,
                     [bus](int side) { bus->publish(ins::InsolesFootSideChangedEvent{side}); });
    // Changing the angle sends a preview event; only the apply signal further down sends
    // InsolesRearfootAngleRequestedEvent.
    QObject::connect(panel, &Page::rearfootAngleChanged, ctx,
                     [bus](double degrees) { bus->publish(ins::InsolesRearfootPreviewEvent{degrees}); });
    QObject::connect(panel, &Page::flipRequested, ctx, [bus]() { bus->publish(ins::InsolesFlipRequestedEvent{}); });
    QObject::connect(panel, &Page::rearfootAngleApplyRequested, ctx,
                     [bus](double degrees) { bus->publish(ins::InsolesRearfootAngleRequestedEvent{degrees}); });
    // Activate and apply share one event type: true turns fine tuning on and false turns it off.
    QObject::connect(panel, &Page::gizmoActivateRequested, ctx,
                     [bus]() { bus->publish(ins::InsolesFineTuneToggledEvent{true}); });
    QObject::connect(panel, &Page::gizmoApplyRequested, ctx,
                     [bus]() { bus->publish(ins::InsolesFineTuneToggledEvent{false}); });
    // Qt runs the slots of a signal in connection order, so on the GUI thread the bus event above
    // goes out before the controller acts. These two links end with the controller or the panel,
    // not with a separate context.
    if (controller) {
        QObject::connect(panel, &Page::gizmoActivateRequested, controller,
                         &MeshEditingController::onAlignToolActivateRequested);
        QObject::connect(panel, &Page::gizmoApplyRequested, controller, &MeshEditingController::onApplyAlignRequested);
    }

    const QPointer<workspace::WorkspaceTemplate> guarded(workspace);
    const QPointer<Page> given(panel);
    // Recorded now because a null QPointer cannot tell a workspace that was never given from one
    // destroyed later. The first case uses the given page; the second must find none.
    const bool standalone = workspace == nullptr;
    const auto page = [guarded, given, standalone]() {
        return pageOf<Page>(guarded, standalone, given, "insoles_align");
    };
    // Placing a landmark ends the active pick; a state event can set one again through
    // pendingLandmark.
    bus->subscribe<ins::InsolesLandmarkPlacedEvent>([page](ins::InsolesLandmarkPlacedEvent&) {
        if (Page* p = page()) {
            p->clearActiveLandmark();
        }
    });
    bus->subscribe<ins::InsolesAlignStateChangedEvent>([page](ins::InsolesAlignStateChangedEvent& e) {
        Page* p = page();
        if (!p) {
            return;
        }
        for (int i = 0; i < geometry::insoles::kLandmarkCount; ++i) {
            // Bit i of the mask belongs to landmark i. A mask of 5 (binary 101) marks landmarks 0
            // and 2 as placed and the rest as not placed, so landmarks that were removed are
            // cleared too.
            p->setLandmarkPlaced(i, (e.placedMask >> i) & 1);
        }
        p->setLandmarkProgress(e.requiredPlaced, e.requiredTotal, e.requiredComplete, QString::fromStdString(e.status));
        p->setFineTuneVisible(e.aligned);
        // Without an applied alignment the event's angle is not written to the page; only the
        // visibility is updated.
        if (e.aligned) {
            p->setFineTuneValue(e.rearfootAngleDeg);
        }
        p->setActiveLandmark(e.pendingLandmark);
    });
}

void InsolesAlignConnectionBinder::bindMeasure(ui::InsolesMeasureTool* panel, core::EventBus* bus,
                                               workspace::WorkspaceTemplate* workspace, QObject* context)
{
    if (!panel || !bus) {
        return;
    }
    QObject* ctx = context ? context : panel;
    using Page = ui::InsolesMeasureTool;
    QObject::connect(panel, &Page::recomputeRequested, ctx,
                     [bus]() { bus->publish(ins::InsolesMeasurementsRequestedEvent{}); });
    QObject::connect(panel, &Page::overlayToggled, ctx,
                     [bus](bool visible) { bus->publish(ins::InsolesMeasureOverlayToggledEvent{visible}); });
    const QPointer<workspace::WorkspaceTemplate> guarded(workspace);
    const QPointer<Page> given(panel);
    const bool standalone = workspace == nullptr;
    bus->subscribe<ins::InsolesMeasurementsUpdatedEvent>([guarded, given,
                                                          standalone](ins::InsolesMeasurementsUpdatedEvent& e) {
        // The arch fill page offers percent fills once the arch height is known.
        workspace::Toolbox* toolbox = guarded ? guarded->toolbox() : nullptr;
        // This comes before the measure page is looked up, because the early return below would
        // otherwise keep the arch height from the arch fill page. There is no standalone fallback:
        // without a workspace this part is skipped.
        if (ui::InsolesArchFillTool* archFill =
                toolbox ? toolbox->panelAs<ui::InsolesArchFillTool>(QStringLiteral("insoles_arch_fill")) : nullptr) {
            archFill->setArchMetrics(e.measurements.archHeight);
        }
        Page* p = pageOf<Page>(guarded, standalone, given, "insoles_measure");
        if (!p) {
            return;
        }
        p->setMeasurements(e.measurements);
        p->setSuggestedValues(e.suggestions);
        p->setStatusText(QString::fromStdString(e.status));
    });
}

} // namespace fendral::app
