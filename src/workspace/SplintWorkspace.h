#pragma once

#include "workspace/WorkspaceTemplate.h"

namespace fendral::workspace {

// The "Splint" workspace: a hand splint shell with palmar cut, flare, bridge and strap slots.
class SplintWorkspace : public WorkspaceTemplate {
    Q_OBJECT
public:
    SplintWorkspace(core::EventBus* bus, QWidget* parent, const ToolPages& pages);

    QString productCode() const override;
    QString tutorialFlowId() const override;
    bool supportsToolOverlay() const override;
};

} // namespace fendral::workspace
