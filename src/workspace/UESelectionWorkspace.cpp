#include "workspace/UESelectionWorkspace.h"

UESelectionWorkspace::UESelectionWorkspace(QWidget* parent)
    : WorkspaceTemplate(parent)
{
    setSteps({"import", "region_selection", "export_vtp"});
}

bool UESelectionWorkspace::supportsToolOverlay() const
{
    return true;
}
