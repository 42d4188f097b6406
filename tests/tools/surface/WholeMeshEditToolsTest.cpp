/*
 * Drives densify, uniform remesh and smoothing by publishing requests on the event bus, then
 * checks the events that come back, the undo stack and the points of the working mesh. Fixture
 * owns the bus, workspace, command manager and tools, and records events in vectors that the tests
 * compare. A request returns before the mesh changes, so expected points are computed from the
 * working mesh first, and the test then waits for a log entry or a counter. Expected geometry
 * comes from running the same services or strategies directly on the same input, which is why
 * points are compared exactly. Replacing the surface also makes the smoothing tool publish a
 * cleared analysis at once and the real one later from a background job.
 */
#include "core/commands/CommandEvents.h"
#include "core/commands/CommandManager.h"
#include "geometry/surface/MeasurementPreservingSmoother.h"
#include "geometry/surface/MeshDensityService.h"
#include "geometry/surface/SmoothingAnalysis.h"
#include "geometry/surface/SmoothingStrategies.h"
#include "mesh/DeepCopyPolyData.h"
#include "mesh/MeshEvents.h"
#include "mesh/NeighbourEvents.h"
#include "mesh/commands/CommandTestSupport.h"
#include "support/SmoothingTestMeshes.h"
#include "support/TestEnvironment.h"
#include "tools/MeshEditEvents.h"
#include "tools/surface/DensifyTool.h"
#include "tools/surface/SmoothingTool.h"
#include "tools/surface/UniformRemeshTool.h"
#include "tools/surface/WholeMeshEditEvents.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <vtkPolyData.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::tools;
using namespace fendral::tools::surface;
using namespace fendral::geometry::surface;

using commandtest::TestBus;
using commandtest::Workspace;
using smoothing_test::coordinates;

namespace {

// The radial noise gives the smoother something to remove. Tests that need the analysis to
// recommend smoothing pass an amplitude of 1.5 instead of relying on the default.
vtkSmartPointer<vtkPolyData> bumpySphere(int subdivisions = 3, double amplitude = 0.8)
{
    auto sphere = smoothing_test::icosphere(20.0, subdivisions);
    smoothing_test::addRadialNoise(sphere, amplitude);
    return sphere;
}

// The start event arrives with succeeded unset, so a normal densify logs "densify:busy:failed"
// first and "densify:done:ok" last. The success half therefore says something about the outcome
// only in a "done" entry.
std::string flags(bool busy, bool succeeded)
{
    return std::string(busy ? "busy" : "done") + (succeeded ? ":ok" : ":failed");
}

// The three tools of one workspace on the test's bus, with an ordered log of what reached
// the panels.
struct Fixture {
    // Declaration order matters: members are destroyed in reverse, so the tools go before deps,
    // whose address they were given, and before the manager, workspace and bus that deps points
    // to.
    TestBus testBus;
    Workspace workspace;
    core::CommandManager manager{testBus.bus.get()};
    WholeMeshEditToolDeps deps;
    std::unique_ptr<DensifyTool> densify;
    std::unique_ptr<UniformRemeshTool> remesh;
    std::unique_ptr<SmoothingTool> smoothing;
    std::vector<std::string> log;
    std::vector<MeshDensityCheckedEvent> densityEvents;
    std::vector<MeshSmoothingAnalysisCompletedEvent> analyses;
    // Counts background task completions. Tests that wait for it to equal 1 start from a new
    // Fixture, so the count begins at 0.
    int finishedJobs = 0;

