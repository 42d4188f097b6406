/*
 * Drives the flatten handler through its events and checks its answers, the template image it
 * keeps and the PNG it saves. A generate request starts a task, and its result waits in a manual
 * dispatcher until the test runs the queue, which is when the handler publishes the ready event
 * and stops being busy. Save requests are answered at once from the kept image. The fixture
 * records the started, ready and saved events, so the tests can check counts and order as well as
 * content.
 */
#include "tools/shellfeatures/flatten/HsdFlattenHandler.h"

#include "ScanCorpus.h"
#include "mesh/ExportGate.h"
#include "mesh/MeshHandler.h"
#include "mesh/commands/CommandTestSupport.h"
#include "support/ManualDispatcher.h"
#include "support/TestEnvironment.h"
#include "tools/shellfeatures/flatten/FlattenEvents.h"
#include "workspace/WorkspaceEvents.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::tools::shellfeatures;
using namespace commandtest;

namespace {

vtkSmartPointer<vtkPolyData> flattenHandlerTestShell()
{
    auto shell = corpus::helmetShell(100.0, 94.0, 12, 48);
    corpus::addScanNoise(shell, 0.2, 0.2, 61u);
    return shell;
}

// Holds the handler with all it depends on. The handler is declared after the bus, workspace and
// dispatcher it points to, so it is built after them and destroyed before them.
class HsdFlattenHandlerTest : public ::testing::Test {
protected:
    // The surface is a parameter so that a derived fixture can start without a mesh. The default
    // argument builds a new shell for each test.
    explicit HsdFlattenHandlerTest(vtkSmartPointer<vtkPolyData> surface = flattenHandlerTestShell())
        : workspace(surface, events.bus.get())
        , handler(HsdFlattenHandlerDeps{events.bus.get(), &workspace.module, &dispatcher, {}})
    {
        test::guiApp();
        handler.subscribeToEvents();
        handler.subscribeToEvents(); // a second call must not subscribe twice
    }

    // The order matters: the request starts the task, waitForTask blocks until the work is done,
    // and runAll delivers the result. Without runAll no ready event comes and the handler stays
    // busy.
    void generateAndWait(HsdFlattenGenerateRequestedEvent request = {})
    {
        events.bus->publish(request);
        handler.waitForTask();
        dispatcher.runAll();
    }

    // Needs no waiting, because the answer is recorded before publish returns. If no answer was
    // ever recorded, a default event is returned.
    HsdFlattenSavedEvent save(const QString& path)
    {
        events.bus->publish(HsdFlattenSaveRequestedEvent{path.toStdString()});
        return saved->empty() ? HsdFlattenSavedEvent{} : saved->back();
    }

    TestBus events;
    Workspace workspace;
    test::ManualDispatcher dispatcher;
    HsdFlattenHandler handler;
    // The recorders subscribe while the members are initialised, before the constructor body
    // subscribes the handler, so they are listening before the first request.
    std::shared_ptr<std::vector<HsdFlattenStartedEvent>> started = events.record<HsdFlattenStartedEvent>();
    std::shared_ptr<std::vector<HsdFlattenReadyEvent>> ready = events.record<HsdFlattenReadyEvent>();
    std::shared_ptr<std::vector<HsdFlattenSavedEvent>> saved = events.record<HsdFlattenSavedEvent>();
    // Deleted with its contents when the fixture is destroyed.
    QTemporaryDir folder;
};

// Test fixtures are built without arguments, so the null surface needs a class of its own.
class HsdFlattenHandlerWithoutMeshTest : public HsdFlattenHandlerTest {
protected:
    HsdFlattenHandlerWithoutMeshTest()
        : HsdFlattenHandlerTest(nullptr)
    { }
};

} // namespace

