/*
 * Gathers the pointers the controllers work with into one ControllerDeps value, copied from the
 * global context at the time of the call.
 */
#include "app/controllers/ControllerDeps.h"

#include "viewport/VtkWidget.h"
#include "workspace/GlobalContext.h"

#include <QQuickWidget>

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>

namespace fendral::app {

ControllerDeps makeWorkspaceWiring(workspace::GlobalContext* context, workspace::WorkspaceTemplate* workspace,
                                   QObject* contextObject)
{
    ControllerDeps deps;
    deps.workspace = workspace;
    deps.context = contextObject;
    deps.globalContext = context;
    // Without a context just the workspace and the context object are filled in, and the other
    // members keep their defaults.
    if (!context)
        return deps;
    deps.bus = context->eventBus;
    deps.meshFileStore = context->meshFileStore;
    deps.meshModule = context->meshModule;
    deps.vtkWidget = context->vtkWidget;
    // The scene view comes from the widget, so it is null whenever the widget is.
    deps.sceneView = context->vtkWidget ? context->vtkWidget->sceneView() : nullptr;
    deps.toolContainer = context->toolContainer;
    deps.commandManager = context->commandManager;
    deps.markerObject = context->markerObject;
    deps.toolManager = context->toolManager;
    return deps;
}

} // namespace fendral::app
