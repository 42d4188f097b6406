/*
 * Gives the WorkspaceTemplate base its step order and product identity, and publishes a store
 * request on the event bus before the base handles a Next click on two of the steps.
 */
#include "workspace/HSCWorkspace.h"

#include "core/events/EventBus.h"
#include "workspace/WorkspaceEvents.h"
#include "workspace/WorkspaceModel.h"

namespace fendral::workspace {

HSCWorkspace::HSCWorkspace(core::EventBus* bus, QWidget* parent, const ToolPages& pages)
    : WorkspaceTemplate(bus, parent, pages)
{
    setSteps({"import", "head_align", "head_slicer", "cranial_capture", "head_compare"});
}

QString HSCWorkspace::productCode() const
{
    return QStringLiteral("HSC");
}

QString HSCWorkspace::tutorialFlowId() const
{
    return tutorialFlowIdForCase(QStringLiteral("hsc-flow"));
}

bool HSCWorkspace::supportsToolOverlay() const
{
    return true;
}

void HSCWorkspace::onNextClicked()
{
    // Read before the base handler runs, so the event matches the step being left. With a null bus
    // no request goes out, but the click still reaches the base.
    const QString key = model()->currentStepKey();
    if (core::EventBus* bus = eventBus()) {
        if (key == QLatin1String("head_align"))
            bus->publish(HeadAlignmentPersistRequestedEvent{});
        else if (key == QLatin1String("head_slicer"))
            bus->publish(CranialAutoSaveRequestedEvent{});
    }
    WorkspaceTemplate::onNextClicked();
}

} // namespace fendral::workspace
