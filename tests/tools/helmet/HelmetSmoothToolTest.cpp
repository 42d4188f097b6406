/*
 * These tests drive HelmetSmoothTool through its event bus, mostly with a smoother that the test
 * can hold at a gate. A request is published on the test thread, the smoother runs on a worker,
 * and its completion goes through the dispatcher back to the Qt event loop, where the result
 * becomes an undoable command. Tests that hold the gate close it before the request, change
 * something while the worker waits, then open it and let the event loop run. The checks compare
 * busy events, point coordinates, the undo stack and the count of surface replacements.
 */
#include "tools/helmet/HelmetSmoothTool.h"

#include "core/commands/CommandEvents.h"
#include "core/commands/CommandManager.h"
#include "mesh/commands/CommandTestSupport.h"
#include "support/SmoothingTestMeshes.h"
#include "support/TestEnvironment.h"
#include "tools/MeshEditEvents.h"
#include "tools/helmet/HelmetSmoothingEvents.h"
#include "ui/QtMainThreadDispatcher.h"

#include <gtest/gtest.h>

#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

using namespace fendral;
using namespace fendral::tools;

namespace {

using smoothing_test::coordinates;

// What the controlled smoother hands back.
enum class SmootherOutcome { Enlarged, Nothing, NoPoints, Throws };

// A smoother the test can hold on its worker thread and inspect: it records its calls and
// the thread it ran on, waits while the gate is closed, and returns the input doubled in size
// (exactly, also in float coordinates) or a failure.
struct ControlledSmoother {
    // Guards gateOpen only. The plain outcome field is set before a request starts a worker, and
    // workerThread is read after the run has finished.
    std::mutex mutex;
    std::condition_variable gateChanged;
    bool gateOpen = true;
    SmootherOutcome outcome = SmootherOutcome::Enlarged;
    std::atomic<int> calls{0};
    std::atomic<int> returns{0};
    std::thread::id workerThread;

    void closeGate()
    {
        std::lock_guard<std::mutex> lock(mutex);
        gateOpen = false;
    }
    void openGate()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Changed under the lock, so a worker that has just tested the flag and is about to
            // sleep cannot miss the notification.
            gateOpen = true;
        }
        gateChanged.notify_all();
    }

    vtkSmartPointer<vtkPolyData> run(vtkPolyData* input)
    {
        // Counted before the gate, so a test that sees calls reach 1 knows the worker is inside
        // the smoother even while it is held there.
        ++calls;
        workerThread = std::this_thread::get_id();
        {
            std::unique_lock<std::mutex> lock(mutex);
            // The predicate lets a worker pass at once if the gate is already open, and sends it
            // back to sleep after a spurious wakeup.
            gateChanged.wait(lock, [this] { return gateOpen; });
        }
        // Counts in a destructor so that the null return, the empty mesh, the exception and the
        // normal result all add one. It is created after the wait, so returns does not rise while
        // the worker is held.
        struct CountReturn {
            std::atomic<int>& count;
            ~CountReturn() { ++count; }
        } countReturn{returns};
        switch (outcome) {
        case SmootherOutcome::Nothing:
            return nullptr;
        case SmootherOutcome::NoPoints:
            return vtkSmartPointer<vtkPolyData>::New();
        case SmootherOutcome::Throws:
            throw std::runtime_error("smoothing failed");
        case SmootherOutcome::Enlarged:
            break;
        }
        auto result = vtkSmartPointer<vtkPolyData>::New();
        // The deep copy gives the result its own points; scaling a shallow copy would move the
        // input's points as well.
        result->DeepCopy(input);
        vtkPoints* points = result->GetPoints();
        for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
            double p[3];
            points->GetPoint(i, p);
            points->SetPoint(i, p[0] * 2.0, p[1] * 2.0, p[2] * 2.0);
        }
        return result;
    }
};

// Forwards to the Qt dispatcher and counts what was handed over.
class CountingDispatcher : public core::IMainThreadDispatcher {
public:
    void post(std::function<void()> task) override
    {
        qt.post(std::move(task));
        // Incremented after the task is queued: a test that sees the new count can rely on the
        // completion already being in the Qt dispatcher.
        ++posts;
    }

    ui::QtMainThreadDispatcher qt;
    std::atomic<int> posts{0};
};

// Notes the calling thread of each render, so a test can prove that the scene is not rendered from
// the worker.
class RenderThreadRecorder : public commandtest::FakeSceneView {
public:
    void render() override
    {
        FakeSceneView::render();
        renderThreads.push_back(std::this_thread::get_id());
    }
    std::vector<std::thread::id> renderThreads;
};

