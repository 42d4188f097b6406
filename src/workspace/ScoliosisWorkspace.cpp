/*
 * Sets up the workspace template for the brace product, where the import step uses the ordinary
 * toolbox and the later steps a clinical panel in the side panel. Each step change runs
 * applyStepRule, which adjusts the layout and tells the panel which step to show. The panel
 * arrives after construction through setClinicalPanel.
 */
#include "workspace/ScoliosisWorkspace.h"

#include "workspace/Toolbox.h"
#include "workspace/WorkspaceModel.h"

namespace fendral::workspace {

namespace {

// Must equal the first key in steps(); the overlay, side panel and toolbox rules all compare
// against it.
const QLatin1String kImportStep("import");

} // namespace

const QStringList& ScoliosisWorkspace::steps()
{
    // Built on the first call and shared afterwards, so the returned reference stays valid.
    static const QStringList keys = {"import",         "spine_alignment",    "scoliosis_analysis", "scoliosis_design",
                                     "scoliosis_pads", "scoliosis_trimline", "scoliosis_custom",   "scoliosis_final"};
    return keys;
}

ScoliosisWorkspace::ScoliosisWorkspace(core::EventBus* bus, QWidget* parent, const QString& variant,
                                       const ToolPages& pages)
    : WorkspaceTemplate(bus, parent, pages)
    , variant_(variant)
{
    setSteps(steps());
    connect(model(), &WorkspaceModel::currentStepChanged, this, &ScoliosisWorkspace::applyStepRule);
    // The signal is connected only after the steps are set, so the rule is run once by hand for
    // the starting step.
    applyStepRule();
}

QString ScoliosisWorkspace::productCode() const
{
    return QStringLiteral("Scoliosis");
}

QString ScoliosisWorkspace::tutorialFlowId() const
{
    return tutorialFlowIdForCase(QStringLiteral("scoliosis-flow"));
}

bool ScoliosisWorkspace::supportsToolOverlay() const
{
    return true;
}

bool ScoliosisWorkspace::productAllowsToolOverlay(int step) const
{
    return stepKey(step) == kImportStep;
}

bool ScoliosisWorkspace::keepsSidePanelBesideToolDock(int step) const
{
    return stepKey(step) == kImportStep;
}

void ScoliosisWorkspace::applyStepRule()
{
    const bool onImport = stepKey(model()->currentStep()) == kImportStep;
    // Outside import the toolbox is hidden and also limited to zero height, so it takes no room;
    // QWIDGETSIZE_MAX lifts that limit again.
    toolbox()->setMaximumHeight(onImport ? QWIDGETSIZE_MAX : 0);
    toolbox()->setVisible(onImport);
    if (onImport)
        setSidePanelWidthRange(380, 560);
    else
        setSidePanelWidthRange(420, 640);
    setContentSplit(5, 3, 10);
    sidePanel()->show();
    // Skipped until setClinicalPanel has supplied both a panel and a callback.
    if (clinicalPanel_ && showStep_)
        showStep_(model()->currentStep());
}

void ScoliosisWorkspace::setClinicalPanel(QWidget* panel, std::function<void(int step)> showStep)
{
    clinicalPanel_ = panel;
    showStep_ = std::move(showStep);
    // A null panel adds nothing to the layout, and later step changes skip the callback.
    if (!panel)
        return;
    sidePanelLayout()->addWidget(panel, 1);
    // The current step was set before the panel arrived, so it is shown now instead of at the next
    // step change.
    if (showStep_)
        showStep_(model()->currentStep());
}

} // namespace fendral::workspace
