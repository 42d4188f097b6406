#pragma once

#include "workspace/WorkspaceTemplate.h"

namespace fendral::workspace {

// The "Upper Extremity" workspace: an upper-limb shell from import to export.
class UEWorkspace : public WorkspaceTemplate {
    Q_OBJECT
public:
    UEWorkspace(core::EventBus* bus, QWidget* parent, const ToolPages& pages);

    QString productCode() const override;
    QString tutorialFlowId() const override;
    bool supportsToolOverlay() const override;
};

} // namespace fendral::workspace
