/*
 * Runs the densify, smoothing, uniform remesh and make-watertight commands on a test workspace and
 * checks the mesh, the published events and the undo history afterwards. Small factories build the
 * commands, and CommandFixture passes them to a CommandManager, pumps events until the completion
 * callback fires and logs the events in order. A successful edit must install a new surface and
 * leave one undo entry; a refused, failed, cancelled or pointless one must leave mesh and history
 * alone. Later tests measure how many bytes an entry holds and compare surfaces bit for bit across
 * undo and redo.
 */
#include "CapturedLog.h"
#include "ScanCorpus.h"
#include "core/commands/CommandEvents.h"
#include "core/commands/CommandManager.h"
#include "core/i18n/Lang.h"
#include "core/threading/StoppableRun.h"
#include "geometry/surface/ExportStrategy.h"
#include "geometry/surface/MeasurementPreservingSmoother.h"
#include "mesh/DeepCopyPolyData.h"
#include "mesh/commands/CommandTestSupport.h"
#include "support/SmoothingTestMeshes.h"
#include "support/TestEnvironment.h"
#include "tools/MeshEditEvents.h"
#include "tools/surface/DensifyCommand.h"
#include "tools/surface/MakeWatertightCommand.h"
#include "tools/surface/SmoothingCommand.h"
#include "tools/surface/UniformRemeshCommand.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkWeakPointer.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace fendral;
using namespace fendral::tools;
using namespace fendral::tools::surface;
using namespace fendral::geometry::surface;

using commandtest::TestBus;
using commandtest::Workspace;
using smoothing_test::coordinates;

namespace {

// A bumpy sphere: rough enough to smooth, with edges uneven enough to remesh.
vtkSmartPointer<vtkPolyData> bumpyCommandSphere()
{
    auto sphere = smoothing_test::icosphere(20.0, 3);
    smoothing_test::addRadialNoise(sphere, 0.8);
    return sphere;
}

// A vertexCount of 0 leaves the density to the edge length or to the command's level count. A
// count above 0 takes precedence over both, as the test with 1,500 vertices checks.
std::unique_ptr<geometry::surface::MeshDensityService> densityService(double edgeLength, std::int64_t vertexCount = 0)
{
    auto service = std::make_unique<geometry::surface::MeshDensityService>();
    service->targetEdgeLength = edgeLength;
    service->targetVertexCount = vertexCount;
    return service;
}

using CommandFactory = std::function<std::unique_ptr<core::IBackgroundCommand>(Workspace&, fendral::mesh::ISceneView*)>;

// One level turns each triangle into four, which the in-line execution test counts. Passing a null
// view is allowed here and gives a command that must refuse to start.
std::unique_ptr<core::IBackgroundCommand> densifyByOneLevel(Workspace& w, fendral::mesh::ISceneView* view)
{
    return std::make_unique<DensifyCommand>(&w.module, view, densityService(1.2), 1, w.bus);
}

// Unlike the other factories' commands, this one still runs when the view is null.
std::unique_ptr<core::IBackgroundCommand> smoothing(Workspace& w, fendral::mesh::ISceneView* view)
{
    return std::make_unique<SmoothingCommand>(&w.module, view,
                                              std::make_unique<geometry::surface::MeasurementPreservingSmoother>(),
                                              geometry::surface::SmoothingParams{}, w.bus);
}

std::unique_ptr<core::IBackgroundCommand> uniformRemesh(Workspace& w, fendral::mesh::ISceneView* view)
{
    return std::make_unique<UniformRemeshCommand>(&w.module, view, RemeshOptions{}, w.bus);
}

// Stands in for an export strategy's repair: lifts the surface by 1 mm, reporting halfway and done.
vtkSmartPointer<vtkPolyData> liftedCopy(vtkPolyData* input, const std::function<void(int)>& progress)
{
    auto output = mesh::deepCopyPolyData(input);
    progress(50);
    for (vtkIdType i = 0; i < output->GetNumberOfPoints(); ++i) {
        double p[3];
        output->GetPoint(i, p);
        // Just z changes and the cells stay as copied. That makes this repair one that moves
        // points without touching triangles, which the history can keep as points alone.
        output->GetPoints()->SetPoint(i, p[0], p[1], p[2] + 1.0);
    }
    progress(100);
    return output;
}

std::unique_ptr<core::IBackgroundCommand> makeWatertight(Workspace& w, fendral::mesh::ISceneView* view)
{
    return std::make_unique<MakeWatertightCommand>(&w.module, view, liftedCopy, w.bus);
}

struct CommandCase {
    const char* label;
    CommandFactory make;
    // A translation key, not the text itself: the expected "started:" entry is built by looking it
    // up, so the check holds in whichever language is loaded.
    const char* busyKey;
    const char* name;
    // Says whether an undo publishes a density check after the replacement. The log of the first
    // run is expected to hold no density entry in either case.
    bool publishesDensity;
    // A function rather than a surface, because the table is shared between tests and each run
    // needs a fresh mesh to edit.
    std::function<vtkSmartPointer<vtkPolyData>()> surface;
    // The exact progress entries expected between the start of the task and the replacement of the
    // surface.
    std::vector<std::string> progress;
    // Progress sampled while the work runs on a thread of its own (how many depends on the
    // machine): rising percentages, left out of the exact comparison.
    bool sampledProgress = false;
};

const std::vector<CommandCase>& commandCases()
{
    // Built once, on the first call, and handed out by reference. The entries hold factories and
    // plain values, so one test's edits cannot leak into another through the table.
    static const std::vector<CommandCase> cases{
        {"densify", densifyByOneLevel, "sys_cmd_densify_busy", "DENSIFY", true, bumpyCommandSphere, {}},
        {"smoothing", smoothing, "sys_cmd_smoothing_busy", "SMOOTHING", false, bumpyCommandSphere, {}, true},
        // Latitude-longitude triangles, long at the equator and thin at the poles.
        {"uniform remesh",
         uniformRemesh,
         "uniform_remesh_busy",
         "UNIFORM_REMESH",
         false,
         [] { return commandtest::sphereSurface(10.0); },
         {}},
        {"make watertight",
         makeWatertight,
         "sys_cmd_make_watertight_busy",
         "MakeWatertightCommand",
         false,
         bumpyCommandSphere,
         {"progress:50", "progress:100"}},
    };
    return cases;
}

// A fan of n triangles around the origin.
vtkSmartPointer<vtkPolyData> fan(int triangles)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    points->InsertNextPoint(0.0, 0.0, 0.0);
    // The loop includes the last index, so n triangles get n + 1 rim points besides the centre.
    // For 4 triangles that makes 6 points, and the last triangle is 0, 4, 5. At 0.5 radians a step
    // the fan closes on itself only beyond 12 triangles.
    for (int i = 0; i <= triangles; ++i) {
        points->InsertNextPoint(std::cos(0.5 * i), std::sin(0.5 * i), 0.0);
    }
    for (vtkIdType i = 1; i <= triangles; ++i) {
        const vtkIdType ids[3] = {0, i, i + 1};
        polys->InsertNextCell(3, ids);
    }
    auto surface = vtkSmartPointer<vtkPolyData>::New();
    surface->SetPoints(points);
    surface->SetPolys(polys);
    return surface;
}

