#pragma once

#include "workspace/WorkspaceTemplate.h"

namespace fendral::workspace {

// The "Lower Extremity" workspace. The mode "cnc" (exact, case-sensitive) gives the
// mould-milling variant; any other mode the 3D-printing one.
class LEWorkspace : public WorkspaceTemplate {
    Q_OBJECT
public:
    LEWorkspace(core::EventBus* bus, QWidget* parent, const QString& mode, const ToolPages& pages);

    QString productCode() const override;
    QString tutorialFlowId() const override;
    bool supportsToolOverlay() const override;
    bool isCncMode() const override;
    bool isLowerExtremity() const override;

private:
    QString mode_;
};

} // namespace fendral::workspace
