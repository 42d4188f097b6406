#pragma once

#include "ui/panels/SculptTool.h"
#include "workspace/Toolbox.h"
#include "workspace/WorkspaceTemplate.h"

namespace fendral::app {

// The sculpt page of the workspace, or null when the workspace, its toolbox or the page is
// missing. GUI thread only.
inline ui::SculptTool* sculptPanelOf(workspace::WorkspaceTemplate* workspace)
{
    workspace::Toolbox* toolbox = workspace ? workspace->toolbox() : nullptr;
    QWidget* page = toolbox ? toolbox->page(QStringLiteral("sculpt")) : nullptr;
    if (!page) {
        return nullptr;
    }
    if (auto* panel = qobject_cast<ui::SculptTool*>(page)) {
        return panel;
    }
    return page->findChild<ui::SculptTool*>();
}

} // namespace fendral::app