// Expected coordinates after one controlled smoothing. The argument is taken by value, so the
// caller's vector stays as it was; nesting two calls turns 3 into 6 and then 12.
std::vector<double> enlarged(std::vector<double> values)
{
    for (double& value : values) {
        value *= 2.0;
    }
    return values;
}

class HelmetSmoothToolTest : public ::testing::Test {
protected:
    HelmetSmoothToolTest()
    {
        fendral::test::coreApp();
        module.meshHandler()->setMesh("default", mesh::Mesh(commandtest::sphereSurface(60.0)));
        toolBus.subscribe<DefaultMeshSurfaceReplacedEvent>([this](DefaultMeshSurfaceReplacedEvent&) { ++replacements; },
                                                           core::SubscriptionLifetime::Application);
        toolBus.subscribe<HelmetSmoothBusyEvent>([this](HelmetSmoothBusyEvent& event) { busyEvents.push_back(event); });
        deps.sceneView = &scene;
        deps.meshModule = &module;
        deps.commandManager = &commands;
        deps.eventBus = &toolBus;
        deps.dispatcher = &dispatcher;
        // A copy of the coordinates, not a reference to the mesh, so in-place edits made by a test
        // cannot alter the expected values.
        original = workingPoints();
    }

    // The tool must be registered before request(), which only publishes on the bus. The lambda
    // holds its own shared_ptr, so the smoother lives as long as the tool's function does.
    std::unique_ptr<HelmetSmoothTool> makeTool()
    {
        auto controlled = smoother;
        auto tool = std::make_unique<HelmetSmoothTool>(
            &deps, [controlled](vtkPolyData* input) { return controlled->run(input); });
        tool->registerEvents();
        return tool;
    }

    void request() { toolBus.publish(HelmetSmoothRequestedEvent{}); }

    bool finished(const HelmetSmoothTool& tool)
    {
        // The wait has to run the event loop: busy is cleared by a completion queued for this
        // thread, so merely sleeping here would never let it finish.
        return fendral::test::waitUntil([&] { return !tool.isBusy(); });
    }

    mesh::Mesh* working() const { return module.meshHandler()->getMesh("default"); }
    std::vector<double> workingPoints() const
    {
        // Without a working mesh this gives an empty vector instead of dereferencing null.
        return working() ? coordinates(working()->polyData) : std::vector<double>{};
    }

    // Each pair is (busy, succeeded). A good run gives {true, false} then {false, true}; a failed
    // or dropped one ends with {false, false}. The size is asserted first because the loop indexes
    // both vectors, and that assertion leaves only this helper, not the calling test.
    static void expectEvents(const std::vector<HelmetSmoothBusyEvent>& events,
                             const std::vector<std::pair<bool, bool>>& expected)
    {
        ASSERT_EQ(events.size(), expected.size());
        for (std::size_t i = 0; i < events.size(); ++i) {
            EXPECT_EQ(events[i].busy, expected[i].first) << "event " << i;
            EXPECT_EQ(events[i].succeeded, expected[i].second) << "event " << i;
        }
    }

    // The tool's own bus: the replaced surface and the history's refusals must reach it.
    core::EventBus toolBus;
    // The module and the command manager take the address of toolBus, so it has to be declared
    // before them; reverse destruction then also keeps it alive until both are gone.
    mesh::MeshModule module{&toolBus};
    RenderThreadRecorder scene;
    core::CommandManager commands{&toolBus};
    CountingDispatcher dispatcher;
    HelmetSmoothToolDeps deps;
    std::shared_ptr<ControlledSmoother> smoother = std::make_shared<ControlledSmoother>();
    std::vector<HelmetSmoothBusyEvent> busyEvents;
    // Goes up when a result is installed and again on each undo or redo, since those replace the
    // surface too.
    int replacements = 0;
    std::vector<double> original;
};

TEST_F(HelmetSmoothToolTest, RealSmoothingOfAHeadIsInstalledAsOneUndoableCommand)
{
    module.meshHandler()->setMesh("default", mesh::Mesh(smoothing_test::icosphere(70.0, 3)));
    // Taken again because the constructor recorded the points of the sphere that was just
    // replaced.
    original = workingPoints();
    // Built without a smoother argument, so the tool's default smoothing runs here.
    HelmetSmoothTool tool(&deps);
    tool.registerEvents();

    request();
    // Checked before the event loop runs, so the busy event must be published inside the request
    // itself.
    expectEvents(busyEvents, {{true, false}});
    ASSERT_TRUE(finished(tool));

    expectEvents(busyEvents, {{true, false}, {false, true}});
    EXPECT_NE(workingPoints(), original);
    EXPECT_GT(working()->polyData->GetNumberOfPolys(), 0);
    // The mapper has to follow the new surface, or the scene would go on drawing the old one.
    EXPECT_EQ(working()->mapper->GetInput(), working()->polyData.GetPointer());
    ASSERT_EQ(commands.undoStack().size(), 1u);
    EXPECT_EQ(commands.undoStack().back()->name(), "HELMET_SMOOTH");
    EXPECT_EQ(replacements, 1);
    EXPECT_EQ(scene.renders, 1);

    ASSERT_TRUE(commands.undo());
    EXPECT_EQ(workingPoints(), original);
    EXPECT_EQ(replacements, 2);
}