// Fails inside the computation, after the command has passed its checks and the task was
// announced.
class AlwaysThrowingSmoother : public geometry::surface::SmoothingService {
public:
    void smooth(vtkPolyData*) override { throw std::runtime_error("smoothing failed"); }
};

// A marker for the redo stack: a newly recorded command would clear that stack, so finding the
// marker still there shows that nothing was recorded.
class NoOpCommand : public core::ICommand {
public:
    void execute() override { }
    void undo() override { }
};

// A workspace, its command manager and an ordered log of what the commands and the runner
// published.
struct CommandFixture {
    // Declared first because the workspace and the manager take a raw pointer to its bus; members
    // are destroyed in reverse order, so the bus outlives both.
    TestBus testBus;
    Workspace workspace;
    core::CommandManager manager{testBus.bus.get()};
    std::vector<std::string> log;
    std::vector<MeshDensityCheckedEvent> densityEvents;

    explicit CommandFixture(vtkSmartPointer<vtkPolyData> surface = bumpyCommandSphere())
        : workspace(surface, testBus.bus.get())
    {
        fendral::test::coreApp();
        // The handlers capture this, so the fixture has to stay where it was constructed. They
        // write to one shared log, which is what lets a test check the order between different
        // kinds of event.
        auto& bus = *testBus.bus;
        bus.subscribe<core::BackgroundTaskStartedEvent>(
            [this](core::BackgroundTaskStartedEvent& e) { log.push_back("started:" + e.message); },
            core::SubscriptionLifetime::Application);
        bus.subscribe<core::BackgroundTaskFinishedEvent>(
            [this](core::BackgroundTaskFinishedEvent& e) {
                log.push_back(e.succeeded ? "finished:ok" : "finished:failed");
            },
            core::SubscriptionLifetime::Application);
        bus.subscribe<core::BackgroundTaskProgressEvent>(
            [this](core::BackgroundTaskProgressEvent& e) { log.push_back("progress:" + std::to_string(e.percent)); },
            core::SubscriptionLifetime::Application);
        bus.subscribe<DefaultMeshSurfaceReplacedEvent>(
            [this](DefaultMeshSurfaceReplacedEvent&) { log.push_back("replaced"); },
            core::SubscriptionLifetime::Application);
        bus.subscribe<MeshDensityCheckedEvent>(
            [this](MeshDensityCheckedEvent& e) {
                log.push_back("density");
                densityEvents.push_back(e);
            },
            core::SubscriptionLifetime::Application);
    }

    // Runs the command through the manager and waits for its completion.
    std::optional<bool> run(std::unique_ptr<core::ICommand> command)
    {
        // Three outcomes stay distinct: true for success, false for a command that ended without
        // one, and empty if it had not ended after 60 seconds. Comparing with
        // std::optional<bool>(true) or (false) therefore also catches a command that never reports
        // back.
        std::optional<bool> result;
        manager.executeCommandAsync(std::move(command), [&result](bool ok) { result = ok; });
        fendral::test::waitUntil([&result] { return result.has_value(); }, 60000);
        return result;
    }
};

} // namespace

// Takes each command from the shared table through its whole life: run, record, undo and redo. The
// unedited points and cell count are captured before the command is built, since the surface they
// come from is replaced.
TEST(MeshEditCommands, EachCommandInstallsRecordsAndRoundTripsExactly)
{
    for (const CommandCase& c : commandCases()) {
        SCOPED_TRACE(c.label);
        CommandFixture f(c.surface());
        const std::vector<double> before = f.workspace.workingPoints();
        const vtkIdType cellsBefore = f.workspace.working()->polyData->GetNumberOfCells();
        auto command = c.make(f.workspace, &f.workspace.scene);
        EXPECT_EQ(command->name(), c.name);
        EXPECT_TRUE(command->category().empty());
        EXPECT_TRUE(command->toJson().isEmpty());

        ASSERT_EQ(f.run(std::move(command)), std::optional<bool>(true));
        ASSERT_EQ(f.manager.undoStack().size(), 1u);
        const std::string busy = "started:" + core::Lang::s(c.busyKey).toStdString();
        // The order matters as much as the content: the busy message first, then progress, then
        // the replacement, and the end of the task last, so the surface is already in place when
        // success is announced.
        std::vector<std::string> expected{busy};
        expected.insert(expected.end(), c.progress.begin(), c.progress.end());
        expected.insert(expected.end(), {"replaced", "finished:ok"});
        // Takes the sampled entries out of the log so that the rest can be compared exactly. On
        // the way they must rise strictly from above 0 to at most 100. The prefix "progress:" has
        // nine characters, so "progress:40" yields 40 from position 9.
        if (c.sampledProgress) {
            int last = 0;
            for (auto it = f.log.begin(); it != f.log.end();) {
                if (it->rfind("progress:", 0) == 0) {
                    const int percent = std::stoi(it->substr(9));
                    EXPECT_TRUE(percent > last && percent <= 100) << *it;
                    last = percent;
                    // erase returns the entry after the removed one, so the iterator advances by
                    // hand only in the other branch.
                    it = f.log.erase(it);
                } else {
                    ++it;
                }
            }
        }
        EXPECT_EQ(f.log, expected);
        // Installing the result redraws the scene once, however many events were published.
        EXPECT_EQ(f.workspace.scene.renders, 1);
        const std::vector<double> after = f.workspace.workingPoints();
        ASSERT_NE(after, before);
        mesh::Mesh* mesh = f.workspace.working();
        EXPECT_EQ(mesh->mapper->GetInput(), mesh->polyData.GetPointer()) << "the mapper draws the new surface";
        EXPECT_TRUE(f.workspace.scene.hasProp(mesh->actor));

        // The second cycle shows that a redo leaves behind what the next undo needs. Clearing the
        // log each time keeps events of the earlier run or redo out of the comparison.
        for (int cycle = 0; cycle < 2; ++cycle) {
            SCOPED_TRACE(cycle);
            f.log.clear();
            f.densityEvents.clear();
            ASSERT_TRUE(f.manager.undo());
            EXPECT_EQ(f.workspace.workingPoints(), before);
            EXPECT_EQ(f.workspace.working()->polyData->GetNumberOfCells(), cellsBefore);
            if (c.publishesDensity) {
                EXPECT_EQ(f.log, (std::vector<std::string>{"replaced", "density"}));
                ASSERT_EQ(f.densityEvents.size(), 1u);
                EXPECT_EQ(f.densityEvents[0].cellCount, cellsBefore) << "measured on the restored surface";
            } else {
                EXPECT_EQ(f.log, (std::vector<std::string>{"replaced"}));
            }
            ASSERT_TRUE(f.manager.redo());
            EXPECT_EQ(f.workspace.workingPoints(), after);
        }
    }
}

