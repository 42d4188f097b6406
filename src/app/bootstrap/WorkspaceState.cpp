#include "app/bootstrap/WorkspaceState.h"

#include "core/commands/CommandManager.h"
#include "mesh/MeshFileLoader.h"
#include "mesh/MeshFileStore.h"
#include "mesh/MeshModule.h"
#include "mesh/MeshQuickSaveService.h"
#include "tools/head/ContrastColorHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/GlobalContext.h"
#include "workspace/MeshAdoptionService.h"
#include "workspace/ToolContainer.h"
#include "workspace/ToolManager.h"
#include "workspace/WorkspaceMarker.h"
#include "workspace/WorkspaceTemplate.h"

#include <QLayout>
#include <QQuickWidget>

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>

namespace fendral::app {

WorkspaceState::WorkspaceState() = default;

WorkspaceState::~WorkspaceState() = default;

bool WorkspaceState::hasBackend() const
{
    return workspace && vtkWidget && meshFileLoader && toolContainer;
}

void WorkspaceState::releaseOwnedObjects()
{
    meshAdoption.reset();
    quickSave.reset();
    toolManager.reset();
    toolContainer.reset();
    markerObject.reset();
    commandManager.reset();
    contrastColor.reset();
    meshModule.reset();
    meshFileLoader.reset();
    meshFileStore.reset();
    context.reset();
}

void WorkspaceState::releaseBackend()
{
    meshAdoption.reset();
    toolManager.reset();
    toolContainer.reset();
    quickSave.reset();
    markerObject.reset();
    commandManager.reset();
    contrastColor.reset();
    meshModule.reset();
    meshFileLoader.reset();
    meshFileStore.reset();
    context.reset();

    if (viewport::VtkWidget* oldView = vtkWidget.data()) {
        if (QWidget* parent = oldView->parentWidget(); parent && parent->layout())
            parent->layout()->removeWidget(oldView);
        oldView->setParent(nullptr);
        delete oldView;
    }
    vtkWidget.clear();
    workspaceName.clear();
    loadedPath.clear();
    flags = workspace::ProductFlags{};
    productName.clear();
}

} // namespace fendral::app
