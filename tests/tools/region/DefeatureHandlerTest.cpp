/*
 * Drives the defeature tool from marker presses to an undoable change of the surface. Presses,
 * apply and clear go in as bus events; the handler records marker commands in the history,
 * computes on a worker, and gets the result back when the test runs the dispatcher. Because the
 * test decides when that happens, it can change the surface, lock the history, clear the loop or
 * destroy the handler before the result arrives. The checks read the working points, the markers,
 * the hints and the undo and redo stacks.
 */
#include "tools/region/DefeatureHandler.h"

#include "core/commands/CommandManager.h"
#include "core/i18n/Lang.h"
#include "mesh/Marker.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/commands/CommandTestSupport.h"
#include "support/ManualDispatcher.h"
#include "support/TestEnvironment.h"
#include "tools/MeshEditEvents.h"
#include "tools/region/ApplyDefeatureCommand.h"
#include "SculptTestMeshes.h"
#include "ui/UiEvents.h"
#include "viewport/CountingRenderWindow.h"
#include "viewport/InputEvents.h"
#include "viewport/ViewportEvents.h"

#include <gtest/gtest.h>

#include <vtkCamera.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace fendral;
using namespace fendral::tools;
using namespace fendral::geometry::region;

namespace {

// The ring has to lie outside the bump, which ends 9 mm along the surface from the pole. A marker
// 14 mm from the axis is 50 * asin(14 / 50), about 14.2 mm, along it.
constexpr double kDefeatureRadius = 50.0;
constexpr double kDefeatureRing = 14.0;

// A command of another tool, which the defeature tool must leave in the history.
class OtherToolsCommand : public core::ICommand {
public:
    void execute() override { }
    void undo() override { }
    std::string category() const override { return "other_tool"; }
};

// A 5 mm bump at +Z on an icosphere of radius 50, for the defeature handler seen from +Z by a
// 400 x 400 view; its results come back through a dispatcher the test runs.
struct DefeatureFixture {
    // The order matters: the handler holds pointers to the bus, workspace, manager, dispatcher and
    // scene, and being declared after them it is destroyed before them.
    commandtest::TestBus testBus;
    commandtest::Workspace workspace;
    core::CommandManager manager{testBus.bus.get()};
    test::ManualDispatcher dispatcher;
    vtkSmartPointer<CountingRenderWindow> window = vtkSmartPointer<CountingRenderWindow>::New();
    vtkSmartPointer<vtkRenderer> renderer = vtkSmartPointer<vtkRenderer>::New();
    std::unique_ptr<commandtest::RendererScene> scene;
    std::unique_ptr<DefeatureHandler> handler;
    std::shared_ptr<std::vector<ui::OverlayHintRequestedEvent>> hints;
    std::vector<double> original;

    DefeatureFixture()
        : workspace(bumpedSphere(), testBus.bus.get())
    {
        fendral::test::coreApp();
        hints = testBus.record<ui::OverlayHintRequestedEvent>();
        window->SetSize(400, 400);
        window->AddRenderer(renderer);
        renderer->AddActor(workspace.working()->actor);
        // The bumped sphere spans distances of 445 to 550 from this camera along the axis, well
        // inside the clipping range. Presses are turned into display coordinates through this
        // view, so it must be set before the first one.
        vtkCamera* camera = renderer->GetActiveCamera();
        camera->SetPosition(0, 0, 500);
        camera->SetFocalPoint(0, 0, 0);
        camera->SetViewUp(0, 1, 0);
        camera->SetClippingRange(1, 2000);
        scene = std::make_unique<commandtest::RendererScene>(renderer);
        DefeatureHandlerDeps deps;
        deps.meshModule = &workspace.module;
        deps.eventBus = testBus.bus.get();
        deps.commandManager = &manager;
        deps.sceneView = scene.get();
        deps.dispatcher = &dispatcher;
        vtkRenderer* target = renderer;
        deps.renderer = [target]() { return target; };
        handler = std::make_unique<DefeatureHandler>(std::move(deps));
        // Both calls are needed before the first press; an inactive handler ignores it.
        handler->subscribeToEvents();
        handler->activate();
        // Taken before a test acts, as the exact state that undo and refused results are compared
        // with.
        original = workspace.workingPoints();
    }

