/*
 * Wires the mould page to the event bus in both directions. connectPanel turns the page's signals
 * into request events, and bind subscribes handlers that bring preview visibility, progress, trim
 * line and loop state back to the page. Outgoing connections start from the given panel, while
 * answers look their page up at delivery and so follow the workspace's toolbox.
 */
#include "app/connections/MoldConnectionBinder.h"

#include "core/events/EventBus.h"
#include "core/tools/ToolEvents.h"
#include "core/tools/ToolId.h"
#include "geometry/mold/MoldToolIds.h"
#include "tools/mold/MoldEvents.h"
#include "ui/panels/MoldTool.h"
#include "workspace/Toolbox.h"
#include "workspace/WorkspaceTemplate.h"

#include <QPointer>
#include <QString>

#include <vector>

namespace fendral::app {

namespace mold = tools::mold;

namespace {

void connectPanel(ui::MoldTool* panel, core::EventBus* bus, QObject* ctx)
{
    using Page = ui::MoldTool;
    // Builds a slot for requests without data: the event is copied in now, and the same content is
    // published at every signal. Signals that carry values need their own lambdas.
    const auto request = [bus](auto event) { return [bus, event]() { bus->publish(event); }; };
    QObject::connect(panel, &Page::activateRequested, ctx, [bus]() {
        // The switch of the active tool is published before the mould's own request, so the two
        // events leave in that order.
        bus->publish(core::ActiveToolChangedEvent{core::ToolMold});
        bus->publish(mold::MoldActivateRequestedEvent{});
    });
    QObject::connect(panel, &Page::paramsChanged, ctx, [bus](double depthMm, double bandMm, int smoothingPasses) {
        bus->publish(mold::MoldParamsChangedEvent{depthMm, bandMm, smoothingPasses});
    });
    QObject::connect(panel, &Page::applyRequested, ctx, request(mold::MoldApplyRequestedEvent{}));
    QObject::connect(panel, &Page::clearRequested, ctx, request(mold::MoldClearRequestedEvent{}));
    QObject::connect(panel, &Page::regionSideToggled, ctx,
                     [bus](bool otherSide) { bus->publish(mold::MoldRegionSideToggledEvent{otherSide}); });
    QObject::connect(panel, &Page::confirmRequested, ctx, request(mold::MoldConfirmRequestedEvent{}));
    QObject::connect(panel, &Page::backToSplineRequested, ctx, request(mold::MoldBackToSplineRequestedEvent{}));
    QObject::connect(panel, &Page::trimTypeChanged, ctx,
                     [bus](int index) { bus->publish(mold::MoldTrimLineTypeChangedEvent{index}); });
    QObject::connect(panel, &Page::trimPickRefRequested, ctx, request(mold::MoldTrimLinePickRefRequestedEvent{}));
    QObject::connect(panel, &Page::trimUndoRefRequested, ctx, request(mold::MoldTrimLineUndoRefRequestedEvent{}));
    QObject::connect(panel, &Page::trimRedoRefRequested, ctx, request(mold::MoldTrimLineRedoRefRequestedEvent{}));
    QObject::connect(panel, &Page::trimGenerateRequested, ctx, request(mold::MoldTrimLineGenerateRequestedEvent{}));
    // Qt's list is copied into a std::vector, so the event owns its values, in the page's order.
    QObject::connect(panel, &Page::trimParamsChanged, ctx, [bus](const QList<double>& values) {
        bus->publish(mold::MoldTrimLineParamsChangedEvent{std::vector<double>(values.begin(), values.end())});
    });
}

} // namespace

void MoldConnectionBinder::bind(ui::MoldTool* panel, core::EventBus* bus, workspace::WorkspaceTemplate* workspace,
                                QObject* context)
{
    if (!bus) {
        return;
    }
    if (panel) {
        connectPanel(panel, bus, context ? context : panel);
    }
    using Page = ui::MoldTool;
    const QPointer<workspace::WorkspaceTemplate> guarded(workspace);
    const QPointer<Page> given(panel);
    // Remembered as a flag because a guarded pointer also turns null when the workspace is
    // destroyed. Without the flag, that case would look like having no workspace, and late answers
    // would go to the given panel instead of being dropped.
    const bool standalone = workspace == nullptr;
    const auto page = [guarded, given, standalone]() -> Page* {
        if (standalone) {
            return given.data();
        }
        workspace::Toolbox* box = guarded ? guarded->toolbox() : nullptr;
        return box ? box->panelAs<ui::MoldTool>(QStringLiteral("mold")) : nullptr;
    };
    bus->subscribe<mold::MoldPreviewControlsVisibleEvent>([page](mold::MoldPreviewControlsVisibleEvent& e) {
        if (Page* p = page()) {
            p->setPreviewControlsVisible(e.visible);
        }
    });
    bus->subscribe<mold::MoldApplyStartedEvent>([page](mold::MoldApplyStartedEvent&) {
        if (Page* p = page()) {
            p->setBusy(true, QString());
        }
    });
    // Ends the busy state that the started event set, whatever the outcome; this handler passes
    // the result on only as the message.
    bus->subscribe<mold::MoldApplyFinishedEvent>([page](mold::MoldApplyFinishedEvent& e) {
        if (Page* p = page()) {
            p->setBusy(false, QString::fromStdString(e.message));
        }
    });
    bus->subscribe<mold::MoldTrimLineReadyEvent>([page](mold::MoldTrimLineReadyEvent& e) {
        if (Page* p = page()) {
            p->setTrimLineReady(QString::fromStdString(e.message), e.picked, e.needed, e.ready);
        }
    });
    bus->subscribe<mold::MoldLoopStateChangedEvent>([page](mold::MoldLoopStateChangedEvent& e) {
        if (Page* p = page()) {
            p->setApplyEnabled(e.closed);
        }
    });
    bus->subscribe<mold::MoldTrimLineKindEvent>([page](mold::MoldTrimLineKindEvent& e) {
        if (Page* p = page()) {
            // Kind 2 becomes the page's 1 and every other kind its 0, so 1 and 3 both give 0.
            p->setTrimLineKind(e.kind == 2 ? 1 : 0);
        }
    });
}

} // namespace fendral::app