// A computation that succeeds but gives back what was already there must count as unsuccessful: no
// undo entry, no redraw, and the same surface object still on show.
TEST(MeshEditCommands, ResultsThatChangeNothingAreDroppedAndNotRecorded)
{
    struct NoChange {
        const char* label;
        vtkSmartPointer<vtkPolyData> surface;
        CommandFactory make;
        const char* busyKey;
    };
    // Polyline only: the remesher finds no triangles and hands back a copy of its input.
    auto polyline = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    for (int i = 0; i < 5; ++i) {
        points->InsertNextPoint(i, 0.5 * i, 0.0);
    }
    for (vtkIdType i = 0; i < 4; ++i) {
        const vtkIdType ids[2] = {i, i + 1};
        lines->InsertNextCell(2, ids);
    }
    polyline->SetPoints(points);
    polyline->SetLines(lines);

    const std::vector<NoChange> cases{
        {"densify of a surface finer than the target", bumpyCommandSphere(),
         [](Workspace& w, fendral::mesh::ISceneView* v) -> std::unique_ptr<core::IBackgroundCommand> {
             // A target edge of 500 on a sphere of radius 20 is far coarser than the mesh, and
             // with 0 levels and no vertex count nothing else asks for more points.
             return std::make_unique<DensifyCommand>(&w.module, v, densityService(500.0), 0, w.bus);
         },
         "sys_cmd_densify_busy"},
        {"remesh of an already uniform surface", smoothing_test::icosphere(20.0, 3), uniformRemesh,
         "uniform_remesh_busy"},
        {"remesh of a surface without triangles", polyline, uniformRemesh, "uniform_remesh_busy"},
    };
    for (const NoChange& c : cases) {
        SCOPED_TRACE(c.label);
        CommandFixture f(c.surface);
        // Recording an edit would wipe the redo stack, so an entry is planted here to prove that a
        // dropped result does not cost the user their redo steps.
        f.manager.redoStack().push_back(std::make_shared<NoOpCommand>());
        // Kept as a raw address on purpose: the later comparison asks for the very same object,
        // which an equal copy would not satisfy.
        vtkPolyData* shown = f.workspace.working()->polyData;
        const std::vector<double> before = f.workspace.workingPoints();

        EXPECT_EQ(f.run(c.make(f.workspace, &f.workspace.scene)), std::optional<bool>(false));
        EXPECT_TRUE(f.manager.undoStack().empty());
        EXPECT_EQ(f.manager.redoStack().size(), 1u) << "the redo history survives";
        EXPECT_EQ(f.workspace.working()->polyData.GetPointer(), shown);
        EXPECT_EQ(f.workspace.workingPoints(), before);
        EXPECT_EQ(f.workspace.scene.renders, 0);
        // The task did start, so its end has to be published as well to take the busy display
        // down, but no "replaced" entry may stand between the two.
        EXPECT_EQ(f.log,
                  (std::vector<std::string>{"started:" + core::Lang::s(c.busyKey).toStdString(), "finished:failed"}));
    }
}

// Pins the threshold from both sides: 3 triangles are still dropped, 4 are installed. A repair
// that returns null is treated like one whose result is too small.
TEST(MeshEditCommands, WatertightRepairsOfThreeCellsOrFewerAreDropped)
{
    struct Repair {
        const char* label;
        int triangles; // -1: the repair fails and returns nothing
        bool installed;
    };
    const std::vector<Repair> cases{
        {"failed repair", -1, false},
        {"2-triangle fragment", 2, false},
        {"3 triangles", 3, false},
        {"4 triangles", 4, true},
    };
    for (const Repair& c : cases) {
        SCOPED_TRACE(c.label);
        CommandFixture f;
        const std::vector<double> before = f.workspace.workingPoints();
        const int triangles = c.triangles;
        // The input is ignored and the result depends on the count alone, so the expected
        // coordinates can be produced by building the same fan a second time.
        auto repair = [triangles](vtkPolyData*, const std::function<void(int)>&) -> vtkSmartPointer<vtkPolyData> {
            return triangles < 0 ? nullptr : fan(triangles);
        };
        EXPECT_EQ(f.run(std::make_unique<MakeWatertightCommand>(&f.workspace.module, &f.workspace.scene, repair,
                                                                f.workspace.bus)),
                  std::optional<bool>(c.installed));
        EXPECT_EQ(f.manager.undoStack().size(), c.installed ? 1u : 0u);
        EXPECT_EQ(f.workspace.workingPoints(), c.installed ? coordinates(fan(triangles)) : before);
        EXPECT_EQ(std::count(f.log.begin(), f.log.end(), "replaced"), c.installed ? 1 : 0);
    }
}

// Differs from a dropped result in when it is refused: a null module, view, service, repair or
// smoother, or a missing working mesh, is noticed before the task is announced, so not even a
// "started" entry appears. The completion callback is still called, with false.
TEST(MeshEditCommands, MissingPrerequisitesEndTheJobBeforeItStarts)
{
    struct Missing {
        const char* label;
        std::function<std::unique_ptr<core::ICommand>(Workspace&)> make;
        bool removeWorkingMesh;
    };
    // The view-less cases pass a null view; the others lack the named piece.
    const std::vector<Missing> cases{
        {"densify without view", [](Workspace& w) { return densifyByOneLevel(w, nullptr); }, false},
        {"densify without service",
         [](Workspace& w) { return std::make_unique<DensifyCommand>(&w.module, &w.scene, nullptr, 1, w.bus); }, false},
        {"densify without module",
         [](Workspace& w) {
             return std::make_unique<DensifyCommand>(nullptr, &w.scene, densityService(1.2), 1, w.bus);
         },
         false},
        {"densify without working mesh", [](Workspace& w) { return densifyByOneLevel(w, &w.scene); }, true},
        {"remesh without view", [](Workspace& w) { return uniformRemesh(w, nullptr); }, false},
        {"remesh without working mesh", [](Workspace& w) { return uniformRemesh(w, &w.scene); }, true},
        {"watertight without view", [](Workspace& w) { return makeWatertight(w, nullptr); }, false},
        {"watertight without repair",
         [](Workspace& w) { return std::make_unique<MakeWatertightCommand>(&w.module, &w.scene, nullptr, w.bus); },
         false},
        {"watertight without working mesh", [](Workspace& w) { return makeWatertight(w, &w.scene); }, true},
        {"smoothing without smoother",
         [](Workspace& w) {
             return std::make_unique<SmoothingCommand>(&w.module, &w.scene, nullptr,
                                                       geometry::surface::SmoothingParams{}, w.bus);
         },
         false},
        {"smoothing without working mesh", [](Workspace& w) { return smoothing(w, &w.scene); }, true},
    };
    for (const Missing& c : cases) {
        SCOPED_TRACE(c.label);
        CommandFixture f;
        if (c.removeWorkingMesh) {
            // The mesh is taken away before the command is built, so the command meets a workspace
            // that already lacks it.
            f.workspace.module.meshHandler()->removeMesh("default");
        }
        const std::vector<double> before = f.workspace.workingPoints();
        f.manager.redoStack().push_back(std::make_shared<NoOpCommand>());

        EXPECT_EQ(f.run(c.make(f.workspace)), std::optional<bool>(false));
        EXPECT_TRUE(f.manager.undoStack().empty());
        EXPECT_EQ(f.manager.redoStack().size(), 1u);
        EXPECT_EQ(f.workspace.workingPoints(), before);
        EXPECT_TRUE(f.log.empty()) << "no busy display for a job that never started";
    }
}

