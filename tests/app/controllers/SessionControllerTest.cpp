/*
 * Tests how AppSessionController reacts to step changes, undo, redo and Escape, and how the
 * session file functions pick folders and formats and write PLY files. The controller tests share
 * a fixture that owns the bus and logs the events it hears; a test fills in deps, hands them over
 * with rebind and then reads the log. The SessionFiles tests need no controller and work through
 * QSettings and temporary folders. The last fixture adds a mesh, a history and a tool container,
 * so that an undo taken by the curl tool can be told from one taken by the history.
 */
#include "app/connections/FeatureRegistration.h"
#include "app/controllers/AppSessionController.h"
#include "core/commands/CommandEvents.h"
#include "core/commands/CommandManager.h"
#include "core/commands/ICommand.h"
#include "core/events/CranialCaptureEvents.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "core/tools/ToolId.h"
#include "geometry/limb/LimbToolIds.h"
#include "mesh/Mesh.h"
#include "mesh/MeshEvents.h"
#include "mesh/MeshFileStore.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModule.h"
#include "mesh/NeighbourEvents.h"
#include "mesh/SessionFiles.h"
#include "support/ScanCorpus.h"
#include "support/TestEnvironment.h"
#include "tools/limb/legedge/LegEdgeCurlEvents.h"
#include "tools/limb/legedge/LegEdgeCurlHandler.h"
#include "tools/limb/legedge/LegEdgeCurlRecipes.h"
#include "ui/UiEvents.h"
#include "ui/UiTestSupport.h"
#include "ui/components/tools/CranialPhotoCaptureTool.h"
#include "workspace/GlobalContext.h"
#include "workspace/HSCWorkspace.h"
#include "workspace/LegEdgeRequestEvents.h"
#include "workspace/ProductFlags.h"
#include "workspace/ToolContainer.h"
#include "workspace/Toolbox.h"
#include "workspace/WorkspaceEvents.h"
#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <vtkCellArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkUnsignedCharArray.h>

using namespace fendral;
using namespace fendral::app;

namespace {

using app::AppSessionController;

// Listens on the bus the session publishes to and keeps two views of what arrives: counts says how
// often an event kind came, order says in which sequence. A test that needs more than the bus adds
// it to deps and calls rebind, since SetUp hands nothing to the session.
class SessionControllerTest : public ::testing::Test {
protected:
    // The application object and fresh settings come first, because widgets need a running GUI
    // application and stored values from an earlier test would change results. The subscriptions
    // are in place before a test body runs, so order starts with the first event the test causes.
    void SetUp() override
    {
        fendral::test::guiApp();
        fendral::test::useFreshSettings();
        deps.bus = &bus;
        for (const char* kind : {"persist", "cranial", "sculpt", "undoredo", "rejected"})
            counts[kind] = 0;
        bus.subscribe<workspace::HeadAlignmentPersistRequestedEvent>([this](auto&) { record("persist"); },
                                                                     core::SubscriptionLifetime::Application);
        bus.subscribe<workspace::CranialAutoSaveRequestedEvent>([this](auto&) { record("cranial"); },
                                                                core::SubscriptionLifetime::Application);
        bus.subscribe<mesh::SculptSetTargetMeshEvent>([this](auto&) { record("sculpt"); },
                                                      core::SubscriptionLifetime::Application);
        bus.subscribe<mesh::UndoRedoPerformedEvent>([this](auto&) { record("undoredo"); },
                                                    core::SubscriptionLifetime::Application);
        bus.subscribe<core::HistoryMutationRejectedEvent>([this](auto&) { record("rejected"); },
                                                          core::SubscriptionLifetime::Application);
    }

    // The kind strings are the fixture's own labels, not event names. Tests add further ones, such
    // as "staged", without registering them, because the map creates a missing counter at zero.
    void record(const std::string& kind)
    {
        ++counts[kind];
        order.push_back(kind);
    }

