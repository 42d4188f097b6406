/*
 * Lays out a workspace whose side panel changes with the current step. The constructor adds a
 * timeline bar and a cross-section panel to the template's layouts, then ties the model's step
 * signal to applyStepRule, which swaps the toolbox for the cross-section panel or hides the side
 * panel. Two callbacks handed in from outside answer questions about the design; while they are
 * unset, the leave hint is skipped and the base closing text is used.
 */
#include "workspace/HSDWorkspace.h"

#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "ui/UiEvents.h"
#include "ui/components/CranialTimelineBarWidget.h"
#include "ui/panels/CrossSectionPanel.h"
#include "workspace/Toolbox.h"
#include "workspace/WorkspaceModel.h"

#include <QVBoxLayout>

#include <utility>

namespace fendral::workspace {

namespace {

const QLatin1String kCranialStep("hsd_cranial");

// Steps whose panel is drawn over the 3D view by the chrome: no toolbox page, no side panel.
bool isChromePanelStep(const QString& key)
{
    return key == QLatin1String("hsd_deformity") || key == QLatin1String("hsd_region_push");
}
constexpr int kLeaveHintMs = 8000;

} // namespace

const QStringList& HSDWorkspace::steps()
{
    // Built on the first call and then shared. The order matters: hintOnLeavingCranial tells
    // forward from backward by comparing positions in it.
    static const QStringList keys = {
        "import",       "head_align", "hsd_deformity", "hsd_cranial", "hsd_region_push",
        "hsd_zones",    "hsd_shell",  "crop",
        "hsd_assembly", // its Hinge tab cuts the hinge
        "hsd_lid",      "hsd_hole",   "volume",        "hsd_flatten", "hsd_validate_export"};
    return keys;
}

HSDWorkspace::HSDWorkspace(core::EventBus* bus, QWidget* parent, const ToolPages& pages)
    : WorkspaceTemplate(bus, parent, pages)
{
    setSteps(steps());
    timelineBar_ = new ui::CranialTimelineBarWidget(this);
    timelineBar_->setObjectName(QStringLiteral("CranialTimelineBar"));
    rootLayout()->insertWidget(1, timelineBar_); // between the top bar and the content
    crossSection_ = new ui::CrossSectionPanel(sidePanel());
    crossSection_->setMinimumHeight(280);
    crossSection_->hide();
    sidePanelLayout()->addWidget(crossSection_, 1);
    crossSection_->setDarkMode(model()->darkMode());
    // The panel is the context object, so Qt drops this connection when the panel is destroyed.
    connect(model(), &WorkspaceModel::darkModeChanged, crossSection_,
            [this]() { crossSection_->setDarkMode(model()->darkMode()); });
    // Connected after the panel is created, because applyStepRule uses crossSection_ without a
    // null check.
    connect(model(), &WorkspaceModel::currentStepChanged, this, &HSDWorkspace::applyStepRule);
}

QString HSDWorkspace::productCode() const
{
    return QStringLiteral("HSD");
}

QString HSDWorkspace::tutorialFlowId() const
{
    return tutorialFlowIdForCase(QStringLiteral("hsd-flow"));
}

bool HSDWorkspace::supportsToolOverlay() const
{
    return true;
}

bool HSDWorkspace::productAllowsToolOverlay(int step) const
{
    const QString key = stepKey(step);
    return key != kCranialStep && !isChromePanelStep(key);
}

bool HSDWorkspace::isHelmetDesign() const
{
    return true;
}

QString HSDWorkspace::closeConfirmationText(Leaving leaving) const
{
    if (unexportedDesign_ && unexportedDesign_())
        return core::Lang::s("confirm_close_hsd_unexported");
    return WorkspaceTemplate::closeConfirmationText(leaving);
}

void HSDWorkspace::setUnexportedDesignCheck(std::function<bool()> check)
{
    unexportedDesign_ = std::move(check);
}

void HSDWorkspace::applyStepRule()
{
    const int step = model()->currentStep();
    const bool cranial = stepKey(step) == kCranialStep;
    const bool overView = isChromePanelStep(stepKey(step));
    // Must run before lastStep_ is overwritten, since it compares the step just left with the new
    // one.
    hintOnLeavingCranial(step);
    lastStep_ = step;
    crossSection_->setVisible(cranial);
    // The zero maximum height keeps the toolbox from taking space even if other code shows it;
    // QWIDGETSIZE_MAX lifts the limit again.
    toolbox()->setMaximumHeight(cranial || overView ? 0 : QWIDGETSIZE_MAX);
    toolbox()->setVisible(!cranial && !overView);
    if (overView) {
        sidePanel()->hide();
    } else if (cranial) {
        setSidePanelWidthRange(420, 720);
        setContentSplit(5, 4, 12);
        sidePanel()->show();
    } else {
        setSidePanelWidthRange(400, 550);
        setContentSplit(5, 3, 12);
    }
}

void HSDWorkspace::hintOnLeavingCranial(int step)
{
    // Only a forward move from the cranial step counts. That step has index 3, so going 3 to 4 can
    // hint while 3 to 2 cannot; the initial lastStep_ of -1 stops the first call.
    if (lastStep_ < 0 || lastStep_ >= step || stepKey(lastStep_) != kCranialStep || !targetState_ || !eventBus())
        return;
    const TargetState state = targetState_();
    QString hint;
    // A missing target takes precedence, so at most one hint is shown; a target both built and
    // committed leaves the text empty and nothing is published.
    if (!state.built)
        hint = core::Lang::s("hsd_leave_no_target_hint").arg(core::Lang::s("hsd_apply_target"));
    else if (!state.committed)
        hint = core::Lang::s("hsd_leave_uncommitted_hint").arg(core::Lang::s("hsd_commit_target"));
    if (!hint.isEmpty())
        eventBus()->publish(ui::OverlayHintRequestedEvent{hint.toStdString(), kLeaveHintMs});
}

} // namespace fendral::workspace
