#include "workspace/UESelectionWorkspace.h"

UESelectionWorkspace::UESelectionWorkspace(EventBus* bus, QWidget* parent)
    : WorkspaceTemplate(bus, parent)
{
    setSteps({"import", "region_selection", "export_vtp"});
}

bool UESelectionWorkspace::supportsToolOverlay() const
{
    return true;
}