    explicit Fixture(vtkSmartPointer<vtkPolyData> surface = bumpySphere())
        : workspace(surface, testBus.bus.get())
    {
        fendral::test::coreApp();
        // Must be filled before the tools are built, because their constructors receive its
        // address.
        deps = {nullptr, &workspace.scene, &workspace.module, &manager, testBus.bus.get()};
        densify = std::make_unique<DensifyTool>(&deps);
        remesh = std::make_unique<UniformRemeshTool>(&deps);
        smoothing = std::make_unique<SmoothingTool>(&deps);
        // The tools have to be registered before a test publishes, or the request would reach no
        // handler.
        densify->registerEvents();
        remesh->registerEvents();
        smoothing->registerEvents();

        auto& bus = *testBus.bus;
        const auto app = core::SubscriptionLifetime::Application;
        bus.subscribe<DensifyBusyEvent>(
            [this](DensifyBusyEvent& e) { log.push_back("densify:" + flags(e.busy, e.succeeded)); }, app);
        bus.subscribe<UniformRemeshBusyEvent>(
            [this](UniformRemeshBusyEvent& e) { log.push_back("remesh:" + flags(e.busy, e.succeeded)); }, app);
        bus.subscribe<DefaultMeshSurfaceReplacedEvent>(
            [this](DefaultMeshSurfaceReplacedEvent&) { log.push_back("replaced"); }, app);
        bus.subscribe<MeshDensityCheckedEvent>(
            [this](MeshDensityCheckedEvent& e) {
                log.push_back("density");
                densityEvents.push_back(e);
            },
            app);
        // Kept out of the ordered log: an analysis result comes from a background job, so its
        // place among the other entries is not fixed and would upset the exact log comparisons.
        bus.subscribe<MeshSmoothingAnalysisCompletedEvent>(
            [this](MeshSmoothingAnalysisCompletedEvent& e) { analyses.push_back(e); }, app);
        bus.subscribe<core::BackgroundTaskFinishedEvent>([this](core::BackgroundTaskFinishedEvent&) { ++finishedJobs; },
                                                         app);
    }

    ~Fixture()
    {
        // The smoothing tool goes first so that analyses still running have no tool left to report
        // to; the pool is then drained while the workspace and bus still exist, since the
        // remaining members are destroyed only after this body.
        smoothing.reset();
        QThreadPool::globalInstance()->waitForDone();
    }

    // Searches the whole log, so an entry that was already recorded satisfies the wait at once; it
    // cannot wait for a second occurrence. Returns false when the time limit passes, which callers
    // turn into a fatal assertion.
    bool waitForLog(const std::string& entry)
    {
        return fendral::test::waitUntil([this, entry] { return std::find(log.begin(), log.end(), entry) != log.end(); },
                                        60000);
    }

    // Lets every analysis job end and every queued hand-over run.
    void settle()
    {
        // The pool is drained first because a job that is still running may not have queued its
        // result yet. The predicate below stays false on purpose, so the wait uses its full time
        // and queued deliveries get their turn.
        QThreadPool::globalInstance()->waitForDone();
        fendral::test::waitUntil([] { return false; }, 100);
    }
};

// Recognises the cleared event sent ahead of a new analysis. A real result for a non-empty mesh
// differs at least in its point count, so the two cannot be confused.
bool isReset(const MeshSmoothingAnalysisCompletedEvent& e)
{
    return !e.needsSmoothing && e.roughness == 0.0 && e.spikeCount == 0 && e.pointCount == 0;
}

// Analyses the given surface again on the calling thread and compares field by field. Pass the
// surface that is installed now: an event measured on an earlier one then shows up as a mismatch.
void expectAnalysisOf(const MeshSmoothingAnalysisCompletedEvent& e, vtkPolyData* surface)
{
    const geometry::surface::SmoothingAnalysis expected = geometry::surface::analyzeSmoothingNeed(surface);
    EXPECT_EQ(e.needsSmoothing, expected.needsSmoothing);
    EXPECT_DOUBLE_EQ(e.roughness, expected.roughness);
    EXPECT_EQ(e.spikeCount, expected.spikeCount);
    EXPECT_EQ(e.pointCount, expected.pointCount);
}

// Works on a deep copy so the working mesh keeps its points. Call it before publishing a smoothing
// request, because afterwards the input would already be smoothed and the expectation would be
// smoothed twice.
std::vector<double> smoothedCopy(vtkPolyData* surface, const geometry::surface::SmoothingParams& parameters)
{
    auto copy = mesh::deepCopyPolyData(surface);
    geometry::surface::MeasurementPreservingSmoother smoother;
    smoother.setParameters(parameters);
    smoother.smooth(copy);
    return coordinates(copy);
}

} // namespace

