#pragma once

#include "workspace/WorkspaceTemplate.h"

#include <QPointer>
#include <QStringList>

#include <functional>

namespace fendral::workspace {

// The scoliosis brace workspace. Only its import step uses the Toolbox (and may float it
// over the 3D view); every later step belongs to the clinical panel in the side panel.
class ScoliosisWorkspace : public WorkspaceTemplate {
    Q_OBJECT
public:
    ScoliosisWorkspace(core::EventBus* bus, QWidget* parent, const QString& variant, const ToolPages& pages);

    static const QStringList& steps();

    QString productCode() const override;
    QString tutorialFlowId() const override;
    bool supportsToolOverlay() const override;
    bool productAllowsToolOverlay(int step) const override;
    // The scan's status and help stay in the side panel beside the docked import tools.
    bool keepsSidePanelBesideToolDock(int step) const override;

    // Puts the clinical panel (made by the composition root) into the side panel below the
    // step navigation and tells it every step from now on, by index in steps().
    void setClinicalPanel(QWidget* panel, std::function<void(int step)> showStep);
    QWidget* clinicalPanel() const { return clinicalPanel_; }

private:
    void applyStepRule();

    QString variant_;
    QPointer<QWidget> clinicalPanel_;
    std::function<void(int)> showStep_;
};

} // namespace fendral::workspace
