#pragma once

#include "workspace/Toolbox.h"
#include "workspace/WorkspaceTemplate.h"

#include <QPointer>

namespace fendral::app {

// A binder's way to its page when an answer arrives: the workspace's page of that kind under
// its step key, read from its toolbox at that moment (null when the workspace, toolbox or page
// is gone), or the bound panel itself when the binder was given no workspace. GUI thread only.
template <typename Page> class ToolPageLookup {
public:
    ToolPageLookup(workspace::WorkspaceTemplate* workspace, Page* panel, const char* stepKey)
        : workspace_(workspace)
        , standalone_(panel)
        , stepKey_(QLatin1String(stepKey))
        , hasWorkspace_(workspace != nullptr)
    { }

    Page* operator()() const
    {
        if (!hasWorkspace_) {
            return standalone_.data();
        }
        workspace::Toolbox* toolbox = workspace_ ? workspace_->toolbox() : nullptr;
        return toolbox ? toolbox->panelAs<Page>(stepKey_) : nullptr;
    }

private:
    QPointer<workspace::WorkspaceTemplate> workspace_;
    QPointer<Page> standalone_;
    QString stepKey_;
    bool hasWorkspace_;
};

} // namespace fendral::app
