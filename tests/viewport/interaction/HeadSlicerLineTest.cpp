/*
 * Checks grabbing and dragging the measurement lines of a head slice, first through the plain
 * geometry functions and then through the view. pickLine chooses a line, and possibly one of its
 * ends, from the cursor's position in the slice plane, and dragOffset limits how far an end may go
 * towards the centre. In the view tests a fake slice source offers one AP line whose end lies
 * under the view centre. Moves rewrite that line at once, while the release records the edit in
 * the command history, which can undo it or refuse it.
 */
#include "InteractionTestSupport.h"
#include "core/commands/CommandManager.h"
#include "core/tools/ToolId.h"
#include "geometry/head/HeadToolIds.h"
#include "viewport/HeadSlicerLineGrab.h"
#include "viewport/IHeadSliceEditing.h"
#include "workspace/ProductFlags.h"
#include "workspace/ToolContainer.h"

#include <QCursor>

#include <vtkActor.h>
#include <vtkLineSource.h>
#include <vtkPolyDataMapper.h>

#include <cmath>

using namespace fendral;
using namespace fendral::viewport;

namespace hsl = head_slicer_lines;

namespace {

// Builds a candidate from in-plane coordinates and leaves the other members at their defaults.
hsl::Candidate line(int kind, double x1, double y1, double x2, double y2)
{
    hsl::Candidate candidate;
    candidate.kind = kind;
    candidate.p1[0] = x1;
    candidate.p1[1] = y1;
    candidate.p2[0] = x2;
    candidate.p2[1] = y2;
    return candidate;
}

} // namespace

TEST(HeadSlicerLineGrab, GrabDistancesEndsAndTies)
{
    // AP along y = 0 and ML along x = 0, both 60 mm long through (0, 0) far from the cursor.
    const std::vector<hsl::Candidate> lines = {line(hsl::kAp, 30.0, 0.0, 90.0, 0.0),
                                               line(hsl::kMl, 60.0, -9.0 - 30.0, 60.0, -9.0 - 90.0)};
    // AP runs along y = 0, so the cursor's height is its distance from the line. The nearer ML end
    // is at y = -39, about 47 away, and cannot compete. The two cases bracket the reach of a grab,
    // and kind 0 means that no line was hit.
    EXPECT_EQ(hsl::pickLine(60.0, 7.9, lines).kind, hsl::kAp) << "7.9 mm from AP, farther from ML";
    EXPECT_EQ(hsl::pickLine(60.0, 8.1, lines).kind, 0) << "8.1 mm from every line";

    const std::vector<hsl::Candidate> ends = {line(hsl::kAp, 0.0, 0.0, 40.0, 0.0)};
    // The cursor is 3 mm from the second point at (40, 0), so the grab names end 2 as well as the
    // line.
    const hsl::Grab nearEnd = hsl::pickLine(40.0, 3.0, ends);
    EXPECT_EQ(nearEnd.kind, hsl::kAp);
    EXPECT_EQ(nearEnd.end, 2);

    // The segment distance (1 mm) beats an end score of a line 5 mm away from its end.
    const std::vector<hsl::Candidate> segment = {line(hsl::kAp, 0.0, 25.0, 0.0, 30.0),
                                                 line(hsl::kMl, -20.0, 1.0, 20.0, 1.0)};
    EXPECT_EQ(hsl::pickLine(0.0, 0.0, segment).kind, hsl::kMl);

    const std::vector<hsl::Candidate> tie = {line(hsl::kDiagonal1, 0.0, 2.0, 40.0, 2.0),
                                             line(hsl::kRmax, 0.0, -2.0, 40.0, -2.0)};
    // Both lines pass 2 mm from the cursor and their ends are equally far, so the order in the
    // list decides.
    EXPECT_EQ(hsl::pickLine(20.0, 0.0, tie).kind, hsl::kDiagonal1) << "ties keep the earlier line";
}

