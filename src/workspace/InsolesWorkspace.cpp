/*
 * Sets up the shared workspace template for insoles: the constructor hands it ten step keys, from
 * import to export, and the overrides give the template this product's own answers.
 */
#include "workspace/InsolesWorkspace.h"

namespace fendral::workspace {

InsolesWorkspace::InsolesWorkspace(core::EventBus* bus, QWidget* parent, const ToolPages& pages)
    : WorkspaceTemplate(bus, parent, pages)
{
    // These keys are matched as plain strings, so a spelling changed here must change wherever the
    // step is looked up.
    setSteps({"import", "insoles_align", "insoles_region", "insoles_measure", "insoles_arch_fill", "toe_cap", "crop",
              "sculpt", "insoles_shell", "export"});
}

QString InsolesWorkspace::productCode() const
{
    return QStringLiteral("Insoles");
}

QString InsolesWorkspace::tutorialFlowId() const
{
    return tutorialFlowIdForCase(QStringLiteral("insoles-flow"));
}

bool InsolesWorkspace::supportsToolOverlay() const
{
    return true;
}

bool InsolesWorkspace::isInsoles() const
{
    return true;
}

} // namespace fendral::workspace
