#pragma once

#include "workspace/WorkspaceTemplate.h"

namespace fendral::workspace {

// The "Insoles" workspace: foot alignment, measurement and arch fill, then the insole shell.
class InsolesWorkspace : public WorkspaceTemplate {
    Q_OBJECT
public:
    InsolesWorkspace(core::EventBus* bus, QWidget* parent, const ToolPages& pages);

    QString productCode() const override;
    QString tutorialFlowId() const override;
    bool supportsToolOverlay() const override;
    bool isInsoles() const override;
};

} // namespace fendral::workspace
