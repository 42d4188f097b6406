/*
 * Exercises the mesh module through its event bus: a test fills the handlers' stores, publishes an
 * event, then checks the stores and the events published in answer. The module reacts only after
 * subscribeToEvents, and its reactions must end with its lifetime. Assertions follow each publish
 * directly, so they count on the handlers having run by the time publish returns.
 */
#include "core/tools/ToolEvents.h"
#include "mesh/AngleResultVisualizationHandler.h"
#include "mesh/Marker.h"
#include "mesh/MarkerHandler.h"
#include "mesh/Mesh.h"
#include "mesh/MeshEvents.h"
#include "mesh/MeshModelStores.h"
#include "mesh/MeshModule.h"
#include "mesh/MeshTestSupport.h"
#include "mesh/NeighbourEvents.h"
#include "mesh/Ring.h"
#include "mesh/RingHandler.h"
#include "mesh/SceneEvents.h"

#include <gtest/gtest.h>

#include <vtkActor.h>

using namespace fendral;
using namespace fendral::mesh;

namespace {

// Any tool mode: the mesh layer knows none of the families' modes.
constexpr core::ToolId kSomeTool{6};

// The corners run around the square in the z = 0 plane, and the last argument is its closed
// perimeter, 40 for a side of 10.
std::shared_ptr<Ring> squareRingOfSide(double side)
{
    return std::make_shared<Ring>(std::vector<Ring::Point>{{0, 0, 0}, {side, 0, 0}, {side, side, 0}, {0, side, 0}}, 2.0,
                                  4 * side);
}

} // namespace

TEST(MeshModuleStepChange, RemovesMarkersAndRingsAndHidesHeadMarkers)
{
    meshtest::TestBus testBus;
    MeshModule module(testBus.bus.get());
    module.subscribeToEvents();
    for (const int id : {1, 2, 5}) {
        module.markerHandler()->markers[id] = std::make_shared<Marker>(id, 0, 0, 4.0);
    }
    // Filled so the test can tell that a step change empties the first marker store and not this
    // one.
    module.secondMarkerHandler()->markers[1] = std::make_shared<Marker>(0, 0, 0, 4.0);
    module.ringHandler()->rings[1] = squareRingOfSide(10);
    module.ringHandler()->rings[3] = squareRingOfSide(20);
    // The test keeps its own reference so it can look at the actor after the step change.
    auto headMarker = std::make_shared<HeadMarker>(0, 0, 0, 1.5, 3);
    module.headMarkerHandler()->markers.push_back(headMarker);

    // Both recorders write to one list, which shows how the two kinds of event interleave. They
    // are attached after the stores are filled, so only the step change is recorded.
    std::vector<std::string> order;
    auto removed = meshtest::record<ActorRemoveRequestedEvent>(*testBus.bus, &order, "remove");
    auto deleted = meshtest::record<MarkersBeingDeletedEvent>(*testBus.bus, &order, "deleted");

    testBus.bus->publish(workspaceStepChangedEvent{});

    // Three marker actors go first, then one deletion notice with the count 3, then the two ring
    // actors.
    EXPECT_EQ(order, (std::vector<std::string>{"remove", "remove", "remove", "deleted", "remove", "remove"}));
    ASSERT_EQ(deleted->size(), 1u);
    EXPECT_EQ(deleted->back().count, 3);
    EXPECT_TRUE(module.markerHandler()->markers.empty());
    EXPECT_TRUE(module.ringHandler()->rings.empty());
    EXPECT_EQ(module.secondMarkerHandler()->markers.size(), 1u) << "the second marker store is left alone";
    ASSERT_EQ(module.headMarkerHandler()->markers.size(), 1u);
    // Head markers stay in their store and only their actors are hidden, unlike the markers and
    // rings above.
    EXPECT_FALSE(headMarker->mesh->actor->GetVisibility());
}

TEST(MeshModuleStepChange, PublishesNothingWithoutMarkersOrRings)
{
    meshtest::TestBus testBus;
    MeshModule module(testBus.bus.get());
    module.subscribeToEvents();
    std::vector<std::string> order;
    // Only the shared order list is checked, so the returned event lists are not kept.
    meshtest::record<ActorRemoveRequestedEvent>(*testBus.bus, &order, "remove");
    meshtest::record<MarkersBeingDeletedEvent>(*testBus.bus, &order, "deleted");
    testBus.bus->publish(workspaceStepChangedEvent{});
    EXPECT_TRUE(order.empty());
}

