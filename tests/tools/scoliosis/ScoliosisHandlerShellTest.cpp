/*
 * Drives the brace shell build and the mould export from request to written file, through the same
 * bus events for every case. A request starts a background job, its result waits in the manual
 * dispatcher, and settling hands it over, so a test can cancel, edit or tear down in between at a
 * known moment. The outcome is read from recorded events, from the undo history, from the address
 * of the working mesh and from the files read back. The history is held while a shell is built,
 * and a shell counts as current only until the scan returns or the design changes.
 */
#include "ScanCorpus.h"
#include "ScoliosisHandlerFixture.h"
#include "core/commands/CommandManager.h"
#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "mesh/ExportGate.h"
#include "mesh/Mesh.h"
#include "mesh/commands/CommandTestSupport.h"
#include "torso/design/BraceMetrics.h"
#include "torso/analysis/CodeBuiltTorso.h"
#include "support/ManualDispatcher.h"
#include "support/StlCrossingReading.h"
#include "support/StlSolidReading.h"
#include "support/StlWallReading.h"
#include "support/TestEnvironment.h"
#include "tools/scoliosis/ScoliosisEvents.h"
#include "tools/scoliosis/ScoliosisHandler.h"
#include "tools/scoliosis/ScoliosisJobs.h"
#include "viewport/InputEvents.h"
#include "workspace/WorkspaceEvents.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <vtkPolyData.h>
#include <vtkSTLReader.h>

#include <cmath>

using namespace fendral;
using namespace fendral::scoliosis;

namespace scoliosis_shell_handler_test {
namespace {

std::string tr(const char* key)
{
    return core::Lang::s(key).toStdString();
}

// A text shorter than the start simply compares unequal: "ab" against "abc" gives false. An empty
// start matches every text.
bool startsWith(const std::string& text, const std::string& start)
{
    return text.compare(0, start.size(), start) == 0;
}

// An upright code-built torso, aligned by the three required picks, analysed and designed
// automatically on the final step, driven by the events the panel and the view send.
class ScoliosisShellHandlerTest : public ::testing::Test {
protected:
    // The recorders are set up before the handler exists, so nothing it publishes is missed. No
    // renderer is given to the handler here.
    ScoliosisShellHandlerTest()
        : workspace(fixture::buildTorso(shape()), events.bus.get())
        , history(events.bus.get())
        , statuses(events.record<ScoliosisStepStatusEvent>())
        , shellBusy(events.record<ScoliosisShellBusyEvent>())
        , built(events.record<ScoliosisShellBuiltEvent>())
        , metrics(events.record<ScoliosisBraceMetricsReadyEvent>())
        , exported(events.record<ScoliosisExportedEvent>())
        , validations(events.record<ScoliosisValidationEvent>())
        , designs(events.record<ScoliosisDesignChangedEvent>())
    {
        test::guiApp(); // the letters' outlines come from the system font
        ScoliosisHandlerDeps deps;
        deps.bus = events.bus.get();
        deps.commandManager = &history;
        deps.meshModule = &workspace.module;
        deps.sceneView = &workspace.scene;
        deps.dispatcher = &dispatcher;
        handler = std::make_unique<ScoliosisHandler>(deps);
        handler->subscribeEvents();
    }

    // Static and without state, so it can serve the constructor's initialiser list, and the
    // landmarks computed from a second call lie on the same torso as the mesh.
    static fixture::TorsoShape shape()
    {
        fixture::TorsoShape s;
        // A sine over the height: 0 at z = 110, 20 at z = 335, where the argument is π/2, and 0
        // again at z = 560.
        s.grooveX = [](double z) { return 20.0 * std::sin(M_PI * (z - 110.0) / 450.0); };
        return s;
    }

    void step(const char* key) { events.bus->publish(workspace::WorkflowStepEnteredEvent{"Scoliosis", key}); }

    // Aligned, analysed and designed; the final step is on screen.
    void designed()
    {
        step("spine_alignment");
        // The torso was built without a pose, so the upright landmarks can be picked as they are.
        scoliosis_handler_fixture::pickRequiredLandmarks(*events.bus, fixture::torsoLandmarks(shape()));
        step("scoliosis_analysis");
        step("scoliosis_final");
        settle();
        ASSERT_TRUE(handler->designResults().computed()) << handler->designResults().mould.error;
    }

