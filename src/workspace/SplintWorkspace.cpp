/*
 * Configures the workspace template for the hand splint: its step keys, its product code and its
 * tutorial flow.
 */
#include "workspace/SplintWorkspace.h"

namespace fendral::workspace {

SplintWorkspace::SplintWorkspace(core::EventBus* bus, QWidget* parent, const ToolPages& pages)
    : WorkspaceTemplate(bus, parent, pages)
{
    // The order is the order of work; a tool page is matched to its step by this key.
    setSteps({"import", "finger_rotation", "crop", "palmar_cut", "sculpt", "splint_grow", "splint_flare",
              "splint_bridge", "strap_slot", "splint_pattern", "hsd_hole", "volume", "export"});
}

QString SplintWorkspace::productCode() const
{
    return QStringLiteral("Splint");
}

QString SplintWorkspace::tutorialFlowId() const
{
    return tutorialFlowIdForCase(QStringLiteral("splint-flow"));
}

bool SplintWorkspace::supportsToolOverlay() const
{
    return true;
}

} // namespace fendral::workspace