    static vtkSmartPointer<vtkPolyData> bumpedSphere()
    {
        auto sphere = sculpt_test::icosphere(kDefeatureRadius, 5);
        vtkPoints* points = sphere->GetPoints();
        for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
            double p[3];
            points->GetPoint(i, p);
            // Distance along the sphere from the +Z pole. atan2 gives the angle over the whole
            // sphere, so points on the far side get a large arc and stay out of the bump.
            const double arc = kDefeatureRadius * std::atan2(std::hypot(p[0], p[1]), p[2]);
            if (arc < 9.0) {
                // A cosine bump that meets the sphere without a step: the lift is 5 mm at the
                // pole, 2.5 mm at an arc of 4.5 and 0 at 9. At the pole the point is scaled by 55
                // / 50 = 1.1.
                const double lift = 2.5 * (1.0 + std::cos(3.14159265358979 * arc / 9.0));
                for (double& x : p)
                    x *= (kDefeatureRadius + lift) / kDefeatureRadius;
                points->SetPoint(i, p);
            }
        }
        return sphere;
    }

    // Finds the point of the plain sphere above (x, y), projects it and publishes the press there.
    // For (14, 0) the height is sqrt(2500 - 196) = 48. The position must lie within the radius, or
    // the root is not a number, and outside the bump to be on the actual surface.
    void press(double x, double y)
    {
        const double z = std::sqrt(kDefeatureRadius * kDefeatureRadius - x * x - y * y);
        renderer->SetWorldPoint(x, y, z, 1.0);
        renderer->WorldToDisplay();
        double display[3];
        renderer->GetDisplayPoint(display);
        testBus.bus->publish(viewport::DefeaturePressEvent{{display[0], display[1], renderer}});
    }

    // Six markers on a ring of 14 mm around the bump, then a press beside the first that
    // closes the loop: seven marker commands.
    void drawLoopAroundTheBump()
    {
        for (int i = 0; i < 6; ++i) {
            const double a = 2.0 * 3.14159265358979 * i / 6.0;
            press(kDefeatureRing * std::cos(a), kDefeatureRing * std::sin(a));
        }
        // About 3 mm from the first marker at (14, 0), since sqrt(0.5 * 0.5 + 3 * 3) = 3.04, and
        // about 11 mm from the second, so the press closes the loop and adds no seventh marker.
        press(kDefeatureRing - 0.5, 3.0);
    }

    void apply() { testBus.bus->publish(viewport::DefeatureApplyRequestedEvent{}); }

    // Runs what the worker posts until the handler has its result.
    void finishComputation()
    {
        // The deadline makes a worker that hangs fail the checks that follow instead of blocking
        // the run. The dispatcher has to be run inside the loop, because computing() stays true
        // until the posted result has been delivered.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (handler->computing() && std::chrono::steady_clock::now() < until) {
            dispatcher.runAll();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Takes what was posted after the last pass, or what is waiting when the handler was no
        // longer computing on entry.
        dispatcher.runAll();
    }

    // Largest distance of a surface point from the origin: 50 on the plain sphere, up to 55 on the
    // bump. It shows whether the bump is there without relying on point numbers, which a refill
    // may change.
    double highestRadius() const
    {
        double highest = 0.0;
        vtkPolyData* surface = workspace.working()->polyData;
        for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i) {
            const double* p = surface->GetPoint(i);
            highest = std::max(highest, std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]));
        }
        return highest;
    }

    // Counts both stacks, so a marker command that was undone but not removed is still found.
    int commandsOfCategory(const std::string& category) const
    {
        int count = 0;
        for (const auto& command : manager.undoStack())
            count += command->category() == category ? 1 : 0;
        for (const auto& command : manager.redoStack())
            count += command->category() == category ? 1 : 0;
        return count;
    }

    // Hints carry translated text, so the key is translated the same way before comparing. A hint
    // recorded at any time since the fixture was built counts.
    bool hinted(const char* key) const
    {
        const std::string text = core::Lang::s(key).toStdString();
        for (const auto& hint : *hints)
            if (hint.text == text)
                return true;
        return false;
    }
};

} // namespace

