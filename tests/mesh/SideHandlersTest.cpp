/*
 * Feeds events to the angle result handler, the axes handler and the mesh identity watcher, and
 * checks their answers through recorded events and public state. An angle result becomes a prop
 * that is added to the scene and removed again before its successor is added. An axes drag runs
 * from start through steps to stop: the steps add up in a preview transform on the actors, and the
 * stop turns the sum into one command for the CommandManager. The watcher is checked by its
 * fields, which follow the mesh last loaded, uploaded or downloaded.
 */
#include "core/commands/CommandManager.h"
#include "core/commands/ICommand.h"
#include "core/events/StorageEvents.h"
#include "mesh/AngleResultVisualizationHandler.h"
#include "mesh/AxesHandler.h"
#include "mesh/AxesTranslationGizmo.h"
#include "mesh/Marker.h"
#include "mesh/Mesh.h"
#include "mesh/MeshEvents.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshIdentityWatcher.h"
#include "mesh/MeshModelStores.h"
#include "mesh/MeshModule.h"
#include "mesh/MeshTestSupport.h"
#include "mesh/NeighbourEvents.h"
#include "mesh/SceneEvents.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkLinearTransform.h>
#include <vtkMatrix4x4.h>

using namespace fendral;
using namespace fendral::mesh;

namespace {

// A right angle with one point out along x and the other along y; size tells one result from the
// next when lastResult() is read.
AngleMeasureCalculatedEvent angleResult(double size)
{
    AngleMeasureCalculatedEvent event;
    event.angle3d = 90.0;
    event.pointA[0] = size;
    event.pointC[1] = size;
    return event;
}

} // namespace

TEST(AngleResultVisualization, KeepsExactlyOneTriangleForTheLatestResult)
{
    meshtest::TestBus testBus;
    AngleResultVisualizationHandler handler;
    handler.registerEvents(testBus.bus.get());
    // Both recorders write into this one list, since two separate lists could not show that the
    // old prop goes before the new one comes.
    std::vector<std::string> order;
    auto added = meshtest::record<PropAddRequestedEvent>(*testBus.bus, &order, "add");
    auto removed = meshtest::record<PropRemoveRequestedEvent>(*testBus.bus, &order, "remove");

    testBus.bus->publish(angleResult(10));
    testBus.bus->publish(angleResult(20));
    EXPECT_EQ(order, (std::vector<std::string>{"add", "remove", "add"}));
    EXPECT_EQ(removed->back().prop.GetPointer(), added->front().prop.GetPointer());
    ASSERT_NE(handler.resultActor(), nullptr);
    EXPECT_EQ(handler.resultActor(), added->back().prop.GetPointer());
    EXPECT_DOUBLE_EQ(handler.lastResult().pointA[0], 20.0);

    testBus.bus->publish(AngleMeasureClearedEvent{});
    EXPECT_EQ(handler.resultActor(), nullptr);
    EXPECT_FALSE(handler.hasResult());
    // Drops the entries so far, among them the removal from the first clear, so that what follows
    // shows the second clear alone.
    order.clear();
    testBus.bus->publish(AngleMeasureClearedEvent{});
    EXPECT_TRUE(order.empty()) << "clearing without a result publishes nothing";
}

TEST(AngleResultVisualization, HiddenResultsAreKeptButNotDrawn)
{
    meshtest::TestBus testBus;
    AngleResultVisualizationHandler handler;
    handler.registerEvents(testBus.bus.get());
    auto added = meshtest::record<PropAddRequestedEvent>(*testBus.bus);
    auto renders = meshtest::record<RenderRequestedEvent>(*testBus.bus);

    testBus.bus->publish(AngleMeasureVisualizationToggleEvent{false});
    EXPECT_EQ(renders->size(), 1u);
    testBus.bus->publish(angleResult(10));
    EXPECT_TRUE(handler.hasResult());
    EXPECT_TRUE(added->empty());
    testBus.bus->publish(AngleMeasureVisualizationToggleEvent{true});
    EXPECT_TRUE(added->empty()) << "showing again draws nothing until the next result";
    testBus.bus->publish(AngleMeasurePlaneHoverEvent{"XY", true});
    EXPECT_TRUE(added->empty());
}

