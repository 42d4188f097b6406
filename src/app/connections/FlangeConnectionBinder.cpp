/*
 * Forwards the flange page's signals to the bus and subscribes to nothing. Selecting and applying
 * are plain requests, while a region change is answered by reading the current regions and
 * parameters from a page chosen at that moment.
 */
#include "app/connections/FlangeConnectionBinder.h"

#include "core/events/EventBus.h"
#include "core/tools/ToolEvents.h"
#include "geometry/limb/LimbToolIds.h"
#include "workspace/FlangeEvents.h"
#include "workspace/FlangeTool.h"
#include "workspace/Toolbox.h"
#include "workspace/WorkspaceTemplate.h"

#include <QPointer>

namespace fendral::app {

void FlangeConnectionBinder::bind(workspace::FlangeTool* panel, core::EventBus* bus,
                                  workspace::WorkspaceTemplate* workspace, QObject* context)
{
    if (!panel) {
        return;
    }
    if (!bus) {
        // A caller without a bus gets the global one, which can be null as well, hence the second
        // test.
        bus = core::globalEventBus().get();
    }
    if (!bus) {
        return;
    }
    QObject* ctx = context ? context : panel;
    using workspace::FlangeTool;
    QObject::connect(panel, &FlangeTool::selectEdgesRequested, ctx, [bus]() {
        // The flange tool is made active before the edges are requested; keep this order.
        bus->publish(core::ActiveToolChangedEvent{core::ToolFlange});
        bus->publish(workspace::SelectFlangeEdgesRequestedEvent{});
    });
    QObject::connect(panel, &FlangeTool::applyFlangeRequested, ctx,
                     [bus]() { bus->publish(workspace::ApplyFlangeRequestedEvent{}); });
    QPointer<workspace::WorkspaceTemplate> owner(workspace);
    QPointer<FlangeTool> page(panel);
    // Recorded now because a null owner later can also mean that the workspace was destroyed; in
    // that case nothing is published.
    const bool standalone = workspace == nullptr;
    QObject::connect(panel, &FlangeTool::regionChanged, ctx, [bus, owner, page, standalone]() {
        workspace::Toolbox* toolbox = owner ? owner->toolbox() : nullptr;
        FlangeTool* source =
            standalone ? page.data() : (toolbox ? toolbox->panelAs<FlangeTool>(QStringLiteral("flange")) : nullptr);
        if (source) {
            bus->publish(workspace::FlangeRegionChangedEvent{source->regions(), source->flangeParams()});
        }
    });
}

} // namespace fendral::app
