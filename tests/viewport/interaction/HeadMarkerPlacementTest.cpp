/*
 * Checks that clicks on the head place the marker type the head tool reports as pending, and that
 * a grabbed spline marker is carried over the working mesh. A fake head tool supplies the pending
 * type, and the fixture counts the events that announce a placement. Placement goes through the
 * command history, so a history on hold blocks it. Both kinds of test rely on the working mesh's
 * actor being in the renderer, where picks can hit it.
 */
#include "InteractionTestSupport.h"
#include "core/commands/CommandManager.h"
#include "core/tools/ToolId.h"
#include "geometry/head/HeadToolIds.h"
#include "mesh/Marker.h"
#include "mesh/MarkerHandler.h"
#include "mesh/Mesh.h"
#include "mesh/MeshEvents.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModule.h"
#include "mesh/SceneEvents.h"
#include "viewport/HeadClinicalEvents.h"
#include "viewport/IPendingHeadMarker.h"
#include "viewport/InputEvents.h"
#include "viewport/SessionToolIds.h"
#include "workspace/ProductFlags.h"
#include "workspace/ToolContainer.h"

#include <vtkActor.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>

#include <cmath>

using namespace fendral;
using namespace fendral::viewport;

namespace {

// Tests change pending between clicks to choose what the next click places; it starts as type 3.
class FakePendingMarkerTool : public core::ITool, public IPendingHeadMarker {
public:
    void activate() override { }
    void deactivate() override { }
    std::int32_t pendingHeadMarkerType() const override { return pending; }
    std::int32_t pending = 3;
};

} // namespace

class HeadMarkerPlacement : public interaction_test::WorkspaceFixture {
protected:
    void SetUp() override
    {
        WorkspaceFixture::SetUp();
        // Without a view there is nothing to wire, so headTool stays null.
        if (!view) {
            return;
        }
        auto tool = std::make_unique<FakePendingMarkerTool>();
        // The raw pointer is taken before ownership moves into the workspace, so that tests can
        // still reach the tool.
        headTool = tool.get();
        // Larger than the fixture's sphere, so the working mesh is what the pick hits.
        wireWorkspace(core::ToolHeadAlignment, std::move(tool), 60.0);
        style()->renderer()->AddActor(workingMesh()->actor);
        bus.subscribe<HeadMarkerPlacedEvent>(
            [this](HeadMarkerPlacedEvent& event) { placed.push_back(event.markerType); });
        bus.subscribe<mesh::AlignmentOperationCompletedEvent>(
            [this](mesh::AlignmentOperationCompletedEvent&) { ++completed; });
        setMode(core::ToolHeadAlignment);
    }

    FakePendingMarkerTool* headTool = nullptr;
    std::vector<std::int32_t> placed;
    int completed = 0;
};

TEST_F(HeadMarkerPlacement, AClickOnTheHeadPlacesThePendingMarker)
{
    REQUIRE_DISPLAY();
    click(kCentreX, kCentreY);
    EXPECT_EQ(placed, std::vector<std::int32_t>{3});
    EXPECT_EQ(completed, 1);
    EXPECT_TRUE(commands.canUndo());

    headTool->pending = IPendingHeadMarker::kNoPendingMarker;
    click(kCentreX, kCentreY);
    // With no type pending the second click adds nothing, so the count stays at 1.
    EXPECT_EQ(placed.size(), 1u);
}

TEST_F(HeadMarkerPlacement, ABusyHistoryPlacesNothingAndAnnouncesNothing)
{
    REQUIRE_DISPLAY();
    commands.beginHold();
    // The hold spans both the press and the release of the click.
    click(kCentreX, kCentreY);
    commands.endHold();
    EXPECT_TRUE(placed.empty());
    EXPECT_EQ(completed, 0);
    EXPECT_FALSE(commands.canUndo());
}

TEST_F(HeadMarkerPlacement, AGrabbedSplineMarkerFollowsTheCursorOverTheWorkingMesh)
{
    REQUIRE_DISPLAY();
    mesh::MarkerHandler* markers = meshModule.markerHandler();
    // The marker starts far outside the spheres at x = 500, so staying put and jumping onto the
    // mesh are easy to tell apart.
    markers->markers[3] = std::make_shared<mesh::Marker>(500.0, 0.0, 0.0, 2.0);
    vtkActor* actor = markers->markers[3]->mesh->actor;
    setMode(core::ToolMarker);
    // The test plays the part that answers a grab probe, naming marker 3 as the one under the
    // cursor.
    bus.subscribe<mesh::MarkerGrabProbeEvent>(
        [this](mesh::MarkerGrabProbeEvent&) { bus.publish(mesh::SelectedMarkerForInteractorEvent{3}); });

    press(kCentreX, kCentreY);
    move(5, 5); // empty space: the marker stays
    EXPECT_NEAR(actor->GetCenter()[0], 500.0, 1e-6);
    move(kCentreX, kCentreY);
    release(kCentreX, kCentreY);
    const double* centre = actor->GetCenter();
    // The working mesh is a sphere of radius 60, so a centre about 60 from the origin lies on it.
    // The tolerance of 2 allows for the flat facets.
    EXPECT_NEAR(std::sqrt(centre[0] * centre[0] + centre[1] * centre[1] + centre[2] * centre[2]), 60.0, 2.0)
        << "the marker sits on the working mesh's surface";
}
