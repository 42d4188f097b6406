/*
 * Sets up the shared workspace template for leg devices in two variants. The mode string stored at
 * construction picks the step list and later the tutorial flow, both through isCncMode.
 */
#include "workspace/LEWorkspace.h"

namespace fendral::workspace {

LEWorkspace::LEWorkspace(core::EventBus* bus, QWidget* parent, const QString& mode, const ToolPages& pages)
    : WorkspaceTemplate(bus, parent, pages)
    , mode_(mode)
{
    // mode_ is already set by the initializer list, which this test needs. With "cnc" the list has
    // eight steps and ends in mold and export; with "CNC" or an empty mode it has eleven.
    if (isCncMode()) {
        setSteps({"import", "alignment", "limb_lengthening", "sculpt", "ring", "splint_grow", "mold", "export"});
    } else {
        setSteps({"import", "alignment", "limb_lengthening", "sculpt", "ring", "crop", "leg_edge_curl", "splint_grow",
                  "anchor_extension", "volume", "export"});
    }
}

QString LEWorkspace::productCode() const
{
    return QStringLiteral("LE");
}

QString LEWorkspace::tutorialFlowId() const
{
    return tutorialFlowIdForCase(isCncMode() ? QStringLiteral("le-cnc-flow") : QStringLiteral("le-3d-flow"));
}

bool LEWorkspace::supportsToolOverlay() const
{
    return true;
}

bool LEWorkspace::isCncMode() const
{
    return mode_ == QLatin1String("cnc");
}

bool LEWorkspace::isLowerExtremity() const
{
    return true;
}

} // namespace fendral::workspace
