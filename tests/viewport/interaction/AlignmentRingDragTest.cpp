/*
 * Runs ring drags through real presses, moves and releases on a workspace whose alignment tool is
 * a fake, then checks the logged events, the mesh vertices and the undo history. During a drag the
 * fake turns only the actor; finishing writes the turn into the vertices, so one sampled vertex
 * tells whether a rotation was kept, undone or refused. Calling beginHold before the press tests
 * the refused grab, and calling it between move and release tests the refused record. The fake is
 * owned by the workspace, while the tests keep a plain pointer to it.
 */
#include "InteractionTestSupport.h"
#include "core/commands/CommandManager.h"
#include "core/tools/ToolId.h"
#include "geometry/head/HeadToolIds.h"
#include "mesh/Marker.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModelStores.h"
#include "mesh/MeshModule.h"
#include "mesh/commands/HeadMarkerPlacement.h"
#include "viewport/IAlignmentRingTool.h"
#include "viewport/InputEvents.h"
#include "workspace/ProductFlags.h"
#include "workspace/ToolContainer.h"
#include "workspace/ToolManager.h"

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkSphereSource.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

using namespace fendral;
using namespace fendral::viewport;

namespace {

// Stands in for the alignment tool: one ring (z) around the view centre; a drag turns the
// target actor by one degree per pixel of horizontal motion, and finishing it bakes the turn
// into the mesh and into the first head marker of each type 0 to 4.
class FakeAlignmentTool : public IAlignmentRingTool {
public:
    void activate() override { }
    void deactivate() override { }
    bool ringsShown() const override { return true; }
    // Answers ring 2 for any cursor position, so a press that asks the tool for a ring gets the z
    // ring wherever it lands.
    int pickRotationRing(int, int, vtkRenderer*) override { return 2; }
    void setTargetActor(vtkActor* actor) override { target = actor; }
    vtkActor* targetActor() const override { return target; }
    void setHeadMarkerHandler(mesh::HeadMarkerHandler* handler) override { headMarkers = handler; }
    void beginRingDrag(int axis, int x, int) override
    {
        dragging_ = true;
        axis_ = axis;
        startX = x;
    }
    void dragRing(int x, int) override
    {
        auto transform = vtkSmartPointer<vtkTransform>::New();
        // The angle runs from the press position, not from the previous move, and the new
        // transform replaces the old one. A press at x followed by moves to x + 40 and x + 90
        // therefore ends at 90 degrees, not 130.
        transform->RotateZ(x - startX);
        target->SetUserTransform(transform);
    }
    bool dragging() const override { return dragging_; }
    int activeAxis() const override { return axis_; }
    void finishRingDrag() override
    {
        auto* transform = vtkTransform::SafeDownCast(target->GetUserTransform());
        auto* mapper = vtkPolyDataMapper::SafeDownCast(target->GetMapper());
        // A grab that was never moved has no user transform, so nothing is baked, but the state
        // below is still reset.
        if (dragging_ && transform && mapper && mapper->GetInput()) {
            bake(mapper->GetInput(), transform);
            for (std::int32_t type = 0; type <= 4 && headMarkers; ++type) {
                // A type without a marker gives null and is passed over.
                if (mesh::HeadMarker* marker = mesh::headMarkerOfType(*headMarkers, type)) {
                    bake(marker->mesh->polyData, transform);
                }
            }
        }
        // The vertices now contain the turn, so the actor must lose its transform or the rotation
        // would show twice.
        target->SetUserTransform(nullptr);
        dragging_ = false;
        axis_ = -1;
    }

    vtkSmartPointer<vtkActor> target;
    mesh::HeadMarkerHandler* headMarkers = nullptr;
    int startX = 0;

private:
    static void bake(vtkPolyData* surface, vtkTransform* transform)
    {
        auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
        filter->SetInputData(surface);
        filter->SetTransform(transform);
        filter->Update();
        // Writes the result back into the same object, so the mapper and everyone else holding
        // this polydata sees the turned points.
        surface->DeepCopy(filter->GetOutput());
    }

    bool dragging_ = false;
    int axis_ = -1;
};

// The mesh needs at least six points, and the sampled one must lie off the z axis, because RotateZ
// leaves points on that axis in place.
double samplePointX(mesh::Mesh* mesh)
{
    return mesh->polyData->GetPoint(5)[0];
}

} // namespace

using interaction_test::Names;

class AlignmentRingDrag : public interaction_test::WorkspaceFixture {
protected:
    void SetUp() override
    {
        WorkspaceFixture::SetUp();
        // Without a view the rest is skipped, so tool and toolManager stay null and a test body
        // must not touch them.
        if (!view) {
            return;
        }
        auto fake = std::make_unique<FakeAlignmentTool>();
        // The plain pointer is taken before ownership moves into wireWorkspace, after which fake
        // is empty.
        tool = fake.get();
        // Has to exist before wireWorkspace, which receives a plain pointer to it. The lookup
        // reads tools only when it is called, so the alignment tool may be registered later.
        toolManager =
            std::make_unique<workspace::ToolManager>([this](core::ToolId id) { return tools->findTool(id); }, &bus);
        wireWorkspace(core::ToolAlignment, std::move(fake), 20.0, toolManager.get());
        toolManager->setActiveTool(core::ToolAlignment);
        // Drops whatever was logged during set-up, so the tests compare the events of their own
        // gestures alone.
        events.clear();
        original = samplePointX(workingMesh());
    }

