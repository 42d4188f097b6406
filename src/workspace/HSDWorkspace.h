#pragma once

#include "workspace/WorkspaceTemplate.h"

#include <QStringList>

#include <functional>

namespace fendral::ui {
class CranialTimelineBarWidget;
} // namespace fendral::ui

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
    // Warns of a helmet design changed since its last STL export, when the check says so.
    QString closeConfirmationText() const override;

    // Whether the helmet design has changes not exported yet. The design session lives above
    // this layer, so the product wiring hands the check in; without one the template's text
    // is used.
    void setUnexportedDesignCheck(std::function<bool()> check);

    // The patient's phases and visits above the content; hidden while it has no entries.
    ui::CranialTimelineBarWidget* timelineBar() const { return timelineBar_; }

private:
    void applyStepRule();

    std::function<bool()> unexportedDesign_;
    ui::CranialTimelineBarWidget* timelineBar_ = nullptr;
};

} // namespace fendral::workspace
