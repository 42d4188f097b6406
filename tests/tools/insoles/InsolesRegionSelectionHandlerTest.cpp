/*
 * Checks that region markers placed by events become one undoable alignment of the working mesh,
 * with the markers moving along. The fixture puts a left foot in a tilted position into a
 * workspace and connects the handler to the same bus and history. A region must be selected before
 * a marker request counts, and applying needs the heel and both metatarsals marked.
 */
#include "tools/insoles/InsolesRegionSelectionHandler.h"

#include "core/commands/CommandManager.h"
#include "mesh/MarkerHandler.h"
#include "mesh/MeshEvents.h"
#include "mesh/commands/CommandTestSupport.h"
#include "support/FootTestMeshes.h"
#include "tools/MeshEditEvents.h"
#include "tools/insoles/InsolesEvents.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>
#include <vtkTransform.h>

using namespace fendral;
using namespace fendral::tools::insoles;
using namespace fendral::geometry::insoles;
using core::Vec3;
using insoletest::centroid;
using insoletest::placedFoot;
using insoletest::PlacedFoot;

namespace {

// The handler is declared last and so destroyed first, while the bus, history and workspace behind
// its raw pointers still exist.
class InsolesRegionSelectionHandlerTest : public ::testing::Test {
protected:
    InsolesRegionSelectionHandlerTest()
        : foot(placedFoot(true, 3))
        , workspace(foot.mesh, events.bus.get())
        , replaced(events.record<tools::DefaultMeshSurfaceReplacedEvent>())
    {
        InsolesRegionSelectionHandlerDeps deps;
        deps.bus = events.bus.get();
        deps.commandManager = &history;
        deps.meshModule = &workspace.module;
        deps.sceneView = &workspace.scene;
        handler = std::make_unique<InsolesRegionSelectionHandler>(deps);
        handler->subscribeEvents();
    }

    // The marker request doesn't say which region it belongs to; the handler uses the region
    // selected last, so the two events must go out in this order.
    void mark(const char* region, const Vec3& p)
    {
        events.bus->publish(SelectedInsolesRegionEvent{region});
        events.bus->publish(mesh::InsolesRegionSelectionMarkerRequestedEvent{p[0], p[1], p[2], 4.0});
    }

    commandtest::TestBus events;
    PlacedFoot foot;
    commandtest::Workspace workspace;
    core::CommandManager history{events.bus.get()};
    std::shared_ptr<std::vector<tools::DefaultMeshSurfaceReplacedEvent>> replaced;
    std::unique_ptr<InsolesRegionSelectionHandler> handler;
};

} // namespace

TEST_F(InsolesRegionSelectionHandlerTest, AlignmentIsOneUndoableReplacementAndTheMarkersFollowIt)
{
    events.bus->publish(mesh::InsolesRegionSelectionMarkerRequestedEvent{1, 2, 3, 4});
    EXPECT_EQ(workspace.module.secondMarkerHandler()->markers.size(), 0u) << "no region chosen yet";
    mark("heel", {0, 0, 0});
    mark("heel", foot.heel);
    mark("firstMetatarsal", foot.first);
    mark("fifthMetatarsal", foot.fifth);
    EXPECT_EQ(workspace.module.secondMarkerHandler()->markers.size(), 3u) << "a second heel replaces the first";
    EXPECT_EQ(handler->regions()[0].position, (std::array<double, 3>{foot.heel[0], foot.heel[1], foot.heel[2]}));

    const std::vector<double> before = workspace.workingPoints();
    // Only the growth of the stack is checked, so steps recorded before the apply don't matter.
    const std::size_t recorded = history.undoStack().size();
    events.bus->publish(ApplyInsolesRegionSelectionRequestedEvent{false});
    ASSERT_EQ(history.undoStack().size(), recorded + 1);
    EXPECT_EQ(replaced->size(), 1u);
    double meanZ = 0.0;
    for (const InsolesRegionMarker& r : handler->regions()) {
        // Dividing each height by 3 gives the mean because there are exactly three regions.
        meanZ += r.position[2] / 3.0;
    }
    EXPECT_NEAR(meanZ, 0.0, 1e-9);
    EXPECT_GT(centroid(workspace.working()->polyData)[2], 10.0) << "the left foot stands on the plane";

    history.undo();
    EXPECT_EQ(workspace.workingPoints(), before);
    EXPECT_NEAR(handler->regions()[0].position[0], foot.heel[0], 1e-9);
    // Undo replaces the surface as well, so listeners get a second event: one for the apply, one
    // for the undo.
    EXPECT_EQ(replaced->size(), 2u);
}