    // Lets every started job end and hands its results to the GUI side.
    void settle()
    {
        // A delivered result may start the next job, as a finished design starts a waiting shell,
        // so waiting and delivering alternate, for at most 40 rounds. Waiting comes first: only
        // when the workers are done does an empty task queue mean that nothing more will arrive.
        // Nothing is asserted here, so callers check the result they need.
        for (int round = 0; round < 40; ++round) {
            handler->designJobs().waitForWorker();
            handler->jobs().wait(ScoliosisJobKind::shell);
            handler->jobs().wait(ScoliosisJobKind::mouldExport);
            if (!dispatcher.hasTasks() && !handler->designJobs().running())
                return;
            dispatcher.runAll();
        }
    }

    // Searches the whole record, not just its end, because a progress text is soon followed by
    // later ones. Texts of other steps do not count.
    bool statusSaid(const std::string& textStart) const
    {
        for (const auto& s : *statuses) {
            if (s.step == 7 && startsWith(s.text, textStart))
                return true;
        }
        return false;
    }

    // Asked anew each time, since a build, an undo or a redo puts another mesh in place. Tests
    // compare the returned address with an earlier one to see whether the mesh was exchanged.
    vtkPolyData* working() const { return workspace.working()->polyData; }

    // The order of the members matters: the handler is given pointers to the bus, the workspace,
    // the history and the dispatcher, so it is declared after them and destroyed before them.
    commandtest::TestBus events;
    commandtest::Workspace workspace;
    core::CommandManager history;
    test::ManualDispatcher dispatcher;
    std::shared_ptr<std::vector<ScoliosisStepStatusEvent>> statuses;
    std::shared_ptr<std::vector<ScoliosisShellBusyEvent>> shellBusy;
    std::shared_ptr<std::vector<ScoliosisShellBuiltEvent>> built;
    std::shared_ptr<std::vector<ScoliosisBraceMetricsReadyEvent>> metrics;
    std::shared_ptr<std::vector<ScoliosisExportedEvent>> exported;
    std::shared_ptr<std::vector<ScoliosisValidationEvent>> validations;
    std::shared_ptr<std::vector<ScoliosisDesignChangedEvent>> designs;
    std::unique_ptr<ScoliosisHandler> handler;
    QTemporaryDir dir;
};

// Follows one shell through its whole life: built, exported, undone, redone and at last made stale
// by an edit. Each stage checks that the export is open or closed to match.
TEST_F(ScoliosisShellHandlerTest, TheShellIsOneUndoableCommandItsStlReadsBackAndUndoAsksForANewShell)
{
    designed();
    vtkPolyData* scan = working();
    const std::size_t entries = history.undoStack().size();

    events.bus->publish(ScoliosisShellBuildRequestedEvent{});
    // The result is handed over only by the settle below, so the checks up to there see a running
    // build however fast the worker is.
    ASSERT_TRUE(handler->shellRunning());
    ASSERT_FALSE(shellBusy->empty());
    EXPECT_TRUE(shellBusy->back().busy);
    EXPECT_TRUE(history.isBusy()) << "the history is held while the job runs";
    // A second request and a design edit while it runs change nothing.
    events.bus->publish(ScoliosisShellBuildRequestedEvent{});
    EXPECT_EQ(statuses->back().text, tr("scs_shell_already_running"));
    BraceDesign edited = handler->design();
    // The copy differs from the handler's design in the wall alone. It is refused while the job
    // runs, and the same copy is published again at the end, where it must be accepted and make
    // the shell stale.
    edited.shell.wall += 1.0;
    events.bus->publish(ScoliosisDesignEditEvent{edited, true});
    EXPECT_EQ(statuses->back().text, tr("scs_shell_already_running"));
    EXPECT_FALSE(handler->design() == edited);
    settle();

    ASSERT_EQ(built->size(), 1u) << (statuses->empty() ? "" : statuses->back().text);
    EXPECT_FALSE(handler->shellRunning());
    EXPECT_FALSE(shellBusy->back().busy);
    EXPECT_FALSE(history.isBusy());
    // The text is a format with placeholders, so only the part before its first percent sign can
    // be looked for: "Stage %1 of %2" would be searched as "Stage ".
    EXPECT_TRUE(statusSaid(core::Lang::s("scs_shell_progress").section('%', 0, 0).toStdString()))
        << "the stages are reported";
    ASSERT_EQ(history.undoStack().size(), entries + 1);
    EXPECT_EQ(history.undoStack().back()->name(), "ScoliosisShellCommand");
    EXPECT_NE(working(), scan);
    EXPECT_EQ(working()->GetNumberOfCells(), built->back().triangles);
    EXPECT_TRUE(handler->shellIsCurrent());
    ASSERT_NE(handler->shellMetrics(), nullptr);
    EXPECT_GT(handler->shellMetrics()->massG, 0.0);
    ASSERT_FALSE(metrics->empty());
    EXPECT_DOUBLE_EQ(metrics->back().massG, handler->shellMetrics()->massG);
    // Closed means that no edge belongs to a single triangle. The mesh is measured here, and both
    // events must agree with that measurement.
    EXPECT_EQ(metrics->back().closed, countBoundaryEdges(working()) == 0);
    EXPECT_EQ(metrics->back().closed, built->back().closed);

    const QString stl = dir.filePath(QStringLiteral("brace.stl"));
    events.bus->publish(ScoliosisExportRequestedEvent{stl.toStdString()});
    ASSERT_FALSE(validations->back().stlExportBlocked) << "a current, closed shell may be exported";
    ASSERT_FALSE(exported->empty());
    EXPECT_EQ(exported->back().kind, "shell");
    // The export gate decides: a shell it passes is written and the status names what it
    // measured; one it fails (this builder's shell has crossing triangles) is refused with the
    // reasons and no file is written.
    // The status names the wall the builder made: the design's edge wall to its body wall.
    // The wall rays are measured against the wall it was built with, as the handler's gate does.
    mesh::ExportExpectations brace;
    brace.wall = {handler->design().shell.edgeWall, handler->design().shell.wall};
    brace.builtWall = brace.wall;
    // The test works out the verdict itself, with the wall range the handler uses, and then
    // requires the handler to have gone the same way. Both branches are valid outcomes; what may
    // not happen is a file without a pass or a refusal without its reasons.
    const mesh::ExportVerdict verdict = mesh::checkForExport(working(), brace);
    if (!verdict.passed()) {
        EXPECT_FALSE(exported->back().ok);
        EXPECT_EQ(
            statuses->back().text,
            core::Lang::s("export_gate_refused_fmt").arg(verdict.failures.join(QStringLiteral("; "))).toStdString());
        EXPECT_FALSE(QFile::exists(stl));
    } else {
        EXPECT_TRUE(exported->back().ok);
        EXPECT_EQ(statuses->back().text,
                  core::Lang::s("scs_stl_written_measured_fmt").arg(stl, verdict.summary).toStdString());
        // An STL file stores each triangle with its own three corners. The reader merges equal
        // points by default, and without that every edge would count as a boundary edge.
        auto reader = vtkSmartPointer<vtkSTLReader>::New();
        reader->SetFileName(stl.toUtf8().constData());
        reader->Update();
        EXPECT_EQ(reader->GetOutput()->GetNumberOfCells(), working()->GetNumberOfCells());
        EXPECT_EQ(countBoundaryEdges(reader->GetOutput()), 0) << "the file holds the closed shell";
    }

    ASSERT_TRUE(history.undo());
    EXPECT_FALSE(handler->shellIsCurrent()) << "the scan is back";
    EXPECT_EQ(handler->shellMetrics(), nullptr);
    EXPECT_TRUE(validations->back().stlExportBlocked);
    // The count is taken before the refused request, because the successful or refused export from
    // above is already in the record.
    const std::size_t exports = exported->size();
    events.bus->publish(ScoliosisExportRequestedEvent{dir.filePath(QStringLiteral("again.stl")).toStdString()});
    EXPECT_EQ(statuses->back().text, tr("scs_export_needs_shell"));
    EXPECT_EQ(exported->size(), exports) << "a refusal publishes no export result";
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("again.stl"))));
    ASSERT_TRUE(history.redo());
    EXPECT_TRUE(handler->shellIsCurrent()) << "redo puts the same shell back";

    // A design edit after the build makes the shell stale.
    events.bus->publish(ScoliosisDesignEditEvent{edited, true});
    // The shell is out of date as soon as the edit is accepted, before the design is computed
    // again. The events that tell the panel so are checked after settling.
    EXPECT_FALSE(handler->shellIsCurrent());
    settle();
    ASSERT_FALSE(designs->empty());
    EXPECT_TRUE(designs->back().shellStale);
    EXPECT_TRUE(validations->back().stlExportBlocked);
}

