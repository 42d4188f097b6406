/*
 * Defines the upper-limb workflow as eight step keys, handed to WorkspaceTemplate in working
 * order, and answers the template's queries about product code, tutorial flow and tool overlay.
 */
#include "workspace/UEWorkspace.h"

namespace fendral::workspace {

UEWorkspace::UEWorkspace(core::EventBus* bus, QWidget* parent, const ToolPages& pages)
    : WorkspaceTemplate(bus, parent, pages)
{
    setSteps({"import", "alignment", "crop", "flange", "ring", "sculpt", "volume", "export"});
}

QString UEWorkspace::productCode() const
{
    return QStringLiteral("UE");
}

QString UEWorkspace::tutorialFlowId() const
{
    return tutorialFlowIdForCase(QStringLiteral("ue-flow"));
}

bool UEWorkspace::supportsToolOverlay() const
{
    return true;
}

} // namespace fendral::workspace
