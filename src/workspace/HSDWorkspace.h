#pragma once

#include "workspace/WorkspaceTemplate.h"

#include <QStringList>

namespace fendral::workspace {

// The helmet design workspace ("Vava Vuvavi Rodezi"). Its cranial step ("hsd_cranial")
// never floats the Toolbox over the 3D view and gives the side panel the wider range the
// cranial tools need.
class HSDWorkspace : public WorkspaceTemplate {
    Q_OBJECT
public:
    HSDWorkspace(core::EventBus* bus, QWidget* parent = nullptr);

    static const QStringList& steps();

    QString productCode() const override;
    QString tutorialFlowId() const override;
    bool supportsToolOverlay() const override;
    bool productAllowsToolOverlay(int step) const override;
    bool isHelmetDesign() const override;

private:
    void applyStepRule();
};

} // namespace fendral::workspace