// The history refusing the shell command (a hold of another owner) must leave the scan as the
// working mesh and never let it count as the shell: the STL export then refuses.
TEST_F(ScoliosisShellHandlerTest, ARefusedShellCommandLeavesTheScanAndNoCurrentShell)
{
    designed();
    vtkPolyData* scan = working();
    const std::size_t entries = history.undoStack().size();
    events.bus->publish(ScoliosisShellBuildRequestedEvent{});
    ASSERT_TRUE(handler->shellRunning());
    // Taken after the request, so that the build starts normally, and kept until its result has
    // been delivered. The handler gives back its own hold, but this second one still stands when
    // the finished shell is to be recorded.
    history.beginHold();
    settle();
    history.endHold();

    EXPECT_EQ(statuses->back().text, tr("scs_shell_history_refused"));
    EXPECT_TRUE(built->empty());
    EXPECT_EQ(working(), scan);
    EXPECT_EQ(history.undoStack().size(), entries);
    EXPECT_FALSE(handler->shellIsCurrent());
    EXPECT_EQ(handler->shellMetrics(), nullptr);
    // With the test's hold ended, an idle history shows that the handler returned its own hold on
    // the refused path too.
    EXPECT_FALSE(history.isBusy());
    events.bus->publish(ScoliosisExportRequestedEvent{dir.filePath(QStringLiteral("scan.stl")).toStdString()});
    EXPECT_EQ(statuses->back().text, tr("scs_export_needs_shell"));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("scan.stl"))));
}