    void TearDown() override
    {
        // The workspace was given a plain pointer to the tool manager, so it is torn down while
        // the manager still exists.
        WorkspaceFixture::TearDown();
        toolManager.reset();
    }

    std::unique_ptr<workspace::ToolManager> toolManager;
    FakeAlignmentTool* tool = nullptr;
    double original = 0.0;
};

TEST_F(AlignmentRingDrag, TheRotationIsRecordedAndUndoRestoresTheMesh)
{
    REQUIRE_DISPLAY();
    // The 90 pixels of horizontal motion become 90 degrees in the fake.
    click(kCentreX, kCentreY, 90, 0);
    EXPECT_EQ(events, (Names{"ClickedOnObject", "RingMouseMove", "AlignRingRotationStopped"}));
    const double rotated = samplePointX(workingMesh());
    EXPECT_GT(std::abs(rotated - original), 1e-3) << "the drag turned the mesh by 90 degrees";
    ASSERT_TRUE(commands.canUndo());
    ASSERT_TRUE(commands.undo());
    // This comparison allows only rounding in the last digits, so undo has to bring back the old
    // coordinates and not merely come close.
    EXPECT_DOUBLE_EQ(samplePointX(workingMesh()), original);
    ASSERT_TRUE(commands.redo());
    EXPECT_DOUBLE_EQ(samplePointX(workingMesh()), rotated);
}

TEST_F(AlignmentRingDrag, ABusyHistoryRefusesTheGrabAndTheCameraTurnsInstead)
{
    REQUIRE_DISPLAY();
    // The hold covers the whole gesture, so the press is already refused and the same 90 pixel
    // motion turns the camera.
    commands.beginHold();
    const double cameraBefore = camera()->GetPosition()[0];
    click(kCentreX, kCentreY, 90, 0);
    commands.endHold();
    EXPECT_EQ(events, Names{"ClickedOnObject"});
    EXPECT_NE(camera()->GetPosition()[0], cameraBefore);
    EXPECT_DOUBLE_EQ(samplePointX(workingMesh()), original);
    EXPECT_FALSE(commands.canUndo());
}

// A router that picks rings itself stores the ring before the interaction layer sees the
// press; a refused grab must take it back, or the moves would start the drag anyway.
TEST_F(AlignmentRingDrag, ABusyHistoryRefusesAGrabTheRouterPickedItself)
{
    REQUIRE_DISPLAY();
    style()->ringPicker = [](int, int) { return 2; };
    commands.beginHold();
    press(kCentreX, kCentreY);
    EXPECT_EQ(style()->grabbedAlignmentRing(), -1);
    move(kCentreX + 45, kCentreY);
    // Sent straight to the bus, past the style, which no longer holds a ring at this point. This
    // is why one RingMouseMove shows up in the log below.
    bus.publish(RingMouseMoveEvent{{2, double(kCentreX + 60), double(kCentreY)}});
    EXPECT_FALSE(tool->dragging()) << "a stray ring move does not start a drag while busy";
    commands.endHold(); // the background job ends before the button is released
    // The history is free again, yet this move must not pick the drag up: a refusal lasts until
    // the button is released.
    move(kCentreX + 90, kCentreY);
    release(kCentreX + 90, kCentreY);
    EXPECT_EQ(events, (Names{"ClickedOnObject", "RingMouseMove", "HeadAlignRingInteractionStopped"}))
        << "the only ring move is the stray one; no rotation stop";
    EXPECT_DOUBLE_EQ(samplePointX(workingMesh()), original);
    EXPECT_FALSE(commands.canUndo());
}

TEST_F(AlignmentRingDrag, ARecordRefusedAfterTheDragRollsTheMeshAndTheHeadMarkersBack)
{
    REQUIRE_DISPLAY();
    meshModule.headMarkerHandler()->markers.push_back(std::make_shared<mesh::HeadMarker>(15.0, 5.0, 0.0, 3.0, 0));
    // Kept across the drag, so the rollback has to restore the points of this very object for the
    // check below to pass.
    vtkPolyData* markerShape = meshModule.headMarkerHandler()->markers[0]->mesh->polyData;
    const double markerX = markerShape->GetPoint(0)[0];
    press(kCentreX, kCentreY);
    move(kCentreX + 90, kCentreY);
    // The grab was accepted while the history was free, so here it is the recording that fails,
    // after the turn has been made.
    commands.beginHold(); // a background job started during the drag
    release(kCentreX + 90, kCentreY);
    commands.endHold();
    EXPECT_DOUBLE_EQ(samplePointX(workingMesh()), original);
    EXPECT_DOUBLE_EQ(markerShape->GetPoint(0)[0], markerX);
    EXPECT_FALSE(commands.canUndo());

    // The same drag without a hold shows that the marker does turn. Otherwise the unchanged
    // position above could just mean that the drag never reached it.
    click(kCentreX, kCentreY, 90, 0);
    EXPECT_GT(std::abs(markerShape->GetPoint(0)[0] - markerX), 1e-3) << "a recorded drag turns the marker";
}
