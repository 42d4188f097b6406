#pragma once

#include "workspace/WorkspaceTemplate.h"

namespace fendral::workspace {

// The "Selection" workspace: picks a region of an upper-limb scan and exports it. It has no
// product code and no guided tour, so help always reports the tour as coming soon.
class UESelectionWorkspace : public WorkspaceTemplate {
    Q_OBJECT
public:
    UESelectionWorkspace(core::EventBus* bus, QWidget* parent, const ToolPages& pages);

    bool supportsToolOverlay() const override;
};

} // namespace fendral::workspace