// Smoothing treats the view as optional, which is why the table of missing prerequisites has no
// smoothing entry with a null view. Undo and redo have to cope with its absence too.
TEST(MeshEditCommands, SmoothingWithoutViewIsRecordedAndStillUndoable)
{
    CommandFixture f;
    const std::vector<double> before = f.workspace.workingPoints();
    ASSERT_EQ(f.run(smoothing(f.workspace, nullptr)), std::optional<bool>(true));
    const std::vector<double> after = f.workspace.workingPoints();
    ASSERT_NE(after, before);
    ASSERT_TRUE(f.manager.undo());
    EXPECT_EQ(f.workspace.workingPoints(), before);
    ASSERT_TRUE(f.manager.redo());
    EXPECT_EQ(f.workspace.workingPoints(), after);
}

// Runs the command through the manager, stops it 300 ms in and waits for its end; the seconds
// from the stop to the end, with the command's outcome in result. A command that ended before
// the stop fails the test.
double secondsFromStopToEnd(CommandFixture& f, std::unique_ptr<core::ICommand> command, std::optional<bool>& result)
{
    f.manager.executeCommandAsync(std::move(command), [&result](bool ok) { result = ok; });
    // The condition is never true, so this simply keeps the event loop running for the full 300 ms
    // and gives the job time to get going.
    fendral::test::waitUntil([] { return false; }, 300);
    EXPECT_FALSE(result.has_value()) << "the command ended before it could be stopped";
    // The clock starts before the cancel request, so time spent inside cancelRunningJob counts
    // too. If the command did not end at all, the wait of 30 seconds would push the result far
    // above the callers' limit of 1 second.
    const auto stoppedAt = std::chrono::steady_clock::now();
    EXPECT_TRUE(f.manager.cancelRunningJob());
    EXPECT_TRUE(fendral::test::waitUntil([&result] { return result.has_value(); }, 30000));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - stoppedAt).count();
}

// Smoothing offered no Cancel: a trunk scan's smoothing ran to its end whatever the user did.
// It is offered one, answers it within a second, leaves the scan as it was and records nothing;
// the program can then exit without waiting for the abandoned filter.
TEST(MeshEditCommands, ASmoothingIsStoppedWithinASecondAndLeavesTheScanAsItWas)
{
    CommandFixture f(corpus::millionTriangleScan());
    bool offeredCancel = false;
    // A second subscriber to the event the fixture already logs, because the log keeps the message
    // but not whether the task can be cancelled.
    f.testBus.bus->subscribe<core::BackgroundTaskStartedEvent>(
        [&offeredCancel](core::BackgroundTaskStartedEvent& e) { offeredCancel = e.cancellable; },
        core::SubscriptionLifetime::Application);
    const std::vector<double> before = f.workspace.workingPoints();
    std::optional<bool> result;
    // The strongest smoothing the settings allow, so that it is still running when stopped.
    geometry::surface::SmoothingParams strongest;
    strongest.iterations = 200;
    strongest.laplacianIterations = 200;
    EXPECT_LT(secondsFromStopToEnd(f,
                                   std::make_unique<SmoothingCommand>(
                                       &f.workspace.module, &f.workspace.scene,
                                       std::make_unique<geometry::surface::MeasurementPreservingSmoother>(), strongest,
                                       f.workspace.bus),
                                   result),
              1.0);
    EXPECT_TRUE(offeredCancel);
    // A stopped job reports false like a failed one; the completion callback does not tell the two
    // apart.
    EXPECT_EQ(result, std::optional<bool>(false));
    EXPECT_EQ(f.workspace.workingPoints(), before);
    EXPECT_TRUE(f.manager.undoStack().empty());
    EXPECT_EQ(std::count(f.log.begin(), f.log.end(), "replaced"), 0);
    EXPECT_EQ(core::exitLeavingCancelledRuns(0, std::chrono::seconds(60)), 0);
}

// Remeshing offered no Cancel either; the remesher looks at its stop inside every pass.
TEST(MeshEditCommands, ARemeshIsStoppedWithinASecondAndLeavesTheScanAsItWas)
{
    CommandFixture f(corpus::millionTriangleScan());
    const std::vector<double> before = f.workspace.workingPoints();
    geometry::surface::RemeshOptions options;
    options.targetEdgeLength = 1.0;
    std::optional<bool> result;
    EXPECT_LT(secondsFromStopToEnd(f,
                                   std::make_unique<UniformRemeshCommand>(&f.workspace.module, &f.workspace.scene,
                                                                          options, f.workspace.bus),
                                   result),
              1.0);
    // The stop must act before the result is installed: the points are compared exactly, so a
    // partly remeshed surface would show up here.
    EXPECT_EQ(result, std::optional<bool>(false));
    EXPECT_EQ(f.workspace.workingPoints(), before);
    EXPECT_TRUE(f.manager.undoStack().empty());
}

