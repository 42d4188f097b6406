/*
 * Configures the AFO workspace from its mode string, which selects both the step list and the
 * tutorial flow.
 */
#include "workspace/AFOWorkspace.h"

#include "core/i18n/Lang.h"
#include "ui/panels/FingerRotationTool.h"
#include "workspace/Toolbox.h"

namespace fendral::workspace {

AFOWorkspace::AFOWorkspace(core::EventBus* bus, QWidget* parent, const QString& mode, const ToolPages& pages)
    : WorkspaceTemplate(bus, parent, pages)
    , mode_(mode)
{
    // mode_ is already initialised here, and a virtual call inside a constructor resolves to this
    // class's own isCncMode. The two variants differ in the order of steps as well as in the steps
    // themselves.
    if (isCncMode()) {
        setSteps(
            {"import", "alignment", "finger_rotation", "crop", "sculpt", "splint_grow", "toe_cap", "mold", "export"});
    } else {
        setSteps({"import", "alignment", "sculpt", "finger_rotation", "toe_cap", "crop", "splint_grow", "splint_flare",
                  "strap_slot", "hsd_hole", "volume", "export"});
    }
    // The subtitle is set only if the toolbox yields the panel under this type and key.
    if (auto* rotation = toolbox()->panelAs<ui::FingerRotationTool>(QStringLiteral("finger_rotation")))
        rotation->setSubtitle(core::Lang::s("afo_segment_rotation_subtitle"));
}

QString AFOWorkspace::productCode() const
{
    return QStringLiteral("AFO");
}

QString AFOWorkspace::tutorialFlowId() const
{
    return tutorialFlowIdForCase(isCncMode() ? QStringLiteral("afo-cnc-flow") : QStringLiteral("afo-3d-flow"));
}

bool AFOWorkspace::supportsToolOverlay() const
{
    return true;
}

bool AFOWorkspace::isCncMode() const
{
    return mode_ == QLatin1String("cnc");
}

} // namespace fendral::workspace
