#include "app/connections/HeadCompareConnectionBinder.h"

#include "core/i18n/Lang.h"
#include "mesh/IMeshModule.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "reports/HeadCompareStepTool.h"
#include "reports/ModelCompareWorkspace.h"
#include "services/PatientsManager.h"
#include "tutorial/TrainingCaseRegistry.h"
#include "workspace/GlobalContext.h"
#include "workspace/Toolbox.h"
#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspaceTemplate.h"

#include <QFileInfo>
#include <QPointer>

namespace fendral::app {

namespace {

vtkSmartPointer<vtkPolyData> workingMeshOf(workspace::GlobalContext* context)
{
    mesh::MeshHandler* meshes = context && context->meshModule ? context->meshModule->meshHandler() : nullptr;
    mesh::Mesh* mesh = meshes ? meshes->getMesh("default") : nullptr;
    return mesh ? mesh->polyData : nullptr;
}

void onStepEntered(workspace::WorkspaceTemplate* workspace, workspace::GlobalContext* context,
                   const std::function<QString()>& loadedPathGetter, int step)
{
    if (workspace->stepKey(step) != QLatin1String(HeadCompareConnectionBinder::kStepKey))
        return;
    reports::HeadCompareStepTool* page = HeadCompareConnectionBinder::comparePageOf(workspace);
    if (!page || !context)
        return;
    const vtkSmartPointer<vtkPolyData> mesh = workingMeshOf(context);
    if (!mesh)
        return;
    reports::ModelCompareWorkspace* compare = page->compareWorkspace();
    if (page->hasComparableScans() && compare && compare->containsPolyData(mesh))
        return;
    const QString path = loadedPathGetter ? loadedPathGetter() : QString();
    const QString label = path.isEmpty() ? core::Lang::s("cmp_default_head_model") : QFileInfo(path).fileName();
    page->loadScanIntoCompare(mesh, label, path);
    if (tutorial::isTrainingMode()) {
        const std::string sample = tutorial::trainingSamplePath();
        if (!sample.empty())
            page->forwardPanelText(1, QString::fromStdString(sample));
    }
}

} // namespace

reports::HeadCompareStepTool* HeadCompareConnectionBinder::comparePageOf(workspace::WorkspaceTemplate* workspace)
{
    workspace::Toolbox* toolbox = workspace ? workspace->toolbox() : nullptr;
    QWidget* page = toolbox ? toolbox->page(QLatin1String(kStepKey)) : nullptr;
    if (!page)
        return nullptr;
    if (auto* panel = qobject_cast<reports::HeadCompareStepTool*>(page))
        return panel;
    return page->findChild<reports::HeadCompareStepTool*>();
}

void HeadCompareConnectionBinder::bind(reports::HeadCompareStepTool* panel, core::EventBus* bus,
                                       workspace::WorkspaceTemplate* workspace, workspace::GlobalContext* context,
                                       std::function<QString()> loadedPathGetter, QObject* connectionContext)
{
    if (!panel)
        return;
    QObject* receiver = connectionContext ? connectionContext : panel;
    const std::string patientId =
        context && context->patientsManager ? context->patientsManager->currentPatientId() : std::string();
    panel->setup(bus, patientId);
    if (!workspace)
        return;
    if (workspace::WorkspaceModel* model = workspace->model())
        panel->setDarkMode(model->darkMode());
    QPointer<workspace::WorkspaceTemplate> guarded(workspace);
    QObject::connect(workspace, &workspace::WorkspaceTemplate::stepChanged, receiver,
                     [guarded, context, getter = std::move(loadedPathGetter)](int step) {
                         if (guarded)
                             onStepEntered(guarded, context, getter, step);
                     });
}

} // namespace fendral::app
