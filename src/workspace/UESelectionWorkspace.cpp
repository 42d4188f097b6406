#include "workspace/UESelectionWorkspace.h"

namespace fendral::workspace {

UESelectionWorkspace::UESelectionWorkspace(core::EventBus* bus, QWidget* parent)
    : WorkspaceTemplate(bus, parent)
{
    setSteps({"import", "region_selection", "export_vtp"});
}

bool UESelectionWorkspace::supportsToolOverlay() const
{
    return true;
}

} // namespace fendral::workspace