TEST_F(HsdFlattenHandlerTest, GenerateKeepsATemplateThatSavesAsA300DpiPng)
{
    generateAndWait();
    ASSERT_EQ(started->size(), 1u);
    ASSERT_EQ(ready->size(), 1u);
    const HsdFlattenReadyEvent& result = ready->front();
    ASSERT_TRUE(result.ok) << result.statusKey;
    EXPECT_EQ(result.statusKey, "hsd_flatten_status_ready");
    EXPECT_GT(result.widthMm, 150.0);
    EXPECT_GT(result.meanDistortionPercent, 0.0);
    EXPECT_FALSE(result.preview.isNull());
    EXPECT_FALSE(handler.busy());

    const QString path = folder.filePath("pattern.png");
    const HsdFlattenSavedEvent written = save(path);
    EXPECT_TRUE(written.ok);
    EXPECT_EQ(written.statusKey, "hsd_flatten_status_saved");
    EXPECT_EQ(written.path, path.toStdString());
    const QImage reread(path);
    ASSERT_FALSE(reread.isNull());
    EXPECT_EQ(reread.size(), handler.lastImage().size());
    // 300 dots per inch is 300 / 0.0254 = 11811.02 dots per metre. PNG stores whole numbers, hence
    // the tolerance of 1.
    EXPECT_NEAR(reread.dotsPerMeterX(), 11811, 1);

    // A save to a folder that does not exist must fail and must not create the folder.
    const HsdFlattenSavedEvent refused = save(folder.filePath("missing-folder/pattern.png"));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.statusKey, "hsd_flatten_err_save");
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("missing-folder")));
}

TEST_F(HsdFlattenHandlerTest, RequestWhileBusyIsDroppedAndTeardownCancelsAndClears)
{
    events.bus->publish(HsdFlattenGenerateRequestedEvent{});
    events.bus->publish(HsdFlattenGenerateRequestedEvent{}); // dropped: no event at all
    // Sent while the first run is still pending: the teardown cancels it, yet the run still
    // answers with a ready event that carries the cancelled key.
    events.bus->publish(workspace::WorkspaceTeardownEvent{});
    handler.waitForTask();
    // The task is over, but its result is still queued in the dispatcher.
    EXPECT_TRUE(handler.busy()); // until the result is handled on the GUI thread
    dispatcher.runAll();
    EXPECT_EQ(started->size(), 1u);
    ASSERT_EQ(ready->size(), 1u);
    EXPECT_FALSE(ready->front().ok);
    EXPECT_EQ(ready->front().statusKey, "hsd_flatten_err_cancelled");
    EXPECT_FALSE(handler.busy());

    // The cancel belongs to the run it hit, so a new request has to succeed.
    generateAndWait();
    ASSERT_EQ(ready->size(), 2u);
    ASSERT_TRUE(ready->back().ok);
    // With nothing running, the teardown drops the kept template, so the save that follows finds
    // nothing.
    events.bus->publish(workspace::WorkspaceTeardownEvent{});
    const HsdFlattenSavedEvent afterTeardown = save(folder.filePath("after.png"));
    EXPECT_FALSE(afterTeardown.ok);
    EXPECT_EQ(afterTeardown.statusKey, "hsd_flatten_err_nothing");
}

// A run that fails on its input discards the template of the run before it. A cancelled run
// differs: it keeps the earlier one.
TEST_F(HsdFlattenHandlerTest, FailedGenerateLeavesNothingToSave)
{
    generateAndWait();
    ASSERT_TRUE(ready->back().ok);
    // The working mesh becomes a single open sheet: no wall behind its faces.
    workspace.module.meshHandler()->setMesh("default", mesh::Mesh(corpus::openDome(94.0, 10, 40)));
    generateAndWait();
    ASSERT_EQ(ready->size(), 2u);
    EXPECT_FALSE(ready->back().ok);
    EXPECT_EQ(ready->back().statusKey, "hsd_flatten_err_no_inner");
    EXPECT_EQ(ready->back().widthMm, 0.0);
    EXPECT_EQ(save(folder.filePath("none.png")).statusKey, "hsd_flatten_err_nothing");
}

