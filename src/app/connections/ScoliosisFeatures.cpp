/*
 * Builds the registration record through which the brace family joins the application: its tool
 * id, recipes, toolbox placement, input handlers, completion tokens and one connector. The
 * connector receives a workspace's wiring, creates the clinical panel there, stores it in the
 * workspace and then hands it to the three binders that tie it to the event bus, the patients
 * manager and the workspace model. The stored panel is also the mark that this workspace has been
 * connected.
 */
#include "app/connections/FamilyCompletionTokens.h"
#include "app/connections/FeatureRegistration.h"
#include "app/connections/ScoliosisConnectionBinder.h"
#include "app/connections/ScoliosisPatientClinicalBinder.h"
#include "app/connections/ScoliosisStepWorkBinder.h"
#include "app/connections/WiringSupport.h"
#include "tools/scoliosis/ScoliosisRecipes.h"
#include "torso/design/ScoliosisToolIds.h"
#include "ui/panels/scoliosis/ScoliosisClinicalPanel.h"
#include "workspace/GlobalContext.h"
#include "workspace/ScoliosisWorkspace.h"
#include "workspace/WorkspaceModel.h"

namespace fendral::app {

namespace {

// The clinical panel stands beside the toolbox, made once per brace workspace.
void connectClinicalPanel(const WorkspaceWiring& w)
{
    auto* brace = qobject_cast<workspace::ScoliosisWorkspace*>(w.workspace);
    // A workspace of another type casts to null and is left alone. A second call for the same
    // workspace stops here too; otherwise it would add a second panel and double the bus
    // subscriptions.
    if (!brace || brace->clinicalPanel())
        return;
    auto* panel = new scoliosis::ui::ScoliosisClinicalPanel(brace->sidePanel());
    brace->setClinicalPanel(panel, [panel](int step) { panel->setCurrentStep(step); });
    ScoliosisConnectionBinder::bind(panel, w.context->eventBus, w.workspace);
    ScoliosisPatientClinicalBinder::bind(panel, w.context->eventBus, w.context->patientsManager);
    ScoliosisStepWorkBinder::bind(brace->model(), w.context->eventBus);
    if (workspace::WorkspaceModel* model = brace->model()) {
        // The signal reports later changes, so the mode already in force is applied once by hand.
        panel->setDarkMode(model->darkMode());
        // With panel as the context object, Qt drops the connection when either side is destroyed,
        // so the captured pointers are not used after that.
        QObject::connect(model, &workspace::WorkspaceModel::darkModeChanged, panel,
                         [panel, model]() { panel->setDarkMode(model->darkMode()); });
    }
}

} // namespace

// The brace's tools and its clinical panel.
FamilyRegistration scoliosisFamily()
{
    FamilyRegistration family;
    family.name = "scoliosis";
    family.toolIds = {
        {core::ToolScoliosisLandmark, "scoliosis_landmark"},
    };
    family.recipes = {&scoliosis::scoliosisToolRecipes};
    family.tools = {
        placed(workspace::ContainerPart::tool(core::ToolScoliosisLandmark), products::scoliosis, 660, 530),
    };
    family.connectors = {{"ScoliosisClinicalPanel", {}, {}, &connectClinicalPanel}};
    family.inputHandlers = {&scoliosis::addScoliosisToolModeHandlers};
    family.completionTokens = {&tutorial::registerScoliosisEvents};
    return family;
}

} // namespace fendral::app
