/*
 * Connects the insole region, shell and arch fill pages to the event bus through two separate
 * binders. Page signals go out as events from lambdas that hold the raw bus pointer, so the bus
 * has to outlive the connections. Shell results and arch fill state come back through
 * subscriptions guarded by a QPointer. The arch fill binder also follows the workspace's step
 * changes, sending the page's settings first and the active flag last.
 */
#include "app/connections/InsolesConnectionBinder.h"

#include "core/events/EventBus.h"
#include "tools/insoles/InsolesEvents.h"
#include "ui/panels/InsolesArchFillTool.h"
#include "ui/panels/InsolesRegionTools.h"
#include "workspace/Toolbox.h"
#include "workspace/WorkspaceTemplate.h"

#include <QPointer>

namespace fendral::app {

namespace ins = tools::insoles;

void InsolesConnectionBinder::bind(ui::InsolesRegionSelectionTool* regionPanel, ui::InsolesShellTool* shellPanel,
                                   core::EventBus* bus, QObject* context)
{
    if (!bus) {
        return;
    }
    if (regionPanel) {
        QObject* ctx = context ? context : regionPanel;
        QObject::connect(regionPanel, &ui::InsolesRegionSelectionTool::regionSelected, ctx,
                         [bus](const std::string& id) { bus->publish(ins::SelectedInsolesRegionEvent{id}); });
        // Apply and reverse use one event type; the flag is false for a plain apply and true for
        // the reverse request.
        QObject::connect(regionPanel, &ui::InsolesRegionSelectionTool::applySelectionRequested, ctx,
                         [bus]() { bus->publish(ins::ApplyInsolesRegionSelectionRequestedEvent{false}); });
        QObject::connect(regionPanel, &ui::InsolesRegionSelectionTool::reverseSelectionRequested, ctx,
                         [bus]() { bus->publish(ins::ApplyInsolesRegionSelectionRequestedEvent{true}); });
    }
    if (shellPanel) {
        QObject::connect(shellPanel, &ui::InsolesShellTool::applyShellRequested, context ? context : shellPanel,
                         [bus]() { bus->publish(ins::ApplyInsolesShellRequestedEvent{}); });
        // The subscription is not tied to the context, so this guard is what stops a late result
        // from reaching a destroyed page.
        const QPointer<ui::InsolesShellTool> page(shellPanel);
        bus->subscribe<ins::InsolesShellAppliedEvent>([page](ins::InsolesShellAppliedEvent& e) {
            if (page) {
                page->setResultText(e.success, QString::fromStdString(e.message));
            }
        });
    }
}

void InsolesArchFillConnectionBinder::bind(ui::InsolesArchFillTool* panel, core::EventBus* bus,
                                           workspace::WorkspaceTemplate* workspace, QObject* context)
{
    if (!panel || !bus) {
        return;
    }
    QObject* ctx = context ? context : panel;
    using Page = ui::InsolesArchFillTool;
    QObject::connect(panel, &Page::regionEnabledChanged, ctx, [bus](int region, bool enabled) {
        bus->publish(ins::InsolesArchFillRegionEnabledEvent{region, enabled});
    });
    QObject::connect(panel, &Page::suggestRegionRequested, ctx,
                     [bus]() { bus->publish(ins::InsolesArchFillSuggestRequestedEvent{}); });
    QObject::connect(panel, &Page::resetRegionRequested, ctx,
                     [bus]() { bus->publish(ins::InsolesArchFillClearRequestedEvent{}); });
    QObject::connect(panel, &Page::splineEditToggled, ctx,
                     [bus](bool editing) { bus->publish(ins::InsolesArchFillSplineEditEvent{editing}); });
    QObject::connect(panel, &Page::fillParamsChanged, ctx, [bus](int region, ui::InsolesArchFillParams params) {
        bus->publish(ins::InsolesArchFillParamsChangedEvent{region, params});
    });
    QObject::connect(panel, &Page::previewToggled, ctx,
                     [bus](bool visible) { bus->publish(ins::InsolesArchFillPreviewToggledEvent{visible}); });
    QObject::connect(panel, &Page::applyRequested, ctx,
                     [bus]() { bus->publish(ins::InsolesArchFillApplyRequestedEvent{}); });
    // State events go to the panel given here, while the step handler below asks the toolbox for
    // its page at each change.
    const QPointer<Page> page(panel);
    bus->subscribe<ins::InsolesArchFillStateEvent>([page](ins::InsolesArchFillStateEvent& e) {
        if (!page) {
            return;
        }
        // The page takes a number for each region, 1 when a boundary exists and 0 when none does,
        // so a removed boundary resets it.
        page->setRegionValue(ui::ArchMedial, e.medialHasBoundary ? 1 : 0);
        page->setRegionValue(ui::ArchLateral, e.lateralHasBoundary ? 1 : 0);
        page->setBoundaryEditing(e.boundaryEditing);
        page->setPreviewShown(e.previewShown);
        page->setStatusText(QString::fromStdString(e.regionMessage));
        page->setHintText(QString::fromStdString(e.resultMessage));
    });
    // Only the step reports need a workspace; without one, the page's requests and the state
    // updates are already connected at this point.
    if (!workspace) {
        return;
    }
    const QPointer<workspace::WorkspaceTemplate> guarded(workspace);
    // Sender and receiver are both the workspace, so this link lasts as long as it does, whatever
    // happens to the context.
    QObject::connect(workspace, &workspace::WorkspaceTemplate::stepChanged, workspace, [guarded, bus](int step) {
        const QStringList keys = guarded ? guarded->stepKeys() : QStringList{};
        // The range test comes before at(), which requires a valid index. A step of -1 or one past
        // the end leaves active false.
        const bool active = step >= 0 && step < keys.size() && keys.at(step) == QLatin1String("insoles_arch_fill");
        workspace::Toolbox* toolbox = guarded ? guarded->toolbox() : nullptr;
        // The settings are resent only when the arch fill step is on screen and its page is found;
        // otherwise the loop is skipped and the flag below still goes out.
        if (Page* page = active && toolbox
                             ? toolbox->panelAs<ui::InsolesArchFillTool>(QStringLiteral("insoles_arch_fill"))
                             : nullptr) {
            // Entering the step sends five events: enabled and parameters for medial, the same for
            // lateral, then the active flag. Moving to another step sends just the flag, as false.
            for (const int region : {ui::ArchMedial, ui::ArchLateral}) {
                bus->publish(ins::InsolesArchFillRegionEnabledEvent{region, page->isRegionEnabled(region)});
                bus->publish(ins::InsolesArchFillParamsChangedEvent{region, page->regionParameters(region)});
            }
        }
        // Sent last, so that a subscriber handling events in the order of publishing has the
        // current region settings before the step becomes active.
        bus->publish(ins::InsolesArchFillStepActiveEvent{active});
    });
}

} // namespace fendral::app