    // Declared before deps and session, so it is destroyed after them and the pointer in deps
    // stays valid for as long as the session exists.
    core::EventBus bus;
    ControllerDeps deps;
    AppSessionController session;
    std::map<std::string, int> counts;
    std::vector<std::string> order;
};

// Which save is requested depends on the step being left, not on the one entered: leaving 1 asks
// for "persist", leaving 2 or 3 asks for "cranial", in either direction. Leaving 0 or 4 asks for
// nothing, and neither does a change to the same step.
TEST_F(SessionControllerTest, HeadWorkflowStepsSaveInTheBackgroundWhenLeft)
{
    // One move from one step to another in a named workspace, with the number of events of both
    // kinds it must cause.
    struct Case {
        const char* workspace;
        int from;
        int to;
        int persist;
        int cranial;
    };
    // The name decides whether saving applies at all, and it is compared with case: the lower-case
    // spelling in the last row gets no save for 1 to 2, while the same move in the first row gets
    // one. "Lower Extremity" is no head workflow and stays silent too.
    const Case cases[] = {
        {"Zazo Duroda Zezezozi", 1, 2, 1, 0},
        {"Zazo Duroda Zezezozi", 2, 2, 0, 0},
        {"Zazo Duroda Zezezozi", 2, 3, 0, 1},
        {"Zazo Duroda Zezezozi", 3, 1, 0, 1},
        {"Vava Vuvavi Rodezi", 1, 0, 1, 0},
        {"Compare Models", 3, 4, 0, 1},
        {"Compare", 2, 0, 0, 1},
        {"Zazo Duroda Zezezozi", 0, 1, 0, 0},
        {"Zazo Duroda Zezezozi", 4, 1, 0, 0},
        {"Lower Extremity", 1, 2, 0, 0},
        {"zazo duroda zezezozi", 1, 2, 0, 0},
    };
    session.rebind(deps);
    for (const Case& c : cases) {
        session.setWorkspaceName(QString::fromLatin1(c.workspace));
        session.onWorkspaceStepChanged(c.from);
        // Reaching the starting step is a step change of its own and may request a save for the
        // step the previous row ended on. Zeroing here leaves just the move under test in the
        // counters.
        counts["persist"] = counts["cranial"] = 0;
        session.onWorkspaceStepChanged(c.to);
        EXPECT_EQ(counts["persist"], c.persist) << c.workspace << " " << c.from << "->" << c.to;
        EXPECT_EQ(counts["cranial"], c.cranial) << c.workspace << " " << c.from << "->" << c.to;
        EXPECT_EQ(session.currentStep(), c.to);
    }
}

// The photos have to be on the bus before the save request, or the save would run without them.
// The test therefore compares the sequence of events and not just their number, once going forward
// from step 3 and once going back.
TEST_F(SessionControllerTest, LeavingThePhotoStepStagesTheManualPhotosBeforeItsSave)
{
    workspace::HSCWorkspace head(&bus, nullptr, app::familyToolPages(app::featureFamilies()));
    // The page is looked up inside the workspace's toolbox, so the photo is added to the very page
    // the session has to read when the step is left.
    ui::CranialPhotoCaptureTool* page =
        head.toolbox()->panelAs<ui::CranialPhotoCaptureTool>(QStringLiteral("cranial_capture"));
    ASSERT_NE(page, nullptr);
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::green);
    page->addManualPhoto("Crown", image);
    QStringList staged;
    // Writes into the same order list as the fixture's subscriptions, which makes the position of
    // "staged" relative to "cranial" visible. The photo names are kept as well, to show that the
    // event carries the added photo.
    bus.subscribe<core::CranialManualPhotosStagedEvent>(
        [&](core::CranialManualPhotosStagedEvent& e) {
            record("staged");
            staged = e.manualPhotos.keys();
        },
        core::SubscriptionLifetime::Application);
    deps.workspace = &head;
    session.rebind(deps);
    session.setWorkspaceName(QStringLiteral("Zazo Duroda Zezezozi"));
    session.onWorkspaceStepChanged(3);
    // Drops whatever entering step 3 may have logged, so the comparison sees the departure alone.
    order.clear();
    session.onWorkspaceStepChanged(4);
    EXPECT_EQ(order, (std::vector<std::string>{"staged", "cranial"}));
    EXPECT_EQ(staged, QStringList{"Crown"});
    session.onWorkspaceStepChanged(3);
    order.clear();
    session.onWorkspaceStepChanged(2);
    EXPECT_EQ(order, (std::vector<std::string>{"staged", "cranial"}));
    // head is a local and is destroyed before the fixture's session, so the session is pointed
    // away from it first.
    deps.workspace = nullptr;
    session.rebind(deps);
}

