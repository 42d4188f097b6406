/*
 * Builds one recipe per side tool, each tying a tool id to a step that creates the tool and a step
 * that subscribes it. Creation packs the container's bus and context into a MeasureToolDeps and
 * hands the new tool to the container, and subscription finds it there again by the same id.
 */
#include "tools/measure/MeasureToolRecipes.h"

#include "geometry/brushes/BrushToolIds.h"
#include "geometry/measure/MeasureToolIds.h"
#include "tools/brushes/LocalBrushTools.h"
#include "tools/measure/PointMeasureTools.h"
#include "tools/measure/SideToolCleanupTool.h"
#include "tools/measure/SideToolPerimeterRingTool.h"
#include "tools/measure/SideToolVolumeMeasureTool.h"
#include "viewport/VtkWidget.h"
#include "workspace/GlobalContext.h"
#include "workspace/ToolContainer.h"

#include <memory>

namespace fendral::tools {

namespace {

// Without a context only the bus is set and the other pointers stay null. The explicit renderer,
// window, scene and ring callback are left unset, so those lookups go through the view.
MeasureToolDeps measureDeps(workspace::ToolContainer& container)
{
    MeasureToolDeps deps;
    deps.eventBus = container.bus();
    if (workspace::GlobalContext* context = container.context()) {
        deps.view = context->vtkWidget;
        deps.meshModule = context->meshModule;
        deps.commandManager = context->commandManager;
        deps.dispatcher = context->dispatcher;
    }
    return deps;
}

// Tool needs a constructor taking MeasureToolDeps and a registerEvents method. Both callbacks
// capture the id by value because they run after this function has returned.
template <typename Tool> workspace::ToolRecipe measureRecipe(core::ToolId id)
{
    workspace::ToolRecipe recipe;
    recipe.part = workspace::ContainerPart::tool(id);
    recipe.create = [id](workspace::ToolContainer& container) {
        container.addTool(id, std::make_unique<Tool>(measureDeps(container)));
    };
    recipe.subscribe = [id](workspace::ToolContainer& container) {
        if (Tool* tool = container.getTool<Tool>(id)) {
            tool->registerEvents();
        }
    };
    return recipe;
}

} // namespace

std::vector<workspace::ToolRecipe> measureToolRecipes()
{
    return {
        measureRecipe<SideToolDistanceMeasureTool>(core::ToolDistanceMeasure),
        measureRecipe<SideToolPerimeterRingTool>(core::ToolPerimeterMeasure),
        measureRecipe<SideToolAngleMeasureTool>(core::ToolAngleMeasure),
        measureRecipe<SideToolVolumeMeasureTool>(core::ToolVolumeMeasure),
        measureRecipe<VectorMeasurementHandler>(core::ToolVectorMeasurement),
        measureRecipe<SideToolLocalSmoothTool>(core::ToolLocalSmooth),
        measureRecipe<SideToolLocalRemeshTool>(core::ToolLocalRemesh),
        measureRecipe<SideToolLocalInflateTool>(core::ToolLocalInflate),
        measureRecipe<SideToolCleanupTool>(core::ToolLassoCleanup),
    };
}

} // namespace fendral::tools
