/*
 * Runs the cleanup, insole marker, insole shell and anchor extension commands against an in-memory
 * workspace and checks what they leave in the mesh model, the scene and the undo history. Most
 * tests pass a command to a CommandManager, snapshot the working coordinates, then step through
 * undo and redo comparing coordinates exactly; a few call the command directly. Two fakes stand
 * behind the commands: one logs the calls made on the anchor handler, the other builds, refuses or
 * throws on demand. The commands are handed raw pointers to the workspace and the fakes, so those
 * are declared before the manager and outlive its history. The last tests check the surface
 * helpers and the adapter model loader without any command.
 */
#include "ScanCorpus.h"
#include "core/commands/CommandEvents.h"
#include "core/commands/CommandManager.h"
#include "mesh/Marker.h"
#include "mesh/MarkerHandler.h"
#include "mesh/commands/Anchor.h"
#include "mesh/commands/AnchorExtensionSurfaces.h"
#include "mesh/commands/ApplyAnchorExtensionCommand.h"
#include "mesh/commands/ApplyInsolesShellCommand.h"
#include "mesh/commands/CleanupCommand.h"
#include "mesh/commands/CommandTestSupport.h"
#include "mesh/commands/IAnchorExtensionHandler.h"
#include "mesh/commands/InsolesMarkerAddForRegionCommand.h"
#include "mesh/commands/PlaceAnchorExtensionCommand.h"
#include "mesh/commands/TranslateAnchorExtensionCommand.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkProperty.h>
#include <vtkSTLWriter.h>
#include <vtkUnsignedCharArray.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::mesh;

using commandtest::coordinates;
using commandtest::Workspace;

namespace {

// Logs calls in order as short names, so a test can check both which handler method a command
// reached and when. Only setTranslation keeps its arguments, and a second call overwrites the
// first.
class FakeAnchorHandler : public IAnchorExtensionHandler {
public:
    void rebuildPreview() override { calls.push_back("preview"); }
    void setTranslation(double x, double y) override
    {
        position[0] = x;
        position[1] = y;
        calls.push_back("translate");
    }
    void deactivate() override { calls.push_back("deactivate"); }

    std::vector<std::string> calls;
    double position[2] = {0.0, 0.0};
};

// Has three outcomes: a small sphere by default, an empty surface when builds is false, and an
// exception when throws is true. If both are set, throws wins because it is tested first.
class FakeShellService : public IInsolesShellCreatorService {
public:
    vtkSmartPointer<vtkPolyData> createShell(vtkPolyData* source, const InsolesShellParameters& parameters) override
    {
        // The count and the parameters are recorded before either failure branch, so they are
        // available for failed calls too.
        ++calls;
        lastParameters = parameters;
        if (throws) {
            throw std::runtime_error("contour triangulation failed");
        }
        // An empty surface, not a null pointer, is how this fake says that no shell could be made.
        if (!builds) {
            return vtkSmartPointer<vtkPolyData>::New();
        }
        double bounds[6];
        source->GetBounds(bounds);
        // The sphere sits at the minimum corner of the source's bounds (xmin, ymin, zmin), roughly
        // (-10, -10, -10) for the default workspace. The result therefore depends on the source it
        // was given and cannot be mistaken for a copy of it.
        return commandtest::sphereSurface(2.0, bounds[0], bounds[2], bounds[4]);
    }