// Selecting a workspace by event must take over its name and put the step back to -1. If the old
// step 1 survived, the following change to step 0 would count as leaving step 1 and request a
// "persist" save for a workspace in which nothing was loaded.
TEST_F(SessionControllerTest, ANewWorkspaceStartsWithoutAStep)
{
    session.rebind(deps);
    session.subscribeToEventBus();
    session.setWorkspaceName(QStringLiteral("Zazo Duroda Zezezozi"));
    session.onWorkspaceStepChanged(1);

    bus.publish(workspace::WorkspaceSelectedEvent{"Vava Vuvavi Rodezi"});
    EXPECT_EQ(session.workspaceName(), QStringLiteral("Vava Vuvavi Rodezi"));
    EXPECT_EQ(session.currentStep(), -1);
    session.onWorkspaceStepChanged(0);
    EXPECT_EQ(counts["persist"], 0) << "nothing was loaded in the new workspace yet";
}

// rebind is deliberately absent here: the fixture's deps exist, but the session never received
// them. The step must be stored all the same, because later changes are judged by the step being
// left.
TEST_F(SessionControllerTest, WithoutAllDependenciesAStepChangeStillRecordsTheStep)
{
    session.onWorkspaceStepChanged(3);
    EXPECT_EQ(session.currentStep(), 3);
}

// Makes the history's effect readable as a number: the int is the count of executions minus the
// count of undos. The pointer is borrowed and used in execute and undo alone, so the int has to
// live for as long as the history may call either.
class CountingCommand : public core::ICommand {
public:
    explicit CountingCommand(int* value)
        : value_(value)
    { }
    void execute() override { ++*value_; }
    void undo() override { --*value_; }

private:
    int* value_;
};

// The value goes 1, 0, 1 through execute, undo and redo. Both presses publish the sculpt target
// event first and the undo/redo event second, and running the command beforehand logs nothing.
TEST_F(SessionControllerTest, UndoAndRedoGoThroughTheHistoryAndAnnounceThemselves)
{
    core::CommandManager commands(&bus);
    int value = 0;
    ASSERT_TRUE(commands.executeCommand(std::make_unique<CountingCommand>(&value)));
    deps.commandManager = &commands;
    session.rebind(deps);

    session.onUndoRequested();
    EXPECT_EQ(value, 0);
    session.onRedoRequested();
    EXPECT_EQ(value, 1);
    EXPECT_EQ(order, (std::vector<std::string>{"sculpt", "undoredo", "sculpt", "undoredo"}));
}

// While a hold is open the history refuses to undo, so the value stays at 1 and a rejection is
// published. The session announces the press regardless of that outcome, after the rejection.
TEST_F(SessionControllerTest, ARefusedUndoIsStillAnnounced)
{
    core::CommandManager commands(&bus);
    int value = 0;
    ASSERT_TRUE(commands.executeCommand(std::make_unique<CountingCommand>(&value)));
    commands.beginHold();
    deps.commandManager = &commands;
    session.rebind(deps);

    session.onUndoRequested();
    EXPECT_EQ(value, 1);
    EXPECT_EQ(order, (std::vector<std::string>{"rejected", "sculpt", "undoredo"}));
    // Closes the hold opened above before the history is destroyed.
    commands.endHold();
}

