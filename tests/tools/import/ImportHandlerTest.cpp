/*
 * Drives an ImportHandler through the event bus as the import page would, with a real loader, file
 * store, command history and mesh module, but a fake 3D view and a scripted file dialog. A test
 * builds an ImportFixture, writes a mesh into its temporary directory, picks that file and
 * publishes request events. It then reads the outcome from recorded events, the handler's getters
 * and the coordinates of the working mesh. Loads, shell analyses and hole closings end later than
 * the call that starts them, so tests wait for a condition before they assert on their results.
 * Replaceable analysis strategies, hole closers and task runners let a test hold, break or observe
 * the background work.
 */
#include "tools/import/ImportHandler.h"

#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "core/i18n/CountedText.h"
#include "core/i18n/Lang.h"
#include "mesh/Mesh.h"
#include "mesh/MeshFileLoader.h"
#include "mesh/MeshFileStore.h"
#include "mesh/commands/CommandTestSupport.h"
#include "mesh/import/ImportGeometry.h"
#include "mesh/import/ImportTestMeshes.h"
#include "mesh/repair/RepairTestMeshes.h"
#include "support/ScanCorpus.h"
#include "support/StlCrossingReading.h"
#include "support/TestEnvironment.h"
#include "support/WrittenStl.h"
#include "tools/import/IImportView.h"
#include "tools/import/ImportEvents.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QThreadPool>

#include <vtkCellArray.h>
#include <vtkObjectFactory.h>
#include <vtkPLYWriter.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace fendral;
using namespace fendral::tools;
using commandtest::coordinates;
using commandtest::TestBus;

namespace {

// Stands in for the 3D view and only records: counters for camera calls, copies of the last
// framing, and a fake scene whose props list shows which previews and overlays are on display.
class FakeImportView : public IImportView {
public:
    // Keeps one text per key, so a later message under the same key replaces the earlier one and
    // tests read the line as it stands now.
    void setHudInfoMessage(const QString& key, const QString& html) override { hud[key] = html; }
    void resetCameraToScene() override { ++cameraResets; }
    // Copies six bounds in VTK order (x min, x max, y min and so on) and an optional viewing
    // direction, because the pointers are the caller's and need not outlive the call.
    void frameBounds(const double* bounds, const double* viewFrom) override
    {
        ++framings;
        std::copy(bounds, bounds + 6, framed.begin());
        // Reset first, so that a framing without a direction leaves zeros rather than the
        // direction of an earlier call. A test can therefore tell that no direction was given by a
        // length of zero.
        framedFrom = {0.0, 0.0, 0.0};
        if (viewFrom) {
            std::copy(viewFrom, viewFrom + 3, framedFrom.begin());
        }
    }
    mesh::ISceneView* sceneView() override { return &scene; }

    std::map<QString, QString> hud;
    int cameraResets = 0;
    int framings = 0;
    std::array<double, 6> framed{};
    std::array<double, 3> framedFrom{};
    commandtest::FakeSceneView scene;
};

// One import step: the handler with a loader that installs what it reads as the working
// mesh (as the workspace's mesh adoption does), a command history and a fake 3D view.
struct ImportFixture {
    // Declared first because the members below take its bus pointer; members are destroyed in
    // reverse order, so the bus outlives them.
    TestBus testBus;
    mesh::MeshModule module{testBus.bus.get()};
    core::CommandManager manager{testBus.bus.get()};
    mesh::MeshFileStore store{testBus.bus.get()};
    mesh::MeshFileLoader loader{testBus.bus.get(), &store};
    FakeImportView view;
    std::unique_ptr<ImportHandler> handler;
    QTemporaryDir dir;
    // The recorders are member initialisers, so they listen before the constructor body creates
    // the handler. Their lists grow for the whole life of the fixture unless a test clears them.
    std::shared_ptr<std::vector<ShellAnalysisCompletedEvent>> completed = testBus.record<ShellAnalysisCompletedEvent>();
    std::shared_ptr<std::vector<ImportMessageEvent>> messages = testBus.record<ImportMessageEvent>();
    std::shared_ptr<std::vector<FillHolesPreviewStatusEvent>> statuses = testBus.record<FillHolesPreviewStatusEvent>();
    std::shared_ptr<std::vector<ShellRepairDialogRequestedEvent>> dialogs =
        testBus.record<ShellRepairDialogRequestedEvent>();

    using HoleCloser = std::function<mesh::import_analysis::HoleClosure(
        vtkPolyData*, const mesh::import_analysis::HoleClosureRequest&)>;
    using TaskRunner = std::function<void(std::function<void()>)>;

    // The product decides the hole rules, the analysis and the scan type under test, and it is set
    // once here, so a test that compares products needs one fixture per product. An empty closer
    // or runner is handed on as an empty function.
    explicit ImportFixture(const std::string& product = "Lower Extremity", HoleCloser closer = {},
                           TaskRunner runner = {})
    {
        // The application object has to exist before background work reports back, since Qt
        // delivers queued calls through an event loop.
        fendral::test::coreApp();
        QObject::connect(&loader, &mesh::MeshFileLoader::fileLoaded,
                         [this](const std::string&, vtkSmartPointer<vtkPolyData> polyData) {
                             // Connected before the handler is built. Qt calls directly connected
                             // slots in the order of connection, so the module already holds the
                             // new mesh when a later slot for the same signal runs.
                             module.meshHandler()->setMesh("default", mesh::Mesh(polyData));
                         });
        ImportHandlerDeps deps;
        deps.view = &view;
        deps.meshModule = &module;
        deps.commandManager = &manager;
        deps.eventBus = testBus.bus.get();
        deps.fileLoader = &loader;
        // Plays the file dialog: it counts the showing, runs the hook as if the program went on
        // meanwhile, and only then reads the answer. An empty nextPick is a cancelled dialog.
        deps.chooseModelFile = [this]() {
            ++dialogsShown;
            if (whileDialogShown) {
                whileDialogShown();
            }
            return nextPick;
        };
        deps.closeHoles = std::move(closer);
        deps.runInBackground = std::move(runner);
        handler = std::make_unique<ImportHandler>(deps);
        // The handler has to listen on the bus before a test publishes its first request, and the
        // tests expect the product to be set by the time they pick a file.
        handler->registerEvents();
        handler->configureForWorkspace(product);
    }

    // Tears down in a fixed order. The handler goes first, while the view, loader and bus it
    // points to still exist; then the pool is drained, so no task runs on into destroyed members
    // or test locals. A task that waits for something must be released before this point, or the
    // wait does not end.
    ~ImportFixture()
    {
        handler.reset();
        QThreadPool::globalInstance()->waitForDone();
    }

    // Writes into the temporary directory, which is removed with the fixture. The PLY writer
    // stores coordinates as floats, so tests that need exact equality compare with what was
    // loaded, not with the mesh passed in here.
    QString write(vtkPolyData* mesh, const QString& name)
    {
        const QString path = dir.filePath(name);
        auto writer = vtkSmartPointer<vtkPLYWriter>::New();
        writer->SetFileName(path.toStdString().c_str());
        writer->SetInputData(mesh);
        writer->SetFileTypeToBinary();
        writer->Write();
        return path;
    }

    // Picks the file and waits until its background load has ended.
    void pick(const QString& path)
    {
        // The result of the wait is dropped, so a load that hangs shows only in the assertions
        // that follow the pick.
        startPick(path);
        waitLoaded();
    }

    // Returns as soon as the request has been handled, possibly with the load still running. Tests
    // use it to look at the state in between or to make a pick that is refused.
    void startPick(const QString& path)
    {
        // Set before publishing, because the dialog callback reads it while publish is still on
        // the stack.
        nextPick = path;
        testBus.bus->publish(OpenFileRequestedEvent{});
    }

    // Waits for both sides: the handler may regard its load as ended while the loader is still
    // busy with another one, as in the superseded load further down.
    bool waitLoaded()
    {
        return fendral::test::waitUntil([&] { return !handler->loadInProgress() && !loader.isLoadingInBackground(); },
                                        60000);
    }

    // Gives a borrowed pointer, or null before the first load. Loads, repairs and undo can replace
    // the surface, so tests keep coordinate copies and ask again instead of holding on to the
    // pointer.
    vtkPolyData* working() const
    {
        mesh::Mesh* mesh = module.meshHandler()->getMesh("default");
        return mesh ? mesh->polyData.Get() : nullptr;
    }

    // The count is cumulative since the fixture was built: after a load and a repair, the repair's
    // analysis is awaited with 2, not 1.
    bool waitAnalysis(std::size_t count)
    {
        return fendral::test::waitUntil([&] { return completed->size() >= count; }, 60000);
    }

    // Also true at once when no preview is running, so a test first makes sure that the run has
    // started.
    bool waitPreviewEnded()
    {
        return fendral::test::waitUntil([&] { return !handler->previewActive(); }, 60000);
    }

    // The open dialog's answer, how often it was shown, and what happens while it is.
    QString nextPick;
    // Lets a test tell a pick refused before the dialog (count unchanged) from one refused after
    // it (count one higher).
    int dialogsShown = 0;
    std::function<void()> whileDialogShown;
};

} // namespace

