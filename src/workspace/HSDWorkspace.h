#pragma once

#include "workspace/WorkspaceTemplate.h"

#include <QStringList>

#include <functional>
#include <utility>

namespace fendral::ui {
class CranialTimelineBarWidget;
class CrossSectionPanel;
} // namespace fendral::ui

namespace fendral::workspace {

// The helmet design workspace ("Vava Vuvavi Rodezi"). Its cranial step ("hsd_cranial")
// never floats the Toolbox over the 3D view: the side panel shows the cross-section panel
// instead, in the wider range the cranial tools need. Moving on from the cranial step
// without a built target, or with one not confirmed, shows a hint over the 3D view. The
// deformity step ("hsd_deformity") and the surface push step ("hsd_region_push") have no
// toolbox page: the 3D view's chrome draws their panels, and the side panel is hidden.
class HSDWorkspace : public WorkspaceTemplate {
    Q_OBJECT
public:
    // Whether a helmet target was built and whether it was confirmed, as the design session
    // holds them; the wiring supplies the question, since the session lives above this layer.
    struct TargetState {
        bool built = false;
        bool committed = false;
    };

    HSDWorkspace(core::EventBus* bus, QWidget* parent, const ToolPages& pages);

    ui::CrossSectionPanel* crossSectionPanel() const { return crossSection_; }
    // Without a question no leave hint is shown.
    void setTargetStateQuery(std::function<TargetState()> query) { targetState_ = std::move(query); }

    static const QStringList& steps();

    QString productCode() const override;
    QString tutorialFlowId() const override;
    bool supportsToolOverlay() const override;
    bool productAllowsToolOverlay(int step) const override;
    bool isHelmetDesign() const override;
    // Warns of a helmet design changed since its last STL export, when the check says so.
    QString closeConfirmationText(Leaving leaving = Leaving::ToWelcome) const override;

    // Whether the helmet design has changes not exported yet. The design session lives above
    // this layer, so the product wiring hands the check in; without one the template's text
    // is used.
    void setUnexportedDesignCheck(std::function<bool()> check);

    // The patient's phases and visits above the content; hidden while it has no entries.
    ui::CranialTimelineBarWidget* timelineBar() const { return timelineBar_; }

private:
    void applyStepRule();
    void hintOnLeavingCranial(int step);

    ui::CrossSectionPanel* crossSection_ = nullptr;
    std::function<TargetState()> targetState_;
    int lastStep_ = -1;
    std::function<bool()> unexportedDesign_;
    ui::CranialTimelineBarWidget* timelineBar_ = nullptr;
};

} // namespace fendral::workspace