TEST(DefeatureHandler, ApplyRemovesTheBumpAsOneUndoStepThatUndoesExactly)
{
    DefeatureFixture f;
    f.drawLoopAroundTheBump();
    ASSERT_EQ(f.handler->markers().markers.size(), 6u);
    EXPECT_EQ(f.handler->markers().getMarker(1)->shape, mesh::Marker::kSphere);
    ASSERT_TRUE(f.handler->loopClosed());
    ASSERT_EQ(f.commandsOfCategory(DefeatureHandler::kCategory), 7);
    const vtkIdType cellsBefore = f.workspace.working()->polyData->GetNumberOfCells();
    // Proves the bump is there to be removed. A lift above 4.9 needs a mesh point within about 0.8
    // mm of the pole.
    ASSERT_GT(f.highestRadius(), kDefeatureRadius + 4.9);

    f.apply();
    EXPECT_TRUE(f.handler->computing());
    EXPECT_EQ(f.workspace.workingPoints(), f.original) << "nothing changes before the result is back";
    f.finishComputation();
    EXPECT_LT(f.highestRadius(), kDefeatureRadius + 1.0) << "the bump is gone";
    EXPECT_TRUE(f.handler->markers().markers.empty());
    EXPECT_FALSE(f.handler->loopClosed());
    // The seven marker commands are replaced by the apply command, so one undo brings back the
    // surface and does not step through the loop.
    ASSERT_EQ(f.manager.undoStack().size(), 1u) << "one step; the marker commands left the history";
    EXPECT_TRUE(dynamic_cast<ApplyDefeatureCommand*>(f.manager.undoStack().back().get()));

    f.manager.undo();
    EXPECT_EQ(f.workspace.workingPoints(), f.original) << "undo restores every point exactly";
    EXPECT_EQ(f.workspace.working()->polyData->GetNumberOfCells(), cellsBefore);
    EXPECT_TRUE(f.handler->markers().markers.empty()) << "and not the loop";
    f.manager.redo();
    EXPECT_LT(f.highestRadius(), kDefeatureRadius + 1.0);
}

// A refused command used to purge the markers and clear the loop, a worker's exception was
// never reported, a result replaced a surface that had changed meanwhile, and the command
// reported success whatever happened. Now each keeps the loop and says why.
TEST(DefeatureHandler, FailuresKeepTheLoopAndTheSurfaceAndSayWhy)
{
    struct Case {
        const char* what;
        const char* hintKey;
        std::function<void(DefeatureFixture&)> arrange; // before the apply
        std::function<void(DefeatureFixture&)> meanwhile; // while the worker computes
    };
    const Case cases[] = {
        {"the computation throws",
         "defeature_failed",
         [](DefeatureFixture& f) {
             f.handler->setComputation([](vtkPolyData*, const std::vector<core::Vec3>&) -> DefeatureResult {
                 throw std::runtime_error("solver gave up");
             });
         },
         {}},
        {"the fill fails",
         kDefeatureFillFailedKey,
         [](DefeatureFixture& f) {
             f.handler->setComputation([](vtkPolyData*, const std::vector<core::Vec3>&) {
                 return DefeatureResult::failure(kDefeatureFillFailedKey);
             });
         },
         {}},
        {"the surface changed meanwhile",
         "defeature_surface_changed",
         {},
         [](DefeatureFixture& f) {
             // Moves one point by half a millimetre: the point and cell counts stay the same, so
             // the change shows just in the coordinates and the modified time.
             vtkPoints* points = f.workspace.working()->polyData->GetPoints();
             double p[3];
             points->GetPoint(0, p);
             p[0] += 0.5;
             points->SetPoint(0, p);
             points->Modified();
         }},
        {"another tool replaced the surface meanwhile",
         "defeature_surface_changed",
         {},
         [](DefeatureFixture& f) { f.testBus.bus->publish(DefaultMeshSurfaceReplacedEvent{}); }},
    };
    for (const Case& c : cases) {
        DefeatureFixture f;
        f.drawLoopAroundTheBump();
        if (c.arrange)
            c.arrange(f);
        f.apply();
        // Runs before the dispatcher does, so the surface has changed by the time the result is
        // delivered, however fast the worker was.
        if (c.meanwhile)
            c.meanwhile(f);
        // Taken after the change made meanwhile, which has to survive; just the late result must
        // stay out.
        const std::vector<double> beforeResult = f.workspace.workingPoints();
        f.finishComputation();
        EXPECT_FALSE(f.handler->computing()) << c.what;
        EXPECT_TRUE(f.hinted(c.hintKey)) << c.what;
        EXPECT_EQ(f.workspace.workingPoints(), beforeResult) << c.what;
        EXPECT_EQ(f.handler->markers().markers.size(), 6u) << c.what;
        EXPECT_TRUE(f.handler->loopClosed()) << c.what;
        EXPECT_EQ(f.commandsOfCategory(DefeatureHandler::kCategory), 7) << c.what;
        EXPECT_EQ(f.manager.undoStack().size(), 7u) << c.what;
    }
}