// Takes the requests that come at an awkward moment in turn: with no design at all, with a design
// still being computed, and with the workspace closing under a running build.
TEST_F(ScoliosisShellHandlerTest, RequestsBeforeADesignAndDuringItsComputationAndATeardownMidJob)
{
    events.bus->publish(ScoliosisShellBuildRequestedEvent{});
    EXPECT_EQ(statuses->back().text, tr("scs_design_first"));
    EXPECT_FALSE(handler->shellRunning());

    designed();
    // A request while the design is recomputed waits for it and then builds once.
    BraceDesign edited = handler->design();
    // Changes the mould block only, which is enough to start the design job again; the next
    // assertion makes sure that it is really running when the shell is requested.
    edited.mouldBlock.margin += 5.0;
    events.bus->publish(ScoliosisDesignEditEvent{edited, true});
    ASSERT_TRUE(handler->designJobs().running());
    events.bus->publish(ScoliosisShellBuildRequestedEvent{});
    events.bus->publish(ScoliosisShellBuildRequestedEvent{});
    EXPECT_EQ(statuses->back().text, tr("scs_shell_waiting_mould"));
    EXPECT_FALSE(handler->shellRunning());
    // One round by hand in place of settle, which would also carry the shell build to its end, so
    // that its running state could not be seen.
    handler->designJobs().waitForWorker();
    dispatcher.runAll();
    ASSERT_TRUE(handler->shellRunning()) << "the finished design starts the waiting shell";

    // The workspace closes while the shell is built: the result is reported as cancelled.
    vtkPolyData* scan = working();
    events.bus->publish(workspace::WorkspaceTeardownEvent{});
    EXPECT_FALSE(handler->shellRunning());
    EXPECT_FALSE(history.isBusy()) << "the hold is given back at once";
    // The worker may still finish after the teardown. Its late result is delivered here and must
    // neither replace the working mesh nor publish a built shell.
    settle();
    EXPECT_TRUE(built->empty());
    EXPECT_EQ(statuses->back().text, tr("scs_shell_cancelled"));
    EXPECT_EQ(working(), scan);
}

// Cancel stops a running build: no shell, no history entry, the scan stays the working
// mesh and the busy state ends; a cancel with nothing running changes nothing.
TEST_F(ScoliosisShellHandlerTest, ACancelledBuildLeavesTheScanAndRecordsNothing)
{
    designed();
    vtkPolyData* scan = working();
    const std::size_t entries = history.undoStack().size();
    // Sent with no build running: the handler must not remember it and apply it to the request
    // that follows.
    events.bus->publish(ScoliosisShellCancelRequestedEvent{});
    events.bus->publish(ScoliosisShellBuildRequestedEvent{});
    ASSERT_TRUE(handler->shellRunning()) << "an earlier cancel does not stop the next build";
    events.bus->publish(ScoliosisShellCancelRequestedEvent{});
    settle();
    EXPECT_FALSE(handler->shellRunning());
    EXPECT_TRUE(built->empty());
    EXPECT_EQ(statuses->back().text, tr("scs_shell_cancelled"));
    ASSERT_FALSE(shellBusy->empty());
    EXPECT_FALSE(shellBusy->back().busy);
    EXPECT_EQ(working(), scan);
    EXPECT_EQ(history.undoStack().size(), entries);

    // Shows that the cancel left nothing behind that would block or stop a further build.
    events.bus->publish(ScoliosisShellBuildRequestedEvent{});
    settle();
    ASSERT_EQ(built->size(), 1u) << "the next build runs to its end";
    EXPECT_NE(working(), scan);
}