// The plain case: three small holes in one piece. Holes alone are no issue for the shell analysis,
// so no repair view opens.
TEST(ImportHandler, LoadShowsStatisticsAndCleanAnalysis)
{
    ImportFixture f;
    f.pick(f.write(importtest::scanWithThreeHoles(), "three_holes.ply"));
    ASSERT_TRUE(f.working());
    EXPECT_EQ(f.handler->statistics().objects, 1);
    EXPECT_EQ(f.handler->statistics().holes, 3);
    EXPECT_EQ(f.handler->statistics().openEnds, 0);
    EXPECT_EQ(f.view.hud[QStringLiteral("import")], QStringLiteral("Objects: 1<br>Holes: 3"));
    ASSERT_TRUE(f.waitAnalysis(1));
    EXPECT_FALSE(f.completed->back().hasIssue);
    // Goes with a result without an issue. Elsewhere in these tests 0 comes with two shells side
    // by side, 1 with a shell inside another and -2 with triangles that cross.
    EXPECT_EQ(f.completed->back().recommendedAction, -1);
    EXPECT_TRUE(f.dialogs->empty());
}

// Undo and redo are compared as whole coordinate lists without a tolerance, so a command that
// recomputed the points and came out slightly different would fail here.
TEST(ImportHandler, FillHolesAcceptAllThenUndoRedoRestoreExactly)
{
    ImportFixture f;
    auto scan = importtest::scanWithThreeHoles();
    f.pick(f.write(scan, "three_holes.ply"));
    const std::vector<double> original = coordinates(f.working());
    const vtkIdType originalCells = f.working()->GetNumberOfCells();

    f.testBus.bus->publish(FillHolesRepairRequestedEvent{true});
    // True within the publish call already, before the patch has been computed; hence the separate
    // wait for currentPatch.
    EXPECT_TRUE(f.handler->previewActive());
    ASSERT_TRUE(fendral::test::waitUntil([&] { return f.handler->currentPatch() != nullptr; }, 60000));
    EXPECT_EQ(f.view.scene.props.size(), 1u) << "the green patch preview is shown";
    EXPECT_EQ(f.statuses->back().current, 1);
    EXPECT_EQ(f.statuses->back().total, 3) << "the counter counts every hole";

    f.testBus.bus->publish(FillHolesAcceptAllRequestedEvent{});
    ASSERT_TRUE(f.waitPreviewEnded());
    EXPECT_EQ(f.handler->statistics().holes, 0);
    // Counted on the mesh itself, so the check does not rest on the handler's statistics.
    // findHoleSites with the same 0.0 finds all three holes of this scan in a later test, so the
    // limit does not hide them.
    EXPECT_EQ(mesh::import_analysis::countBoundaryLoops(f.working(), 0.0).holes, 0) << "closed surface";
    EXPECT_EQ(mesh::import_analysis::countConnectedRegions(f.working()), 1);
    EXPECT_TRUE(f.view.scene.props.empty()) << "preview removed";
    ASSERT_EQ(f.manager.undoStack().size(), 1u) << "one pass closes the three holes: one step";
    EXPECT_EQ(f.manager.undoStack().back()->name(), "FILL_HOLES_PATCH");
    // Taken before the undo as the reference for the redo below.
    const std::vector<double> filled = coordinates(f.working());

    ASSERT_TRUE(f.manager.undo());
    EXPECT_EQ(coordinates(f.working()), original);
    // The coordinates do not show triangles that join existing points, so the cell count is
    // compared as well.
    EXPECT_EQ(f.working()->GetNumberOfCells(), originalCells);
    EXPECT_EQ(f.handler->statistics().holes, 3) << "the statistics line follows the undo";
    ASSERT_TRUE(f.manager.redo());
    EXPECT_EQ(coordinates(f.working()), filled);
    EXPECT_EQ(f.handler->statistics().holes, 0);
}

// The sphere has one wide opening (size 1.2, against 0.09 for the small holes made further down).
// Limb products count its loop as an open end, which is kept and reported but not filled.
TEST(ImportHandler, OpenEndOfALimbIsKeptAndReported)
{
    ImportFixture f("Lower Extremity");
    f.pick(f.write(importtest::noisySphereWithHoles(40.0, 64, {{0, 0, -1, 1.2}}), "limb.ply"));
    EXPECT_EQ(f.handler->statistics().holes, 0);
    EXPECT_EQ(f.handler->statistics().openEnds, 1);
    EXPECT_TRUE(f.view.hud[QStringLiteral("import")].contains(QStringLiteral("Open end (kept): 1")));

    f.testBus.bus->publish(FillHolesRepairRequestedEvent{true});
    // With nothing to fill, the run shows a notice instead of a patch: a status with total 0 whose
    // text says that the opening is kept. The list is checked for entries first because back() on
    // an empty vector is undefined.
    ASSERT_TRUE(fendral::test::waitUntil(
        [&] {
            return !f.statuses->empty() && f.statuses->back().total == 0 &&
                   f.statuses->back().text.contains(QStringLiteral("kept"));
        },
        30000));
    ASSERT_TRUE(f.waitPreviewEnded()) << "the run ends by itself after the notice";
    // A run that fills nothing leaves no empty step for the user to undo.
    EXPECT_TRUE(f.manager.undoStack().empty());

    // One scan, one count: every product that designs on a limb keeps its open end.
    for (const char* product : {"Upper Extremity", "Selection", "AFO", "Splint"}) {
        // A fresh fixture per product, since the product is fixed in its constructor.
        ImportFixture limb(product);
        limb.pick(limb.write(importtest::noisySphereWithHoles(40.0, 64, {{0, 0, -1, 1.2}}), "limb.ply"));
        EXPECT_EQ(limb.handler->statistics().holes, 0) << product;
        EXPECT_EQ(limb.handler->statistics().openEnds, 1) << product;
    }

    // The same mesh under a product without the limb rule, which shows that the product and not
    // the shape makes the difference.
    ImportFixture other("Insoles");
    other.pick(other.write(importtest::noisySphereWithHoles(40.0, 64, {{0, 0, -1, 1.2}}), "limb.ply"));
    EXPECT_EQ(other.handler->statistics().holes, 1) << "without the limb rule every loop is a hole";
}

// Follows a nested shell from the automatic prompt through the repair and back by undo.
TEST(ImportHandler, NestedShellOpensRepairViewAndRepairIsUndoable)
{
    ImportFixture f("AFO");
    // Two spheres about the same centre, with radii 20 and 4: the small one lies wholly inside the
    // large one and shares no points with it, so the scan has two objects.
    auto scan = repairtest::combined({repairtest::sphere(20.0, 0, 0, 0, 48), repairtest::sphere(4.0, 0, 0, 0, 12)});
    f.pick(f.write(scan, "nested.ply"));
    ASSERT_TRUE(f.waitAnalysis(1));
    EXPECT_TRUE(f.completed->back().hasIssue);
    EXPECT_TRUE(f.completed->back().nestedShells);
    EXPECT_EQ(f.completed->back().recommendedAction, 1);
    ASSERT_EQ(f.dialogs->size(), 1u) << "a file from the dialog opens the repair view by itself";
    EXPECT_TRUE(f.handler->repairViewOpen());
    EXPECT_EQ(f.view.scene.props.size(), 2u) << "one overlay per shell";
    const std::vector<double> before = coordinates(f.working());

    // The argument is the action the analysis recommended above. The lines that follow assert
    // without waiting, so the repair must be finished when publish returns; only the new analysis
    // runs on in the background.
    f.testBus.bus->publish(ShellRepairRequestedEvent{1});
    EXPECT_FALSE(f.handler->repairViewOpen());
    EXPECT_TRUE(f.view.scene.props.empty());
    EXPECT_EQ(f.handler->statistics().objects, 1);
    ASSERT_EQ(f.manager.undoStack().size(), 1u) << "the repair is a step of the history, not a silent swap";
    // The second completion belongs to the repaired mesh; the first was that of the load.
    ASSERT_TRUE(f.waitAnalysis(2));
    EXPECT_FALSE(f.completed->back().hasIssue);
    EXPECT_EQ(f.dialogs->size(), 1u) << "the analysis after a repair does not prompt again";

    ASSERT_TRUE(f.manager.undo());
    EXPECT_EQ(coordinates(f.working()), before);
    // Back to two objects, so the statistics are taken again after an undo too.
    EXPECT_EQ(f.handler->statistics().objects, 2);
}