    bool builds = true;
    bool throws = false;
    int calls = 0;
    InsolesShellParameters lastParameters;
};

// The result callback holds a reference to results, so that vector must outlive the command and
// any manager whose history keeps it. The mesh is read from "default" and the shell is stored
// under "insoles_shell", the name the tests look up.
std::unique_ptr<ApplyInsolesShellCommand> shellCommand(Workspace& workspace, FakeShellService& service,
                                                       std::vector<bool>& results)
{
    auto command =
        std::make_unique<ApplyInsolesShellCommand>(&workspace.module, &workspace.scene, &service,
                                                   InsolesShellParameters{true, 1e-6, 1}, "default", "insoles_shell");
    command->setResultCallback([&results](bool built) { results.push_back(built); });
    return command;
}

// Gives null when the array is absent or is not of unsigned char type, so callers that cannot be
// sure of it must check before reading values.
vtkUnsignedCharArray* partArray(vtkPolyData* polyData)
{
    return vtkUnsignedCharArray::SafeDownCast(polyData->GetCellData()->GetArray(kAnchorExtensionPartArray));
}

// VTK orders bounds as xmin, xmax, ymin, ymax, zmin, zmax, so each size is the difference of a
// neighbouring pair.
std::array<double, 3> extents(vtkPolyData* polyData)
{
    double b[6];
    polyData->GetBounds(b);
    return {b[1] - b[0], b[3] - b[2], b[5] - b[4]};
}

std::array<double, 3> centre(vtkPolyData* polyData)
{
    double b[6];
    polyData->GetBounds(b);
    return {(b[0] + b[1]) / 2, (b[2] + b[3]) / 2, (b[4] + b[5]) / 2};
}

} // namespace

TEST(CleanupCommand, UndoRedoUndoRoundTripsAndTheSecondUndoCapturesWhatRedoRestored)
{
    Workspace workspace;
    // A copy of the coordinates, not a pointer to the mesh: the command swaps the working surface,
    // and a kept pointer could not show whether undo brought the old values back.
    const std::vector<double> before = workspace.workingPoints();
    auto cleaned = commandtest::sphereSurface(8.0, 1, 0, 0);
    int changes = 0;
    core::CommandManager manager;
    ASSERT_TRUE(manager.executeCommand(
        std::make_unique<CleanupCommand>(&workspace.module, &workspace.scene, cleaned, [&changes] { ++changes; })));
    ASSERT_EQ(manager.undoStack().size(), 1u);
    EXPECT_EQ(workspace.working()->polyData.GetPointer(), cleaned.GetPointer()) << "the surface itself is used";
    EXPECT_TRUE(workspace.scene.hasProp(workspace.working()->actor));
    EXPECT_EQ(workspace.scene.centerings, 1);
    EXPECT_EQ(changes, 1);

    ASSERT_TRUE(manager.undo());
    EXPECT_EQ(workspace.workingPoints(), before);
    EXPECT_TRUE(workspace.scene.hasProp(workspace.working()->actor));
    // A count of one shows that the cleaned mesh's actor did not stay in the scene beside the
    // restored one.
    EXPECT_EQ(workspace.scene.props.size(), 1u);
    ASSERT_TRUE(manager.redo());
    const std::vector<double> redone = workspace.workingPoints();
    EXPECT_EQ(redone, coordinates(cleaned));
    ASSERT_TRUE(manager.undo());
    EXPECT_EQ(workspace.workingPoints(), before);
    ASSERT_TRUE(manager.redo());
    EXPECT_EQ(workspace.workingPoints(), redone);
    // The change callback fires on each swap of the surface: once for the execution, then for
    // undo, redo, undo and redo, which makes 5.
    EXPECT_EQ(changes, 5);
}

