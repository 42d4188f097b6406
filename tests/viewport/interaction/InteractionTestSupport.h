#pragma once

#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "core/tools/ToolId.h"
#include "mesh/MeshModule.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/VtkWidget.h"
#include "workspace/ToolContainer.h"
#include "workspace/ToolSystem.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace fendral;

class vtkCamera;

namespace fendral::core {
class ITool;
} // namespace fendral::core

namespace fendral::mesh {
class Mesh;
} // namespace fendral::mesh

namespace fendral::workspace {
class ToolManager;
} // namespace fendral::workspace

namespace interaction_test {

using Names = std::vector<std::string>;

// A 400 x 300 view holding a sphere in its centre, its input router on a private bus, a
// ToolSystem wired to the view, and helpers that drive interactor events into it. Which
// buttons are held comes from the fixture, not from Qt, because events are injected into
// the interactor directly.
class InteractionFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    viewport::CustomInteractorStyle* style() const { return view->interactorStyle(); }
    vtkCamera* camera() const;
    void setMode(int toolId) { style()->setToolMode(toolId); }

    void press(int x, int y, bool alt = false);
    void move(int x, int y, bool alt = false);
    void release(int x, int y, bool alt = false);
    void middlePress(int x, int y);
    void middleRelease(int x, int y);
    void click(int x, int y, int dx = 0, int dy = 0);
    // Drops every workspace subscription and subscribes the recorders and the interaction
    // layer again, as a workspace build does; clears the recorded events.
    void renewWorkspaceSubscriptions();

    // Names of the events recorded so far, in publish order.
    std::vector<std::string> events;
    core::EventBus bus;
    std::unique_ptr<viewport::VtkWidget> view;
    std::unique_ptr<workspace::ToolSystem> toolSystem;
    bool leftHeld = false;
    bool middleHeld = false;
    static constexpr int kCentreX = 200;
    static constexpr int kCentreY = 150;

private:
    void send(unsigned long eventId, int x, int y, bool alt);
    void recordEvents();
};

// The fixture plus a workspace: a working mesh "default" (a sphere of the given radius, not
// added to the view), a command history and a tool container holding one stand-in tool,
// all wired into the ToolSystem.
class WorkspaceFixture : public InteractionFixture {
protected:
    void TearDown() override;
    void wireWorkspace(core::ToolId id, std::unique_ptr<core::ITool> tool, double meshRadius,
                       workspace::ToolManager* toolManager = nullptr);
    mesh::Mesh* workingMesh();

    mesh::MeshModule meshModule;
    core::CommandManager commands;
    std::unique_ptr<workspace::ToolContainer> tools;
    int markerObject = 0;
};

} // namespace interaction_test

#define REQUIRE_DISPLAY()                                                                                              \
    do {                                                                                                               \
        if (!view) {                                                                                                   \
            GTEST_SKIP() << "needs an X server ($DISPLAY) for OpenGL";                                                 \
        }                                                                                                              \
    } while (false)
