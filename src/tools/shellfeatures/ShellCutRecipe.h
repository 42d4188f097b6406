#pragma once

// How the tool container makes a shell feature handler that needs only the shell cut's
// dependencies (ShellCutDeps) and subscribes through subscribeToEvents: the 3D view's scene,
// the history, the dispatcher and the workspace's shared apply gate.

#include "core/tools/ToolId.h"
#include "tools/shellfeatures/ShellCutJob.h"
#include "viewport/VtkWidget.h"
#include "workspace/GlobalContext.h"
#include "workspace/ToolContainer.h"
#include "workspace/ToolRecipe.h"

#include <memory>

namespace fendral::tools::shellfeatures {

template <typename Handler> workspace::ToolRecipe shellCutToolRecipe(core::ToolId id)
{
    workspace::ToolRecipe recipe;
    recipe.part = workspace::ContainerPart::tool(id);
    recipe.create = [id](workspace::ToolContainer& container) {
        ShellCutDeps deps;
        deps.bus = container.bus();
        if (workspace::GlobalContext* context = container.context()) {
            deps.meshModule = context->meshModule;
            deps.view = context->vtkWidget ? context->vtkWidget->sceneView() : nullptr;
            deps.commandManager = context->commandManager;
            deps.dispatcher = context->dispatcher;
        }
        deps.gate = sharedApplyJobGate(container);
        container.addTool(id, std::make_unique<Handler>(deps));
    };
    recipe.subscribe = [id](workspace::ToolContainer& container) {
        if (auto* made = container.getTool<Handler>(id)) {
            made->subscribeToEvents();
        }
    };
    return recipe;
}

} // namespace fendral::tools::shellfeatures
