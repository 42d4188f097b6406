#pragma once

#include "workspace/WorkspaceTemplate.h"

#include <QStringList>

namespace fendral::workspace {

// The scoliosis brace workspace. Only its import step uses the Toolbox (and may float it
// over the 3D view); every later step belongs to the clinical panel in the side panel.
class ScoliosisWorkspace : public WorkspaceTemplate {
    Q_OBJECT
public:
    ScoliosisWorkspace(core::EventBus* bus, QWidget* parent, const QString& variant);

    static const QStringList& steps();

    QString productCode() const override;
    QString tutorialFlowId() const override;
    bool supportsToolOverlay() const override;
    bool productAllowsToolOverlay(int step) const override;

private:
    void applyStepRule();

    QString variant_;
};

} // namespace fendral::workspace