namespace {

// Notes its offset in a list it does not own instead of moving a mesh; the list must outlive the
// command, and undo leaves the entry there.
class RecordedTranslation : public core::ICommand {
public:
    explicit RecordedTranslation(std::vector<std::array<double, 3>>* executed, std::array<double, 3> offset)
        : executed_(executed)
        , offset_(offset)
    { }
    void execute() override { executed_->push_back(offset_); }
    void undo() override { }
    std::string name() const override { return "TRANSLATE_MESH"; }

private:
    std::vector<std::array<double, 3>>* executed_;
    std::array<double, 3> offset_;
};

// A module with one mesh and one head marker, wired to an axes handler whose commands end up in
// executed. The bus comes first because the module and the command manager take it on
// construction.
struct AxesDragFixture {
    meshtest::TestBus testBus;
    MeshModule module{testBus.bus.get()};
    core::CommandManager commands{testBus.bus.get()};
    meshtest::PickScene scene;
    std::vector<std::array<double, 3>> executed;

    AxesDragFixture()
    {
        module.meshHandler()->setMesh("default", Mesh(meshtest::makeSquare(50)));
        module.headMarkerHandler()->markers.push_back(std::make_shared<HeadMarker>(0, 0, 0, 1.5, 5));
        AxesDragView view;
        view.renderer = scene.renderer;
        view.renderWindow = scene.window;
        // Captures this, so the fixture must stay where it was built: a copy would still write
        // into the first one's executed list.
        view.makeTranslateCommand = [this](const std::array<double, 3>& offset) {
            return std::make_unique<RecordedTranslation>(&executed, offset);
        };
        module.axesHandler()->registerEvents(testBus.bus.get(), &commands, &module, view);
    }

    // Steps are increments, not positions: {2.5, 2.5, -5.0} ends where it began.
    void drag(int axis, const std::vector<double>& steps)
    {
        testBus.bus->publish(AxesTranslateStartedEvent{axis});
        for (double step : steps) {
            testBus.bus->publish(AxesTranslateEvent{axis, step});
        }
        testBus.bus->publish(AxesTranslateStoppedEvent{});
    }
};

} // namespace

TEST(AxesHandler, ADragThatReturnsToItsStartRecordsNothing)
{
    AxesDragFixture fixture;
    auto completed = meshtest::record<AlignmentOperationCompletedEvent>(*fixture.testBus.bus);
    // These steps are exact in binary and sum to exactly 0, so no rounding remainder could pass
    // for a movement.
    fixture.drag(0, {2.5, 2.5, -5.0});
    EXPECT_TRUE(fixture.executed.empty());
    EXPECT_TRUE(completed->empty());
    EXPECT_FALSE(fixture.module.axesHandler()->active);
    EXPECT_GE(fixture.scene.window->renderCount, 1) << "the interaction still ends with a render";
}

TEST(AxesHandler, ADragMovesTheMeshByItsActorAndEndsInOneTranslation)
{
    AxesDragFixture fixture;
    auto completed = meshtest::record<AlignmentOperationCompletedEvent>(*fixture.testBus.bus);
    fixture.testBus.bus->publish(AxesTranslateStartedEvent{1});
    fixture.testBus.bus->publish(AxesTranslateEvent{1, 1.0});
    fixture.testBus.bus->publish(AxesTranslateEvent{1, 2.0});
    fixture.testBus.bus->publish(AxesTranslateEvent{5, 9.0}); // not an axis: ignored

    Mesh* working = fixture.module.meshHandler()->getMesh("default");
    // Looked up before the stop, while the drag is a preview in the actor's user transform: 1.0 +
    // 2.0 = 3.0 in the y row, without the 9.0.
    vtkLinearTransform* preview = working->actor->GetUserTransform();
    ASSERT_NE(preview, nullptr);
    EXPECT_DOUBLE_EQ(preview->GetMatrix()->GetElement(1, 3), 3.0);
    // The same transform object, not an equal one, so the marker moves along with the mesh.
    EXPECT_EQ(fixture.module.headMarkerHandler()->markers.front()->mesh->actor->GetUserTransform(), preview);

    fixture.testBus.bus->publish(AxesTranslateStoppedEvent{});
    ASSERT_EQ(fixture.executed.size(), 1u);
    EXPECT_EQ(fixture.executed.front(), (std::array<double, 3>{0.0, 3.0, 0.0}));
    EXPECT_EQ(completed->size(), 1u);
    EXPECT_EQ(fixture.module.axesHandler()->axis, -1);
}

TEST(AxesHandler, ARefusedTranslationIsNotAnnouncedAsDone)
{
    AxesDragFixture fixture;
    auto completed = meshtest::record<AlignmentOperationCompletedEvent>(*fixture.testBus.bus);
    // While the hold lasts the manager refuses commands. The offset of 4.0 is not zero, so the
    // missing command comes from the hold and not from an empty drag; checking after endHold()
    // shows that it is not run late either.
    fixture.commands.beginHold();
    fixture.drag(2, {4.0});
    fixture.commands.endHold();
    EXPECT_TRUE(fixture.executed.empty());
    EXPECT_TRUE(completed->empty());
}