// The exception must not escape the runner. It turns into a completion with false, and the log
// still gets its closing entry, so the busy display does not stay up after a crash of the
// computation.
TEST(MeshEditCommands, AThrowingComputationLeavesMeshAndHistoryAlone)
{
    CommandFixture f;
    vtkPolyData* shown = f.workspace.working()->polyData;
    const std::vector<double> before = f.workspace.workingPoints();
    auto command = std::make_unique<SmoothingCommand>(&f.workspace.module, &f.workspace.scene,
                                                      std::make_unique<AlwaysThrowingSmoother>(),
                                                      geometry::surface::SmoothingParams{}, f.workspace.bus);
    EXPECT_EQ(f.run(std::move(command)), std::optional<bool>(false));
    EXPECT_TRUE(f.manager.undoStack().empty());
    EXPECT_EQ(f.workspace.working()->polyData.GetPointer(), shown);
    EXPECT_EQ(f.workspace.workingPoints(), before);
    EXPECT_EQ(f.log, (std::vector<std::string>{"started:" + core::Lang::s("sys_cmd_smoothing_busy").toStdString(),
                                               "finished:failed"}));
}

// Covers the gap between starting a job and delivering its result. The prerequisites were met at
// the start, so they have to be looked at again before the surface is installed.
TEST(MeshEditCommands, AResultIsDroppedWhenTheWorkingMeshWentAwayMeanwhile)
{
    for (const CommandCase& c : commandCases()) {
        SCOPED_TRACE(c.label);
        CommandFixture f(c.surface());
        std::optional<bool> result;
        f.manager.executeCommandAsync(c.make(f.workspace, &f.workspace.scene), [&result](bool ok) { result = ok; });
        // The computation is under way; its result reaches the GUI thread only through the
        // event loop, so the mesh is gone by then.
        f.workspace.module.meshHandler()->removeMesh("default");
        ASSERT_TRUE(fendral::test::waitUntil([&result] { return result.has_value(); }, 60000));
        EXPECT_FALSE(*result);
        EXPECT_TRUE(f.manager.undoStack().empty());
        // The late result must not bring the removed mesh back.
        EXPECT_EQ(f.workspace.working(), nullptr);
        // Just the last entry is compared, since a command may have reported progress before its
        // result was dropped.
        EXPECT_EQ(f.log.back(), "finished:failed");
        EXPECT_EQ(std::count(f.log.begin(), f.log.end(), "replaced"), 0);
    }
}

TEST(MeshEditCommands, DensifyWithAVertexCountIgnoresLevelsAndEdgeLength)
{
    CommandFixture f;
    const auto input = commandtest::coordinates(f.workspace.working()->polyData);
    // The expected surface is computed with a service of its own before the command runs, because
    // the run replaces the input. Three levels would multiply the triangles by 4 * 4 * 4 = 64, and
    // an edge of 0.05 would ask for far more points than 1,500, so a match shows that the count
    // alone decided.
    auto expectedService = densityService(0.05, 1500);
    const auto expected = expectedService->resampleToVertexCount(f.workspace.working()->polyData, 1500);

    ASSERT_EQ(f.run(std::make_unique<DensifyCommand>(&f.workspace.module, &f.workspace.scene,
                                                     densityService(0.05, 1500), 3, f.workspace.bus)),
              std::optional<bool>(true));
    EXPECT_EQ(f.workspace.workingPoints(), coordinates(expected));
    EXPECT_EQ(f.workspace.working()->polyData->GetNumberOfCells(), expected->GetNumberOfCells());
}

// Without a manager, execute() has computed and installed the surface by the time it returns, so
// nothing here waits for an event loop. The command can also be undone directly.
TEST(MeshEditCommands, ExecuteRunsAllThreePhasesInLineWithoutARunner)
{
    TestBus testBus;
    auto replaced = testBus.record<DefaultMeshSurfaceReplacedEvent>();
    Workspace workspace(bumpyCommandSphere(), testBus.bus.get());
    const std::vector<double> before = workspace.workingPoints();
    const vtkIdType cellsBefore = workspace.working()->polyData->GetNumberOfCells();
    DensifyCommand command(&workspace.module, &workspace.scene, densityService(1.2), 1, workspace.bus);
    command.execute();
    EXPECT_TRUE(command.succeeded());
    // One level splits a triangle into four, so the count is exact and not merely larger.
    EXPECT_EQ(workspace.working()->polyData->GetNumberOfCells(), 4 * cellsBefore);
    EXPECT_EQ(replaced->size(), 1u);
    command.undo();
    EXPECT_EQ(workspace.workingPoints(), before);
}

TEST(MeshEditCommands, UniformRemeshLogsWhenTheSurfaceCapsItsCycles)
{
    // Capturing has to begin before the command runs, or the entry would be written before anyone
    // collects it.
    test::CapturedLog log;
    TestBus testBus;
    // The count follows from the grid: 2 * 220 * (201 - 1) = 88,000, and the log entry has to
    // report the same number.
    auto scan = corpus::sphere(50.0, 201, 220); // 88,000 triangles: at most 2 cycles
    corpus::addScanNoise(scan, 0.3, 0.05, 9u);
    Workspace workspace(scan, testBus.bus.get());
    // The first option is the number of cycles asked for, 3, which the log sets against the 2 that
    // were run. The cap does not make the command fail.
    UniformRemeshCommand command(&workspace.module, &workspace.scene, RemeshOptions{3, 1.5, {}}, workspace.bus);
    command.execute();
    ASSERT_TRUE(command.succeeded());

    const auto records = log.records();
    const auto capped = std::find_if(records.begin(), records.end(),
                                     [](const auto& record) { return record.first == "remesh_cycles_capped"; });
    ASSERT_NE(capped, records.end());
    EXPECT_EQ(capped->second.value("requested"), "3");
    EXPECT_EQ(capped->second.value("run"), "2");
    EXPECT_EQ(capped->second.value("triangles"), "88000");
}