TEST(CleanupCommand, RepeatedCleanupsOfAScanAreCountedSoTheHistoryDropsTheOldestBeyondItsLimit)
{
    auto scan = corpus::sphere(80.0, 60, 90);
    corpus::addScanNoise(scan, 0.2, 0.3, 21);
    commandtest::TestBus testBus;
    Workspace workspace(scan, testBus.bus.get());
    const auto dropped = testBus.record<core::HistoryEntriesDroppedEvent>();
    // GetActualMemorySize reports kibibytes while the history counts bytes, hence the factor 1024.
    const std::size_t surfaceBytes = static_cast<std::size_t>(scan->GetActualMemorySize()) * 1024u;
    core::CommandManager manager(testBus.bus.get());

    // The cleaned surface becomes the model; the entry keeps the surface it replaced.
    const auto cleanOnce = [&] {
        // The surface is read again on each call, so a cleanup starts from the result of the one
        // before it.
        vtkPolyData* shown = workspace.working()->polyData;
        auto polys = vtkSmartPointer<vtkCellArray>::New();
        auto ids = vtkSmartPointer<vtkIdList>::New();
        // Starting at 1 leaves out the first polygon. Each cleaned surface is thus a real change,
        // yet almost as large as the last, which keeps the history entries close to equal in size.
        for (vtkIdType c = 1; c < shown->GetPolys()->GetNumberOfCells(); ++c) {
            shown->GetPolys()->GetCellAtId(c, ids);
            polys->InsertNextCell(ids);
        }
        auto cleaned = vtkSmartPointer<vtkPolyData>::New();
        cleaned->DeepCopy(shown);
        cleaned->SetPolys(polys);
        return manager.executeCommand(
            std::make_unique<CleanupCommand>(&workspace.module, &workspace.scene, cleaned, nullptr));
    };
    ASSERT_TRUE(cleanOnce());
    const std::size_t oneEntry = manager.historyBytes();
    EXPECT_GE(oneEntry, surfaceBytes * 9 / 10) << "the replaced surface is counted";
    EXPECT_LT(oneEntry, surfaceBytes * 3 / 2) << "the shown surface is the model, not kept memory";

    // Room for two and a half entries: two fit, a third does not. The first cleanup is already
    // recorded, so the three below make four in total.
    manager.setHistoryByteLimit(oneEntry * 5 / 2);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(cleanOnce());
    }
    EXPECT_LE(manager.historyBytes(), manager.historyByteLimit());
    EXPECT_EQ(manager.undoStack().size(), 2u);
    ASSERT_FALSE(dropped->empty());
    // The drops may be announced in one event or in several, so the counts are summed. Four
    // entries recorded and two kept leaves two dropped.
    int droppedEntries = 0;
    for (const auto& event : *dropped) {
        droppedEntries += event.droppedCount;
        EXPECT_EQ(event.messageKey, "history_oldest_dropped");
    }
    EXPECT_EQ(droppedEntries, 2);
}

TEST(CleanupCommand, WithoutSurfaceNothingHappensOrIsRecorded)
{
    Workspace workspace;
    // The command is driven directly because a manager would not keep it, and undo and redo could
    // then not be reached. Each of them has to tolerate the null surface.
    CleanupCommand command(&workspace.module, &workspace.scene, nullptr, {});
    command.execute();
    command.undo();
    command.redo();
    EXPECT_FALSE(command.succeeded());
    EXPECT_EQ(workspace.scene.renders, 0);
}

TEST(InsolesMarkerAddForRegionCommand, AddsTheFirstIdAndUndoRemovesItsOwnMarker)
{
    Workspace workspace;
    MarkerHandler& markers = *workspace.module.secondMarkerHandler();
    InsolesMarkerAddForRegionCommand command(&markers, &workspace.scene, 1, 2, 3);
    command.execute();
    ASSERT_TRUE(markers.getMarker(1));
    EXPECT_EQ(markers.getMarker(1)->radius, 4.0);
    EXPECT_TRUE(workspace.scene.hasProp(markers.getMarker(1)->mesh->actor));

    // A newer marker that did not come from this command survives its undo.
    markers.markers[2] = std::make_shared<Marker>(0, 0, 0, 4.0);
    // Marker 2 was put straight into the map, so the command can only leave it alone by
    // remembering the id it added itself.
    command.undo();
    EXPECT_FALSE(markers.getMarker(1));
    EXPECT_TRUE(markers.getMarker(2));
    command.redo();
    // Id 1 is free again but 2 is taken, and the marker comes back as 3: numbering continues after
    // the highest id instead of filling the gap.
    EXPECT_TRUE(markers.getMarker(3));
}