TEST(WholeMeshEditTools, DensifyRequestRunsTheCommandBetweenBusyEventsAndReportsTheNewDensity)
{
    Fixture f;
    const vtkIdType cellsBefore = f.workspace.working()->polyData->GetNumberOfCells();
    f.testBus.bus->publish(DensifyRequestedEvent{1, 1.2, 0});
    EXPECT_EQ(f.log, (std::vector<std::string>{"densify:busy:failed"})) << "busy is shown before the work ends";
    ASSERT_TRUE(f.waitForLog("densify:done:ok"));

    EXPECT_EQ(f.log, (std::vector<std::string>{"densify:busy:failed", "replaced", "density", "densify:done:ok"}));
    vtkPolyData* result = f.workspace.working()->polyData;
    // One subdivision round splits a triangle into four, so 100 cells would become 400.
    EXPECT_EQ(result->GetNumberOfCells(), 4 * cellsBefore);
    ASSERT_EQ(f.manager.undoStack().size(), 1u);
    EXPECT_EQ(f.manager.undoStack()[0]->name(), "DENSIFY");
    ASSERT_EQ(f.densityEvents.size(), 1u);
    EXPECT_EQ(f.densityEvents[0].cellCount, result->GetNumberOfCells()) << "measured on the installed result";
    const auto expected = makeMeshDensityCheckedEvent(geometry::surface::MeshDensityService{}.analyze(result));
    EXPECT_DOUBLE_EQ(f.densityEvents[0].meanEdgeLength, expected.meanEdgeLength);
    EXPECT_EQ(f.densityEvents[0].level, expected.level);
}

TEST(WholeMeshEditTools, DensifyToAVertexCountUsesTheRequestedCount)
{
    Fixture f;
    // Resampled from the surface before the request, since the command replaces that surface with
    // its own result.
    const auto expected =
        geometry::surface::MeshDensityService{}.resampleToVertexCount(f.workspace.working()->polyData, 1500);
    // With a vertex count of 1500 the edge length of 1.2 has no influence: the result must equal a
    // resampling that was given the count alone.
    f.testBus.bus->publish(DensifyRequestedEvent{0, 1.2, 1500});
    ASSERT_TRUE(f.waitForLog("densify:done:ok"));
    EXPECT_EQ(f.workspace.workingPoints(), coordinates(expected));
}

TEST(WholeMeshEditTools, ADensifyThatChangesNothingStillEndsBusyAndMeasuresTheSurface)
{
    Fixture f;
    const std::vector<double> before = f.workspace.workingPoints();
    // Every edge of the sphere is already shorter than 500 mm.
    f.testBus.bus->publish(DensifyRequestedEvent{0, 500.0, 0});
    ASSERT_TRUE(f.waitForLog("densify:done:failed"));
    // An unchanged surface is reported as a failed run, yet the density entry still appears. There
    // is no "replaced" entry because nothing new was installed, and the undo stack stays empty for
    // the same reason.
    EXPECT_EQ(f.log, (std::vector<std::string>{"densify:busy:failed", "density", "densify:done:failed"}));
    EXPECT_TRUE(f.manager.undoStack().empty());
    EXPECT_EQ(f.workspace.workingPoints(), before);
    ASSERT_EQ(f.densityEvents.size(), 1u);
    EXPECT_EQ(f.densityEvents[0].cellCount, f.workspace.working()->polyData->GetNumberOfCells());
}

TEST(WholeMeshEditTools, ADensifyTooLargeForItsLimitEndsBusyWithTheReason)
{
    Fixture f;
    const std::vector<double> before = f.workspace.workingPoints();
    std::vector<std::string> failureKeys;
    // A second subscriber is needed because the shared log keeps only the two flags, and a densify
    // that changes nothing also ends as "done:failed". The failure key tells the two outcomes
    // apart.
    f.testBus.bus->subscribe<DensifyBusyEvent>(
        [&failureKeys](DensifyBusyEvent& e) { failureKeys.push_back(e.failureKey); },
        core::SubscriptionLifetime::Application);
    // The count is above 4294967296, the number of values 32 bits can hold, so it also shows that
    // a request this large reaches the limit check without wrapping to a small number.
    f.testBus.bus->publish(DensifyRequestedEvent{0, 1.2, 10000000000});
    ASSERT_TRUE(f.waitForLog("densify:done:failed"));
    EXPECT_EQ(failureKeys, (std::vector<std::string>{"", "sys_cmd_densify_too_dense"}));
    EXPECT_TRUE(f.manager.undoStack().empty());
    EXPECT_EQ(f.workspace.workingPoints(), before);
}

TEST(WholeMeshEditTools, ADensifyOutlivingItsToolStillEndsBusyButMeasuresNothing)
{
    Fixture f;
    f.testBus.bus->publish(DensifyRequestedEvent{1, 1.2, 0});
    // Destroyed while the job is pending. The replacement and the final busy event still arrive,
    // so they do not depend on the tool; only the density report disappears.
    f.densify.reset();
    ASSERT_TRUE(f.waitForLog("densify:done:ok"));
    EXPECT_EQ(f.log, (std::vector<std::string>{"densify:busy:failed", "replaced", "densify:done:ok"}));
}