// The bus is bound but there is no command manager, so the silence comes from the absent history
// and not from an absent bus.
TEST_F(SessionControllerTest, WithoutAHistoryUndoAnnouncesNothing)
{
    session.rebind(deps);
    session.onUndoRequested();
    session.onRedoRequested();
    EXPECT_TRUE(order.empty());
}

// Each step keeps its own history: an undo or redo that finds nothing in the shown step
// says where the latest change is instead of doing nothing. The limb road does its crop
// (a later step) before its sculpt stroke, so the latest change is not the nearest step's.
TEST_F(SessionControllerTest, AnUndoWithNothingInThisStepNamesTheStepOfTheLatestChange)
{
    // The workspace is needed for its step names, which the hint text quotes. A step number is an
    // index into that list, so 3 stands for "volume".
    workspace::WorkspaceTemplate workspace(&bus);
    workspace.setSteps({"import", "sculpt", "crop", "volume", "export"});
    const QStringList names = workspace.model()->stepNames();
    ASSERT_EQ(names.size(), 5);
    // A list instead of the last text, so that comparing it with a one-element vector also catches
    // a hint shown twice.
    std::vector<QString> hints;
    bus.subscribe<ui::OverlayHintRequestedEvent>(
        [&hints](ui::OverlayHintRequestedEvent& e) { hints.push_back(QString::fromStdString(e.text)); },
        core::SubscriptionLifetime::Application);
    core::CommandManager commands(&bus);
    deps.commandManager = &commands;
    deps.workspace = &workspace;
    session.rebind(deps);
    // Shows the given step and presses once. The list is emptied after the switch, so it holds
    // nothing but the hints of this press.
    const auto press = [&](int step, bool undo) {
        commands.switchStep(step);
        hints.clear();
        if (undo)
            session.onUndoRequested();
        else
            session.onRedoRequested();
    };
    const auto undoIn = [&](int step) { press(step, true); };
    const auto redoIn = [&](int step) { press(step, false); };
    // Builds the expected text from the same translation key and the step's name, which keeps the
    // test independent of the wording and the language.
    const auto pointsTo = [&](const char* key, int step) {
        return std::vector<QString>{core::Lang::s(key).arg(names[step])};
    };

    // With an empty history there is no other step to name, so a plain "nothing to undo" or
    // "nothing to redo" appears.
    undoIn(4);
    EXPECT_EQ(hints, std::vector<QString>{core::Lang::s("history_nothing_to_undo")});
    redoIn(4);
    EXPECT_EQ(hints, std::vector<QString>{core::Lang::s("history_nothing_to_redo")});

    int filled = 0, cropped = 0, sculpted = 0, walled = 0;
    // The changes are made in steps 0, 2, 1, 3, so time order and step order differ. Spelling out
    // the first pair gives the list its element type and lets the others be bare braces.
    for (const auto& [step, value] : {std::pair{0, &filled}, {2, &cropped}, {1, &sculpted}, {3, &walled}}) {
        commands.switchStep(step);
        ASSERT_TRUE(commands.executeCommand(std::make_unique<CountingCommand>(value)));
    }

    // Step 4 has no change of its own, so the hint names step 3, where the last command ran. Once
    // that one is undone, the latest remaining change is the one in step 1 and then the one in
    // step 2, although 2 is the higher step.
    undoIn(4);
    EXPECT_EQ(hints, pointsTo("history_undo_in_other_step", 3));
    EXPECT_EQ(walled, 1) << "the wall is only undone in its own step";
    undoIn(3);
    EXPECT_TRUE(hints.empty());
    EXPECT_EQ(walled, 0);
    undoIn(3);
    EXPECT_EQ(hints, pointsTo("history_undo_in_other_step", 1)) << "the stroke came after the crop";
    undoIn(1);
    EXPECT_EQ(sculpted, 0);
    undoIn(4);
    EXPECT_EQ(hints, pointsTo("history_undo_in_other_step", 2));
    EXPECT_EQ(cropped, 1);

    // Redo looks for the change undone most recently. Step 3 was undone first and step 1 after it,
    // so the hint names 1, and 3 only once step 1 has been redone.
    redoIn(0);
    EXPECT_EQ(hints, pointsTo("history_redo_in_other_step", 1)) << "the stroke was undone last";
    redoIn(1);
    EXPECT_TRUE(hints.empty());
    EXPECT_EQ(sculpted, 1);
    redoIn(1);
    EXPECT_EQ(hints, pointsTo("history_redo_in_other_step", 3));
    // Two presses on the empty history, five undos and three redos make ten. Hints do not replace
    // the announcement.
    EXPECT_EQ(counts["undoredo"], 10) << "every press is announced, whether it changed something or not";
}