// The answer comes inside publish, with no task to wait for and no queue to run, and no started
// event precedes it.
TEST_F(HsdFlattenHandlerWithoutMeshTest, WithoutAModelAnswersAtOnceWithoutStarting)
{
    events.bus->publish(HsdFlattenGenerateRequestedEvent{});
    EXPECT_TRUE(started->empty());
    ASSERT_EQ(ready->size(), 1u);
    EXPECT_FALSE(ready->front().ok);
    EXPECT_EQ(ready->front().statusKey, "hsd_flatten_err_no_mesh");
    EXPECT_FALSE(handler.busy());
    const HsdFlattenSavedEvent nothing = save(folder.filePath("x.png"));
    EXPECT_FALSE(nothing.ok);
    EXPECT_EQ(nothing.statusKey, "hsd_flatten_err_nothing");
    // The path is echoed even when there is nothing to save.
    EXPECT_EQ(nothing.path, folder.filePath("x.png").toStdString());
}

TEST_F(HsdFlattenHandlerTest, ProgressComesInPercentBeforeTheResult)
{
    // Both event kinds go into one list, which makes their relative order testable.
    std::vector<std::string> order;
    events.bus->subscribe<HsdFlattenProgressEvent>(
        [&order](HsdFlattenProgressEvent& e) { order.push_back(std::to_string(e.percent)); });
    events.bus->subscribe<HsdFlattenReadyEvent>([&order](HsdFlattenReadyEvent&) { order.push_back("ready"); });
    generateAndWait();
    ASSERT_TRUE(ready->back().ok);
    ASSERT_GE(order.size(), 5u);
    EXPECT_EQ(order.front(), "0");
    EXPECT_EQ(order[order.size() - 2], "100");
    EXPECT_EQ(order.back(), "ready");
    std::vector<int> percents;
    // Stops before the last entry, because "ready" is not a number and stoi would throw on it.
    for (std::size_t i = 0; i + 1 < order.size(); ++i)
        percents.push_back(std::stoi(order[i]));
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
}

TEST_F(HsdFlattenHandlerTest, CancelStopsTheRunAndLeavesTheModelAndTheEarlierTemplate)
{
    generateAndWait();
    ASSERT_TRUE(ready->back().ok);
    // Compared by content after the cancelled run, so a changed pixel or size would be noticed.
    const QImage earlier = handler.lastImage();

    // A shell large enough that the run is still going when the cancel arrives.
    auto big = corpus::helmetShell(100.0, 94.0, 120, 480);
    // 120 x 480 is a hundred times the 12 x 48 of the usual test shell, and the 400 iterations
    // requested below lengthen the run further.
    corpus::addScanNoise(big, 0.2, 0.2, 62u);
    workspace.module.meshHandler()->setMesh("default", mesh::Mesh(big));
    vtkPolyData* model = workspace.module.meshHandler()->getMesh("default")->polyData;
    // Read after setMesh, so any later change VTK registers on the surface or its points would
    // raise it.
    const vtkMTimeType modelTime = model->GetMTime();
    HsdFlattenGenerateRequestedEvent slow;
    slow.unwrapIterations = 400;
    events.bus->publish(slow);
    EXPECT_TRUE(handler.busy());
    events.bus->publish(HsdFlattenCancelRequestedEvent{});
    handler.waitForTask();
    dispatcher.runAll();
    ASSERT_EQ(ready->size(), 2u);
    EXPECT_FALSE(ready->back().ok);
    EXPECT_EQ(ready->back().statusKey, "hsd_flatten_err_cancelled");
    EXPECT_FALSE(handler.busy());
    EXPECT_EQ(handler.lastImage(), earlier) << "the template of the run before stays";
    EXPECT_EQ(model->GetMTime(), modelTime) << "the working mesh is not touched";
    // The kept image is not just readable; it can still be saved after the cancel.
    EXPECT_EQ(save(folder.filePath("earlier.png")).statusKey, "hsd_flatten_status_saved");

    // A cancel while nothing runs does not stop the next run.
    events.bus->publish(HsdFlattenCancelRequestedEvent{});
    // The small shell returns, so that this last run can finish and show that the idle cancel left
    // no trace.
    workspace.module.meshHandler()->setMesh("default", mesh::Mesh(flattenHandlerTestShell()));
    generateAndWait();
    ASSERT_EQ(ready->size(), 3u);
    EXPECT_TRUE(ready->back().ok) << ready->back().statusKey;
}

