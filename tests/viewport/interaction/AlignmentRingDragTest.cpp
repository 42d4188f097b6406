#include "InteractionTestSupport.h"

#include "app/commands/CommandManager.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModule.h"
#include "viewport/IAlignmentRingTool.h"
#include "workspace/ProductFlags.h"
#include "workspace/ToolContainer.h"
#include "workspace/ToolId.h"

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkSphereSource.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

namespace {

// Stands in for the alignment tool: one ring (z) around the view centre; a drag turns the
// target actor by one degree per pixel of horizontal motion.
class FakeAlignmentTool : public IAlignmentRingTool {
public:
    void activate() override {}
    void deactivate() override {}
    bool ringsShown() const override { return true; }
    int pickRotationRing(int, int, vtkRenderer*) override { return 2; }
    void setTargetActor(vtkActor* actor) override { target = actor; }
    vtkActor* targetActor() const override { return target; }
    void setHeadMarkerHandler(HeadMarkerHandler*) override {}
    void beginRingDrag(int axis, int x, int) override
    {
        dragging_ = true;
        axis_ = axis;
        startX = x;
    }
    void dragRing(int x, int) override
    {
        auto transform = vtkSmartPointer<vtkTransform>::New();
        transform->RotateZ(x - startX);
        target->SetUserTransform(transform);
    }
    bool dragging() const override { return dragging_; }
    int activeAxis() const override { return axis_; }
    void finishRingDrag() override
    {
        auto* transform = vtkTransform::SafeDownCast(target->GetUserTransform());
        auto* mapper = vtkPolyDataMapper::SafeDownCast(target->GetMapper());
        if (dragging_ && transform && mapper && mapper->GetInput()) {
            auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
            filter->SetInputData(mapper->GetInput());
            filter->SetTransform(transform);
            filter->Update();
            mapper->GetInput()->DeepCopy(filter->GetOutput());
        }
        target->SetUserTransform(nullptr);
        dragging_ = false;
        axis_ = -1;
    }

    vtkSmartPointer<vtkActor> target;
    int startX = 0;

private:
    bool dragging_ = false;
    int axis_ = -1;
};

double samplePointX(Mesh* mesh)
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
        if (!view) {
            return;
        }
        auto fake = std::make_unique<FakeAlignmentTool>();
        tool = fake.get();
        wireWorkspace(ToolAlignment, std::move(fake), 20.0);
        setMode(ToolAlignment);
        original = samplePointX(workingMesh());
    }

    FakeAlignmentTool* tool = nullptr;
    double original = 0.0;
};

TEST_F(AlignmentRingDrag, TheRotationIsRecordedAndUndoRestoresTheMesh)
{
    REQUIRE_DISPLAY();
    click(kCentreX, kCentreY, 90, 0);
    EXPECT_EQ(events, (Names{"ClickedOnObject", "RingMouseMove", "AlignRingRotationStopped"}));
    const double rotated = samplePointX(workingMesh());
    EXPECT_GT(std::abs(rotated - original), 1e-3) << "the drag turned the mesh by 90 degrees";
    ASSERT_TRUE(commands.canUndo());
    ASSERT_TRUE(commands.undo());
    EXPECT_DOUBLE_EQ(samplePointX(workingMesh()), original);
    ASSERT_TRUE(commands.redo());
    EXPECT_DOUBLE_EQ(samplePointX(workingMesh()), rotated);
}

TEST_F(AlignmentRingDrag, ABusyHistoryRefusesTheGrabAndTheCameraTurnsInstead)
{
    REQUIRE_DISPLAY();
    commands.beginHold();
    const double cameraBefore = camera()->GetPosition()[0];
    click(kCentreX, kCentreY, 90, 0);
    commands.endHold();
    EXPECT_EQ(events, Names{"ClickedOnObject"});
    EXPECT_NE(camera()->GetPosition()[0], cameraBefore);
    EXPECT_DOUBLE_EQ(samplePointX(workingMesh()), original);
    EXPECT_FALSE(commands.canUndo());
}

TEST_F(AlignmentRingDrag, ARecordRefusedAfterTheDragRollsTheMeshBack)
{
    REQUIRE_DISPLAY();
    press(kCentreX, kCentreY);
    move(kCentreX + 90, kCentreY);
    commands.beginHold(); // a background job started during the drag
    release(kCentreX + 90, kCentreY);
    commands.endHold();
    EXPECT_DOUBLE_EQ(samplePointX(workingMesh()), original);
    EXPECT_FALSE(commands.canUndo());
}
