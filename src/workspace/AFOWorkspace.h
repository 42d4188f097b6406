#pragma once

#include "workspace/WorkspaceTemplate.h"

namespace fendral::workspace {

// The "AFO" workspace (ankle-foot orthosis). The mode "cnc" (exact, case-sensitive) gives
// the mould-milling variant; any other mode the 3D-printing one.
class AFOWorkspace : public WorkspaceTemplate {
    Q_OBJECT
public:
    AFOWorkspace(core::EventBus* bus, QWidget* parent, const QString& mode, const ToolPages& pages);

    QString productCode() const override;
    QString tutorialFlowId() const override;
    bool supportsToolOverlay() const override;
    bool isCncMode() const override;

private:
    QString mode_;
};

} // namespace fendral::workspace