// Builds twice with the same letters at two heights, once on the wall and once far above it, and
// compares the two shells. The first is checked in memory and then again from the exported file.
TEST_F(ScoliosisShellHandlerTest, LettersJoinTheShellAndATextOffTheBraceIsReportedButTheShellKept)
{
    designed();
    const auto buildWithText = [this](double offsetZ) {
        BraceDesign d = handler->design();
        // A custom pad half over the first one: the wall over both stays one layer.
        ASSERT_FALSE(d.pads.empty());
        // The accepted edit stays in the handler's design, so on the second call the extra pad is
        // already there; without this test each call would add another.
        if (d.pads.back().name != "overlapping") {
            BracePad overlapping = d.pads.front();
            overlapping.name = "overlapping";
            // Turned by 10 and raised by 0.3 of its height, so a pad 100 high moves up by 30 and
            // still covers a large part of the first.
            overlapping.angle += 10.0;
            overlapping.offsetZ += 0.3 * overlapping.height;
            d.pads.push_back(overlapping);
        }
        d.emboss.enabled = true;
        d.emboss.text = "FENDRAL";
        d.emboss.offsetZ = offsetZ;
        events.bus->publish(ScoliosisDesignEditEvent{d, true});
        // The design has to be finished before the shell is requested, so that the build starts at
        // once and the second settle delivers it.
        settle();
        events.bus->publish(ScoliosisShellBuildRequestedEvent{});
        settle();
    };
    const std::string failed = tr("scs_shell_emboss_failed");
    buildWithText(60.0);
    ASSERT_EQ(built->size(), 1u);
    ASSERT_FALSE(metrics->empty());
    EXPECT_EQ(metrics->back().text.find(failed), std::string::npos) << metrics->back().text;
    // A published message has its placeholders filled in and no longer equals the format, so only
    // the first 20 characters of the format are searched for.
    EXPECT_EQ(metrics->back().text.find(tr("scs_shell_emboss_not_joined_fmt").substr(0, 20)), std::string::npos)
        << metrics->back().text;
    const std::int64_t withLetters = built->back().triangles;
    // United with the wall: one closed solid that passes the export gate, no loose letters.
    const mesh::ExportVerdict lettered = mesh::checkForExport(working(), {});
    EXPECT_TRUE(lettered.passed()) << lettered.failures.join(QLatin1Char('|')).toStdString();
    // The pieces are counted twice, by the export gate and by the corpus helper, so that a letter
    // left as a separate solid is not missed through one faulty count.
    EXPECT_EQ(lettered.measure.pieceCount(), 1);
    EXPECT_EQ(corpus::countShells(working()), 1);
    EXPECT_NE(metrics->back().text.find(lettered.summary.toStdString()), std::string::npos) << metrics->back().text;
    // The written brace, read back here: the letters are part of the one closed wall.
    const QString letteredStl = dir.filePath(QStringLiteral("lettered.stl"));
    events.bus->publish(ScoliosisExportRequestedEvent{letteredStl.toStdString()});
    ASSERT_FALSE(exported->empty());
    EXPECT_TRUE(exported->back().ok) << statuses->back().text;
    const test::StlSolidCounts file = test::readStlSolid(letteredStl.toStdString());
    EXPECT_TRUE(file.oneClosedSolid()) << file.text();
    EXPECT_EQ(metrics->back().pieces, file.pieces) << "the page counts the pieces the file holds";
    EXPECT_EQ(test::countStlCrossings(letteredStl.toStdString()), 0) << "where the letters meet the wall";
    // Its wall, measured by the gate against the wall it was built with and by this test's own
    // rays in the file: no ray meets a second layer, and the figures the message names are the
    // file's.
    mesh::ExportExpectations builtWith;
    builtWith.builtWall = {handler->design().shell.edgeWall, handler->design().shell.wall};
    const mesh::ExportVerdict walled = mesh::checkForExport(working(), builtWith);
    EXPECT_TRUE(walled.passed()) << walled.failures.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(walled.measure.wall.measured());
    // Allows one layered ray in a thousand: 5000 samples may contain up to 5.
    EXPECT_LE(walled.measure.wall.layeredRays, walled.measure.wall.samples / 1000);
    EXPECT_NE(metrics->back().text.find(walled.summary.toStdString()), std::string::npos) << metrics->back().text;
    const test::StlWallReading fileWall =
        test::readStlWall(letteredStl.toStdString(), 300, 3.0 * handler->design().shell.wall + 2.0);
    ASSERT_GE(fileWall.samples, 100);
    // The thin end of the wall is judged by the 5th percentile, so a few stray rays do not decide.
    // It may fall 10 % short of the edge wall: for an edge wall of 3 the limit is 2.7.
    EXPECT_GE(fileWall.percentile5Mm, 0.9 * handler->design().shell.edgeWall);
    EXPECT_NEAR(walled.measure.wall.percentile5Mm, fileWall.percentile5Mm, 0.3);

    // A height far above the brace: every ray misses, the shell comes without letters.
    buildWithText(5000.0);
    // A text that misses the brace does not fail the build: a second shell is published, and the
    // missing letters are told in the metrics text.
    ASSERT_EQ(built->size(), 2u);
    EXPECT_NE(metrics->back().text.find(failed), std::string::npos) << metrics->back().text;
    EXPECT_TRUE(handler->shellIsCurrent());
    EXPECT_LT(built->back().triangles, withLetters) << "the letters added their cells to the first shell";
}