TEST(MeshModule, FollowsTheActiveTool)
{
    meshtest::TestBus testBus;
    MeshModule module(testBus.bus.get());
    EXPECT_EQ(module.activeTool(), core::ToolNone);
    module.subscribeToEvents();
    testBus.bus->publish(core::ActiveToolChangedEvent{kSomeTool});
    EXPECT_EQ(module.activeTool(), kSomeTool);
}

TEST(MeshModule, EveryHandlerExistsAndNextMarkerIdFollowsTheHighest)
{
    // Built without a bus, since the handlers must exist even when there is nothing to subscribe
    // to.
    MeshModule module;
    IMeshModule& model = module;
    EXPECT_NE(model.meshHandler(), nullptr);
    EXPECT_NE(model.markerHandler(), model.secondMarkerHandler());
    EXPECT_NE(model.lineHandler(), nullptr);
    EXPECT_NE(model.planeHandler(), nullptr);
    EXPECT_NE(model.alignRingHandler(), nullptr);
    EXPECT_NE(model.axesHandler(), nullptr);
    EXPECT_NE(model.headLayerHandler(), nullptr);
    EXPECT_DOUBLE_EQ(model.headMarkerHandler()->markerRadius, 3.0);
    EXPECT_DOUBLE_EQ(model.sideToolAngleToolMarkerHandler()->markerRadius, 3.0);
    EXPECT_NE(model.sideToolAngleToolLineHandler(), nullptr);
    EXPECT_TRUE(model.angleResultVisualizationHandler()->visible());
    EXPECT_NE(model.splineMarkerHandler(), nullptr);
    EXPECT_NE(model.anchorHandler(), nullptr);
    EXPECT_EQ(model.ringHandler()->currentRingId, -1);

    MarkerHandler& markers = *model.markerHandler();
    EXPECT_EQ(markers.nextMarkerId(), 1);
    // The next id is one past the highest key in the map: with only key 4 present it is 5, and the
    // free ids 1 to 3 are not handed out.
    markers.markers[4] = std::make_shared<Marker>(0, 0, 0, 4.0, Marker::kCube);
    EXPECT_EQ(markers.nextMarkerId(), 5);
    double bounds[6];
    markers.getMarker(4)->mesh->polyData->GetBounds(bounds);
    EXPECT_DOUBLE_EQ(bounds[1] - bounds[0], 8.0) << "a cube marker's edge is twice the radius";
    // An id that is not in the store gives null, so callers have to check before they use the
    // result.
    EXPECT_EQ(markers.getMarker(9), nullptr);
}

TEST(MeshModule, SubscribingTwiceDrawsEachAngleResultOnce)
{
    meshtest::TestBus testBus;
    MeshModule module(testBus.bus.get());
    module.subscribeToEvents();
    // A second call must not register the handlers again, or the single result below would add two
    // props.
    module.subscribeToEvents();
    auto added = meshtest::record<PropAddRequestedEvent>(*testBus.bus);
    AngleMeasureCalculatedEvent result;
    result.pointC[0] = 10;
    result.vertex[1] = 10;
    testBus.bus->publish(result);
    EXPECT_EQ(added->size(), 1u);
}

TEST(MeshModule, DestroyedModuleNoLongerAnswersTheBus)
{
    meshtest::TestBus testBus;
    {
        // The inner scope destroys the module while the bus lives on. A subscription left behind
        // would call into a dead object at the next publish.
        MeshModule module(testBus.bus.get());
        module.subscribeToEvents();
    }
    auto added = meshtest::record<PropAddRequestedEvent>(*testBus.bus);
    testBus.bus->publish(workspaceStepChangedEvent{});
    testBus.bus->publish(core::ActiveToolChangedEvent{kSomeTool});
    testBus.bus->publish(AngleMeasureClearedEvent{});
    // The same values add one prop in the test before, so an empty list here comes from the module
    // being gone.
    AngleMeasureCalculatedEvent result;
    result.pointC[0] = 10;
    result.vertex[1] = 10;
    testBus.bus->publish(result);
    EXPECT_TRUE(added->empty()) << "a module gone draws no angle result";
}
