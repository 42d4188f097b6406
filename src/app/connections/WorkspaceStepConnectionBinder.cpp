#include "app/connections/WorkspaceStepConnectionBinder.h"

#include "app/controllers/AppSessionController.h"
#include "app/controllers/ControllerHub.h"
#include "core/events/EventBus.h"
#include "core/tools/ToolEvents.h"
#include "geometry/head/HeadToolIds.h"
#include "geometry/helmet/HelmetToolIds.h"
#include "geometry/limb/LimbToolIds.h"
#include "geometry/region/RegionToolIds.h"
#include "geometry/splint/SplintToolIds.h"
#include "mesh/NeighbourEvents.h"
#include "tools/shellfeatures/cranial/CranialSliceEvents.h"
#include "ui/components/SoonWidget.h"
#include "ui/panels/AlignTool.h"
#include "ui/panels/RingTool.h"
#include "workspace/Toolbox.h"
#include "workspace/WorkspaceEvents.h"
#include "workspace/WorkspaceTemplate.h"

#include <QMetaObject>
#include <QPointer>
#include <QPushButton>

namespace fendral::app {

namespace {

// The page of that step key when the toolbox holds a built page for it (not the placeholder
// of a step still to come).
QWidget* builtPage(workspace::Toolbox* toolbox, const char* key)
{
    QWidget* page = toolbox->page(QLatin1String(key));
    return page && !dynamic_cast<ui::SoonWidget*>(page) ? page : nullptr;
}

// The step's page is the widget or holds it. Read from the step rather than from the
// toolbox's current page: the toolbox adds the pages of later steps one by one after the
// workspace is built, and shows a step whose page is not there yet only once it is.
bool isShown(QWidget* stepPage, const QWidget* widget)
{
    return widget && stepPage && (stepPage == widget || stepPage->isAncestorOf(widget));
}

void publishStepActive(core::EventBus* bus, workspace::Toolbox* toolbox, QWidget* stepPage, const HeardStep& step)
{
    QWidget* page = builtPage(toolbox, step.stepKey);
    if (!page)
        return;
    const bool shown = isShown(stepPage, page);
    if (shown && step.toolWhenShown != core::ToolNone)
        bus->publish(core::ActiveToolChangedEvent{step.toolWhenShown});
    bus->publish(workspace::StepActiveChangedEvent{step.stepKey, shown});
}

void onStepChanged(workspace::WorkspaceTemplate* workspace, ControllerHub* hub, core::EventBus* bus,
                   const std::vector<HeardStep>& heardSteps, int step)
{
    if (bus)
        bus->publish(mesh::workspaceStepChangedEvent{});
    if (hub && hub->sessionController())
        hub->sessionController()->onWorkspaceStepChanged(step);
    if (!bus)
        return;
    const QStringList& keys = workspace->stepKeys();
    const bool inRange = static_cast<unsigned>(step) < static_cast<unsigned>(keys.size());
    bus->publish(workspace::WorkflowStepEnteredEvent{workspace->productCode().toStdString(),
                                                     inRange ? keys.at(step).toStdString() : std::string()});
    workspace::Toolbox* toolbox = workspace->toolbox();
    if (!toolbox)
        return;
    QWidget* stepPage = inRange ? toolbox->page(keys.at(step)) : nullptr;
    for (const HeardStep& heard : heardSteps)
        publishStepActive(bus, toolbox, stepPage, heard);
    const QString product = workspace->productCode();
    if (product == QLatin1String("UE") || product == QLatin1String("LE")) {
        if (ui::AlignTool* align = toolbox->alignTool(); align && isShown(stepPage, align))
            emit align->alignActivateRequested();
        if (ui::RingTool* ring = toolbox->panelAs<ui::RingTool>(QStringLiteral("ring"));
            ring && isShown(stepPage, ring)) {
            if (QPushButton* toggle = ring->activateButton(); toggle && !toggle->isChecked())
                toggle->setChecked(true);
        }
    }
    // The selection product's region step outlines regions in the 3D view while it is shown.
    if (QWidget* regions = builtPage(toolbox, "region_selection"); regions && isShown(stepPage, regions))
        bus->publish(core::SetActiveToolEvent{core::ToolRegionSelect});
    if (QWidget* cranial = builtPage(toolbox, "hsd_cranial")) {
        const bool shown = isShown(stepPage, cranial);
        bus->publish(tools::shellfeatures::HsdCranialStepActiveChangedEvent{shown});
        if (shown)
            bus->publish(core::ActiveToolChangedEvent{core::ToolHsdSlice});
    }
}

} // namespace

void WorkspaceStepConnectionBinder::bind(workspace::WorkspaceTemplate* workspace, ControllerHub* hub,
                                         core::EventBus* bus, std::vector<HeardStep> heardSteps)
{
    if (!workspace)
        return;
    if (!bus)
        bus = core::globalEventBus().get();
    QObject::connect(workspace, &workspace::WorkspaceTemplate::stepChanged, workspace,
                     [workspace, hub = QPointer<ControllerHub>(hub), bus, heardSteps](int step) {
                         onStepChanged(workspace, hub.data(), bus, heardSteps, step);
                     });
    if (!bus)
        return;
    // The alignment page reads "active" exactly while the alignment tool is: a switch to
    // another tool and a deactivation without a successor (Apply, a step change) both end it.
    // Guarded by the toolbox itself: a docked toolbox goes with the view, which may close
    // before the workspace does.
    QPointer<workspace::Toolbox> toolbox(workspace->toolbox());
    if (!toolbox)
        return;
    const auto showAligning = [toolbox](bool aligning) {
        if (!toolbox)
            return;
        QMetaObject::invokeMethod(
            toolbox.data(),
            [toolbox, aligning]() {
                if (ui::AlignTool* align = toolbox ? toolbox->alignTool() : nullptr)
                    align->setActive(aligning);
            },
            Qt::QueuedConnection);
    };
    bus->subscribe<core::ActiveToolChangedEvent>(
        [showAligning](core::ActiveToolChangedEvent& event) { showAligning(event.toolId == core::ToolAlignment); });
    bus->subscribe<core::ToolsDeactivatedEvent>([showAligning](core::ToolsDeactivatedEvent&) { showAligning(false); });
}

} // namespace fendral::app