TEST(DefeatureHandler, ARefusedCommandKeepsTheLoopForAnotherTry)
{
    DefeatureFixture f;
    f.drawLoopAroundTheBump();
    f.apply();
    {
        // While this hold lasts the manager refuses commands, so the computation succeeds but its
        // result cannot enter the history. The closing brace releases it for the second try.
        auto hold = core::CommandManager::AsyncJobHold::tryAcquire(f.manager);
        ASSERT_TRUE(hold.isHeld());
        f.finishComputation();
        EXPECT_TRUE(f.hinted("history_locked_hint"));
        EXPECT_EQ(f.workspace.workingPoints(), f.original);
        EXPECT_EQ(f.handler->markers().markers.size(), 6u);
        EXPECT_EQ(f.commandsOfCategory(DefeatureHandler::kCategory), 7);
    }
    f.apply();
    f.finishComputation();
    EXPECT_LT(f.highestRadius(), kDefeatureRadius + 1.0) << "the second try goes through";
    EXPECT_EQ(f.manager.undoStack().size(), 1u);
}

// Clear used to leave the marker commands in the history, where undo acted on markers that
// were gone.
TEST(DefeatureHandler, ClearTakesOnlyItsMarkerCommandsOutAndDropsTheRunningResult)
{
    DefeatureFixture f;
    // Put in first, so the undo stack holds one foreign command under the seven marker commands
    // when clear has to sort them apart.
    f.manager.executeCommand(std::make_unique<OtherToolsCommand>());
    f.drawLoopAroundTheBump();
    f.apply();
    f.testBus.bus->publish(viewport::DefeatureClearRequestedEvent{});
    EXPECT_TRUE(f.handler->markers().markers.empty());
    EXPECT_FALSE(f.handler->loopClosed());
    EXPECT_FALSE(f.handler->computing());
    f.finishComputation();
    f.dispatcher.runAll();
    EXPECT_EQ(f.workspace.workingPoints(), f.original) << "the result of a cleared loop is not applied";
    ASSERT_EQ(f.manager.undoStack().size(), 1u);
    EXPECT_EQ(f.manager.undoStack().back()->category(), "other_tool");
}

// Two markers span no area, so apply must not start a worker. The third would be enough, but
// deactivating takes the markers and their commands away before the next apply.
TEST(DefeatureHandler, FewerThanThreeMarkersOrAnInactiveToolApplyNothing)
{
    DefeatureFixture f;
    f.press(kDefeatureRing, 0);
    f.press(0, kDefeatureRing);
    f.apply();
    EXPECT_FALSE(f.handler->computing());
    f.press(-kDefeatureRing, 0);
    f.handler->deactivate();
    EXPECT_TRUE(f.handler->markers().markers.empty()) << "deactivation clears the loop";
    EXPECT_EQ(f.commandsOfCategory(DefeatureHandler::kCategory), 0);
    f.press(kDefeatureRing, 0);
    EXPECT_TRUE(f.handler->markers().markers.empty()) << "presses go unheard while inactive";
    f.apply();
    EXPECT_FALSE(f.handler->computing());
}

TEST(DefeatureHandler, AnOpenLoopOfThreeAppliesAndDestroyingTheHandlerMeanwhileAppliesNothing)
{
    {
        DefeatureFixture f;
        for (int i = 0; i < 3; ++i) {
            const double a = 2.0 * 3.14159265358979 * i / 3.0;
            f.press(kDefeatureRing * std::cos(a), kDefeatureRing * std::sin(a));
        }
        // Three markers 120 degrees apart and no closing press.
        ASSERT_FALSE(f.handler->loopClosed());
        f.apply();
        f.finishComputation();
        EXPECT_EQ(f.manager.undoStack().size(), 1u) << "the selection closes the loop by itself";
    }
    DefeatureFixture f;
    f.drawLoopAroundTheBump();
    f.apply();
    f.handler.reset(); // waits for the worker
    // Whatever the worker posted is run with the handler already gone, and must neither reach it
    // nor change the surface.
    f.dispatcher.runAll();
    EXPECT_EQ(f.workspace.workingPoints(), f.original);
    // Unlike clear and deactivate, destroying the handler leaves its marker commands in the
    // history.
    EXPECT_EQ(f.manager.undoStack().size(), 7u);
}