// The session was never given a bus, while a process-wide one is installed with a listener on it.
// Both that listener and the fixture's must stay silent.
TEST_F(SessionControllerTest, WithoutABusNothingIsAnnounced)
{
    auto global = std::make_shared<core::EventBus>();
    core::setGlobalEventBus(global);
    int announced = 0;
    global->subscribe<mesh::UndoRedoPerformedEvent>([&](auto&) { ++announced; });
    session.notifyUndoRedo();
    EXPECT_EQ(announced, 0) << "no fallback to the process-wide bus";
    EXPECT_TRUE(order.empty());
    // The global bus is process-wide state, so it is taken out again before the next test runs.
    core::setGlobalEventBus(nullptr);
}

TEST_F(SessionControllerTest, TheWayToTheWelcomeScreenForgetsTheWorkspace)
{
    workspace::WorkspaceTemplate workspace(&bus);
    // A widget that was never shown already counts as hidden, so without this the check below
    // would hold from the start.
    workspace.show();
    deps.workspace = &workspace;
    session.rebind(deps);
    QSignalSpy welcome(&session, &AppSessionController::navigateToWelcomeRequested);
    session.onWelcomeScreenRequested();
    EXPECT_EQ(welcome.count(), 1);
    EXPECT_TRUE(workspace.isHidden());
    EXPECT_EQ(session.deps().workspace, nullptr);
    EXPECT_EQ(session.deps().vtkWidget, nullptr);
}

// A value is accepted only if it matches a known format exactly: "stl" and "PLY-ASCII" both read
// back as "ply-bin", which is also the answer when nothing is stored.
TEST(SessionFiles, TheExportFormatSettingTable)
{
    fendral::test::coreApp();
    fendral::test::useFreshSettings();
    EXPECT_EQ(mesh::exportFormatSetting(), QStringLiteral("ply-bin"));
    const std::pair<const char*, const char*> cases[] = {
        {"ply-ascii", "ply-ascii"}, {"stl-bin", "stl-bin"},   {"obj", "obj"},  {"ply-bin", "ply-bin"},
        {"stl", "ply-bin"},         {"PLY-ASCII", "ply-bin"}, {"", "ply-bin"},
    };
    for (const auto& [stored, read] : cases) {
        QSettings().setValue(QStringLiteral("data/exportFormat"), QString::fromLatin1(stored));
        EXPECT_EQ(mesh::exportFormatSetting(), QString::fromLatin1(read)) << stored;
    }
}

