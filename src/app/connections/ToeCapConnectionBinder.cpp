/*
 * Carries toe cap traffic both ways: page signals and workspace step changes go out as bus events,
 * and the handler's answers come back as calls on the page. The Qt connections end with the
 * context object, while the bus subscriptions are not tied to it and therefore look the page up at
 * each delivery. The bus is captured as a plain pointer, so it must outlive those connections.
 */
#include "app/connections/ToeCapConnectionBinder.h"

#include "core/events/EventBus.h"
#include "core/tools/ToolEvents.h"
#include "core/tools/ToolId.h"
#include "geometry/insoles/InsolesToolIds.h"
#include "tools/toecap/ToeCapEvents.h"
#include "ui/panels/ToeCapTool.h"
#include "workspace/Toolbox.h"
#include "workspace/WorkspaceTemplate.h"

#include <QPointer>
#include <QString>

#include <memory>

namespace fendral::app {

namespace tcap = tools::toecap;

void ToeCapConnectionBinder::bind(ui::ToeCapTool* panel, core::EventBus* bus, workspace::WorkspaceTemplate* workspace,
                                  QObject* context)
{
    if (!panel || !bus) {
        return;
    }
    QObject* ctx = context ? context : panel;
    using Page = ui::ToeCapTool;
    // Builds one slot per landmark: pick(2) returns a slot that requests index 2. The tool change
    // is published first, so the toe cap tool is already announced as active when the pick request
    // goes out.
    const auto pick = [bus](int index) {
        return [bus, index]() {
            bus->publish(core::ActiveToolChangedEvent{core::ToolToeCap});
            bus->publish(tcap::ToeCapPickPointRequestedEvent{index});
        };
    };
    QObject::connect(panel, &Page::pickFirstMetatarsalRequested, ctx, pick(0));
    QObject::connect(panel, &Page::pickFifthMetatarsalRequested, ctx, pick(1));
    QObject::connect(panel, &Page::pickHeelRequested, ctx, pick(2));
    QObject::connect(
        panel, &Page::paramsChanged, ctx,
        [bus](const ::fendral::geometry::toecap::ToeCapShapeParams& shape, double cutOffsetMm, double bandMm) {
            bus->publish(tcap::ToeCapParamsChangedEvent{shape, cutOffsetMm, bandMm});
        });
    QObject::connect(panel, &Page::applyRequested, ctx, [bus]() { bus->publish(tcap::ToeCapApplyRequestedEvent{}); });
    QObject::connect(panel, &Page::clearRequested, ctx, [bus]() { bus->publish(tcap::ToeCapClearRequestedEvent{}); });

    const QPointer<workspace::WorkspaceTemplate> guarded(workspace);
    if (workspace) {
        // Remembers whether the last reported step was the toe cap. It lives on the heap because
        // the lambda's call operator is const and could not change a captured bool. Starting from
        // false, a first move to some other step publishes nothing.
        auto onStep = std::make_shared<bool>(false);
        QObject::connect(workspace, &workspace::WorkspaceTemplate::stepChanged, ctx, [guarded, bus, onStep](int step) {
            const QStringList& keys = guarded ? guarded->stepKeys() : QStringList{};
            // An index outside the key list counts as being elsewhere. With keys {"a", "toe_cap"},
            // step 1 is here, while -1 and 2 are not.
            const bool here = step >= 0 && step < keys.size() && keys.at(step) == QLatin1String("toe_cap");
            // Only a change of state is published: toe cap, toe cap again, then another step gives
            // one activate, nothing, one deactivate.
            if (here == *onStep) {
                return;
            }
            *onStep = here;
            if (here) {
                bus->publish(tcap::ToeCapActivateRequestedEvent{});
            } else {
                bus->publish(tcap::ToeCapDeactivateRequestedEvent{});
            }
        });
    }
    const QPointer<Page> given(panel);
    // Kept apart from the guarded pointer, which also turns null when a workspace is destroyed.
    // Without this flag, that case would look like a bind without a workspace and answers would go
    // to the original panel.
    const bool standalone = workspace == nullptr;
    const auto page = [guarded, given, standalone]() -> Page* {
        if (standalone) {
            return given.data();
        }
        workspace::Toolbox* box = guarded ? guarded->toolbox() : nullptr;
        return box ? box->panelAs<ui::ToeCapTool>(QStringLiteral("toe_cap")) : nullptr;
    };
    // In this and the following subscriptions, an answer that finds no page is dropped, not kept
    // for a page shown later.
    bus->subscribe<tcap::ToeCapMarkerPlacedEvent>([page](tcap::ToeCapMarkerPlacedEvent&) {
        if (Page* p = page()) {
            p->clearPointSelection();
        }
    });
    bus->subscribe<tcap::ToeCapPointsStateEvent>([page](tcap::ToeCapPointsStateEvent& e) {
        if (Page* p = page()) {
            p->setPointsState(e.picked, e.required);
        }
    });
    bus->subscribe<tcap::ToeCapPrefillStateEvent>([page](tcap::ToeCapPrefillStateEvent& e) {
        if (Page* p = page()) {
            p->setPrefillState(e.prefilledCount, e.fromInsoles, e.pendingIndex);
        }
    });
    bus->subscribe<::fendral::geometry::toecap::ToeCapBoxMetricsEvent>(
        [page](::fendral::geometry::toecap::ToeCapBoxMetricsEvent& e) {
            if (Page* p = page()) {
                p->setMetrics(e);
            }
        });
    bus->subscribe<tcap::ToeCapApplyFinishedEvent>([page](tcap::ToeCapApplyFinishedEvent& e) {
        if (Page* p = page()) {
            p->setStatus(e.success, QString::fromStdString(e.message));
        }
    });
}

} // namespace fendral::app