TEST(ApplyInsolesShellCommand, UndoShowsThePreviousShellOrRemovesANewOne)
{
    // The two passes cover both meanings of undo: with no earlier shell the entry is removed, with
    // one the earlier surface returns.
    for (const bool existedBefore : {false, true}) {
        Workspace workspace;
        FakeShellService service;
        std::vector<bool> results;
        workspace.working()->actor->GetProperty()->SetColor(0.2, 0.4, 0.6);
        MeshHandler& meshes = *workspace.module.meshHandler();
        std::vector<double> previous;
        if (existedBefore) {
            // Placed at x = 50, well away from the fake's sphere, so the previous and the built
            // coordinates cannot be equal by chance.
            meshes.setMesh("insoles_shell", Mesh(commandtest::sphereSurface(1.0, 50, 0, 0)));
            previous = coordinates(meshes.getMesh("insoles_shell")->polyData);
        }
        core::CommandManager manager;
        ASSERT_TRUE(manager.executeCommand(shellCommand(workspace, service, results)));
        ASSERT_EQ(manager.undoStack().size(), 1u);
        EXPECT_EQ(results, std::vector<bool>{true});
        EXPECT_TRUE(service.lastParameters.fillOpenings);
        EXPECT_EQ(service.lastParameters.subdivisionPasses, 1);
        const Mesh* shell = meshes.getMesh("insoles_shell");
        ASSERT_TRUE(shell);
        EXPECT_EQ(shell->actor->GetProperty()->GetColor()[2], 0.6) << "the shell takes the source's look";
        EXPECT_TRUE(workspace.scene.hasProp(shell->actor));
        const std::vector<double> built = coordinates(shell->polyData);

        ASSERT_TRUE(manager.undo());
        if (existedBefore) {
            ASSERT_TRUE(meshes.getMesh("insoles_shell"));
            EXPECT_EQ(coordinates(meshes.getMesh("insoles_shell")->polyData), previous);
        } else {
            EXPECT_FALSE(meshes.getMesh("insoles_shell"));
        }
        ASSERT_TRUE(manager.redo());
        EXPECT_EQ(coordinates(meshes.getMesh("insoles_shell")->polyData), built);
        EXPECT_EQ(results.size(), 1u) << "undo and redo report nothing";
    }
}

TEST(ApplyInsolesShellCommand, ShellThatCannotBeMadeStaysOutOfTheHistory)
{
    Workspace workspace;
    FakeShellService service;
    service.builds = false;
    std::vector<bool> results;
    core::CommandManager manager;
    // Not building a shell is no failure for the manager: executeCommand returns true, but the
    // command is not recorded. A throwing service, tested below, makes it return false instead.
    EXPECT_TRUE(manager.executeCommand(shellCommand(workspace, service, results)));
    EXPECT_TRUE(manager.undoStack().empty());
    EXPECT_EQ(results, std::vector<bool>{false});
    EXPECT_FALSE(workspace.module.meshHandler()->getMesh("insoles_shell"));
}

// The shell service throwing used to take the program down; the command fails, the
// history and the meshes stay as they were, and the creator hears "not built" once.
TEST(ApplyInsolesShellCommand, ExceptionFromTheServiceFailsTheCommandAndKeepsTheHistory)
{
    Workspace workspace;
    FakeShellService service;
    std::vector<bool> results;
    core::CommandManager manager;
    // A first shell is built successfully so that the failing run has a history entry and a mesh
    // it could damage.
    ASSERT_TRUE(manager.executeCommand(shellCommand(workspace, service, results)));
    service.throws = true;
    EXPECT_FALSE(manager.executeCommand(shellCommand(workspace, service, results)));
    EXPECT_EQ(manager.undoStack().size(), 1u);
    EXPECT_EQ(results, (std::vector<bool>{true, false}));
    EXPECT_TRUE(workspace.module.meshHandler()->getMesh("insoles_shell"));
    EXPECT_TRUE(manager.undo());
    // The one remaining entry is the first command, which had no shell before it, so undoing it
    // removes the mesh.
    EXPECT_FALSE(workspace.module.meshHandler()->getMesh("insoles_shell"));
}

