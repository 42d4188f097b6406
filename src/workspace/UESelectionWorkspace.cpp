#include "workspace/UESelectionWorkspace.h"

namespace fendral::workspace {

UESelectionWorkspace::UESelectionWorkspace(core::EventBus* bus, QWidget* parent, const ToolPages& pages)
    : WorkspaceTemplate(bus, parent, pages)
{
    // A socket from the library stands in for an imported scan.
    setSteps({"import", "selection", "region_selection", "export_vtp"});
}

bool UESelectionWorkspace::supportsToolOverlay() const
{
    return true;
}

} // namespace fendral::workspace