TEST(SessionFiles, TheProjectsFolderFallsBackToTheDocumentsFolder)
{
    fendral::test::coreApp();
    fendral::test::useFreshSettings();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ASSERT_FALSE(documents.isEmpty());
    // A folder left by an earlier test would be found first and hide the fallback to the documents
    // folder itself.
    QDir(documents + "/Fendral").removeRecursively();
    QDir().mkpath(documents);

    EXPECT_EQ(mesh::projectsDirectory(), documents);
    ASSERT_TRUE(QDir().mkpath(documents + "/Fendral"));
    EXPECT_EQ(mesh::projectsDirectory(), documents + "/Fendral");

    QTemporaryDir projects;
    // The blanks around the path must be trimmed, since the padded string names no existing
    // folder. A configured folder that exists wins over the documents folder.
    QSettings().setValue(QStringLiteral("paths/projects"), "  " + projects.path() + " ");
    EXPECT_EQ(mesh::projectsDirectory(), projects.path());
    // A configured folder that does not exist is passed over and the usual search applies.
    QSettings().setValue(QStringLiteral("paths/projects"), projects.path() + "/missing");
    EXPECT_EQ(mesh::projectsDirectory(), documents + "/Fendral");
}

// A dialog started at a missing folder offers that folder's name as the file name.
TEST(SessionFiles, TheDialogsStartInAnExistingFolderNamedAsAFolder)
{
    fendral::test::coreApp();
    fendral::test::useFreshSettings();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ASSERT_FALSE(documents.isEmpty());
    // Removes the documents folder itself, which forces the step up to its parent. Just the parent
    // is created again, so the first expectation runs without a documents folder.
    QDir(documents).removeRecursively();
    const QString parent = QFileInfo(documents).absolutePath();
    ASSERT_TRUE(QDir().mkpath(parent));
    EXPECT_EQ(mesh::dialogStartFolder(), parent + "/") << "no documents folder: its parent";

    ASSERT_TRUE(QDir().mkpath(documents + "/Fendral"));
    EXPECT_EQ(mesh::dialogStartFolder(), documents + "/Fendral/");
    QTemporaryDir projects;
    QSettings().setValue(QStringLiteral("paths/projects"), projects.path());
    EXPECT_EQ(mesh::dialogStartFolder(), projects.path() + "/");
    // Checks the two kinds of result on disk: a configured folder and the parent used as a last
    // resort. The trailing slash marks the path as a folder, so its last part is not taken for a
    // file name.
    for (const QString& folder : {mesh::dialogStartFolder(), QString(parent + "/")})
        EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
}

// One triangle with a byte array on its three points, every value 200. The array is added without
// being made the active scalars, so a writer has to find it by its own means; a null name leaves
// it unnamed.
vtkSmartPointer<vtkPolyData> triangleWithColours(int components, const char* name)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->InsertNextPoint(0, 0, 0);
    points->InsertNextPoint(10, 0, 0);
    points->InsertNextPoint(0, 10, 0);
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType ids[3] = {0, 1, 2};
    cells->InsertNextCell(3, ids);
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    polyData->SetPoints(points);
    polyData->SetPolys(cells);
    auto colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
    // The component count has to be set before the tuple count, because the storage is sized from
    // both: 4 components and 3 tuples give the 12 values filled below.
    colours->SetNumberOfComponents(components);
    colours->SetNumberOfTuples(3);
    for (int i = 0; i < 3 * components; ++i)
        colours->SetValue(i, 200);
    if (name)
        colours->SetName(name);
    polyData->GetPointData()->AddArray(colours);
    return polyData;
}