TEST(AnchorExtensionCommands, PlaceAndTranslateDriveTheHandler)
{
    FakeAnchorHandler handler;
    core::CommandManager manager;
    manager.executeCommand(std::make_unique<PlaceAnchorExtensionCommand>(&handler));
    // The arguments are the start (1, 2) followed by the end (5, 6). Executing moves to the end,
    // and undo returns to the start.
    manager.executeCommand(std::make_unique<TranslateAnchorExtensionCommand>(&handler, 1.0, 2.0, 5.0, 6.0));
    EXPECT_EQ(handler.position[0], 5.0);
    ASSERT_TRUE(manager.undo());
    EXPECT_EQ(handler.position[0], 1.0);
    EXPECT_EQ(handler.position[1], 2.0);
    ASSERT_TRUE(manager.redo());
    ASSERT_TRUE(manager.undo());
    EXPECT_EQ(handler.position[0], 1.0) << "undo after redo puts the block back where the drag began";
    ASSERT_TRUE(manager.undo());
    // The last undo reverses the placement, so the preview that opened the log is answered by a
    // deactivation that closes it.
    EXPECT_EQ(handler.calls.back(), "deactivate");
    EXPECT_EQ(handler.calls.front(), "preview");
    EXPECT_EQ(manager.undoStack().size(), 0u);
}

TEST(AnchorExtensionCommands, ApplyTagsTheBlockAndRoundTripsTheScan)
{
    Workspace workspace;
    FakeAnchorHandler handler;
    const vtkIdType scanCells = workspace.working()->polyData->GetNumberOfCells();
    const std::vector<double> before = workspace.workingPoints();
    Anchor anchor(40.0, 20.0, 10.0);

    core::CommandManager manager;
    ASSERT_TRUE(manager.executeCommand(std::make_unique<ApplyAnchorExtensionCommand>(
        &handler, &workspace.module, &workspace.scene, anchor.blockMesh->polyData,
        vtkSmartPointer<vtkPolyData>::New())));
    ASSERT_EQ(manager.undoStack().size(), 1u);
    vtkPolyData* merged = workspace.working()->polyData;
    // The connection shell passed in is empty, so the merged surface holds the scan's cells plus
    // the block's and no others.
    ASSERT_EQ(merged->GetNumberOfCells(), scanCells + anchor.blockMesh->polyData->GetNumberOfCells())
        << "an empty connection shell adds nothing";
    vtkUnsignedCharArray* part = partArray(merged);
    ASSERT_TRUE(part);
    // Merging appends the block after the scan, so cell indices below scanCells must carry 0 and
    // the rest 1. With 10 scan cells, cell 9 would be scan and cell 10 block.
    for (vtkIdType cell = 0; cell < merged->GetNumberOfCells(); ++cell) {
        ASSERT_EQ(part->GetValue(cell), cell < scanCells ? 0 : 1) << cell;
    }
    EXPECT_TRUE(merged->GetPointData()->GetNormals());
    // Applying ends the preview with a single deactivate. Undo brings the preview back, as the
    // check further down shows.
    EXPECT_EQ(handler.calls, std::vector<std::string>{"deactivate"});
    const std::vector<double> after = workspace.workingPoints();

    ASSERT_TRUE(manager.undo());
    EXPECT_EQ(workspace.workingPoints(), before);
    EXPECT_EQ(handler.calls.back(), "preview");
    ASSERT_TRUE(manager.redo());
    EXPECT_EQ(workspace.workingPoints(), after);
    ASSERT_TRUE(manager.undo());
    EXPECT_EQ(workspace.workingPoints(), before);
}