TEST(AxesHandler, StopWithoutStartDoesNothingAndTheGizmoFollowsTheMesh)
{
    AxesDragFixture fixture;
    // Without a start there is no interaction to end, so even the closing render is left out.
    fixture.testBus.bus->publish(AxesTranslateStoppedEvent{});
    EXPECT_EQ(fixture.scene.window->renderCount, 0);

    AxesHandler& axes = *fixture.module.axesHandler();
    axes.translationGizmo = std::make_unique<AxesTranslationGizmo>();
    Mesh* working = fixture.module.meshHandler()->getMesh("default");
    axes.translationGizmo->attach(fixture.scene.renderer, working->actor);
    ASSERT_TRUE(axes.translationGizmo->isShown());
    EXPECT_DOUBLE_EQ(axes.translationGizmo->arrowLength(), 17.5) << "0.7 x the 25 mm half-extent";
    const vtkActor* before = axes.translationGizmo->arrowActors()[0];

    // The gizmo is built anew after undo or redo; the count of 6 shows that the earlier actors
    // left the renderer rather than piling up.
    fixture.testBus.bus->publish(UndoRedoPerformedEvent{});
    EXPECT_NE(axes.translationGizmo->arrowActors()[0].GetPointer(), before);
    EXPECT_EQ(fixture.scene.renderer->GetActors()->GetNumberOfItems(), 6);

    axes.translationGizmo->detach();
    EXPECT_FALSE(axes.translationGizmo->isShown());
    EXPECT_EQ(fixture.scene.renderer->GetActors()->GetNumberOfItems(), 0);
}

TEST(MeshIdentityWatcher, FollowsLoadsUploadsDownloadsAndSnapshots)
{
    core::EventBus bus;
    MeshIdentityWatcher watcher;
    watcher.subscribe(&bus);

    // First the source path, then the path opened; the watcher keeps just the file names.
    bus.publish(DefaultMeshLoadedEvent{QStringLiteral("/scans/p-17/head.ply"), QStringLiteral("/scans/p-17/head.stl")});
    EXPECT_EQ(watcher.sourceFileName, "head.ply");
    EXPECT_EQ(watcher.openedFileName, "head.stl") << "the file as it was opened";

    core::MeshUploadedEvent uploaded;
    uploaded.fileHash = "ref-1";
    uploaded.meshUuid = "upload-1";
    uploaded.success = true;
    bus.publish(uploaded);
    EXPECT_EQ(watcher.meshUploadId, "upload-1");
    EXPECT_EQ(watcher.uploadReference, "ref-1");

    core::MeshUploadedEvent failed;
    failed.meshUuid = "upload-2";
    failed.success = false;
    bus.publish(failed);
    EXPECT_EQ(watcher.meshUploadId, "upload-1") << "a failed upload changes nothing";

    bus.publish(SmoothingRequestedEvent{});
    EXPECT_TRUE(watcher.smoothed);

    // The two downloads differ in the fourth value alone, 2 against 0, and the one with 0 replaces
    // the id.
    bus.publish(core::MeshDownloadedEvent{"url", "download-3", "/tmp/x.ply", 2, true, ""});
    EXPECT_EQ(watcher.meshUploadId, "upload-1") << "a compare panel's download is not the working mesh";
    bus.publish(core::MeshDownloadedEvent{"url", "download-3", "/tmp/x.ply", 0, true, ""});
    EXPECT_EQ(watcher.meshUploadId, "download-3");

    bus.publish(core::CranialSnapshotUuidUpdatedEvent{QStringLiteral("snap-4"), true});
    EXPECT_EQ(watcher.meshUploadId, "snap-4");
    EXPECT_TRUE(watcher.snapshotLinked);

    // A new load starts a new identity: the ids and both flags from the previous mesh are cleared,
    // or they would be attributed to this one.
    bus.publish(DefaultMeshLoadedEvent{QStringLiteral("C:/scans/foot.ply"), {}});
    EXPECT_EQ(watcher.sourceFileName, "foot.ply");
    EXPECT_EQ(watcher.openedFileName, "foot.ply") << "without another name the announced one";
    EXPECT_TRUE(watcher.meshUploadId.empty());
    EXPECT_TRUE(watcher.uploadReference.empty());
    EXPECT_FALSE(watcher.smoothed);
    EXPECT_FALSE(watcher.snapshotLinked);
}
