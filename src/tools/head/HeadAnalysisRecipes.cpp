/*
 * Builds the recipes from which a tool container creates the head analysis parts and subscribes
 * them to events. A recipe names the owned type, a create step that hands the new object to the
 * container and, where events are used, a subscribe step that looks the object up again by type.
 * The capture handler reaches the slicer and the mesh identity through callbacks that read the
 * current state when called, not when the handler is created.
 */
#include "tools/head/HeadAnalysisRecipes.h"

#include "geometry/head/HeadMeasurementKernels.h"
#include "mesh/IMeshModule.h"
#include "mesh/MeshIdentityWatcher.h"
#include "tools/head/CranialCaptureHandler.h"
#include "tools/head/HeadAnalysisBackendTools.h"
#include "tools/head/HeadSlicer.h"
#include "tools/head/VtkWidgetCranialCapture.h"
#include "viewport/VtkWidget.h"
#include "workspace/GlobalContext.h"
#include "workspace/ToolContainer.h"

#include <vtkActor.h>
#include <vtkProp.h>

#include <memory>

namespace fendral::tools::headanalysis {

namespace head = geometry::head;

namespace {

using workspace::ContainerPart;
using workspace::ToolContainer;
using workspace::ToolRecipe;

// Tool must be constructible from a bus and a set of kernels, and must offer subscribeToEvents.
// Creation and subscription are separate steps, so create must have run for subscribe to find
// anything; otherwise it does nothing.
template <typename Tool> ToolRecipe calculatorRecipe()
{
    ToolRecipe recipe;
    recipe.part = ContainerPart::owned<Tool>();
    recipe.create = [](ToolContainer& container) {
        container.own(std::make_unique<Tool>(container.bus(), head::headMeasurementKernels()));
    };
    recipe.subscribe = [](ToolContainer& container) {
        if (auto* tool = container.ownedHandler<Tool>())
            tool->subscribeToEvents();
    };
    return recipe;
}

// Gathers, slice by slice, the contour actor followed by the six measurement lines. Visibility and
// slice validity are not looked at. A missing container or slicer gives an empty list.
std::vector<vtkSmartPointer<vtkProp>> sliceActorsOf(const ToolContainer* container)
{
    std::vector<vtkSmartPointer<vtkProp>> props;
    const HeadSlicer* slicer = container ? container->ownedHandler<HeadSlicer>() : nullptr;
    if (!slicer)
        return props;
    for (int id : slicer->sliceIds()) {
        if (const HeadSlice* slice = slicer->findSlice(id); slice && slice->contourActor)
            props.push_back(slice->contourActor);
        for (const vtkSmartPointer<vtkActor>& actor : slicer->measurementActors(id)) {
            if (actor)
                props.push_back(actor);
        }
    }
    return props;
}

// Without a mesh module or an identity watcher the context keeps its default values.
CranialUploadContext uploadContextOf(mesh::IMeshModule* meshModule)
{
    CranialUploadContext context;
    if (mesh::MeshIdentityWatcher* identity = meshModule ? meshModule->meshIdentityWatcher() : nullptr) {
        context.scanName = identity->sourceFileName;
        context.meshUploadId = identity->meshUploadId;
        context.smoothingApplied = identity->smoothed;
    }
    return context;
}

ToolRecipe captureHandlerRecipe()
{
    ToolRecipe recipe;
    recipe.part = ContainerPart::owned<CranialCaptureHandler>();
    recipe.create = [](ToolContainer& container) {
        CranialCaptureDeps deps;
        deps.bus = container.bus();
        // Without a global context, the view, view context and mesh module keep their defaults,
        // and the handler is still created.
        if (workspace::GlobalContext* context = container.context()) {
            if (context->vtkWidget)
                deps.view = container.keepRecord(VtkWidgetCranialCapture(context->vtkWidget));
            deps.viewContext = context->vtkWidget;
            deps.meshModule = context->meshModule;
        }
        // Copied out because deps is moved into the handler below; the lambda needs its own
        // pointer.
        mesh::IMeshModule* meshModule = deps.meshModule;
        deps.uploadContext = [meshModule]() { return uploadContextOf(meshModule); };
        // The callback keeps the container's address, so the container must stay in place for as
        // long as the handler may call it. The slicer is looked up on each call, so no slicer
        // pointer can go stale.
        const ToolContainer* owner = &container;
        deps.sliceActors = [owner]() { return sliceActorsOf(owner); };
        container.own(std::make_unique<CranialCaptureHandler>(std::move(deps)));
    };
    recipe.subscribe = [](ToolContainer& container) {
        if (auto* handler = container.ownedHandler<CranialCaptureHandler>())
            handler->subscribeEvents();
    };
    return recipe;
}

// No subscribe step: the slicer is built without a bus and is driven by direct calls.
ToolRecipe headSlicerRecipe()
{
    ToolRecipe recipe;
    recipe.part = ContainerPart::owned<HeadSlicer>();
    recipe.create = [](ToolContainer& container) { container.own(std::make_unique<HeadSlicer>()); };
    return recipe;
}

} // namespace

std::vector<ToolRecipe> headAnalysisRecipes()
{
    return {
        headSlicerRecipe(),
        calculatorRecipe<trigonocephaly::TrigonocephalyBackendTool>(),
        calculatorRecipe<DynamicSliceBackendTool>(),
        calculatorRecipe<asymmetry::AsymmetryBackendTool>(),
        calculatorRecipe<basicanthropometry::BasicAnthropometryBackendTool>(),
        captureHandlerRecipe(),
    };
}

} // namespace fendral::tools::headanalysis