TEST_F(HelmetSmoothToolTest, WorkerSmoothsACopyAndOnlyTheGuiThreadInstallsTheResult)
{
    auto tool = makeTool();
    vtkPolyData* shown = working()->polyData;
    smoother->closeGate();

    request();
    ASSERT_TRUE(fendral::test::waitUntil([&] { return smoother->calls.load() == 1; }));
    smoother->openGate();
    // Without running the event loop: the result is handed over but not yet applied.
    while (dispatcher.posts.load() == 0) {
        std::this_thread::yield();
    }
    // The worker is done, but busy lasts until the completion has run on this thread.
    EXPECT_TRUE(tool->isBusy());
    EXPECT_EQ(working()->polyData.GetPointer(), shown);
    EXPECT_EQ(workingPoints(), original);
    expectEvents(busyEvents, {{true, false}});

    ASSERT_TRUE(finished(*tool));
    EXPECT_NE(smoother->workerThread, std::this_thread::get_id());
    ASSERT_EQ(scene.renderThreads.size(), 1u);
    EXPECT_EQ(scene.renderThreads.front(), std::this_thread::get_id());
    EXPECT_EQ(workingPoints(), enlarged(original));
    expectEvents(busyEvents, {{true, false}, {false, true}});
}

TEST_F(HelmetSmoothToolTest, RequestsWhileSmoothingAreIgnoredAndAFollowingOneRunsAgain)
{
    auto tool = makeTool();
    smoother->closeGate();
    request();
    request();
    // Calls the handler directly, so the busy check must sit behind the bus subscription, not in
    // front of it.
    tool->onRequest();
    smoother->openGate();
    ASSERT_TRUE(finished(*tool));
    EXPECT_EQ(smoother->calls.load(), 1);
    expectEvents(busyEvents, {{true, false}, {false, true}});
    EXPECT_EQ(commands.undoStack().size(), 1u);

    request();
    ASSERT_TRUE(finished(*tool));
    EXPECT_EQ(smoother->calls.load(), 2);
    EXPECT_EQ(commands.undoStack().size(), 2u);
    // The second run starts from the first result, so a coordinate of 10 ends at 40, not 20.
    EXPECT_EQ(workingPoints(), enlarged(enlarged(original)));
}

TEST_F(HelmetSmoothToolTest, WithoutAWorkingMeshARequestDoesNothing)
{
    module.meshHandler()->removeMesh("default");
    auto tool = makeTool();
    request();
    EXPECT_FALSE(tool->isBusy());
    EXPECT_TRUE(busyEvents.empty());
    EXPECT_EQ(smoother->calls.load(), 0);

    // The refusal left the tool idle, so a later request with a mesh runs.
    module.meshHandler()->setMesh("default", mesh::Mesh(commandtest::sphereSurface(60.0)));
    request();
    ASSERT_TRUE(finished(*tool));
    expectEvents(busyEvents, {{true, false}, {false, true}});
}

TEST_F(HelmetSmoothToolTest, AFailedSmoothingLeavesTheMeshAndHistoryAndClearsBusy)
{
    for (SmootherOutcome outcome : {SmootherOutcome::Nothing, SmootherOutcome::NoPoints, SmootherOutcome::Throws}) {
        SCOPED_TRACE(static_cast<int>(outcome));
        busyEvents.clear();
        smoother->outcome = outcome;
        // A new tool for each outcome, destroyed at the end of the pass, so one request is not
        // answered by two tools.
        auto tool = makeTool();
        request();
        ASSERT_TRUE(finished(*tool));
        expectEvents(busyEvents, {{true, false}, {false, false}});
        EXPECT_EQ(workingPoints(), original);
        EXPECT_TRUE(commands.undoStack().empty());
        EXPECT_EQ(replacements, 0);
    }
}