TEST(HeadSlicerLineGrab, ADraggedEndStopsShortOfTheCentre)
{
    // The second argument is the side of the centre the end belongs to. An offset that stays on
    // its side passes through, so 12 stays 12.
    EXPECT_DOUBLE_EQ(hsl::dragOffset(12.0, 1), 12.0);
    // An offset that crossed to the other side is held at 0.5 on its own side, so the end never
    // changes places with the opposite one.
    EXPECT_DOUBLE_EQ(hsl::dragOffset(-3.0, 1), 0.5);
    EXPECT_DOUBLE_EQ(hsl::dragOffset(3.0, -1), -0.5);
    // An offset of exactly 0 comes back as 0 and is not pushed out to 0.5.
    EXPECT_DOUBLE_EQ(hsl::dragOffset(0.0, 1), 0.0);
}

namespace {

// The selected slice 0 at height 0 with an AP line; its setter moves the drawn line.
class FakeSliceEditing : public IHeadSliceEditing, public mesh::IHeadSlicer {
public:
    FakeSliceEditing()
    {
        auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
        // The actor is fed straight from the line source, so whatever setApLine writes is what the
        // actor shows.
        mapper->SetInputConnection(ap->GetOutputPort());
        apActor->SetMapper(mapper);
    }

    std::int32_t selectedSliceId() const override { return 0; }
    bool lineEditingEnabled() const override { return editing; }
    bool findSlice(std::int32_t sliceId, Slice& slice) const override
    {
        // Slice 0 is the one slice there is; for another id the caller's slice is left untouched.
        if (sliceId != 0) {
            return false;
        }
        slice.height = 0.0;
        slice.centre[0] = centre[0];
        slice.centre[1] = centre[1];
        // Just the AP entry gets an actor, so AP is the one line this slice offers.
        slice.lines[head_slicer_lines::kAp] = apActor;
        return true;
    }
    void refreshSelectedSliceView() override { ++refreshes; }
    mesh::HeadSlicerSlot slicerSlot() const override
    {
        // The interface method is const but the slot hands out a slicer that can be edited, hence
        // the cast. The slot captures a raw pointer, so it must not be called after this object is
        // gone.
        auto* self = const_cast<FakeSliceEditing*>(this);
        return [self]() -> mesh::IHeadSlicer* { return self; };
    }

    bool setApLine(std::int32_t, const double p1[3], const double p2[3]) override
    {
        ap->SetPoint1(p1[0], p1[1], p1[2]);
        ap->SetPoint2(p2[0], p2[1], p2[2]);
        // Runs the source now, so its output matches the new points without waiting for a render.
        ap->Update();
        return true;
    }
    // The setters for the other lines refuse, so a test can change nothing but AP.
    bool setMlLine(std::int32_t, const double*, const double*) override { return false; }
    bool setDiagonal1Line(std::int32_t, const double*, const double*) override { return false; }
    bool setDiagonal2Line(std::int32_t, const double*, const double*) override { return false; }
    bool setRminLine(std::int32_t, const double*, const double*) override { return false; }
    bool setRmaxLine(std::int32_t, const double*, const double*) override { return false; }

    vtkSmartPointer<vtkLineSource> ap = vtkSmartPointer<vtkLineSource>::New();
    vtkSmartPointer<vtkActor> apActor = vtkSmartPointer<vtkActor>::New();
    double centre[2] = {0.0, 0.0};
    bool editing = true;
    int refreshes = 0;
};

} // namespace

class HeadSlicerLineDrag : public interaction_test::InteractionFixture {
protected:
    void SetUp() override
    {
        InteractionFixture::SetUp();
        if (!view) {
            return;
        }
        // The cursor's plane point at the view centre; the AP line's Point1 lies there and
        // the slice centre 30 mm further along +x.
        ASSERT_TRUE(hsl::displayToPlaneZ(style()->renderer(), kCentreX, kCentreY, 0.0, cursor));
        // The slice is laid out around the cursor's point: Point1 at 0, the centre at +30 and
        // Point2 at +60 along x. A press at the view centre therefore always lands on an end,
        // whatever the camera.
        slices.centre[0] = cursor[0] + 30.0;
        slices.centre[1] = cursor[1];
        slices.ap->SetPoint1(cursor[0], cursor[1], 0.0);
        slices.ap->SetPoint2(cursor[0] + 60.0, cursor[1], 0.0);
        slices.ap->Update();
        tools = std::make_unique<workspace::ToolContainer>(&bus, nullptr, workspace::ProductFlags{},
                                                           std::vector<workspace::ToolRecipe>{});
        workspace::ToolSystem::WorkspaceRefs refs;
        refs.view = view.get();
        refs.tools = tools.get();
        refs.commandManager = &commands;
        refs.markerObject = &markerObject;
        refs.sliceEditing = &slices;
        toolSystem->setWorkspace(refs);
        setMode(core::ToolHeadSlices);
    }