// Cancels an export and checks every place where it could leave a trace, then runs the same export
// to its end on the same path.
TEST_F(ScoliosisShellHandlerTest, ACancelledMouldExportWritesNothingAndLeavesScanDesignAndHistory)
{
    designed();
    const auto mouldBusy = events.record<ScoliosisMouldBusyEvent>();
    vtkPolyData* scan = working();
    const std::size_t entries = history.undoStack().size();
    const BraceDesign design = handler->design();
    const std::size_t designEvents = designs->size();
    const QString stl = dir.filePath(QStringLiteral("mould.stl"));
    // The suffixes come from the language table, so the names are put together here the same way
    // and the test holds in whichever language is loaded.
    const QString csv = dir.filePath(QStringLiteral("mould") + core::Lang::s("scg_file_trim_csv_suffix"));
    const QString plan = dir.filePath(QStringLiteral("mould") + core::Lang::s("scg_file_plan_txt_suffix"));

    events.bus->publish(ScoliosisMouldCancelRequestedEvent{});
    events.bus->publish(ScoliosisMouldExportRequestedEvent{stl.toStdString()});
    ASSERT_TRUE(handler->mouldExportRunning()) << "an earlier cancel does not stop the next export";
    // The shell's cancel is not the mould's.
    events.bus->publish(ScoliosisShellCancelRequestedEvent{});
    events.bus->publish(ScoliosisMouldCancelRequestedEvent{});
    settle();
    EXPECT_FALSE(handler->mouldExportRunning());
    EXPECT_EQ(statuses->back().text, tr("scs_mfg_export_cancelled"));
    EXPECT_FALSE(statuses->back().ok);
    ASSERT_FALSE(exported->empty());
    EXPECT_FALSE(exported->back().ok);
    // Exactly one start and one end: neither the cancel sent before the export nor the shell's
    // cancel may publish a busy state of its own.
    ASSERT_EQ(mouldBusy->size(), 2u);
    EXPECT_TRUE(mouldBusy->front().busy);
    EXPECT_FALSE(mouldBusy->back().busy);
    EXPECT_FALSE(QFile::exists(stl));
    EXPECT_FALSE(QFile::exists(csv));
    EXPECT_FALSE(QFile::exists(plan));
    // Goes beyond the three names above: a partial or temporary file under another name would show
    // up here.
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    EXPECT_EQ(working(), scan);
    EXPECT_EQ(history.undoStack().size(), entries);
    EXPECT_EQ(handler->design(), design);
    EXPECT_EQ(designs->size(), designEvents);
    EXPECT_FALSE(handler->exportedPlan().ok);

    // The same path is used again, so the cancelled run must not have left the name or the
    // handler's export state occupied.
    events.bus->publish(ScoliosisMouldExportRequestedEvent{stl.toStdString()});
    settle();
    ASSERT_TRUE(exported->back().ok) << "the next export runs to its end: " << statuses->back().text;
    EXPECT_TRUE(QFile::exists(csv));
    EXPECT_TRUE(QFile::exists(plan));
    const test::StlSolidCounts solid = test::readStlSolid(stl.toStdString());
    EXPECT_TRUE(solid.oneClosedSolid()) << solid.text();
    EXPECT_TRUE(handler->exportedPlan().ok);
}