TEST(AnchorExtensionSurfaces, ExistingPartValuesAreKept)
{
    // The scan already carries a part array filled with 7, a value that differs from the requested
    // part 0. Reading 7 afterwards shows that an existing array is not overwritten.
    auto scan = commandtest::sphereSurface(5.0);
    auto values = vtkSmartPointer<vtkUnsignedCharArray>::New();
    values->SetName(kAnchorExtensionPartArray);
    values->SetNumberOfTuples(scan->GetNumberOfCells());
    values->FillValue(7);
    scan->GetCellData()->AddArray(values);
    EXPECT_EQ(partArray(extractAnchorExtensionPart(scan, 0))->GetValue(0), 7);
    // A null surface gives an empty result and not a null pointer, so the result can be used
    // without a check.
    EXPECT_EQ(extractAnchorExtensionPart(nullptr, 1)->GetNumberOfCells(), 0);
    EXPECT_EQ(withPointNormals(nullptr)->GetNumberOfPoints(), 0);
}

TEST(Anchor, WithoutAdapterFileTheBlockIsABoxOfTheGivenSizes)
{
    // The path does not exist, which forces the fallback box. Its sides follow x, y and z in
    // argument order, and it is centred on the origin.
    const auto block = loadAdapterModelFrom(QStringLiteral("/nonexistent/adapter.stl"), 40.0, 20.0, 10.0);
    const auto size = extents(block->polyData);
    EXPECT_NEAR(size[0], 40.0, 1e-6);
    EXPECT_NEAR(size[1], 20.0, 1e-6);
    EXPECT_NEAR(size[2], 10.0, 1e-6);
    EXPECT_NEAR(centre(block->polyData)[0], 0.0, 1e-6);
    // Zero sizes are raised to 0.1, so the box never collapses into a flat or empty shape.
    const auto tiny = extents(loadAdapterModelFrom(QStringLiteral("/nonexistent/adapter.stl"), 0, 0, 0)->polyData);
    EXPECT_NEAR(tiny[0], 0.1, 1e-6);
    EXPECT_NEAR(tiny[2], 0.1, 1e-6);
}

TEST(Anchor, AdapterFileIsCentredAndScaledOnlyWhenEverySizeIsGiven)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("adapter.stl");
    auto writer = vtkSmartPointer<vtkSTLWriter>::New();
    // The model is written off centre at (10, 20, 30), otherwise the centring checks would pass
    // without any centring.
    writer->SetInputData(commandtest::sphereSurface(3.0, 10, 20, 30));
    writer->SetFileName(path.toLocal8Bit().constData());
    writer->Write();

    // The points have been through an STL file, which does not keep full double precision, so the
    // tolerance is 1e-4 and not the box test's 1e-6.
    const auto scaled = loadAdapterModelFrom(path, 40.0, 20.0, 10.0);
    EXPECT_NEAR(extents(scaled->polyData)[0], 40.0, 1e-4);
    EXPECT_NEAR(extents(scaled->polyData)[2], 10.0, 1e-4);
    for (double c : centre(scaled->polyData)) {
        EXPECT_NEAR(c, 0.0, 1e-4);
    }
    // A single zero, here the y size, turns scaling off for all three axes, while centring still
    // takes place.
    const auto ownSize = loadAdapterModelFrom(path, 40.0, 0.0, 10.0);
    // Measured on an equal sphere and not written as 6: the faceted sphere has no points on its
    // equator, so its x extent is about 5.94.
    const double diameter = extents(commandtest::sphereSurface(3.0))[0];
    EXPECT_NEAR(extents(ownSize->polyData)[0], diameter, 1e-4);
    for (double c : centre(ownSize->polyData)) {
        EXPECT_NEAR(c, 0.0, 1e-4);
    }
}