    void TearDown() override
    {
        // The tool system holds raw pointers to the tools and the slice source, so it lets go of
        // them before the tools are destroyed and the base fixture is torn down.
        toolSystem->detachWorkspace();
        tools.reset();
        InteractionFixture::TearDown();
    }

    double cursor[3] = {0.0, 0.0, 0.0};
    FakeSliceEditing slices;
    core::CommandManager commands;
    std::unique_ptr<workspace::ToolContainer> tools;
    int markerObject = 0;
};

TEST_F(HeadSlicerLineDrag, AGrabbedEndSlidesAlongItsLineAndTheEditIsUndoable)
{
    REQUIRE_DISPLAY();
    press(kCentreX, kCentreY);
    EXPECT_TRUE(style()->slicerLineGrabbed());
    EXPECT_EQ(view->cursor().shape(), Qt::ClosedHandCursor);
    // The diagonal move has a part across the line, which must be dropped; just the part along it
    // may move the end.
    move(kCentreX - 40, kCentreY + 40);
    const double* moved = slices.ap->GetPoint1();
    EXPECT_LT(moved[0], cursor[0]) << "the end followed the cursor outwards";
    EXPECT_NEAR(moved[1], cursor[1], 1e-9) << "and stayed on the line's axis";
    EXPECT_GT(slices.refreshes, 0);
    release(kCentreX - 40, kCentreY + 40);
    EXPECT_FALSE(style()->slicerLineGrabbed());
    EXPECT_EQ(view->cursor().shape(), Qt::OpenHandCursor);

    ASSERT_TRUE(commands.canUndo());
    ASSERT_TRUE(commands.undo());
    // The undo goes back to where the end was at the press, not to an intermediate move.
    EXPECT_NEAR(slices.ap->GetPoint1()[0], cursor[0], 1e-9);
}

TEST_F(HeadSlicerLineDrag, DraggingPastTheCentreHoldsTheEndOnItsSide)
{
    REQUIRE_DISPLAY();
    press(kCentreX, kCentreY);
    move(kCentreX + 250, kCentreY);
    // Point1 belongs to the -x side, 30 from the centre. The move goes well past the centre, so
    // the end stops at centre - 0.5, which is 29.5 from where it started.
    EXPECT_NEAR(slices.ap->GetPoint1()[0], slices.centre[0] - 0.5, 1e-9);
    release(kCentreX + 250, kCentreY);
}

TEST_F(HeadSlicerLineDrag, NothingIsGrabbedWithEditingOffOrABusyHistory)
{
    REQUIRE_DISPLAY();
    slices.editing = false;
    // The whole click runs with editing off, so even the release must leave the history empty.
    click(kCentreX, kCentreY);
    EXPECT_FALSE(commands.canUndo());

    slices.editing = true;
    commands.beginHold();
    press(kCentreX, kCentreY);
    EXPECT_FALSE(style()->slicerLineGrabbed());
    release(kCentreX, kCentreY);
    commands.endHold();
    EXPECT_FALSE(commands.canUndo());
}

TEST_F(HeadSlicerLineDrag, ARecordRefusedAtTheReleasePutsTheLineBack)
{
    REQUIRE_DISPLAY();
    press(kCentreX, kCentreY);
    move(kCentreX - 40, kCentreY);
    // The hold starts after the grab and the move, so the line has already been changed when the
    // record is refused. Holding before the press would stop the grab itself.
    commands.beginHold();
    release(kCentreX - 40, kCentreY);
    commands.endHold();
    EXPECT_NEAR(slices.ap->GetPoint1()[0], cursor[0], 1e-9);
    EXPECT_FALSE(commands.canUndo());
}