// A file that cannot be opened reads as empty, so a search for a header line in it finds nothing.
QByteArray fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Four components are taken as colour with alpha even without a name, and the write leaves the
// name "RGBA" on the caller's own array. Two components cannot be a colour, so that file is
// written without colour properties and the call still succeeds.
TEST(SessionFiles, PlyExportWritesColoursAndAnnouncesTheFile)
{
    fendral::test::coreApp();
    fendral::test::useFreshSettings();
    QSettings().setValue(QStringLiteral("data/exportFormat"), QStringLiteral("ply-ascii"));
    QTemporaryDir dir;
    mesh::MeshFileStore store{nullptr};
    QSignalSpy saved(&store, &mesh::MeshFileStore::fileSaved);

    auto rgba = triangleWithColours(4, nullptr);
    const QString withAlpha = dir.filePath("rgba.ply");
    ASSERT_TRUE(mesh::writePlyFile(&store, withAlpha.toStdString(), rgba));
    EXPECT_STREQ(rgba->GetPointData()->GetArray(0)->GetName(), "RGBA");
    // The PLY header stands at the start of the file and lists the properties, so the first 400
    // bytes are enough.
    const QByteArray text = fileText(withAlpha).left(400);
    EXPECT_TRUE(text.contains("property uchar red")) << text.toStdString();
    EXPECT_TRUE(text.contains("property uchar alpha")) << text.toStdString();
    EXPECT_EQ(saved.count(), 1);

    const QString plain = dir.filePath("two.ply");
    ASSERT_TRUE(mesh::writePlyFile(&store, plain.toStdString(), triangleWithColours(2, "Weights")));
    EXPECT_FALSE(fileText(plain).contains("property uchar red"));
}

// Two ways to fail, a folder that does not exist and a null mesh. Both must return false and leave
// fileSaved unemitted, since listeners would take the signal for a written file.
TEST(SessionFiles, AFailedPlyWriteSaysNothing)
{
    fendral::test::coreApp();
    fendral::test::useFreshSettings();
    QTemporaryDir dir;
    mesh::MeshFileStore store{nullptr};
    QSignalSpy saved(&store, &mesh::MeshFileStore::fileSaved);
    EXPECT_FALSE(
        mesh::writePlyFile(&store, dir.filePath("missing/x.ply").toStdString(), triangleWithColours(3, "RGB")));
    EXPECT_FALSE(mesh::writePlyFile(&store, dir.filePath("y.ply").toStdString(), nullptr));
    EXPECT_EQ(saved.count(), 0);
}

} // namespace

namespace {

// Counts how often the history took it back.
class CountedCommand : public core::ICommand {
public:
    explicit CountedCommand(int* undone)
        : undone_(undone)
    { }
    // Executing leaves the counter alone, so a nonzero value can come from an undo and nothing
    // else.
    void execute() override { }
    void undo() override { ++*undone_; }

private:
    int* undone_;
};

// A lower-extremity tool container holding the leg edge curl tool on an open leg.
class LegEdgeCurlSessionTest : public SessionControllerTest {
protected:
    // The order matters: the mesh and the context are filled in before the container is built on
    // them, and the container registers its events before the step event is published, or the tool
    // would miss its activation. The command placed on the history lets a test see whether an undo
    // got that far.
    void SetUp() override
    {
        SessionControllerTest::SetUp();
        module.meshHandler()->setMesh("default", mesh::Mesh(commandtestLeg()));
        context.eventBus = &bus;
        context.meshModule = &module;
        context.commandManager = &history;
        workspace::ProductFlags flags;
        flags.lowerExtremity = true;
        container =
            std::make_unique<workspace::ToolContainer>(&bus, &context, flags, tools::legedge::legEdgeCurlRecipes());
        container->registerAllEvents();
        deps.commandManager = &history;
        deps.toolContainer = container.get();
        session.rebind(deps);
        history.executeCommand(std::make_unique<CountedCommand>(&undone));
        bus.publish(workspace::StepActiveChangedEvent{"leg_edge_curl", true});
    }
    static vtkSmartPointer<vtkPolyData> commandtestLeg()
    {
        // An open tube: 24 sides, rows 1 mm apart, 30 mm long.
        auto points = vtkSmartPointer<vtkPoints>::New();
        // The row loop includes 30, giving 31 rows of 24 points, 744 in all; point s of row r has
        // index 24 * r + s. The side loop stops at 23 because side 24 would repeat side 0. For
        // example, side 6 lies at 90 degrees, at (0, 30, r).
        for (int r = 0; r <= 30; ++r)
            for (int s = 0; s < 24; ++s)
                points->InsertNextPoint(30.0 * std::cos(2 * M_PI * s / 24), 30.0 * std::sin(2 * M_PI * s / 24), r);
        return corpus::stitchedTube(points, 24);
    }
    // Looks the tool up in the container on each call, so tests read the same handler the session
    // works with.
    tools::legedge::LegEdgeCurlHandler* curl() const
    {
        return container->getTool<tools::legedge::LegEdgeCurlHandler>(core::ToolLegEdgeCurl);
    }