TEST_F(HelmetSmoothToolTest, ABusyHistoryRefusesTheResultWithoutShowingIt)
{
    auto rejections = std::make_shared<std::vector<core::HistoryMutationRejectedEvent>>();
    toolBus.subscribe<core::HistoryMutationRejectedEvent>(
        [rejections](core::HistoryMutationRejectedEvent& event) { rejections->push_back(event); });
    auto tool = makeTool();
    smoother->closeGate();
    request();
    // Acquired after the request, while the worker is held at the gate: the history is free when
    // smoothing starts and busy when the result arrives. The hold lasts to the end of the test.
    auto hold = core::CommandManager::AsyncJobHold::tryAcquire(commands);
    ASSERT_TRUE(hold);
    smoother->openGate();
    ASSERT_TRUE(finished(*tool));

    expectEvents(busyEvents, {{true, false}, {false, false}});
    EXPECT_EQ(workingPoints(), original);
    EXPECT_TRUE(commands.undoStack().empty());
    EXPECT_EQ(replacements, 0);
    ASSERT_EQ(rejections->size(), 1u);
    EXPECT_EQ(rejections->front().operation, "pushCommand");
    EXPECT_EQ(rejections->front().commandName, "HELMET_SMOOTH");
}

TEST_F(HelmetSmoothToolTest, AResultIsDroppedWhenTheSurfaceChangedWhileSmoothing)
{
    struct Case {
        const char* what;
        std::function<void(mesh::Mesh&)> change;
    };
    const std::vector<Case> cases = {
        {"replaced", [](mesh::Mesh& mesh) { mesh.setPolyData(commandtest::sphereSurface(30.0)); }},
        {"edited in place",
         [](mesh::Mesh& mesh) {
             mesh.polyData->GetPoints()->SetPoint(0, 1.0, 2.0, 3.0);
             // SetPoint does not update the modification time, so Modified() has to announce the
             // edit. The polyData pointer stays the same in this case, unlike in the replaced one.
             mesh.polyData->GetPoints()->Modified();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        module.meshHandler()->setMesh("default", mesh::Mesh(commandtest::sphereSurface(60.0)));
        busyEvents.clear();
        auto tool = makeTool();
        // The previous pass left the gate open, so it must be closed again before the request.
        smoother->closeGate();
        request();
        c.change(*working());
        // Recorded after the change and before the gate opens: a dropped result must keep the
        // user's edit, not bring back the surface that was requested.
        const std::vector<double> edited = workingPoints();
        smoother->openGate();
        ASSERT_TRUE(finished(*tool));

        expectEvents(busyEvents, {{true, false}, {false, false}});
        EXPECT_EQ(workingPoints(), edited);
        EXPECT_TRUE(commands.undoStack().empty());
    }
}

TEST_F(HelmetSmoothToolTest, UndoRestoresTheRequestedSurfaceAndRedoTheResultDespiteLaterEdits)
{
    auto tool = makeTool();
    request();
    ASSERT_TRUE(finished(*tool));
    const std::vector<double> smoothed = workingPoints();
    ASSERT_EQ(smoothed, enlarged(original));

    // Edits the installed result in place. If the command shared these points with the scene, the
    // redo below would bring back the moved point instead of the smoothed one.
    working()->polyData->GetPoints()->SetPoint(0, 0.0, 0.0, 0.0);
    ASSERT_TRUE(commands.undo());
    EXPECT_EQ(workingPoints(), original);

    working()->polyData->GetPoints()->SetPoint(1, 0.0, 0.0, 0.0);
    ASSERT_TRUE(commands.redo());
    EXPECT_EQ(workingPoints(), smoothed);
    // One each for the install, the undo and the redo.
    EXPECT_EQ(replacements, 3);
}

TEST_F(HelmetSmoothToolTest, DestroyingTheToolWhileItWorksAppliesNothing)
{
    // Destroyed while the smoothing is still being computed: the destructor waits for it.
    {
        auto tool = makeTool();
        smoother->closeGate();
        request();
        ASSERT_TRUE(fendral::test::waitUntil([&] { return smoother->calls.load() == 1; }));
        // Another thread must open the gate because the reset below blocks this one until the
        // worker returns.
        std::thread opener([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            smoother->openGate();
        });
        tool.reset();
        // Read straight after the destructor: a count of 1 shows that it did not return before the
        // smoother had.
        EXPECT_EQ(smoother->returns.load(), 1);
        opener.join();
    }
    // Destroyed with its completion waiting in the dispatcher's queue.
    {
        auto tool = makeTool();
        request();
        // posts is shared by both tools. The first run accounts for one, so the second tool's
        // completion is queued once the count reaches 2.
        while (dispatcher.posts.load() < 2) {
            std::this_thread::yield();
        }
        tool.reset();
    }
    // The condition is never true, so this runs the event loop for the whole timeout and gives
    // completions left in the queue their chance to do harm.
    fendral::test::waitUntil([] { return false; }, 50);

    // Both runs announced their start, but a destroyed tool publishes no closing event.
    expectEvents(busyEvents, {{true, false}, {true, false}});
    EXPECT_EQ(workingPoints(), original);
    EXPECT_TRUE(commands.undoStack().empty());
    EXPECT_EQ(replacements, 0);
}

} // namespace