TEST(WholeMeshEditTools, RemeshRequestRunsTheCommandBetweenBusyEvents)
{
    Fixture f(commandtest::sphereSurface(10.0));
    const std::vector<double> before = f.workspace.workingPoints();
    f.testBus.bus->publish(UniformRemeshRequestedEvent{});
    EXPECT_EQ(f.log, (std::vector<std::string>{"remesh:busy:failed"}));
    ASSERT_TRUE(f.waitForLog("remesh:done:ok"));
    // No "density" entry here: replacing the surface does not by itself trigger a density report,
    // only a densify run does.
    EXPECT_EQ(f.log, (std::vector<std::string>{"remesh:busy:failed", "replaced", "remesh:done:ok"}));
    EXPECT_NE(f.workspace.workingPoints(), before);
    ASSERT_EQ(f.manager.undoStack().size(), 1u);
    EXPECT_EQ(f.manager.undoStack()[0]->name(), "UNIFORM_REMESH");
}

TEST(WholeMeshEditTools, RequestsWithoutAWorkingMeshEndAsFailedWithoutADensityReport)
{
    struct Case {
        const char* label;
        std::function<void(core::EventBus&)> request;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {"densify",
         [](core::EventBus& bus) {
             bus.publish(DensifyRequestedEvent{1, 1.2, 0});
         },
         {"densify:busy:failed", "densify:done:failed"}},
        {"remesh",
         [](core::EventBus& bus) { bus.publish(UniformRemeshRequestedEvent{}); },
         {"remesh:busy:failed", "remesh:done:failed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Fixture f;
        // Removed after the tools are registered, so the request is accepted and its busy event
        // goes out before the lack of a mesh ends the run.
        f.workspace.module.meshHandler()->removeMesh("default");
        c.request(*f.testBus.bus);
        ASSERT_TRUE(f.waitForLog(c.expected.back()));
        EXPECT_EQ(f.log, c.expected);
        EXPECT_TRUE(f.manager.undoStack().empty());
        // Not even a cleared analysis is expected, because no surface was replaced.
        EXPECT_TRUE(f.analyses.empty());
    }
}

TEST(WholeMeshEditTools, ARequestWhileTheHistoryIsHeldWaitsInTheQueueAfterItsBusyEvent)
{
    struct Case {
        const char* label;
        std::function<void(core::EventBus&)> request;
        const char* busy;
        const char* done;
    };
    const std::vector<Case> cases{
        {"densify",
         [](core::EventBus& bus) {
             bus.publish(DensifyRequestedEvent{1, 1.2, 0});
         },
         "densify:busy:failed", "densify:done:ok"},
        {"remesh", [](core::EventBus& bus) { bus.publish(UniformRemeshRequestedEvent{}); }, "remesh:busy:failed",
         "remesh:done:ok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Fixture f(commandtest::sphereSurface(10.0));
        const std::vector<double> before = f.workspace.workingPoints();
        // Occupies the history as a running job would, so the command requested below has to queue
        // behind it.
        auto hold = core::CommandManager::AsyncJobHold::tryAcquire(f.manager);
        ASSERT_TRUE(hold.isHeld());

        c.request(*f.testBus.bus);
        // Lets events run for a while with a predicate that stays false. Without this pause the
        // checks below would pass even if the command were merely slow to start instead of held
        // back.
        fendral::test::waitUntil([] { return false; }, 200);
        EXPECT_EQ(f.log, (std::vector<std::string>{c.busy}));
        EXPECT_EQ(f.workspace.workingPoints(), before) << "nothing runs while the history is held";

        hold.release();
        ASSERT_TRUE(f.waitForLog(c.done));
        EXPECT_EQ(f.manager.undoStack().size(), 1u);
    }
}

TEST(WholeMeshEditTools, SmoothingRequestTakesTheStrategyParametersForItsLevelAndOverrides)
{
    struct Case {
        const char* label;
        mesh::SmoothingRequestedEvent request;
        std::function<geometry::surface::SmoothingParams(const geometry::surface::ISmoothingStrategy&)> expected;
    };
    // The request holds iterations, factor and level, in that order. Zero for the first two leaves
    // the strategy's values in place, so {4, 0.05, 3} takes level 3 and replaces both, while {0,
    // 0.0, 7} has a level with no preset of its own and gets the parameters of level 1.
    const std::vector<Case> cases{
        {"level -1: defaults",
         {0, 0.0, -1},
         [](const geometry::surface::ISmoothingStrategy& s) { return s.defaultParameters(); }},
        {"level 0", {0, 0.0, 0}, [](const geometry::surface::ISmoothingStrategy& s) { return s.parameters(0); }},
        {"level 3", {0, 0.0, 3}, [](const geometry::surface::ISmoothingStrategy& s) { return s.parameters(3); }},
        {"level 7: level 1",
         {0, 0.0, 7},
         [](const geometry::surface::ISmoothingStrategy& s) { return s.parameters(1); }},
        {"iterations and factor replace",
         {4, 0.05, 3},
         [](const geometry::surface::ISmoothingStrategy& s) {
             geometry::surface::SmoothingParams p = s.parameters(3);
             p.iterations = 4;
             p.passBand = 0.05f;
             return p;
         }},
    };
    const auto standard = geometry::surface::makeSmoothingStrategy(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Fixture f(bumpySphere(2));
        const auto expected = smoothedCopy(f.workspace.working()->polyData, c.expected(*standard));
        EXPECT_EQ(f.smoothing->strategy().name(), "Standard") << "before any workspace selection";

        f.testBus.bus->publish(c.request);
        // The log would also hold a "replaced" entry by now if the smoothing had run inside
        // publish.
        EXPECT_TRUE(f.log.empty()) << "smoothing has no busy events";
        ASSERT_TRUE(fendral::test::waitUntil([&f] { return f.finishedJobs == 1; }, 60000));
        ASSERT_EQ(f.manager.undoStack().size(), 1u);
        EXPECT_EQ(f.manager.undoStack()[0]->name(), "SMOOTHING");
        EXPECT_EQ(f.workspace.workingPoints(), expected);
    }
}

TEST(WholeMeshEditTools, WorkspaceSelectionGivesTheProductsSmoothingStrategy)
{
    Fixture f(bumpySphere(2));
    f.smoothing->onWorkspaceSelected("Lower Extremity");
    EXPECT_EQ(f.smoothing->strategy().name(), "Leg");
    const auto expected =
        smoothedCopy(f.workspace.working()->polyData, geometry::surface::LegSmoothingStrategy{}.parameters(2));
    // Guards the test itself: if both strategies gave the same points, the final comparison would
    // pass whichever one the tool used.
    ASSERT_NE(expected, smoothedCopy(f.workspace.working()->polyData,
                                     geometry::surface::StandardSmoothingStrategy{}.parameters(2)))
        << "the fixture tells the strategies apart";

    f.testBus.bus->publish(mesh::SmoothingRequestedEvent{0, 0.0, 2});
    ASSERT_TRUE(fendral::test::waitUntil([&f] { return f.finishedJobs == 1; }, 60000));
    EXPECT_EQ(f.workspace.workingPoints(), expected);

    // Selecting a workspace without a strategy of its own must drop the leg strategy, not keep the
    // previous selection.
    f.smoothing->onWorkspaceSelected("Splint");
    EXPECT_EQ(f.smoothing->strategy().name(), "Standard");
}

TEST(WholeMeshEditTools, AfterSculptSmoothingIsRecordedInTheBackgroundAndUndoesExactly)
{
    Fixture f(bumpySphere(2));
    const auto before = f.workspace.workingPoints();
    const auto expected =
        smoothedCopy(f.workspace.working()->polyData, geometry::surface::afterSculptSmoothingParams(12, 0.2));
    ASSERT_NE(expected, before);

    // Despite the event's name, the smoothing ends up on the undo stack, as the checks below
    // require.
    f.testBus.bus->publish(mesh::SmoothingRequestedWithoutCommandEvent{12, 0.2});
    EXPECT_EQ(f.workspace.workingPoints(), before) << "nothing is smoothed on the GUI thread";
    ASSERT_TRUE(fendral::test::waitUntil([&f] { return f.finishedJobs == 1; }, 60000));
    ASSERT_EQ(f.manager.undoStack().size(), 1u);
    EXPECT_EQ(f.workspace.workingPoints(), expected);
    ASSERT_TRUE(f.manager.undo());
    EXPECT_EQ(f.workspace.workingPoints(), before);
    ASSERT_TRUE(f.manager.redo());
    EXPECT_EQ(f.workspace.workingPoints(), expected);

    f.workspace.module.meshHandler()->removeMesh("default");
    f.testBus.bus->publish(mesh::SmoothingRequestedWithoutCommandEvent{12, 0.2});
    // The one entry is the earlier smoothing, put back by the redo; the second request must add
    // none.
    EXPECT_EQ(f.manager.undoStack().size(), 1u) << "nothing to smooth without a working mesh";
}

TEST(WholeMeshEditTools, EveryMeshLoadOrReplacementResetsThenPublishesTheRecommendation)
{
    struct Case {
        const char* label;
        std::function<void(core::EventBus&)> trigger;
    };
    const std::vector<Case> cases{
        {"loaded", [](core::EventBus& bus) { bus.publish(mesh::DefaultMeshLoadedEvent{"scan.ply", {}}); }},
        {"replaced", [](core::EventBus& bus) { bus.publish(DefaultMeshSurfaceReplacedEvent{}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Fixture f(bumpySphere(3, 1.5));
        c.trigger(*f.testBus.bus);
        // Checked before events are processed again, so the cleared result must have been
        // published inside the trigger's own publish call. It keeps a recommendation for the old
        // surface from standing while the new one is measured.
        ASSERT_EQ(f.analyses.size(), 1u) << "the reset goes out at once";
        EXPECT_TRUE(isReset(f.analyses[0]));
        ASSERT_TRUE(fendral::test::waitUntil([&f] { return f.analyses.size() == 2; }, 60000));
        expectAnalysisOf(f.analyses[1], f.workspace.working()->polyData);
        EXPECT_TRUE(f.analyses[1].needsSmoothing) << "the fixture is rough";
    }
}

TEST(WholeMeshEditTools, AnEditThroughTheBusEndsWithTheRecommendationForItsResult)
{
    Fixture f(bumpySphere(2, 1.5));
    f.testBus.bus->publish(mesh::SmoothingRequestedEvent{0, 0.0, 3});
    ASSERT_TRUE(fendral::test::waitUntil([&f] { return f.analyses.size() == 2; }, 60000));
    // The wait above stops at the second event; settling afterwards would expose a surplus
    // analysis, which the repeated size check then catches.
    f.settle();
    ASSERT_EQ(f.analyses.size(), 2u);
    EXPECT_TRUE(isReset(f.analyses[0]));
    expectAnalysisOf(f.analyses[1], f.workspace.working()->polyData);
}

TEST(WholeMeshEditTools, OnlyTheLatestAnalysisIsPublished)
{
    Fixture f(bumpySphere(3, 1.5));
    // Taken while the first surface is still installed. The point count is what later proves that
    // the two surfaces give distinguishable results.
    const geometry::surface::SmoothingAnalysis first =
        geometry::surface::analyzeSmoothingNeed(f.workspace.working()->polyData);
    f.testBus.bus->publish(DefaultMeshSurfaceReplacedEvent{});
    // The second replacement installs a coarser sphere before the first analysis can report.
    f.workspace.working()->setPolyData(smoothing_test::icosphere(20.0, 2));
    ASSERT_NE(geometry::surface::analyzeSmoothingNeed(f.workspace.working()->polyData).pointCount, first.pointCount);
    f.testBus.bus->publish(DefaultMeshSurfaceReplacedEvent{});
    f.settle();

    // Two replacements give two cleared events but a single result. A fourth entry would mean the
    // outdated analysis was published as well.
    ASSERT_EQ(f.analyses.size(), 3u);
    EXPECT_TRUE(isReset(f.analyses[0]));
    EXPECT_TRUE(isReset(f.analyses[1]));
    expectAnalysisOf(f.analyses[2], f.workspace.working()->polyData);
}

TEST(WholeMeshEditTools, NoAnalysisForAnEmptyMeshAndNoResultAfterTheToolIsGone)
{
    {
        Fixture f(vtkSmartPointer<vtkPolyData>::New());
        // The mesh exists but has no points, which is a different case from the removed mesh
        // tested earlier. Here the replacement yields no cleared event either.
        ASSERT_NE(f.workspace.working(), nullptr);
        f.testBus.bus->publish(DefaultMeshSurfaceReplacedEvent{});
        f.settle();
        EXPECT_TRUE(f.analyses.empty());
    }
    {
        Fixture f(bumpySphere(3, 1.5));
        f.testBus.bus->publish(DefaultMeshSurfaceReplacedEvent{});
        // The cleared event went out during publish, before the tool was destroyed, so it is the
        // one event left; the analysis result must be dropped even if its job runs to the end.
        f.smoothing.reset();
        f.settle();
        ASSERT_EQ(f.analyses.size(), 1u);
        EXPECT_TRUE(isReset(f.analyses[0]));
    }
}