    // The container is declared after the history, module and context it was built on, so it is
    // destroyed before them.
    core::CommandManager history{&bus};
    mesh::MeshModule module{&bus};
    workspace::GlobalContext context;
    std::unique_ptr<workspace::ToolContainer> container;
    int undone = 0;
};

} // namespace

// An undo press goes to the curl tool while it has an uncommitted angle and to the history
// otherwise. The first press turns 30 degrees back to 0 and is announced although the history did
// not move; the second finds no curl and undoes the command.
TEST_F(LegEdgeCurlSessionTest, UndoDropsAnUncommittedCurlBeforeTheHistory)
{
    ASSERT_TRUE(curl());
    ASSERT_TRUE(curl()->isActive());
    EXPECT_FALSE(session.canUndoLegEdgeCurl()) << "nothing curled yet";
    bus.publish(workspace::LegEdgeSegmentAngleChangedEvent{0, 0, 30.0});
    EXPECT_TRUE(session.canUndoLegEdgeCurl());
    session.onUndoRequested();
    EXPECT_EQ(curl()->edgeStates()[0].segments[0].angle, 0.0);
    EXPECT_EQ(undone, 0) << "the history is untouched";
    EXPECT_EQ(counts["undoredo"], 1);
    EXPECT_FALSE(session.canUndoLegEdgeCurl());
    session.onUndoRequested();
    EXPECT_EQ(undone, 1) << "the next Undo reaches the history";
}

// Escape peels off one layer per press and returns whether it found something to drop: the curl
// first, then the splits, then false. An inactive tool and a session without a container also
// return false, which leaves the key to others.
TEST_F(LegEdgeCurlSessionTest, EscapeDropsTheCurlThenTheSplitsThenIsNotConsumed)
{
    const double perimeter = curl()->openEdges()[0].perimeter;
    bus.publish(workspace::LegEdgeSplitBeginEvent{});
    // Positions are distances along the rim. The 24-sided ring of radius 30 measures about 188
    // around, so the cuts fall near 37.6 and 131.6 and part the closed rim into two halves, which
    // is what gives the next angle event a segment 1 to bend.
    bus.publish(tools::legedge::LegEdgeSplitPointEvent{0, 0.2 * perimeter});
    bus.publish(tools::legedge::LegEdgeSplitPointEvent{0, 0.7 * perimeter});
    bus.publish(workspace::LegEdgeSplitCommitEvent{});
    bus.publish(workspace::LegEdgeSegmentAngleChangedEvent{0, 1, 20.0});
    EXPECT_TRUE(session.cancelLegEdgeCurlInteraction());
    EXPECT_FALSE(curl()->hasCurl());
    EXPECT_TRUE(session.cancelLegEdgeCurlInteraction());
    // Without its splits the rim is one undivided segment again.
    EXPECT_EQ(curl()->edgeStates()[0].segments.size(), 1u);
    EXPECT_FALSE(session.cancelLegEdgeCurlInteraction());
    bus.publish(workspace::StepActiveChangedEvent{"leg_edge_curl", false});
    EXPECT_FALSE(session.cancelLegEdgeCurlInteraction()) << "an inactive tool takes no Escape";
    session.rebind(ControllerDeps{});
    EXPECT_FALSE(session.cancelLegEdgeCurlInteraction()) << "no tool container";
}
