#include "InteractionTestSupport.h"
#include "core/commands/CommandManager.h"
#include "core/tools/ITool.h"
#include "core/tools/ToolId.h"
#include "geometry/head/HeadToolIds.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModule.h"
#include "viewport/IHeadAlignmentRingTool.h"
#include "viewport/IPendingHeadMarker.h"
#include "viewport/InputEvents.h"
#include "workspace/ProductFlags.h"
#include "workspace/ToolContainer.h"
#include "workspace/ToolManager.h"

#include <QTest>

#include <vtkActor.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>

#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::viewport;

namespace {

// Stands in for the head alignment tool: ring 1 lies right of the view centre; it records
// what the router and the interaction layer ask of it.
class FakeHeadAlignmentTool : public core::ITool, public IHeadAlignmentRingTool, public IPendingHeadMarker {
public:
    void activate() override { }
    void deactivate() override { }
    std::int32_t pendingHeadMarkerType() const override { return kNoPendingMarker; }

    bool rotationRingsShown() const override { return shown; }
    bool ringDragging() const override { return dragging; }
    int pickRotationRing(int x, int, vtkRenderer*) override { return x > 220 ? 1 : -1; }
    void setTargetActor(vtkActor* actor) override { target = actor; }
    void setHeadMarkerHandler(mesh::HeadMarkerHandler* handler) override { markers = handler; }
    void setRingOverlayRenderer(vtkRenderer* renderer) override { overlay = renderer; }
    void beginRingDrag(int ring, int, int) override
    {
        calls.push_back("begin " + std::to_string(ring));
        dragging = true;
    }
    void dragRing(int, int) override { calls.emplace_back("drag"); }
    void endRingDrag() override
    {
        calls.emplace_back("end");
        dragging = false;
    }

    bool shown = true;
    bool dragging = false;
    vtkActor* target = nullptr;
    mesh::HeadMarkerHandler* markers = nullptr;
    vtkRenderer* overlay = nullptr;
    std::vector<std::string> calls;
};

} // namespace

using interaction_test::Names;

class HeadAlignmentRings : public interaction_test::WorkspaceFixture {
protected:
    void SetUp() override
    {
        WorkspaceFixture::SetUp();
        if (!view) {
            return;
        }
        auto fake = std::make_unique<FakeHeadAlignmentTool>();
        tool = fake.get();
        toolManager =
            std::make_unique<workspace::ToolManager>([this](core::ToolId id) { return tools->findTool(id); }, &bus);
        wireWorkspace(core::ToolHeadAlignment, std::move(fake), 20.0, toolManager.get());
        toolManager->setActiveTool(core::ToolHeadAlignment);
        events.clear();
        setMode(core::ToolHeadAlignment);
    }

    void TearDown() override
    {
        WorkspaceFixture::TearDown();
        toolManager.reset();
    }

    // What the head alignment tool installs in the router while it shows its rings.
    void installRingPicker()
    {
        style()->ringPicker = [this](int x, int y) { return tool->pickRotationRing(x, y, nullptr); };
        style()->headAlignmentTool = tool;
        style()->ringOverlayRenderer = style()->renderer();
        style()->headMarkerHandler = meshModule.headMarkerHandler();
    }

    static constexpr int kRingX = 260;

    std::unique_ptr<workspace::ToolManager> toolManager;
    FakeHeadAlignmentTool* tool = nullptr;
};