TEST(MeshEditCommands, DensifyRefusesTargetsNoIntegerCanHoldOrTheLimitAllows)
{
    struct Case {
        const char* label;
        double scale; // of a sphere of radius 1
        std::int64_t vertexCount;
    };
    // Far-flung coordinates once overflowed the point count derived from the area; an
    // explicit count above the limit is refused the same way.
    const Case cases[] = {{"coordinates near 1e30", 1e30, 0},
                          {"coordinates near 3e38", 3e38, 0},
                          {"a count of 1e12 points", 20.0, 1000000000000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto sphere = smoothing_test::icosphere(1.0, 2);
        // Scaling the points of a unit sphere after it was built lets one loop serve both the
        // extreme and the ordinary sizes.
        for (vtkIdType i = 0; i < sphere->GetNumberOfPoints(); ++i) {
            double p[3];
            sphere->GetPoint(i, p);
            sphere->GetPoints()->SetPoint(i, p[0] * c.scale, p[1] * c.scale, p[2] * c.scale);
        }
        CommandFixture f(sphere);
        const std::vector<double> before = f.workspace.workingPoints();
        // Shared with the command, which is moved into the manager, so the test can still read the
        // reason after the command has been dropped.
        auto failureKey = std::make_shared<std::string>();
        ASSERT_EQ(
            f.run(std::make_unique<DensifyCommand>(&f.workspace.module, &f.workspace.scene,
                                                   densityService(1.2, c.vertexCount), 0, f.workspace.bus, failureKey)),
            std::optional<bool>(false));
        EXPECT_EQ(*failureKey, "sys_cmd_densify_too_dense");
        EXPECT_EQ(f.workspace.workingPoints(), before);
        EXPECT_TRUE(f.manager.undoStack().empty());
        EXPECT_EQ(std::count(f.log.begin(), f.log.end(), "replaced"), 0);
    }
}

TEST(MeshEditCommands, DensifyJustBelowTheLimitStillRuns)
{
    // A sphere whose area asks for about 1,000 points at 1.2 mm: accepted and met.
    const double radius = std::sqrt(1000.0 * 1.44 / (4.0 * M_PI));
    // The radius is sqrt(1440 / 12.57), about 10.7. The flat facets lie inside the sphere and have
    // less area than it, so the wanted count is worked out from the mesh itself and is merely
    // required to stay above 800.
    CommandFixture f(smoothing_test::icosphere(radius, 1));
    const double wanted = MeshDensityService::pointCountForEdgeLength(
        MeshDensityService{}.analyze(f.workspace.working()->polyData).surfaceArea, 1.2);
    ASSERT_GT(wanted, 800.0);
    auto failureKey = std::make_shared<std::string>();
    ASSERT_EQ(f.run(std::make_unique<DensifyCommand>(&f.workspace.module, &f.workspace.scene, densityService(1.2), 0,
                                                     f.workspace.bus, failureKey)),
              std::optional<bool>(true));
    EXPECT_TRUE(failureKey->empty());
    // The wanted count is a fraction while the mesh has whole points, so a difference of up to one
    // is accepted.
    EXPECT_NEAR(static_cast<double>(f.workspace.working()->polyData->GetNumberOfPoints()), wanted, 1.0);
}

// Compares what an undo entry is counted for with what it keeps. Smoothing leaves the triangles
// alone, so the old points are enough to go back; densifying changes the triangles, so the old
// surface is kept whole.
TEST(MeshEditCommands, HistoryHoldsOnlyReplacedPointsForSmoothingAndTheWholeSurfaceForRemeshing)
{
    struct Held {
        const char* label;
        CommandFactory make;
        bool pointsOnly;
    };
    const Held cases[] = {{"smoothing", smoothing, true}, {"densify", densifyByOneLevel, false}};
    for (const Held& c : cases) {
        SCOPED_TRACE(c.label);
        CommandFixture f;
        // Holding a reference keeps the original alive after it is replaced. Otherwise its address
        // could be reused and the identity checks after undo would prove nothing.
        vtkSmartPointer<vtkPolyData> original = f.workspace.working()->polyData;
        // VTK reports memory sizes in kibibytes, hence the factor of 1024 to compare with the
        // history's bytes.
        const std::size_t wholeSurface = static_cast<std::size_t>(original->GetActualMemorySize()) * 1024u;
        const std::size_t points = static_cast<std::size_t>(original->GetPoints()->GetActualMemorySize()) * 1024u;
        ASSERT_EQ(f.run(c.make(f.workspace, &f.workspace.scene)), std::optional<bool>(true));
        EXPECT_EQ(f.manager.historyBytes(), c.pointsOnly ? points : wholeSurface);

        ASSERT_TRUE(f.manager.undo());
        vtkPolyData* shown = f.workspace.working()->polyData;
        if (c.pointsOnly) {
            // The surface object may be a different one after this undo; it is the points object
            // that has to be the original.
            EXPECT_EQ(shown->GetPoints(), original->GetPoints()) << "the kept points themselves, not a copy";
        } else {
            EXPECT_EQ(shown, original.GetPointer()) << "the kept surface itself, not a copy";
        }
    }
}

// The history's byte count is what bounds it, so an edit must hold no more of a surface than
// it counts: a result whose cells the next edit keeps lives on only as the points that edit
// counted, and one whose cells change is held once, whole, by the next edit.
TEST(MeshEditCommands, ASurfaceTheNextEditReplacesIsHeldOnlyAsTheHistoryCountsIt)
{
    struct Held {
        const char* label;
        CommandFactory make;
        bool keptWhole;
    };
    // The repair used here lifts the points and keeps the cells, so although it is the same kind
    // of command as a real repair it is held as points, like a smoothing.
    const Held cases[] = {{"smoothing", smoothing, false},
                          {"watertight repair moving points", makeWatertight, false},
                          {"densify", densifyByOneLevel, true}};
    for (const Held& c : cases) {
        SCOPED_TRACE(c.label);
        CommandFixture f;
        ASSERT_EQ(f.run(c.make(f.workspace, &f.workspace.scene)), std::optional<bool>(true));
        // A weak pointer does not keep the surface alive and turns null once its last owner lets
        // go, so it reveals whether the history still holds the first result.
        vtkWeakPointer<vtkPolyData> firstResult = f.workspace.working()->polyData.GetPointer();
        const std::size_t firstBytes = f.manager.historyBytes();
        // The second edit replaces the first result. From here on nothing but the history could
        // keep that surface alive.
        ASSERT_EQ(f.run(c.make(f.workspace, &f.workspace.scene)), std::optional<bool>(true));
        ASSERT_NE(f.workspace.working()->polyData.GetPointer(), firstResult.GetPointer());

        // For the edits that keep the cells, the first result must be gone: if it were still held,
        // the history would occupy more memory than it counts.
        EXPECT_EQ(firstResult != nullptr, c.keptWhole);
        if (firstResult) {
            const auto whole = static_cast<std::size_t>(firstResult->GetActualMemorySize()) * 1024u;
            // The first entry's bytes must stay as they were, so the total grows by exactly one
            // whole surface.
            EXPECT_EQ(f.manager.historyBytes(), firstBytes + whole) << "the second edit counts it whole";
        }
    }
}

TEST(MeshEditCommands, UndoOfASmoothingIsRefusedOnceTheSurfaceWasReplacedOutsideTheHistory)
{
    test::CapturedLog log;
    CommandFixture f;
    ASSERT_EQ(f.run(smoothing(f.workspace, &f.workspace.scene)), std::optional<bool>(true));
    auto other = smoothing_test::icosphere(5.0, 1);
    // Sets the surface directly and bypasses the manager, so the history does not learn of it. The
    // points kept by the smoothing belong to another mesh and would not fit these triangles.
    f.workspace.working()->setPolyData(other);

    EXPECT_FALSE(f.manager.undo());
    EXPECT_EQ(f.workspace.working()->polyData.GetPointer(), other.GetPointer()) << "the surface shown is kept";
    // The refused entry stays on the undo stack; the failure is reported through the log and the
    // return value.
    EXPECT_EQ(f.manager.undoStack().size(), 1u);
    const auto records = log.records();
    EXPECT_TRUE(std::any_of(records.begin(), records.end(),
                            [](const auto& record) { return record.first == "command_failed"; }));
}

namespace {

// The array's type, shape and bytes, for comparing surfaces bit for bit.
struct ArrayBytes {
    // The defaults describe a missing array. VTK's type numbers are not negative, so a missing
    // array never equals an existing one, not even an empty one.
    int type = -1;
    int components = 0;
    vtkIdType tuples = 0;
    std::vector<unsigned char> bytes;

    // Comparing bytes is stricter than comparing numbers: 0.0 and -0.0 differ here, and a NaN
    // equals itself if its bits are the same.
    bool operator==(const ArrayBytes& other) const
    {
        return type == other.type && components == other.components && tuples == other.tuples && bytes == other.bytes;
    }
};

ArrayBytes arrayBytes(vtkDataArray* array)
{
    ArrayBytes result;
    if (!array) {
        return result;
    }
    result.type = array->GetDataType();
    result.components = array->GetNumberOfComponents();
    result.tuples = array->GetNumberOfTuples();
    const auto* begin = static_cast<const unsigned char*>(array->GetVoidPointer(0));
    // The number of values already includes the components, so 100 points in single precision give
    // 300 values * 4 = 1,200 bytes. The bytes are copied, so a later edit of the array does not
    // change the snapshot.
    result.bytes.assign(begin, begin + static_cast<std::size_t>(array->GetNumberOfValues()) *
                                           static_cast<std::size_t>(array->GetDataTypeSize()));
    return result;
}

// Everything a smoothing could change or its undo could get wrong: points, polygons and
// the point data, array by array.
struct SurfaceBytes {
    ArrayBytes points;
    ArrayBytes offsets;
    ArrayBytes connectivity;
    // Kept in the order of the surface, so an array that was renamed, moved or lost in an undo
    // makes the comparison fail.
    std::vector<std::pair<std::string, ArrayBytes>> pointData;

    // Takes a deep snapshot, so it stays valid after the surface is replaced or freed. The surface
    // must have points, and each of its point data arrays must have a name, since a string is
    // built from it.
    explicit SurfaceBytes(vtkPolyData* surface)
        : points(arrayBytes(surface->GetPoints()->GetData()))
        , offsets(arrayBytes(surface->GetPolys()->GetOffsetsArray()))
        , connectivity(arrayBytes(surface->GetPolys()->GetConnectivityArray()))
    {
        vtkPointData* data = surface->GetPointData();
        for (int i = 0; i < data->GetNumberOfArrays(); ++i) {
            // GetArray gives null for an array that is not numeric; it is then recorded by name
            // with the defaults of a missing array.
            pointData.emplace_back(data->GetArrayName(i), arrayBytes(data->GetArray(i)));
        }
    }

    bool operator==(const SurfaceBytes& other) const
    {
        return points == other.points && offsets == other.offsets && connectivity == other.connectivity &&
               pointData == other.pointData;
    }
};

// Twice: undoes every recorded edit, then redoes them all; each step must show exactly the
// bytes of the state it returns to (states[0] is the surface before the first edit).
void undoAndRedoThroughEveryState(CommandFixture& f, const std::vector<SurfaceBytes>& states)
{
    // The number of recorded edits, one less than the number of states. The caller must have all
    // of them applied; with three states a cycle undoes to 1 and 0, then redoes to 1 and 2, and so
    // ends where it began.
    const int last = static_cast<int>(states.size()) - 1;
    for (int cycle = 0; cycle < 2; ++cycle) {
        SCOPED_TRACE(cycle);
        for (int state = last - 1; state >= 0; --state) {
            // A fatal assertion leaves this helper but not the test that called it, and it is
            // allowed here because the function returns void.
            ASSERT_TRUE(f.manager.undo());
            EXPECT_TRUE(SurfaceBytes(f.workspace.working()->polyData) == states[static_cast<std::size_t>(state)])
                << "undone to state " << state;
        }
        for (int state = 1; state <= last; ++state) {
            ASSERT_TRUE(f.manager.redo());
            EXPECT_TRUE(SurfaceBytes(f.workspace.working()->polyData) == states[static_cast<std::size_t>(state)])
                << "redone to state " << state;
        }
    }
}

} // namespace

// A noisy leg scan with open ends, holes, a pinch and a folded triangle, carrying a per-point
// quality array as scanners hand over, with its points in single precision (as read from a
// scan file) and in double precision: two smoothings through the manager, then every undo
// and redo shows exactly the bytes of the state it returns to. Each smoothing keeps only the
// points it replaced, in the mesh's own precision, and its result runs over the very cell
// buffers of the surface it replaced.
TEST(MeshEditCommands, SmoothingsOfAScanKeepPointsInTheirPrecisionAndUndoAndRedoBitForBit)
{
    for (const int type : {VTK_FLOAT, VTK_DOUBLE}) {
        SCOPED_TRACE(type == VTK_FLOAT ? "float points" : "double points");
        auto scan = corpus::legWithAwkwardHoles(7u).mesh;
        corpus::addScanNoise(scan, 0.3, 0.25, 19u);
        // The conversion comes before the quality array is made and attached, so the array is
        // sized for and added to the mesh that is really used.
        scan = corpus::withPointType(scan, type);
        auto quality = vtkSmartPointer<vtkFloatArray>::New();
        quality->SetName("quality");
        quality->SetNumberOfTuples(scan->GetNumberOfPoints());
        for (vtkIdType i = 0; i < scan->GetNumberOfPoints(); ++i) {
            // The values repeat from 0 to 96/97 and differ between neighbouring points, so an
            // array that was shifted or shuffled would not compare equal.
            quality->SetValue(i, static_cast<float>(i % 97) / 97.0f);
        }
        scan->GetPointData()->AddArray(quality);
        // Three coordinates per point at the width of the chosen type: 10,000 points take 120,000
        // bytes as float and 240,000 as double. An entry stored in the wrong precision would
        // therefore miss the bounds below by a factor of two.
        const std::size_t pointBytes = static_cast<std::size_t>(scan->GetNumberOfPoints()) * 3u *
                                       (type == VTK_FLOAT ? sizeof(float) : sizeof(double));
        CommandFixture f(scan);
        // Index 0 is the surface as the workspace holds it, before any edit; each smoothing
        // appends the state it produced.
        std::vector<SurfaceBytes> states{SurfaceBytes(f.workspace.working()->polyData)};
        for (int i = 0; i < 2; ++i) {
            vtkPolyData* before = f.workspace.working()->polyData;
            // Weak pointers, so the test does not keep the cell buffers alive itself. If the
            // result ran over copies and the old buffers were freed, these would turn null and the
            // comparison would fail.
            vtkWeakPointer<vtkDataArray> connectivity = before->GetPolys()->GetConnectivityArray();
            vtkWeakPointer<vtkDataArray> offsets = before->GetPolys()->GetOffsetsArray();
            const std::size_t heldBefore = f.manager.historyBytes();
            ASSERT_EQ(f.run(smoothing(f.workspace, &f.workspace.scene)), std::optional<bool>(true));
            vtkPolyData* after = f.workspace.working()->polyData;
            states.emplace_back(after);
            // A smoothing that moved nothing would make the undo checks below pass trivially, so
            // each state has to differ from the one before it.
            ASSERT_FALSE(states.back().points == states[states.size() - 2].points)
                << "smoothing " << i << " moved points";
            EXPECT_EQ(after->GetPoints()->GetDataType(), type);
            EXPECT_EQ(after->GetPolys()->GetConnectivityArray(), connectivity.GetPointer()) << "cells not copied";
            EXPECT_EQ(after->GetPolys()->GetOffsetsArray(), offsets.GetPointer()) << "cells not copied";
            // The history only grows here, so the difference is what this one smoothing added. It
            // must cover the raw coordinates, and the 4,096 bytes above them are slack for
            // overhead.
            const std::size_t held = f.manager.historyBytes() - heldBefore;
            EXPECT_GE(held, pointBytes);
            EXPECT_LT(held, pointBytes + 4096u) << "only the replaced points, in the mesh's precision";
        }
        ASSERT_EQ(f.manager.undoStack().size(), 2u);

        undoAndRedoThroughEveryState(f, states);
    }
}

namespace {

// Stands in for a repair that changes a few cells: takes out the triangle in the middle.
vtkSmartPointer<vtkPolyData> withoutMiddleTriangle(vtkPolyData* input, const std::function<void(int)>&)
{
    auto output = mesh::deepCopyPolyData(input);
    // DeleteCell works on the cell table that BuildCells creates and merely marks the cell;
    // RemoveDeletedCells then takes the marked cell out of the polygons. The points stay,
    // including any that the triangle alone used. With 101 triangles, cell 50 goes.
    output->BuildCells();
    output->DeleteCell(output->GetNumberOfCells() / 2);
    output->RemoveDeletedCells();
    return output;
}

vtkSmartPointer<vtkPolyData> exportRepair(vtkPolyData* input, const std::function<void(int)>& progress)
{
    return CncWatertightExportStrategy().makeWatertight(input, progress);
}

} // namespace

// A noisy leg scan with holes: the export strategy's watertight repair twice, then two
// repairs that each take out one triangle, through the manager. The first repair adds
// normals and renumbers the scan, which is kept whole; the second, of the closed surface,
// moves and rewinds scattered points and triangles and is kept as those; each small repair
// as the triangle it took out. Every undo and redo shows exactly the bytes of the state it
// returns to, and the byte bound still drops the oldest entry with its message.
TEST(MeshEditCommands, RepairsOfAScanUndoAndRedoBitForBitAndHoldOnlyWhatTheyChanged)
{
    auto scan = corpus::legWithAwkwardHoles(7u).mesh;
    corpus::addScanNoise(scan, 0.3, 0.25, 19u);
    CommandFixture f(scan);
    // Subscribed before the first edit, so the single event expected at the end also shows that
    // nothing was dropped earlier.
    auto dropped = f.testBus.record<core::HistoryEntriesDroppedEvent>();
    std::vector<SurfaceBytes> states{SurfaceBytes(f.workspace.working()->polyData)};
    struct Repair {
        MakeWatertightCommand::WatertightRepair run;
        // The most the history may hold for it, in parts of the surface (0: whole).
        std::size_t heldPart;
    };
    // A part of 4 means the entry must take less than a quarter of the surface it replaced, and 50
    // less than a fiftieth. The order is essential: the second export repair is cheap to keep
    // because it starts from the surface the first one closed.
    const Repair repairs[] = {{exportRepair, 0}, {exportRepair, 4}, {withoutMiddleTriangle, 50},
                              {withoutMiddleTriangle, 50}};
    for (const Repair& repair : repairs) {
        const std::size_t heldBefore = f.manager.historyBytes();
        // Measured before the run, while the surface about to be replaced is still the working
        // one.
        const auto replacedBytes =
            static_cast<std::size_t>(f.workspace.working()->polyData->GetActualMemorySize()) * 1024u;
        ASSERT_EQ(f.run(std::make_unique<MakeWatertightCommand>(&f.workspace.module, &f.workspace.scene, repair.run,
                                                                f.workspace.bus)),
                  std::optional<bool>(true));
        states.emplace_back(f.workspace.working()->polyData);
        ASSERT_FALSE(states.back() == states[states.size() - 2]);
        // These are unsigned sizes, so the difference is meaningful only while no entry is dropped
        // during the run; the count of four entries after the loop confirms that.
        const std::size_t held = f.manager.historyBytes() - heldBefore;
        if (repair.heldPart == 0) {
            EXPECT_EQ(held, replacedBytes) << "repair " << states.size() - 1 << " keeps the surface whole";
        } else {
            EXPECT_LT(held, replacedBytes / repair.heldPart) << "repair " << states.size() - 1;
        }
    }
    ASSERT_EQ(f.manager.undoStack().size(), 4u);

    undoAndRedoThroughEveryState(f, states);

    // One byte below the current total forces exactly one drop: the oldest entry holds a whole
    // surface, so losing it brings the history well under the limit.
    f.manager.setHistoryByteLimit(f.manager.historyBytes() - 1);
    EXPECT_EQ(f.manager.undoStack().size(), 3u);
    EXPECT_LE(f.manager.historyBytes(), f.manager.historyByteLimit());
    ASSERT_EQ(dropped->size(), 1u);
    EXPECT_EQ((*dropped)[0].droppedCount, 1);
    EXPECT_EQ((*dropped)[0].messageKey, "history_oldest_dropped");
    // The helper left all four edits applied, so three undos pass through states 3, 2 and 1. State
    // 0, the scan before any repair, can no longer be reached. Dropping the oldest entry must not
    // disturb what the remaining ones restore.
    for (int state = 3; state >= 1; --state) {
        ASSERT_TRUE(f.manager.undo());
        EXPECT_TRUE(SurfaceBytes(f.workspace.working()->polyData) == states[static_cast<std::size_t>(state)]);
    }
    EXPECT_FALSE(f.manager.undo()) << "the oldest entry, the first export repair, was dropped";
}
