/*
 * Gives tool tests a ready set of collaborators and a way to wait for background work. The fixture
 * wires one bus, workspace, command manager and scene together, and deps() hands out plain
 * pointers to them, so the fixture must outlive the tools built from it. Work posted to its
 * dispatcher runs when runUntil drains it.
 */
#pragma once

#include "ScanCorpus.h"
#include "core/commands/CommandManager.h"
#include "geometry/splint/GrowTestShells.h"
#include "mesh/commands/CommandTestSupport.h"
#include "support/ManualDispatcher.h"
#include "support/TestEnvironment.h"
#include "tools/region/RegionToolDeps.h"
#include "viewport/CountingRenderWindow.h"

#include <vtkPolyData.h>
#include <vtkRenderer.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

namespace splint_test {

using namespace fendral;
using SplintToolDeps = fendral::tools::RegionToolDeps;

// Runs the dispatcher until the condition holds or 60 s have passed (workers post late).
template <typename Condition> inline bool runUntil(test::ManualDispatcher& dispatcher, Condition condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        // Drains first and tests afterwards, so the condition sees what was just delivered. The
        // short sleep leaves the workers time to post.
        dispatcher.runAll();
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// A working mesh, a command manager, a renderer the tools draw into and a dispatcher.
struct SplintFixture {
    // Declared first because the workspace and the manager take its raw bus pointer while they are
    // constructed; it is also destroyed last.
    commandtest::TestBus testBus;
    commandtest::Workspace workspace;
    core::CommandManager manager{testBus.bus.get()};
    vtkSmartPointer<CountingRenderWindow> window = vtkSmartPointer<CountingRenderWindow>::New();
    vtkSmartPointer<vtkRenderer> renderer = vtkSmartPointer<vtkRenderer>::New();
    std::unique_ptr<commandtest::RendererScene> scene;
    test::ManualDispatcher dispatcher;

    explicit SplintFixture(vtkSmartPointer<vtkPolyData> surface)
        : workspace(std::move(surface), testBus.bus.get())
    {
        test::coreApp();
        window->SetSize(600, 600);
        window->AddRenderer(renderer);
        renderer->AddActor(workspace.working()->actor);
        renderer->ResetCamera();
        scene = std::make_unique<commandtest::RendererScene>(renderer);
    }
    SplintToolDeps deps(bool withDispatcher = true)
    {
        SplintToolDeps d;
        d.meshModule = &workspace.module;
        d.eventBus = testBus.bus.get();
        d.commandManager = &manager;
        d.sceneView = scene.get();
        // A null dispatcher makes the pattern handler finish its work before the call returns.
        d.dispatcher = withDispatcher ? &dispatcher : nullptr;
        vtkRenderer* target = renderer;
        d.renderer = [target]() { return target; };
        return d;
    }
};

} // namespace splint_test