namespace {

// The shell analysis, whose first run waits until the gate opens.
class GatedShellStrategy : public mesh::import_analysis::ShellAnalysisStrategy {
public:
    // Passes each call on to the real analysis and holds back only the first. fetch_add returns
    // the old value, so exactly one call sees 0 even when two overlap. The gate is polled every 5
    // ms.
    mesh::import_analysis::MeshAnalysisResult analyze(vtkPolyData* mesh, std::function<void(int)> progress,
                                                      const std::atomic<bool>* cancel) const override
    {
        if (calls.fetch_add(1) == 0) {
            while (!open.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            // Read after the gate and not on entry, since the cancel request is expected while the
            // call waits there. A null cancel pointer counts as not cancelled.
            firstWasCancelled = cancel && cancel->load();
        }
        return ShellAnalysisStrategy::analyze(mesh, std::move(progress), cancel);
    }

    // Mutable because analyze is const, and atomic because it is written on a background thread
    // while the test reads it.
    mutable std::atomic<int> calls{0};
    mutable std::atomic<bool> firstWasCancelled{false};
    std::atomic<bool> open{false};
};

} // namespace

// Two loads whose analyses overlap: the earlier one is held until the later one has reported and
// is then let go, to see whether its late result still gets through.
TEST(ImportHandler, StaleAnalysisOfAnEarlierLoadIsDropped)
{
    ImportFixture f("AFO");
    // The guard below captures this pointer by value, so the strategy lives as long as the guard.
    // A shared_ptr runs its deleter even for a null pointer, which is what opens the gate when an
    // assertion leaves the test early.
    auto gated = std::make_shared<GatedShellStrategy>();
    // Opens the gate however the test ends, before the fixture waits for the pool.
    const std::shared_ptr<void> openAtEnd(nullptr, [gated](void*) { gated->open = true; });
    f.handler->setAnalysisStrategy(gated);
    const QString first = f.write(repairtest::sphere(20.0, 0, 0, 0, 48), "one.ply");
    // Radius 20 with the centres 80 apart leaves a gap of 40, so the shells neither touch nor
    // nest: two components and recommended action 0.
    const QString second =
        f.write(repairtest::combined({repairtest::sphere(20.0, 0, 0, 0, 48), repairtest::sphere(20.0, 80, 0, 0, 48)}),
                "two.ply");
    f.pick(first);
    // The first analysis must have reached the gate before the second load starts; otherwise the
    // second might make call number 0 and be the one held.
    ASSERT_TRUE(fendral::test::waitUntil([&] { return gated->calls.load() == 1; }, 30000));
    EXPECT_TRUE(f.handler->analysisRunning()) << "the first analysis waits at the gate";
    f.pick(second);
    // The gate is still closed, so this completion can only come from the second load.
    ASSERT_TRUE(f.waitAnalysis(1));
    gated->open = true;
    QThreadPool::globalInstance()->waitForDone();
    // The condition is constantly false, so this simply waits 200 ms and gives a late completion
    // time to arrive. The same idiom is used below wherever a test shows that something does not
    // happen.
    fendral::test::waitUntil([] { return false; }, 200);
    ASSERT_EQ(f.completed->size(), 1u) << "the first load's analysis must not arrive";
    EXPECT_TRUE(gated->firstWasCancelled) << "the newer load cancels the earlier analysis";
    EXPECT_EQ(f.completed->front().componentCount, 2);
    EXPECT_EQ(f.completed->front().recommendedAction, 0);
}

namespace {

// An analysis that fails as soon as it is called. An exception that leaves a thread's function
// ends the program, so the handler's task has to catch it and turn it into an event.
class ThrowingStrategy : public mesh::import_analysis::ShellAnalysisStrategy {
public:
    mesh::import_analysis::MeshAnalysisResult analyze(vtkPolyData*, std::function<void(int)>,
                                                      const std::atomic<bool>*) const override
    {
        throw std::runtime_error("broken analysis");
    }
};

} // namespace

// Failure is an outcome of its own: the failed event carries the exception's text, the running
// flag drops, and no completed event is sent, so the page does not wait for a result that will not
// come.
TEST(ImportHandler, ExceptionInTheAnalysisEndsItAsFailed)
{
    ImportFixture f;
    auto failures = f.testBus.record<ShellAnalysisFailedEvent>();
    f.handler->setAnalysisStrategy(std::make_shared<ThrowingStrategy>());
    f.pick(f.write(repairtest::sphere(10.0, 0, 0, 0, 24), "sphere.ply"));
    ASSERT_TRUE(fendral::test::waitUntil([&] { return !failures->empty(); }, 30000));
    EXPECT_TRUE(failures->back().message.contains(QStringLiteral("broken analysis")));
    EXPECT_FALSE(f.handler->analysisRunning());
    EXPECT_TRUE(f.completed->empty());
}

TEST(ImportHandler, BadFilesAndBusyLoadsChangeNothing)
{
    ImportFixture f;
    f.pick(f.write(importtest::scanWithThreeHoles(), "three_holes.ply"));
    // Puts one step into the history first. A successful load empties the history, so only a
    // history that is not empty can show that a refused load left it alone.
    f.testBus.bus->publish(ImportUnitScaleRequestedEvent{2.0});
    ASSERT_EQ(f.manager.undoStack().size(), 1u);
    const std::vector<double> before = coordinates(f.working());

    QFile garbage(f.dir.filePath(QStringLiteral("garbage.ply")));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    // The header announces 99999 vertices of one 4-byte float, 399996 bytes, but only two bytes
    // follow. The file opens and has a valid start, so the error lies in the content and not in
    // the access.
    garbage.write("ply\nformat binary_little_endian 1.0\nelement vertex 99999\nproperty float x\nend_header\n\x01\x02");
    garbage.close();
    QFile empty(f.dir.filePath(QStringLiteral("empty.stl")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    struct Case {
        QString path;
        const char* key;
    };
    // A path that does not exist is reported as unreadable; a file that opens but yields no mesh
    // is reported as invalid.
    const std::vector<Case> cases = {
        {f.dir.filePath(QStringLiteral("missing.ply")), "sys_mesh_load_unreadable"},
        {garbage.fileName(), "sys_mesh_load_invalid"},
        {empty.fileName(), "sys_mesh_load_invalid"},
    };
    for (const Case& c : cases) {
        // Cleared in each round, so the count of one below means one message per bad file and not
        // a running total.
        f.messages->clear();
        f.pick(c.path);
        ASSERT_EQ(f.messages->size(), 1u) << c.path.toStdString();
        EXPECT_EQ(f.messages->back().key.toStdString(), c.key);
        EXPECT_FALSE(f.messages->back().message.isEmpty());
        EXPECT_EQ(coordinates(f.working()), before) << c.path.toStdString();
        EXPECT_EQ(f.manager.undoStack().size(), 1u) << "history untouched";
    }

    // A cancelled dialog: nothing read, nothing said.
    f.messages->clear();
    // An empty answer is a cancelled dialog. No load begins, so there is nothing to wait for.
    f.startPick(QString());
    EXPECT_FALSE(f.handler->loadInProgress());
    EXPECT_TRUE(f.messages->empty());
    EXPECT_EQ(coordinates(f.working()), before);

    // Busy before the click: refused without asking. Busy once the dialog is shown (its loop
    // runs the program on): the answer is refused.
    const QString other = f.write(repairtest::sphere(5.0), "other.ply");
    f.messages->clear();
    const int shownBefore = f.dialogsShown;
    // A hold on the command history makes the program busy. Each beginHold here is paired with an
    // endHold, or the following picks would be refused too.
    f.manager.beginHold();
    f.startPick(other);
    f.manager.endHold();
    ASSERT_EQ(f.messages->size(), 1u);
    EXPECT_EQ(f.messages->back().key, QStringLiteral("sys_import_busy"));
    EXPECT_EQ(f.dialogsShown, shownBefore) << "no dialog for a refused pick";
    // The hold is taken while the dialog is open, so the check before the dialog passes and only a
    // second check after the answer can refuse the file.
    f.whileDialogShown = [&f] { f.manager.beginHold(); };
    f.startPick(other);
    f.manager.endHold();
    EXPECT_EQ(f.dialogsShown, shownBefore + 1);
    ASSERT_EQ(f.messages->size(), 2u);
    EXPECT_EQ(f.messages->back().key, QStringLiteral("sys_import_busy"));
    EXPECT_FALSE(f.handler->loadInProgress());
    // A pick that had been queued could start now that the hold is released, so the test gives it
    // time before it compares the mesh.
    fendral::test::waitUntil([] { return false; }, 200);
    EXPECT_EQ(coordinates(f.working()), before) << "refused, not queued";
}

// Follows the unit scale through bad factors, a factor that overflows, a good one, and undo and
// redo. The state event carries the size the page shows.
TEST(ImportHandler, UnitRescaleIsUndoableAndIgnoresInvalidFactors)
{
    ImportFixture f;
    auto states = f.testBus.record<ImportUnitScaleStateEvent>();
    f.pick(f.write(repairtest::sphere(20.0, 0, 0, 0, 24), "sphere.ply"));
    ASSERT_FALSE(states->empty());
    const double edge = states->back().longestEdge;
    // A sphere of radius 20 is 40 across. The tolerance allows for the facets, which may not reach
    // the full diameter on each axis.
    EXPECT_NEAR(edge, 40.0, 0.1);
    EXPECT_DOUBLE_EQ(f.handler->autoScale(), 1.0) << "already in millimetres";

    // Zero, negative, infinite and NaN factors cannot scale a mesh, and 1.0 is the scale already
    // in force. All five must pass without a state event, so the page is not told of a change that
    // did not happen.
    for (double bad : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::nan(""), 1.0}) {
        states->clear();
        f.testBus.bus->publish(ImportUnitScaleRequestedEvent{bad});
        EXPECT_TRUE(states->empty()) << bad;
    }
    // Points 20 mm from the centre would leave float range: refused with its reason.
    const auto before = coordinates(f.working());
    // The factor itself fits a float, whose largest value is about 3.4e38, but 20 * 1e38 = 2e39
    // does not. The range check must therefore look at the scaled points and not at the factor
    // alone.
    f.testBus.bus->publish(ImportUnitScaleRequestedEvent{1e38});
    EXPECT_TRUE(states->empty());
    ASSERT_FALSE(f.messages->empty());
    EXPECT_EQ(f.messages->back().key, QStringLiteral("sys_import_unit_scale_out_of_range"));
    EXPECT_DOUBLE_EQ(f.handler->unitScale(), 1.0);
    EXPECT_EQ(coordinates(f.working()), before);
    f.testBus.bus->publish(ImportUnitScaleRequestedEvent{10.0});
    EXPECT_DOUBLE_EQ(f.handler->unitScale(), 10.0);
    // 40 mm times 10. The wider tolerance is the one used above, scaled by the same factor.
    EXPECT_NEAR(states->back().longestEdge, 400.0, 1.0);
    ASSERT_TRUE(f.manager.undo());
    EXPECT_DOUBLE_EQ(f.handler->unitScale(), 1.0);
    // Undo publishes a state event as well, so the size on the page goes back together with the
    // mesh.
    EXPECT_NEAR(states->back().longestEdge, edge, 1e-9);
    ASSERT_TRUE(f.manager.redo());
    EXPECT_DOUBLE_EQ(f.handler->unitScale(), 10.0);
}

// Keeps two values apart: the scale in force, which the user may change, and the scale the loader
// chose, which stays known so that it can be offered again.
TEST(ImportHandler, AutoScaledFileKeepsBothScalesAndUndoToFileUnits)
{
    ImportFixture f;
    auto states = f.testBus.record<ImportUnitScaleStateEvent>();
    // 4 cm across: read as centimetres and brought to millimetres by the loader.
    f.pick(f.write(repairtest::sphere(2.0, 0, 0, 0, 24), "centimetres.ply"));
    // At least two states: first the file as read at scale 1, then the result of the automatic
    // scaling. The scaling is thus reported as a change of its own and not hidden in the load.
    ASSERT_GE(states->size(), 2u);
    EXPECT_DOUBLE_EQ(states->front().unitScale, 1.0);
    EXPECT_DOUBLE_EQ(states->back().unitScale, 10.0);
    EXPECT_DOUBLE_EQ(states->back().autoScale, 10.0);
    // The requested scale counts from the file's units and not from the present size: going from
    // 10 to 1 multiplies the points by 0.1, so 40 mm becomes the file's own 4.
    f.testBus.bus->publish(ImportUnitScaleRequestedEvent{1.0});
    EXPECT_DOUBLE_EQ(states->back().unitScale, 1.0);
    EXPECT_DOUBLE_EQ(states->back().autoScale, 10.0);
    EXPECT_NEAR(states->back().longestEdge, 4.0, 0.01);
}

// A surface of one piece that crosses itself. There is an issue but no shell to choose, so the
// result is a warning on request and not the repair view.
TEST(ImportHandler, SplintFoldReportsProgressAndNeverOpensTheShellDialog)
{
    ImportFixture f("Splint");
    auto progress = f.testBus.record<ShellAnalysisProgressEvent>();
    auto infos = f.testBus.record<ShellRepairInfoRequestedEvent>();
    f.pick(f.write(importtest::selfIntersectingFold(), "fold.ply"));
    ASSERT_TRUE(f.waitAnalysis(1));
    // The analysis has already reported; the extra 100 ms would let a dialog request that follows
    // it show up in the record.
    fendral::test::waitUntil([] { return false; }, 100);
    EXPECT_TRUE(f.completed->back().hasIssue);
    // An issue without a shell repair to recommend: crossings are found, yet there is only one
    // component.
    EXPECT_EQ(f.completed->back().recommendedAction, -2);
    EXPECT_EQ(f.completed->back().componentCount, 1);
    ASSERT_FALSE(progress->empty()) << "the self-intersection test reports its progress";
    EXPECT_EQ(progress->back().percent, 100);
    EXPECT_TRUE(f.dialogs->empty());
    EXPECT_FALSE(f.handler->repairViewOpen());

    // The tests here send -1 where they expect an info box as the answer; a shell repair is
    // requested with its action number, as with 1 in the nested shell test.
    f.testBus.bus->publish(ShellRepairRequestedEvent{-1});
    ASSERT_EQ(infos->size(), 1u);
    EXPECT_EQ(infos->back().kind, 1) << "a warning with the number of crossing pairs";
    EXPECT_FALSE(infos->back().message.isEmpty());
    EXPECT_TRUE(infos->back().offersVoxelRemesh) << "the warning names the remesh, so its box offers it";
}

// Analyze & Repair of a product whose analysis looks at shells: a scan of one shell whose
// triangles cross is never called clean. The page says how many pairs cross (the count the
// test's own reader finds in the file) and offers the rebuild; the shell dialog is not opened
// for crossings alone; a scan that does not cross is still clean.
TEST(ImportHandler, AnalyzeAndRepairCountsTheCrossingsOfAShellScanAndNeverCallsItClean)
{
    ImportFixture f("Lower Extremity");
    auto infos = f.testBus.record<ShellRepairInfoRequestedEvent>();
    // The fold goes to disk twice below: as PLY for the handler and as STL for the test's own
    // counter, so the expected number does not come from the code under test.
    const vtkSmartPointer<vtkPolyData> fold = corpus::tubeThrownThroughItself(20.0, 60.0, 30, 48, 0.1, 0.05, 5u);
    const QString path = f.write(fold, "fold.ply");
    const std::string stl = f.dir.filePath(QStringLiteral("fold.stl")).toStdString();
    fendral::test::writeBinaryStl(fold, stl);
    const std::int64_t own = fendral::test::countStlCrossings(stl);
    // Zero would mean that the corpus mesh does not cross itself, and the checks below would then
    // have nothing to find.
    ASSERT_GT(own, 0);
    f.pick(path);
    ASSERT_TRUE(f.waitAnalysis(1));
    fendral::test::waitUntil([] { return false; }, 100);
    EXPECT_TRUE(f.completed->back().hasIssue) << "the button turns red";
    EXPECT_EQ(f.completed->back().recommendedAction, -2);
    EXPECT_TRUE(f.dialogs->empty()) << "no shell to choose between";
    f.testBus.bus->publish(ShellRepairRequestedEvent{-1});
    ASSERT_EQ(infos->size(), 1u);
    EXPECT_EQ(infos->back().kind, 1);
    // The number is formatted with the default locale before the search, because the message may
    // group its digits: 1234 can read 1,234, and a search for the bare digits would miss it.
    EXPECT_TRUE(infos->back().message.contains(QLocale().toString(static_cast<qlonglong>(own))))
        << infos->back().message.toStdString() << " (the file's own count: " << own << ")";
    // section cuts the text at its first placeholder, which leaves the fixed words before the
    // number. That piece must not be empty: contains is true for an empty string, and the check
    // would then fail for each message.
    EXPECT_FALSE(infos->back().message.contains(core::Lang::s("sys_import_mesh_clean_no_shells").section('%', 0, 0)));
    EXPECT_TRUE(infos->back().offersVoxelRemesh);

    // The counterpart in a fixture of its own: the same product and the same request, but a sphere
    // that does not cross itself, which must give kind 0 and the clean text.
    ImportFixture clean("Lower Extremity");
    auto cleanInfos = clean.testBus.record<ShellRepairInfoRequestedEvent>();
    clean.pick(clean.write(repairtest::sphere(20.0, 0, 0, 0, 48), "sphere.ply"));
    ASSERT_TRUE(clean.waitAnalysis(1));
    EXPECT_FALSE(clean.completed->back().hasIssue);
    clean.testBus.bus->publish(ShellRepairRequestedEvent{-1});
    ASSERT_EQ(cleanInfos->size(), 1u);
    EXPECT_EQ(cleanInfos->back().kind, 0);
    // The count is passed twice: once to choose the wording for one shell and once to fill the
    // placeholder.
    EXPECT_EQ(cleanInfos->back().message, core::Lang::counted("sys_import_mesh_clean_no_shells", 1).arg(1));
}

// Shows the state at three moments: right after the pick, after a second pick during the load, and
// after the load has ended.
TEST(ImportHandler, LoadRunsInTheBackgroundAndASecondPickIsRefused)
{
    ImportFixture f;
    auto progress = f.testBus.record<ImportLoadProgressEvent>();
    f.pick(f.write(importtest::scanWithThreeHoles(), "first.ply"));
    // Changes the scan, so the mesh and the history both hold something that would visibly be lost
    // if the second load took effect too early.
    f.testBus.bus->publish(ImportUnitScaleRequestedEvent{2.0});
    const std::vector<double> first = coordinates(f.working());
    ASSERT_FALSE(first.empty());
    const std::size_t history = f.manager.undoStack().size();
    ASSERT_EQ(history, 1u);

    progress->clear();
    f.messages->clear();
    // Built with a fine resolution so that its load takes a while. Both files are written before
    // the first pick, so that writing the second does not use up the time in which the load runs.
    const QString big = f.write(importtest::noisySphereWithHoles(40.0, 300, {}), "big.ply");
    const QString other = f.write(repairtest::sphere(5.0), "other.ply");
    f.startPick(big);
    ASSERT_TRUE(f.handler->loadInProgress()) << "the pick returns before the file is read";
    EXPECT_EQ(coordinates(f.working()), first) << "nothing changes until the load ends";
    // The first progress event arrives within the pick itself, so the page can show the load
    // before a byte has been read.
    ASSERT_FALSE(progress->empty());
    EXPECT_TRUE(progress->front().active);
    EXPECT_EQ(progress->front().percent, 0);
    EXPECT_FALSE(progress->front().text.isEmpty());

    // A second pick meanwhile: refused with a message, without a dialog, nothing queued.
    const int shownBefore = f.dialogsShown;
    // Made while the load is running, with no wait between the two picks.
    f.startPick(other);
    ASSERT_EQ(f.messages->size(), 1u);
    EXPECT_EQ(f.messages->back().key, QStringLiteral("sys_import_load_in_progress"));
    EXPECT_EQ(f.dialogsShown, shownBefore);
    EXPECT_EQ(coordinates(f.working()), first);
    EXPECT_EQ(f.manager.undoStack().size(), history);

    ASSERT_TRUE(f.waitLoaded());
    fendral::test::waitUntil([] { return false; }, 300);
    // The expected count comes from generating the same mesh again, which relies on the generator
    // giving the same points for the same arguments.
    EXPECT_EQ(f.working()->GetNumberOfPoints(), importtest::noisySphereWithHoles(40.0, 300, {})->GetNumberOfPoints())
        << "the first pick is the one loaded; the refused one never arrives";
    EXPECT_TRUE(f.manager.undoStack().empty()) << "a new scan starts a new history";
    ASSERT_GE(progress->size(), 2u);
    EXPECT_FALSE(progress->back().active);
    // The last event is left out, since it reports the end and its percentage need not follow the
    // rise. With five events, i runs from 1 to 3 and compares the first four.
    for (std::size_t i = 1; i + 1 < progress->size(); ++i) {
        EXPECT_GE(progress->at(i).percent, progress->at(i - 1).percent) << "progress only rises";
    }
}

// A scan picked in a product's import step is recorded with that product's scan type.
TEST(ImportHandler, APickIsRecordedWithTheScanTypeOfTheProduct)
{
    // Several products share a scan type, so each pair is checked rather than one product per
    // type.
    const std::pair<const char*, const char*> cases[] = {
        {"Vava Vuvavi Rodezi", "head_scan"},
        {"Zazo Duroda Zezezozi", "head_scan"},
        {"Scoliosis", "torso_scan"},
        {"Lower Extremity", "limb_scan"},
        {"Upper Extremity", "limb_scan"},
        {"Insoles", "foot_scan"},
        {"AFO", "foot_scan"},
        {"Splint", "hand_scan"},
    };
    for (const auto& [product, scanType] : cases) {
        ImportFixture f(product);
        f.pick(f.write(repairtest::sphere(5.0), "scan.ply"));
        ASSERT_NE(f.working(), nullptr) << product;
        // Read from the file store and not from the handler, so the type must have travelled with
        // the load through the loader.
        EXPECT_EQ(f.store.lastScanType(), scanType) << product;
    }
}

// A scan edited in two steps, then another scan loaded: no step's undo brings the first back.
TEST(ImportHandler, ANewScanForgetsTheHistoryOfEveryStep)
{
    ImportFixture f;
    // Undo stacks belong to steps: after the switch to step 3 and a second edit, that step's stack
    // has one entry and not two.
    f.manager.switchStep(0);
    f.pick(f.write(importtest::scanWithThreeHoles(), "first.ply"));
    f.testBus.bus->publish(ImportUnitScaleRequestedEvent{2.0});
    ASSERT_EQ(f.manager.undoStack().size(), 1u);
    f.manager.switchStep(3);
    f.testBus.bus->publish(ImportUnitScaleRequestedEvent{3.0});
    ASSERT_EQ(f.manager.undoStack().size(), 1u);
    f.manager.switchStep(0);
    // The test goes back to step 0 first, so that the latest edit lies in another step. That is
    // the case in which an undo could reach across steps.
    ASSERT_EQ(f.manager.otherStepWithLatestUndo(), 3) << "the later step holds the latest edit";

    const vtkSmartPointer<vtkPolyData> second = repairtest::sphere(5.0, 0, 0, 0, 16);
    f.pick(f.write(second, "second.ply"));
    ASSERT_EQ(f.working()->GetNumberOfPoints(), second->GetNumberOfPoints());
    const std::vector<double> loaded = coordinates(f.working());
    EXPECT_TRUE(f.manager.undoStack().empty());
    // No other step has anything left to undo, so -1 stands for none.
    EXPECT_EQ(f.manager.otherStepWithLatestUndo(), -1);
    // Clearing only the current step would leave step 3's rescale of the first scan in place, and
    // its undo would put the old points over the new scan.
    for (const int step : {0, 3}) {
        f.manager.switchStep(step);
        EXPECT_TRUE(f.manager.undoStack().empty()) << step;
        EXPECT_TRUE(f.manager.redoStack().empty()) << step;
        EXPECT_FALSE(f.manager.undo()) << step;
        EXPECT_EQ(coordinates(f.working()), loaded) << "step " << step << " brings nothing of the first scan back";
    }
}

namespace {

// Runs each background task on a thread of its own and returns only once it has ended: the
// task then finishes while the handler is still inside the call that started it.
void runToTheEndBeforeReturning(std::function<void()> task)
{
    // The task is moved and not copied, so that this frame does not hold second copies of the
    // references the task captured while the counts are taken.
    std::thread worker(std::move(task));
    worker.join();
}

// Counts the releases of watched polydata on threads other than the test's once handed over.
struct HandOverWatch {
    // Set on construction, so the watch must be created on the test's own thread.
    std::thread::id gui = std::this_thread::get_id();
    std::atomic<int> releasesElsewhere{0};
};

// A polydata that reports when it is released on the wrong thread after its hand-over.
// vtkTypeMacro gives it a class name of its own, which lets the test recognise it with
// SafeDownCast and IsA.
class HandOverWatchedPolyData : public vtkPolyData {
public:
    static HandOverWatchedPolyData* New();
    vtkTypeMacro(HandOverWatchedPolyData, vtkPolyData);

    // VTK calls this for each reference given up. The check comes before the call to the base
    // class, because giving up the last reference deletes the object and its members can no longer
    // be read afterwards.
    void UnRegister(vtkObjectBase* owner) override
    {
        if (watch && handedOver.load() && std::this_thread::get_id() != watch->gui) {
            ++watch->releasesElsewhere;
        }
        vtkPolyData::UnRegister(owner);
    }

    std::shared_ptr<HandOverWatch> watch;
    // False while the closer still works on the mesh: the worker may release its own references
    // then. Releases count only from the moment the flag is set.
    std::atomic<bool> handedOver{false};
};
vtkStandardNewMacro(HandOverWatchedPolyData);

// Makes an independent deep copy that carries the watch. Null stays null, so a closure without a
// surface or patch passes through unchanged.
vtkSmartPointer<HandOverWatchedPolyData> watchedCopy(vtkPolyData* source, const std::shared_ptr<HandOverWatch>& watch)
{
    if (!source) {
        return nullptr;
    }
    auto copy = vtkSmartPointer<HandOverWatchedPolyData>::New();
    copy->DeepCopy(source);
    copy->watch = watch;
    return copy;
}

// The shell analysis, noting how many references its snapshot has when it starts.
class SnapshotCountingStrategy : public mesh::import_analysis::ShellAnalysisStrategy {
public:
    mesh::import_analysis::MeshAnalysisResult analyze(vtkPolyData* mesh, std::function<void(int)> progress,
                                                      const std::atomic<bool>* cancel) const override
    {
        // Keeps the highest count over all runs. A count of 1 means that only the task's own smart
        // pointer refers to the snapshot. The read and the store are separate steps, which is
        // enough here because the test's runner lets tasks run one at a time.
        mostReferences = std::max(mostReferences.load(), mesh->GetReferenceCount());
        return ShellAnalysisStrategy::analyze(mesh, std::move(progress), cancel);
    }

    mutable std::atomic<int> mostReferences{0};
};

} // namespace

// A polydata released on two threads at once is freed twice by VTK (its collector walks the
// object the other thread is deleting), so a background task must hold its snapshot alone
// and hand its result over without keeping a reference. The tasks here end before the call
// that started them returns, the order in which a reference left on the GUI thread crashed.
TEST(ImportHandler, BackgroundTasksHoldTheirSnapshotAndHandTheirResultOverAlone)
{
    auto watch = std::make_shared<HandOverWatch>();
    std::atomic<int> holeSnapshotReferences{0};
    auto closer = [watch, &holeSnapshotReferences](vtkPolyData* mesh,
                                                   const mesh::import_analysis::HoleClosureRequest& request) {
        // Taken on entry, before the real closing can add references of its own to the mesh.
        holeSnapshotReferences = std::max(holeSnapshotReferences.load(), mesh->GetReferenceCount());
        mesh::import_analysis::HoleClosure closure = mesh::import_analysis::closeHoles(mesh, request);
        closure.surface = watchedCopy(closure.surface, watch);
        closure.patch = watchedCopy(closure.patch, watch);
        // Marked last, after the closer has put the copies in place of the originals. The loop
        // uses raw pointers, so it takes and drops no reference that would itself be counted.
        for (vtkPolyData* handed : {closure.surface.Get(), closure.patch.Get()}) {
            // The cast gives null for a null pointer, so a missing surface or patch is skipped.
            if (auto* watched = HandOverWatchedPolyData::SafeDownCast(handed)) {
                watched->handedOver = true;
            }
        }
        return closure;
    };
    ImportFixture f("Lower Extremity", closer, &runToTheEndBeforeReturning);
    auto strategy = std::make_shared<SnapshotCountingStrategy>();
    // Must be set before the pick, because the load starts the analysis.
    f.handler->setAnalysisStrategy(strategy);
    f.pick(f.write(importtest::scanWithThreeHoles(), "three_holes.ply"));
    ASSERT_TRUE(f.waitAnalysis(1));
    EXPECT_EQ(strategy->mostReferences.load(), 1) << "the analysis snapshot is the task's alone";

    f.testBus.bus->publish(FillHolesRepairRequestedEvent{false});
    ASSERT_TRUE(fendral::test::waitUntil([&] { return f.handler->currentPatch() != nullptr; }, 60000));
    EXPECT_EQ(holeSnapshotReferences.load(), 1) << "the hole search's snapshot is the task's alone";
    // Shows that the handler holds the watched object itself and not a copy; with a copy, the
    // release count at the end would say nothing.
    EXPECT_TRUE(f.handler->currentPatch()->IsA("HandOverWatchedPolyData"));
    f.testBus.bus->publish(FillHolesApplyRequestedEvent{});
    // First one hole by Apply, then the rest by Accept All, so both ways of taking over a result
    // pass through the watch.
    ASSERT_TRUE(fendral::test::waitUntil([&] { return f.statuses->back().current == 2; }, 60000));
    f.testBus.bus->publish(FillHolesAcceptAllRequestedEvent{});
    ASSERT_TRUE(f.waitPreviewEnded());
    EXPECT_EQ(f.handler->statistics().holes, 0);
    EXPECT_EQ(watch->releasesElsewhere.load(), 0) << "a task kept a reference to the surface it handed over";
}

// The loader is shared, so another caller can replace the handler's load. The handler must then
// end its progress and clear its flag without showing an error.
TEST(ImportHandler, LoadSupersededByANewerOneIsDroppedQuietly)
{
    ImportFixture f;
    auto progress = f.testBus.record<ImportLoadProgressEvent>();
    // A large scan against a tiny one, so that the first load is still under way when the second
    // starts.
    const QString mine = f.write(importtest::noisySphereWithHoles(40.0, 200, {}), "mine.ply");
    const QString newer = f.write(repairtest::sphere(5.0, 0, 0, 0, 16), "newer.ply");
    f.startPick(mine);
    ASSERT_TRUE(f.handler->loadInProgress());
    // Another part of the program starts a load on the same loader: it wins.
    f.loader.loadMeshInBackground(newer.toStdString(), std::string(), "head_scan");
    ASSERT_TRUE(f.waitLoaded());
    fendral::test::waitUntil([] { return false; }, 300);
    ASSERT_TRUE(f.working());
    EXPECT_EQ(f.working()->GetNumberOfPoints(), repairtest::sphere(5.0, 0, 0, 0, 16)->GetNumberOfPoints());
    EXPECT_TRUE(f.messages->empty()) << "the superseded load reports nothing";
    EXPECT_FALSE(f.handler->loadInProgress());
    ASSERT_FALSE(progress->empty());
    EXPECT_FALSE(progress->back().active) << "the page's progress ends";
}

// Walks through one run hole by hole: apply, skip, apply. The total stays at 3 while the current
// number rises, and only the applied holes become history steps.
TEST(ImportHandler, HoleCounterCountsEveryHoleAndAdvances)
{
    ImportFixture f;
    f.pick(f.write(importtest::scanWithThreeHoles(), "three_holes.ply"));
    // Read before the run. The order of this list is also the order in which the run shows the
    // holes, so sites[0] is the first preview and sites[1] the one skipped below.
    const std::vector<mesh::import_analysis::HoleSite> sites = mesh::import_analysis::findHoleSites(f.working(), 0.0);
    ASSERT_EQ(sites.size(), 3u);
    // A patch alone is not enough, since it may still be that of the previous hole. The status
    // number tells which hole is shown.
    auto waitShown = [&](int current) {
        return fendral::test::waitUntil(
            [&] {
                return f.handler->currentPatch() != nullptr && !f.statuses->empty() &&
                       f.statuses->back().current == current;
            },
            60000);
    };

    f.testBus.bus->publish(FillHolesRepairRequestedEvent{true});
    ASSERT_TRUE(waitShown(1));
    EXPECT_EQ(f.statuses->back().total, 3);
    EXPECT_EQ(f.view.scene.props.size(), 1u);
    // The camera goes to the previewed hole, looking at it from outside the scan.
    ASSERT_GE(f.view.framings, 1);
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_LT(f.view.framed[2 * axis + 1] - f.view.framed[2 * axis], 20.0) << "only the patch, axis " << axis;
    }
    // The scan lies around the origin, so the hole's centre also serves as the direction that
    // points outwards through it.
    const auto& hole = sites[0].centre;
    const double holeLength = std::sqrt(hole[0] * hole[0] + hole[1] * hole[1] + hole[2] * hole[2]);
    const auto& from = f.view.framedFrom;
    const double fromLength = std::sqrt(from[0] * from[0] + from[1] * from[1] + from[2] * from[2]);
    // The fake view leaves zeros when no direction is given, and the division below needs a length
    // above zero.
    ASSERT_GT(fromLength, 0.0);
    // The cosine of the angle between the two directions: above 0.9 means within about 26 degrees.
    // A view from inside the scan would give a negative value.
    EXPECT_GT((hole[0] * from[0] + hole[1] * from[1] + hole[2] * from[2]) / (holeLength * fromLength), 0.9);
    const int resetsBefore = f.view.cameraResets;

    f.testBus.bus->publish(FillHolesApplyRequestedEvent{});
    ASSERT_TRUE(waitShown(2));
    EXPECT_EQ(f.statuses->back().total, 3) << "the counter advances over the run's holes";
    // The statistics count what is still open in the mesh, unlike the total above, which belongs
    // to the run and stays at 3.
    EXPECT_EQ(f.handler->statistics().holes, 2);
    EXPECT_EQ(f.manager.undoStack().size(), 1u);

    f.testBus.bus->publish(FillHolesSkipRequestedEvent{});
    ASSERT_TRUE(waitShown(3));
    EXPECT_EQ(f.statuses->back().total, 3);
    EXPECT_EQ(f.manager.undoStack().size(), 1u) << "skip changes nothing";

    f.testBus.bus->publish(FillHolesApplyRequestedEvent{});
    ASSERT_TRUE(f.waitPreviewEnded());
    EXPECT_EQ(f.manager.undoStack().size(), 2u);
    const std::vector<mesh::import_analysis::HoleSite> left = mesh::import_analysis::findHoleSites(f.working(), 0.0);
    ASSERT_EQ(left.size(), 1u) << "only the skipped hole is open";
    // The hole still open must be the skipped one and not just some hole.
    EXPECT_TRUE(mesh::import_analysis::sameHoleSite(left.front(), sites[1]));
    EXPECT_TRUE(f.view.scene.props.empty());
    EXPECT_GT(f.view.cameraResets, resetsBefore) << "back to the whole scan when the run ends";
}

namespace {

// A mesh with many separate small holes, away from the poles.
vtkSmartPointer<vtkPolyData> sphereWithManyHoles(int count)
{
    std::vector<importtest::Hole> holes;
    // The golden angle, about 2.4 radians or 137.5 degrees. Turning by it from hole to hole keeps
    // neighbours on the spiral from lining up, so the holes stay apart.
    const double golden = 3.14159265358979 * (3.0 - std::sqrt(5.0));
    for (int i = 0; i < count; ++i) {
        // Spreads the heights evenly between 0.8 and -0.8. With 10 holes the first lies at 0.8 -
        // 1.6 * 0.05 = 0.72 and the last at -0.72.
        const double z = 0.8 - 1.6 * (i + 0.5) / count;
        // The radius of the circle at that height, which makes each centre a unit vector: for z =
        // 0.72 it is about 0.69.
        const double r = std::sqrt(1.0 - z * z);
        holes.push_back({r * std::cos(golden * i), r * std::sin(golden * i), z, 0.09});
    }
    return importtest::noisySphereWithHoles(40.0, 96, holes);
}

} // namespace

// A small limb scan (95 mm long, 60 mm across) with scanner noise and 372 tiny holes, some of
// them pairs that touch at one point: Accept All closes every one with the real hole filling.
// The file a printer would get has only the scan's two open ends, one piece, consistent
// winding and no crossing the scan did not have.
TEST(ImportHandler, AcceptAllClosesEveryOneOfHundredsOfTinyHolesOnASmallNoisyLimbScan)
{
    // The number of edges round each end of the cylinder, used again below for the open edges that
    // must remain.
    constexpr int kSegments = 300;
    auto limb = corpus::openCylinder(30.0, 95.0, 200, kSegments);
    corpus::addScanNoise(limb, 0.2, 0.05, 71u);
    const corpus::PunchedHoles punched = corpus::punchHoles(limb, {360, 1, 6}, 72u);
    ASSERT_EQ(punched.holes, 372);
    // Makes sure that the corpus really holds holes that touch at a point; without them the
    // hardest part of this case would go untested.
    ASSERT_GT(punched.pinchVertices, 0);
    // STL stores the corners of each triangle separately, so the reader has to join them again.
    // These counts therefore describe the file and not the connectivity in memory.
    const test::StlSolidCounts scan = test::writtenAsStlAndReadBack(punched.mesh);

    ImportFixture f;
    f.pick(f.write(punched.mesh, "small_limb.ply"));
    // The bound lies below the 372 punched holes, so loops that merge where holes touch do not
    // fail the test.
    ASSERT_GE(f.handler->statistics().holes, 360);
    f.testBus.bus->publish(FillHolesRepairRequestedEvent{true});
    ASSERT_TRUE(fendral::test::waitUntil([&] { return f.handler->currentPatch() != nullptr; }, 60000));
    f.testBus.bus->publish(FillHolesAcceptAllRequestedEvent{});
    ASSERT_TRUE(fendral::test::waitUntil([&] { return !f.handler->previewActive(); }, 110000));

    EXPECT_EQ(f.handler->statistics().holes, 0);
    // Uses the handler's own perimeter limit, so the two long rims are sorted as open ends just as
    // the product sorts them.
    const mesh::import_analysis::HoleCounts loops =
        mesh::import_analysis::countBoundaryLoops(f.working(), ImportHandler::kLimbOpenEndPerimeter);
    EXPECT_EQ(loops.holes, 0);
    EXPECT_EQ(loops.openEnds, 2) << "the scan's open ends are kept";
    ASSERT_FALSE(f.statuses->empty());
    EXPECT_FALSE(
        f.statuses->back().text.contains(core::Lang::s("sys_import_holes_left_fmt").section(QLatin1Char('%'), 0, 0)))
        << f.statuses->back().text.toStdString();

    const test::StlSolidCounts filled = test::writtenAsStlAndReadBack(f.working());
    // Two ends of 300 edges each make 600. One more would be a gap that the filling left, one
    // fewer a closed piece of an end.
    EXPECT_EQ(filled.openEdges, 2 * kSegments) << filled.text();
    EXPECT_EQ(filled.nonManifoldEdges, 0) << filled.text();
    EXPECT_EQ(filled.wronglyWoundEdges, 0) << filled.text();
    EXPECT_EQ(filled.pieces, 1) << filled.text();
    EXPECT_GT(filled.triangles, scan.triangles);
    QTemporaryDir files;
    // Writes a surface as binary STL and counts the crossings in that file, so the scan and the
    // result are measured in the same way.
    const auto crossingsInFile = [&files](vtkPolyData* surface, const char* name) {
        const std::string path = files.filePath(QString::fromLatin1(name)).toStdString();
        vtkNew<vtkSTLWriter> writer;
        writer->SetInputData(surface);
        writer->SetFileTypeToBinary();
        writer->SetFileName(path.c_str());
        writer->Write();
        return test::countStlCrossings(path);
    };
    const std::int64_t scanCrossings = crossingsInFile(punched.mesh, "scan.stl");
    ASSERT_GE(scanCrossings, 0);
    const std::int64_t filledCrossings = crossingsInFile(f.working(), "filled.stl");
    // A negative count would satisfy the upper bound below by accident, so it is ruled out first.
    EXPECT_GE(filledCrossings, 0);
    EXPECT_LE(filledCrossings, scanCrossings);
}

// Guards against a run that goes on for ever: Accept All must compare the holes before and after a
// pass, and not believe what the closer reports.
TEST(ImportHandler, AcceptAllStopsWhenAPassDoesNotLowerTheHoles)
{
    // A pass whose patch does not close anything (as a patch that fails to weld): the
    // surface gains a stray triangle far away, the holes stay.
    int passes = 0;
    auto strayPatch = [&passes](vtkPolyData* mesh, const mesh::import_analysis::HoleClosureRequest&) {
        ++passes;
        mesh::import_analysis::HoleClosure closure;
        auto surface = vtkSmartPointer<vtkPolyData>::New();
        // Works on a copy, so the snapshot it was given stays unchanged. The new points are added
        // at the end, and base is the index of the first of them.
        surface->DeepCopy(mesh);
        const vtkIdType base = surface->GetPoints()->InsertNextPoint(500, 500, 500);
        surface->GetPoints()->InsertNextPoint(501, 500, 500);
        surface->GetPoints()->InsertNextPoint(500, 501, 500);
        const vtkIdType ids[3] = {base, base + 1, base + 2};
        surface->GetPolys()->InsertNextCell(3, ids);
        closure.surface = surface;
        // Must not be null, or there would be no preview to accept.
        closure.patch = surface;
        closure.tried.push_back({});
        // Claims a closed hole although none was closed, so only a fresh count on the mesh can
        // reveal the lack of progress.
        closure.holesClosed = 1;
        return closure;
    };
    ImportFixture f("Lower Extremity", strayPatch);
    f.pick(f.write(importtest::scanWithThreeHoles(), "three_holes.ply"));
    f.testBus.bus->publish(FillHolesRepairRequestedEvent{true});
    ASSERT_TRUE(fendral::test::waitUntil([&] { return f.handler->currentPatch() != nullptr; }, 60000));
    // The preview has already called the closer; from here only the passes of Accept All count.
    passes = 0;
    f.testBus.bus->publish(FillHolesAcceptAllRequestedEvent{});
    ASSERT_TRUE(f.waitPreviewEnded());
    EXPECT_EQ(passes, 1) << "no second pass over the same holes";
    EXPECT_EQ(f.manager.undoStack().size(), 1u);
    // The lone triangle has an open rim of its own, so 3 + 1 = 4, and the notice below must name
    // that number. The pass was still applied, which is why there is one undo step.
    EXPECT_EQ(f.handler->statistics().holes, 4) << "the three holes and the stray patch's own rim";
    ASSERT_FALSE(f.statuses->empty());
    EXPECT_EQ(f.statuses->back().total, 0);
    EXPECT_EQ(f.statuses->back().text, core::Lang::s("sys_import_holes_left_fmt").arg(4));
}

TEST(ImportHandler, AcceptAllStopsAtItsPassLimit)
{
    // Passes that close one hole each, on a scan with more holes than the limit.
    int passes = 0;
    auto oneHolePerPass = [&passes](vtkPolyData* mesh, const mesh::import_analysis::HoleClosureRequest& request) {
        ++passes;
        // The request is const, so a copy gets the flag. Each pass then makes real progress of one
        // hole, which keeps the stop for lack of progress out of play.
        mesh::import_analysis::HoleClosureRequest first = request;
        first.firstOnly = true;
        return mesh::import_analysis::closeHoles(mesh, first);
    };
    // Six holes more than the limit, so six must be left at the end. The product below has no limb
    // rule, so each loop counts as a hole.
    constexpr int kHoles = ImportHandler::kAcceptAllPatchLimit + 6;
    ImportFixture f("Insoles", oneHolePerPass);
    f.pick(f.write(sphereWithManyHoles(kHoles), "many_holes.ply"));
    ASSERT_EQ(f.handler->statistics().holes, kHoles);
    f.testBus.bus->publish(FillHolesRepairRequestedEvent{true});
    ASSERT_TRUE(fendral::test::waitUntil([&] { return f.handler->currentPatch() != nullptr; }, 60000));
    EXPECT_EQ(f.statuses->back().total, kHoles);
    passes = 0;
    f.testBus.bus->publish(FillHolesAcceptAllRequestedEvent{});
    ASSERT_TRUE(f.waitPreviewEnded());
    EXPECT_EQ(passes, ImportHandler::kAcceptAllPatchLimit);
    EXPECT_EQ(f.handler->statistics().holes, kHoles - ImportHandler::kAcceptAllPatchLimit);
    EXPECT_TRUE(f.statuses->back().text.contains(QString::number(kHoles - ImportHandler::kAcceptAllPatchLimit)));
    ASSERT_TRUE(f.manager.undo());
    // Undoing the last pass opens one hole again: 6 left becomes 7.
    EXPECT_EQ(f.handler->statistics().holes, kHoles - ImportHandler::kAcceptAllPatchLimit + 1)
        << "each pass is its own step";
}

// A hole that cannot be filled must neither stop the others from closing nor be forgotten: the
// notice names it with its reason, and the next press tries it afresh.
TEST(ImportHandler, AHoleThatCannotBeFilledIsNamedWithItsReasonAndTriedAgainOnTheNextPress)
{
    // Every hole closes except the largest one, whose patch would cross the surface.
    int triesOfStubborn = 0;
    auto allButOne = [&triesOfStubborn](vtkPolyData* mesh, const mesh::import_analysis::HoleClosureRequest& request) {
        using mesh::import_analysis::HoleSite;
        auto skipped = [&request](const HoleSite& site) {
            return std::any_of(request.skip.begin(), request.skip.end(),
                               [&](const HoleSite& s) { return mesh::import_analysis::sameHoleSite(s, site); });
        };
        std::vector<HoleSite> open;
        // Finds the open holes as the real closer would, with the request's perimeter limit, and
        // leaves out those the request asks to skip.
        for (const HoleSite& site : mesh::import_analysis::findHoleSites(mesh, request.maxLoopPerimeter)) {
            if (!skipped(site)) {
                open.push_back(site);
            }
        }
        if (open.empty()) {
            return mesh::import_analysis::HoleClosure{};
        }
        // Chosen again on each call as the longest rim among the holes that are not skipped.
        const HoleSite stubborn = *std::max_element(
            open.begin(), open.end(), [](const HoleSite& a, const HoleSite& b) { return a.perimeter < b.perimeter; });
        // A full pass tries each hole, so the stubborn one is among them. A request for the first
        // hole only meets it when it heads the list.
        const bool stubbornTried = !request.firstOnly || mesh::import_analysis::sameHoleSite(open.front(), stubborn);
        mesh::import_analysis::HoleClosure closure;
        // Real closing runs in two cases: a full pass, which closes the other holes, or a single
        // request whose first hole is not the stubborn one. If the single hole is the stubborn
        // one, nothing is closed and the closure has no surface.
        if (!request.firstOnly || !stubbornTried) {
            mesh::import_analysis::HoleClosureRequest others = request;
            others.skip.push_back(stubborn);
            closure = mesh::import_analysis::closeHoles(mesh, others);
        }
        if (stubbornTried) {
            ++triesOfStubborn;
            // Only a single request needs this, because no closeHoles call has filled the list of
            // tried holes for it.
            if (request.firstOnly) {
                closure.tried = {stubborn};
            }
            // Added to what the real closer left open, because the stubborn hole was hidden from
            // it through the skip list.
            ++closure.holesLeft;
            closure.reasonKeys.push_back("sys_hole_fill_patch_crosses");
        }
        return closure;
    };
    ImportFixture f("Lower Extremity", allButOne);
    f.pick(f.write(importtest::scanWithThreeHoles(), "three_holes.ply"));
    ASSERT_EQ(f.handler->statistics().holes, 3);
    f.testBus.bus->publish(FillHolesRepairRequestedEvent{true});
    // Waits for either outcome, since the run may show a patch or end without one.
    ASSERT_TRUE(fendral::test::waitUntil(
        [&] { return f.handler->currentPatch() != nullptr || !f.handler->previewActive(); }, 60000));
    f.testBus.bus->publish(FillHolesAcceptAllRequestedEvent{});
    ASSERT_TRUE(f.waitPreviewEnded());
    EXPECT_EQ(f.handler->statistics().holes, 1) << "every hole but the stubborn one is closed";
    ASSERT_FALSE(f.statuses->empty());
    const QString reason = core::Lang::s("sys_hole_fill_patch_crosses");
    EXPECT_TRUE(f.statuses->back().text.startsWith(core::Lang::counted("sys_import_holes_left_fmt", 1).arg(1)))
        << f.statuses->back().text.toStdString();
    EXPECT_TRUE(f.statuses->back().text.contains(reason)) << f.statuses->back().text.toStdString();

    // The next press shows the hole again: it is tried, and named with its reason once more.
    const int triesBefore = triesOfStubborn;
    const std::size_t statusesBefore = f.statuses->size();
    f.testBus.bus->publish(FillHolesRepairRequestedEvent{true});
    // Asks for at least two new statuses, so that the first one sent after the press is not taken
    // for the final notice.
    ASSERT_TRUE(fendral::test::waitUntil([&] { return f.statuses->size() > statusesBefore + 1; }, 60000));
    ASSERT_TRUE(f.waitPreviewEnded());
    EXPECT_GT(triesOfStubborn, triesBefore);
    EXPECT_TRUE(f.statuses->back().text.contains(reason)) << f.statuses->back().text.toStdString();
    EXPECT_NE(f.statuses->back().text, core::Lang::s("sys_import_no_holes_found"));
}

// A hole filling whose result the import will drop (here: another scan was opened while the
// first one's holes were being closed) went on to its end on the pool, holding the program's
// exit; it is told to stop and ends at once.
TEST(ImportHandler, AHoleFillingDroppedByOpeningAnotherScanIsToldToStop)
{
    // These flags and the closer are declared before the fixture, so they outlive it. The closer
    // holds references to them, and the fixture's destructor waits for the pool.
    std::atomic<bool> entered{false};
    std::atomic<bool> sawStop{false};
    auto waitsForItsStop = [&](vtkPolyData*, const mesh::import_analysis::HoleClosureRequest& request) {
        entered = true;
        // Up to 1000 rounds of 10 ms: the task gives up after about 10 seconds, so a missing stop
        // request makes the test fail instead of hang.
        for (int i = 0; i < 1000 && !(request.cancel && request.cancel->load()); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        sawStop = request.cancel && request.cancel->load();
        return mesh::import_analysis::HoleClosure{};
    };
    ImportFixture f("Lower Extremity", waitsForItsStop);
    f.pick(f.write(importtest::scanWithThreeHoles(), "three_holes.ply"));
    f.testBus.bus->publish(FillHolesRepairRequestedEvent{true});
    // The closing must be running before the next scan is opened; a task that had not yet started
    // would not show that a running one is stopped.
    ASSERT_TRUE(fendral::test::waitUntil([&] { return entered.load(); }, 60000));

    const auto opened = std::chrono::steady_clock::now();
    f.pick(f.write(importtest::scanWithThreeHoles(), "another_scan.ply"));
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(5000));
    EXPECT_TRUE(sawStop.load());
    // The time includes writing and loading the second scan. Without the stop request the closer
    // alone would take about 10 seconds.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count(), 2.0);
}

namespace {

// An 8 x 8 sheet of 10 mm squares whose ragged middle hole folds when filled as it was (a
// triangle hangs on there at its corners, two rims touch along a sawtooth): its fill laid a
// triangle twice. The sheet's own border is a hole of the product too.
vtkSmartPointer<vtkPolyData> sheetWithAFoldingHole()
{
    // Each entry is column, row and half of a square: 0 for the lower triangle, 1 for the upper.
    // The 34 entries leave 94 of the 128 triangles.
    static const std::set<std::array<int, 3>> dropped = {
        {4, 2, 0}, {5, 2, 0}, {5, 2, 1}, {6, 2, 1}, {2, 3, 1}, {3, 3, 0}, {3, 3, 1}, {4, 3, 0}, {5, 3, 0},
        {5, 3, 1}, {6, 3, 0}, {6, 3, 1}, {2, 4, 0}, {2, 4, 1}, {3, 4, 0}, {4, 4, 0}, {4, 4, 1}, {5, 4, 0},
        {5, 4, 1}, {6, 4, 0}, {6, 4, 1}, {2, 5, 0}, {2, 5, 1}, {4, 5, 0}, {6, 5, 0}, {6, 5, 1}, {2, 6, 0},
        {2, 6, 1}, {3, 6, 0}, {3, 6, 1}, {4, 6, 0}, {4, 6, 1}, {6, 6, 0}, {6, 6, 1}};
    constexpr int size = 8;
    auto points = vtkSmartPointer<vtkPoints>::New();
    // Nine points per row and column for eight squares, so the point at column x and row y has the
    // index y * 9 + x. The cells below rely on this order.
    for (int y = 0; y <= size; ++y) {
        for (int x = 0; x <= size; ++x) {
            points->InsertNextPoint(10.0 * x, 10.0 * y, 0.0);
        }
    }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // For column 4, row 2: a = 22, lower = 22, 23, 32 and upper = 22, 32, 31. Both run
            // anticlockwise seen from +z and pass their shared diagonal in opposite directions, so
            // the winding is consistent.
            const vtkIdType a = y * (size + 1) + x;
            const vtkIdType lower[3] = {a, a + 1, a + size + 2};
            const vtkIdType upper[3] = {a, a + size + 2, a + size + 1};
            if (!dropped.count({x, y, 0})) {
                polys->InsertNextCell(3, lower);
            }
            if (!dropped.count({x, y, 1})) {
                polys->InsertNextCell(3, upper);
            }
        }
    }
    auto sheet = vtkSmartPointer<vtkPolyData>::New();
    sheet->SetPoints(points);
    sheet->SetPolys(polys);
    return sheet;
}

} // namespace