TEST_F(ScoliosisShellHandlerTest, TheMouldExportWritesThreeFilesFromTheDesignOfTheRequest)
{
    designed();
    const QString stl = dir.filePath(QStringLiteral("mould.stl"));
    // Kept as a copy, because the handler's design moves on with the edit below while the export
    // must keep to this one.
    const BraceDesign requested = handler->design();
    events.bus->publish(ScoliosisMouldExportRequestedEvent{stl.toStdString()});
    ASSERT_TRUE(handler->mouldExportRunning());
    events.bus->publish(ScoliosisMouldExportRequestedEvent{stl.toStdString()});
    EXPECT_EQ(statuses->back().text, tr("scs_mfg_export_running"));
    // A repeated request is answered with a notice, not an error, and the running export goes on.
    EXPECT_TRUE(statuses->back().ok);
    // The block changes before the result arrives: the plan still quotes the requested one.
    BraceDesign larger = requested;
    // The difference of 250 keeps the two widths apart once they are formatted: a block 400 wide
    // becomes 650, so the plan text can contain only the one it was written from.
    larger.mouldBlock.width = requested.mouldBlock.width + 250.0;
    events.bus->publish(ScoliosisDesignEditEvent{larger, true});
    settle();

    ASSERT_FALSE(exported->empty());
    EXPECT_TRUE(exported->back().ok) << statuses->back().text;
    EXPECT_EQ(exported->back().kind, "mould");
    const QString csv = dir.filePath(QStringLiteral("mould") + core::Lang::s("scg_file_trim_csv_suffix"));
    const QString plan = dir.filePath(QStringLiteral("mould") + core::Lang::s("scg_file_plan_txt_suffix"));
    ASSERT_TRUE(QFile::exists(stl));
    ASSERT_TRUE(QFile::exists(csv));
    QFile planFile(plan);
    ASSERT_TRUE(planFile.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString planText = QString::fromUtf8(planFile.readAll());
    const QString requestedWidth = core::measure::formatLength(requested.mouldBlock.width, 1);
    const QString largerWidth = core::measure::formatLength(larger.mouldBlock.width, 1);
    // The multiplication sign ties the number to the block's measurements; the bare width might
    // also appear elsewhere in the plan.
    EXPECT_TRUE(planText.contains(requestedWidth + QStringLiteral(" × "))) << planText.toStdString();
    EXPECT_FALSE(planText.contains(largerWidth + QStringLiteral(" × ")));
    auto reader = vtkSmartPointer<vtkSTLReader>::New();
    reader->SetFileName(stl.toUtf8().constData());
    reader->Update();
    EXPECT_GT(reader->GetOutput()->GetNumberOfCells(), 0);
    EXPECT_FALSE(handler->exportedPlan().solid);
    // The plan is kept together with the design it was made from, which by now differs from the
    // handler's current one.
    EXPECT_EQ(handler->exportedPlanDesign(), requested);

    // A plan file that cannot be written fails the export and names the file.
    const QString blocked = dir.filePath(QStringLiteral("blocked.stl"));
    const QString blockedPlan = dir.filePath(QStringLiteral("blocked") + core::Lang::s("scg_file_plan_txt_suffix"));
    // A directory that bears the plan's name makes opening the file for writing fail on any
    // platform, without touching permissions.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QFileInfo(blockedPlan).fileName()));
    events.bus->publish(ScoliosisMouldExportRequestedEvent{blocked.toStdString()});
    settle();
    EXPECT_FALSE(exported->back().ok);
    EXPECT_FALSE(statuses->back().ok);
    EXPECT_EQ(statuses->back().text, core::Lang::s("scs_mfg_plan_write_failed").arg(blockedPlan).toStdString());
}

} // namespace
} // namespace scoliosis_shell_handler_test
