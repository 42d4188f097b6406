#pragma once

#include "workspace/WorkspaceTemplate.h"

namespace fendral::workspace {

// The head-scan analysis workspace ("Zazo Duroda Zezezozi"). Leaving the alignment and the
// slicer steps by its Next buttons asks the head workflow to store its work first; the 3D
// view's own navigation does not.
class HSCWorkspace : public WorkspaceTemplate {
    Q_OBJECT
public:
    HSCWorkspace(core::EventBus* bus, QWidget* parent, const ToolPages& pages);

    QString productCode() const override;
    QString tutorialFlowId() const override;
    bool supportsToolOverlay() const override;

signals:
    // Connected by the tool wiring; the workspace itself never emits it.
    void cranialSaveBeforeNextRequested();

public slots:
    void onNextClicked() override;
};

} // namespace fendral::workspace