// Holes the filling leaves open are named one by one on the page, by where they are and why,
// not only counted: the folding hole in the middle of the sheet (its centre near (40, 45) mm)
// and the sheet's border, each with the reason that its patch would lie on the surface. Nothing
// is laid twice.
TEST(ImportHandler, EveryHoleLeftOpenIsNamedWithWhereItIsAndWhy)
{
    // A product without the limb rule, so the border of the sheet counts as a hole and is not kept
    // as an open end.
    ImportFixture f("Insoles");
    f.pick(f.write(sheetWithAFoldingHole(), "folding_hole.ply"));
    ASSERT_GE(f.handler->statistics().holes, 2);
    f.testBus.bus->publish(FillHolesRepairRequestedEvent{false});
    ASSERT_TRUE(fendral::test::waitUntil(
        [&] { return f.handler->currentPatch() != nullptr || !f.handler->previewActive(); }, 60000));
    f.testBus.bus->publish(FillHolesAcceptAllRequestedEvent{});
    ASSERT_TRUE(f.waitPreviewEnded());
    ASSERT_FALSE(f.statuses->empty());
    const QString text = f.statuses->back().text;
    std::printf("[ note ] %s\n", text.toStdString().c_str());
    QString reason = core::Lang::s("sys_hole_fill_patch_folds");
    // Drops the last character, so the comparison does not depend on how the sentence ends within
    // the longer notice.
    reason.chop(1);
    EXPECT_TRUE(text.contains(reason)) << text.toStdString();
    // The fixed words before the first placeholder open each named hole, so counting them in the
    // notice counts the holes it names.
    const QString named = core::Lang::s("sys_import_hole_left_at_fmt").section(QLatin1Char('%'), 0, 0);
    EXPECT_GE(text.count(named), 2) << text.toStdString();
    // The second form accepts a place whose x reads 40.0 and whose y begins with 4, which covers a
    // centre near 45 without fixing its decimals.
    EXPECT_TRUE(text.contains(QStringLiteral("(40.0, 40.0, 0.0)")) || text.contains(QStringLiteral("40.0, 4")))
        << "the middle hole by its place: " << text.toStdString();
    const corpus::EdgeCounts edges = corpus::countEdges(f.working());
    // A triangle laid twice would give its edges more than two neighbours wherever it joins the
    // sheet, and they would be counted here.
    EXPECT_EQ(edges.nonManifold, 0);
}
