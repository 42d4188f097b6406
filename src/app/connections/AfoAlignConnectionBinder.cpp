#include "app/connections/AfoAlignConnectionBinder.h"

#include "app/controllers/MeshEditingController.h"
#include "core/events/EventBus.h"
#include "core/tools/ToolEvents.h"
#include "core/tools/ToolId.h"
#include "geometry/insoles/InsolesToolIds.h"
#include "tools/insoles/AfoAlignEvents.h"
#include "ui/panels/AfoAlignTool.h"
#include "workspace/Toolbox.h"
#include "workspace/WorkspaceEvents.h"
#include "workspace/WorkspaceTemplate.h"

#include <QPointer>
#include <QString>

namespace fendral::app {

namespace ins = tools::insoles;

void AfoAlignConnectionBinder::bind(ui::AfoAlignTool* panel, core::EventBus* bus,
                                    workspace::WorkspaceTemplate* workspace, MeshEditingController* controller,
                                    QObject* context)
{
    if (!panel || !bus) {
        return;
    }
    QObject* ctx = context ? context : panel;
    using Page = ui::AfoAlignTool;
    const auto pick = [bus](int point) {
        return [bus, point]() {
            bus->publish(core::ActiveToolChangedEvent{core::ToolAfoAlign});
            bus->publish(ins::AfoAlignPickPointRequestedEvent{point});
        };
    };
    QObject::connect(panel, &Page::pickFirstMetatarsalRequested, ctx, pick(0));
    QObject::connect(panel, &Page::pickFifthMetatarsalRequested, ctx, pick(1));
    QObject::connect(panel, &Page::pickHeelRequested, ctx, pick(2));
    QObject::connect(panel, &Page::alignRequested, ctx, [bus]() { bus->publish(ins::AfoAlignApplyRequestedEvent{}); });
    QObject::connect(panel, &Page::clearRequested, ctx, [bus]() { bus->publish(ins::AfoAlignClearRequestedEvent{}); });
    if (controller) {
        QObject::connect(panel, &Page::gizmoActivateRequested, controller,
                         &MeshEditingController::onAlignToolActivateRequested);
        QObject::connect(panel, &Page::gizmoApplyRequested, controller, &MeshEditingController::onApplyAlignRequested);
    }

    const QPointer<workspace::WorkspaceTemplate> guarded(workspace);
    const QPointer<Page> given(panel);
    const bool standalone = workspace == nullptr;
    const auto toolbox = [guarded]() { return guarded ? guarded->toolbox() : nullptr; };
    const auto page = [toolbox, given, standalone]() -> Page* {
        if (standalone) {
            return given.data();
        }
        workspace::Toolbox* box = toolbox();
        return box ? box->afoAlignTool() : nullptr;
    };
    bus->subscribe<ins::AfoAlignMarkerPlacedEvent>([page](ins::AfoAlignMarkerPlacedEvent&) {
        if (Page* p = page()) {
            p->clearPointSelection();
        }
    });
    bus->subscribe<ins::AfoAlignPendingEvent>([page](ins::AfoAlignPendingEvent& e) {
        if (Page* p = page()) {
            p->selectPendingPoint(e.point);
        }
    });
    bus->subscribe<ins::AfoAlignStateChangedEvent>([page](ins::AfoAlignStateChangedEvent& e) {
        if (Page* p = page()) {
            p->showPointsPicked(e.placed, e.required, e.ready, QString::fromStdString(e.message));
        }
    });
    bus->subscribe<workspace::WorkspaceSelectedEvent>([toolbox](workspace::WorkspaceSelectedEvent& e) {
        if (workspace::Toolbox* box = toolbox()) {
            box->setAfoAlignMode(e.name == "AFO" || e.name == "Insoles");
        }
    });
}

} // namespace fendral::app