TEST_F(HsdFlattenHandlerTest, AShellInPiecesIsRefusedWithItsCount)
{
    auto twoHelmets = corpus::twoShells(flattenHandlerTestShell(), flattenHandlerTestShell());
    vtkPoints* points = twoHelmets->GetPoints();
    // The second half of the points belongs to the second helmet. Moving it by 400 takes its x
    // range from about -100..100 to 300..500, which leaves a gap of about 200 between the two.
    for (vtkIdType i = points->GetNumberOfPoints() / 2; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        points->SetPoint(i, p[0] + 400.0, p[1], p[2]);
    }
    workspace.module.meshHandler()->setMesh("default", mesh::Mesh(twoHelmets));
    generateAndWait();
    ASSERT_EQ(ready->size(), 1u);
    EXPECT_FALSE(ready->back().ok);
    EXPECT_EQ(ready->back().statusKey, "hsd_flatten_err_pieces");
    EXPECT_EQ(ready->back().shellPieces, 2);
}

// The flatten step reads the helmet's shell, the one the validate step measures, never the head
// scan beside it; and where it refuses it calls the shell closed or open exactly as the export
// gate's measure does.
TEST_F(HsdFlattenHandlerTest, TheHelmetShellIsFlattenedAndJudgedByTheExportGatesMeasure)
{
    auto headScan = corpus::openDome(80.0, 30, 90); // open at the neck: no inner wall of its own
    // The head scan stays in place through the whole loop. On its own it gives the no-inner
    // answer, so the ready answer of the first case can come only from the helmet shell.
    workspace.module.meshHandler()->setMesh("default", mesh::Mesh(headScan));
    struct Case {
        const char* name;
        vtkSmartPointer<vtkPolyData> shell;
        const char* answer;
    };
    const Case cases[] = {
        {"closed helmet shell", flattenHandlerTestShell(), "hsd_flatten_status_ready"},
        {"one skin, not volumised", corpus::openDome(90.0, 30, 90), "hsd_flatten_err_no_inner"},
        {"closed, without an inner wall", corpus::ellipsoid(70.0, 85.0, 75.0, 30, 60), "hsd_flatten_err_no_wall_pair"},
    };
    mesh::SolidMeasureOptions edgesOnly;
    // The comparison is about open or closed borders, so the crossings part of the measure is
    // switched off.
    edgesOnly.crossings = false;
    for (const Case& c : cases) {
        workspace.module.meshHandler()->setMesh("helmetShell", mesh::Mesh(c.shell));
        // Drops the answer of the case before, so that the size check and back() refer to this
        // run.
        ready->clear();
        generateAndWait();
        ASSERT_EQ(ready->size(), 1u) << c.name;
        const std::string& answer = ready->back().statusKey;
        EXPECT_EQ(answer, c.answer) << c.name;
        const bool gateClosed = mesh::measureSolid(c.shell, edgesOnly).closed();
        // Ties each refusal to the gate: "no inner wall" has to mean open, and "no wall pair" has
        // to mean closed. The shell that flattens passes through neither check.
        if (answer == "hsd_flatten_err_no_inner")
            EXPECT_FALSE(gateClosed) << c.name << ": the page would call a closed shell open";
        if (answer == "hsd_flatten_err_no_wall_pair")
            EXPECT_TRUE(gateClosed) << c.name << ": the page would call an open shell closed";
    }
    // Without a helmet shell the working mesh is read, as before.
    workspace.module.meshHandler()->removeMesh("helmetShell");
    // The head scan is now the one mesh left to read, and being open it gives the no-inner answer.
    ready->clear();
    generateAndWait();
    ASSERT_EQ(ready->size(), 1u);
    EXPECT_EQ(ready->back().statusKey, "hsd_flatten_err_no_inner");
}