// The router hands a ring grab straight to the tool: its overlay renderer and the head
// markers first, then the drag; moves turn through the tool, not through bus events, and
// the release ends the drag once and announces the end of the ring interaction.
TEST_F(HeadAlignmentRings, ARingDragRunsThroughTheToolAndEndsOnce)
{
    REQUIRE_DISPLAY();
    installRingPicker();
    press(kRingX, kCentreY);
    EXPECT_EQ(style()->grabbedHeadAlignmentRing(), 1);
    EXPECT_EQ(tool->overlay, style()->renderer());
    EXPECT_EQ(tool->markers, meshModule.headMarkerHandler());
    move(kRingX, kCentreY + 10);
    move(kRingX, kCentreY + 20);
    release(kRingX, kCentreY + 20);
    EXPECT_EQ(tool->calls, (Names{"begin 1", "drag", "drag", "end"}));
    EXPECT_EQ(events, Names{"HeadAlignRingInteractionStopped"});
    EXPECT_EQ(style()->grabbedHeadAlignmentRing(), -1);
    EXPECT_FALSE(style()->ringDragPressedOrActive());
}

// Rings shown in another mode still belong to the tool; hidden rings outside
// "head_alignment" are the alignment tool's, which learns of the grab through the bus.
TEST_F(HeadAlignmentRings, WhoseRingsAPressGrabsDependsOnModeAndShownRings)
{
    REQUIRE_DISPLAY();
    installRingPicker();
    setMode(core::ToolNone);
    click(kRingX, kCentreY, 0, 10);
    EXPECT_EQ(tool->calls, (Names{"begin 1", "drag", "end"}));
    EXPECT_EQ(events, Names{"HeadAlignRingInteractionStopped"});

    tool->calls.clear();
    events.clear();
    tool->shown = false;
    toolManager->setActiveTool(core::ToolNone);
    click(kRingX, kCentreY, 0, 10);
    EXPECT_TRUE(tool->calls.empty());
    EXPECT_EQ(events, (Names{"ClickedOnObject", "RingMouseMove", "AlignRingRotationStopped",
                             "HeadAlignRingInteractionStopped"}));
}

// A release lost outside the window: the next move ends the drag (recording it) and
// announces the end; a press while the tool still drags only ends that drag.
TEST_F(HeadAlignmentRings, LostReleasesEndTheToolsDrag)
{
    REQUIRE_DISPLAY();
    installRingPicker();
    press(kRingX, kCentreY);
    leftHeld = false;
    QTest::qWait(6);
    move(kRingX, kCentreY + 5);
    EXPECT_EQ(tool->calls, (Names{"begin 1", "end"}));
    EXPECT_EQ(events, Names{"HeadAlignRingInteractionStopped"});

    tool->calls.clear();
    events.clear();
    tool->dragging = true; // the tool's own drag outlived the router's
    press(kRingX, kCentreY);
    EXPECT_EQ(tool->calls, Names{"end"});
    EXPECT_TRUE(events.empty()) << "ending a stale drag announces nothing";
    release(kRingX, kCentreY);
}

// Without a ring picker in the router the interaction layer finds the ring itself: the
// press grabs it (no head marker is placed), moves drag the working mesh's actor, and the
// release ends the drag so the rotation is recorded.
TEST_F(HeadAlignmentRings, TheInteractionLayerGrabsARingWhenTheRouterHasNoPicker)
{
    REQUIRE_DISPLAY();
    style()->headAlignmentTool = tool;
    press(kRingX, kCentreY);
    EXPECT_EQ(style()->grabbedHeadAlignmentRing(), 1);
    EXPECT_EQ(tool->target, meshModule.meshHandler()->getMesh("default")->actor.Get());
    move(kRingX, kCentreY + 10);
    release(kRingX, kCentreY + 10);
    EXPECT_EQ(tool->calls, (Names{"begin 1", "drag", "end"}));
    EXPECT_EQ(events, (Names{"ClickedOnObject", "RingMouseMove"}));
    EXPECT_EQ(style()->grabbedHeadAlignmentRing(), -1);
}

TEST_F(HeadAlignmentRings, ABusyHistoryRefusesTheGrab)
{
    REQUIRE_DISPLAY();
    commands.beginHold();
    press(kRingX, kCentreY);
    EXPECT_EQ(style()->grabbedHeadAlignmentRing(), -1);
    release(kRingX, kCentreY);
    commands.endHold();
    EXPECT_TRUE(tool->calls.empty());
}
