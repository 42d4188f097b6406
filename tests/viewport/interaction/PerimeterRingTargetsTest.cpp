/*
 * Drives PerimeterRingTargets with display positions computed from known world points and checks
 * the pointer events, cursors and picks that come back. SetUp places two small balls in front of
 * the fixture's sphere and subscribes to the bus, so whatever a target set publishes lands in
 * recorded and lastPosition. Most tests call hover, press, move and release on a target set
 * directly, while the last one goes through the interactor style and its own set. A press starts a
 * drag that owns the ring until the release, and setTargets replaces the list underneath that
 * state. The locator tests move a ball's points in place to see when cached search structures are
 * rebuilt.
 */
#include "viewport/PerimeterRingTargets.h"

#include "InteractionTestSupport.h"
#include "core/tools/ToolId.h"
#include "geometry/measure/MeasureToolIds.h"
#include "viewport/InputEvents.h"

#include <QTest>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCommand.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>
#include <vtkStaticCellLocator.h>

#include <array>
#include <string>
#include <tuple>
#include <vector>

using namespace fendral;
using namespace fendral::viewport;

namespace {

using Cursor = PerimeterRingTargets::Cursor;

// A small standalone ball (its own polydata, no pipeline) so a test can move its points in place.
vtkSmartPointer<vtkActor> ball(double x, double y, double z)
{
    auto source = vtkSmartPointer<vtkSphereSource>::New();
    source->SetRadius(8.0);
    source->SetCenter(x, y, z);
    source->Update();
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    polyData->DeepCopy(source->GetOutput());
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(polyData);
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    return actor;
}

// Returns the very object the mapper holds, not a copy. Locators are looked up by this dataset, so
// its address has to match the one a pick sees.
vtkPolyData* dataOf(vtkActor* actor)
{
    return vtkPolyData::SafeDownCast(actor->GetMapper()->GetInputAsDataSet());
}

// Moves the actor's points along x in world units, leaving the actor's own transform untouched.
void shift(vtkActor* actor, double dx)
{
    vtkPoints* points = dataOf(actor)->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        points->SetPoint(i, p[0] + dx, p[1], p[2]);
    }
    // SetPoint does not update the modification time by itself. Without this call neither the
    // mapper nor a cached locator could tell that the geometry moved.
    points->Modified();
}

using Recorded = std::tuple<int, int, int>; // kind, ring id, part

} // namespace

// Two ring parts in front of the fixture's sphere (radius 40, seen from +Z): ring 3's body on
// the left, ring 7's sagittal handle on the right; the sphere itself is no target.
class PerimeterRingTargetsTest : public interaction_test::InteractionFixture {
protected:
    // Names the three places a step can point at; at() turns each into display coordinates.
    enum Where { RingA, RingB, Mesh };

    void SetUp() override
    {
        InteractionFixture::SetUp();
        // Without a view there is no renderer to add the balls to, so ringA and ringB stay null.
        // Tests therefore start with REQUIRE_DISPLAY before they touch them.
        if (!view) {
            return;
        }
        ringA = ball(-20.0, 0.0, 45.0);
        ringB = ball(20.0, 0.0, 45.0);
        renderer()->AddActor(ringA);
        renderer()->AddActor(ringB);
        // The balls reach z = 53, beyond the sphere's 40, so the near and far planes are fitted
        // again to take them in.
        renderer()->ResetCameraClippingRange();
        render();
        targets.setTargets({{ringA, 3, 0}, {ringB, 7, 1}});
        // The handler listens to the bus, not to one target set. Events from the targets member,
        // from a local set and from the style's set are recorded alike.
        bus.subscribe<PerimeterRingPointerEvent>([this](PerimeterRingPointerEvent& event) {
            recorded.emplace_back(event.kind, event.ringId, event.part);
            lastPosition = {event.x, event.y};
        });
    }

    vtkRenderer* renderer() const { return style()->renderer(); }
    void render() { view->interactor()->GetRenderWindow()->Render(); }

    // Projects a world point through the current camera. Adding 0.5 before the cast rounds to the
    // nearest pixel, for example 100.6 to 101; this holds for positions that are not negative.
    std::array<int, 2> displayOf(double x, double y, double z) const
    {
        renderer()->SetWorldPoint(x, y, z, 1.0);
        renderer()->WorldToDisplay();
        const double* d = renderer()->GetDisplayPoint();
        return {static_cast<int>(d[0] + 0.5), static_cast<int>(d[1] + 0.5)};
    }

    // The ring points are the balls' frontmost points: centre z 45 plus radius 8 gives 53. The
    // mesh point (0, -25, 31) lies about 39.8 from the origin, practically on the sphere of radius
    // 40, and is about 32 away from either ball's centre in x and y, so no ball covers it.
    std::array<int, 2> at(Where where) const
    {
        switch (where) {
        case RingA:
            return displayOf(-20.0, 0.0, 53.0);
        case RingB:
            return displayOf(20.0, 0.0, 53.0);
        case Mesh:
            break;
        }
        return displayOf(0.0, -25.0, 31.0);
    }

    PerimeterRingTargets targets;
    vtkSmartPointer<vtkActor> ringA;
    vtkSmartPointer<vtkActor> ringB;
    std::vector<Recorded> recorded;
    std::array<int, 2> lastPosition{};
};

TEST_F(PerimeterRingTargetsTest, PointerSequencesPublishTheirPhases)
{
    REQUIRE_DISPLAY();
    enum Op { Hover, Press, Move, Release };
    struct Step {
        Op op;
        Where where;
        int returned; // hover: the cursor; press, move, release: taken or not
    };
    struct Case {
        std::string name;
        std::vector<Step> steps;
        // The kinds as the cases use them: 0 hover, 1 leave, 2 press, 3 drag move, 4 release. A
        // leave carries the ring that was left but part 0, whichever part was hovered.
        std::vector<Recorded> expected;
    };
    const int hand = static_cast<int>(Cursor::Hand);
    const int arrow = static_cast<int>(Cursor::Default);
    const int same = static_cast<int>(Cursor::Unchanged);
    // In the last case ring 7 is hovered and pressed. The hover over ring 3 during the drag
    // returns Unchanged and publishes nothing, and after the release the mesh still produces a
    // leave for ring 7, because the drag did not clear the hovered ring.
    const std::vector<Case> cases = {
        {"hover on every move, then leave with part 0",
         {{Hover, RingB, hand}, {Hover, RingB, hand}, {Hover, Mesh, arrow}, {Hover, Mesh, same}},
         {{0, 7, 1}, {0, 7, 1}, {1, 7, 0}}},
        {"hover moving straight from one ring to the other leaves only the last",
         {{Hover, RingA, hand}, {Hover, RingB, hand}, {Hover, Mesh, arrow}},
         {{0, 3, 0}, {0, 7, 1}, {1, 7, 0}}},
        {"the mesh behind is no target",
         {{Hover, Mesh, same}, {Press, Mesh, 0}, {Move, RingA, 0}, {Release, RingA, 0}},
         {}},
        {"a drag keeps its ring wherever the cursor goes",
         {{Press, RingA, 1}, {Move, Mesh, 1}, {Move, RingB, 1}, {Release, RingB, 1}, {Release, RingB, 0}},
         {{2, 3, 0}, {3, 3, 0}, {3, 3, 0}, {4, 3, 0}}},
        {"no hover while dragging; the hovered ring survives the drag",
         {{Hover, RingB, hand}, {Press, RingB, 1}, {Hover, RingA, same}, {Release, RingA, 1}, {Hover, Mesh, arrow}},
         {{0, 7, 1}, {2, 7, 1}, {4, 7, 1}, {1, 7, 0}}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A new set for each case keeps a hover or drag left by one sequence from changing the
        // next. The bus is shared, so the record is cleared as well.
        PerimeterRingTargets fresh;
        fresh.setTargets({{ringA, 3, 0}, {ringB, 7, 1}});
        recorded.clear();
        for (const Step& step : testCase.steps) {
            const auto [x, y] = at(step.where);
            int returned = 0;
            switch (step.op) {
            case Hover:
                returned = static_cast<int>(fresh.hover(x, y, bus, renderer()));
                break;
            case Press:
                returned = fresh.press(x, y, bus, renderer());
                break;
            case Move:
                // Move and release take no renderer: a drag follows the ring chosen at the press
                // and does not pick again.
                returned = fresh.move(x, y, bus);
                break;
            case Release:
                returned = fresh.release(x, y, bus);
                break;
            }
            // The address difference is the step's index in its case, counted from 0.
            EXPECT_EQ(returned, step.returned) << "step " << (&step - testCase.steps.data());
        }
        EXPECT_EQ(recorded, testCase.expected);
        EXPECT_FALSE(fresh.dragging());
    }
}

TEST_F(PerimeterRingTargetsTest, EventsCarryTheCursorPositionAndTheHoveredRingIsKept)
{
    REQUIRE_DISPLAY();
    const auto [x, y] = at(RingB);
    targets.hover(x, y, bus, renderer());
    EXPECT_EQ(targets.hovered(), 7);
    EXPECT_EQ(lastPosition, (std::array<int, 2>{x, y}));
    targets.press(x, y, bus, renderer());
    // The offsets differ for move and release, so a position remembered from the press or from the
    // previous event would show up as a mismatch.
    targets.move(x + 13, y - 4, bus);
    EXPECT_EQ(lastPosition, (std::array<int, 2>{x + 13, y - 4}));
    targets.release(x + 20, y - 9, bus);
    EXPECT_EQ(lastPosition, (std::array<int, 2>{x + 20, y - 9}));
    EXPECT_EQ(targets.hovered(), 7) << "the caller shows the hand after the release";
}

TEST_F(PerimeterRingTargetsTest, PicksOnlyVisibleTargetsAndTheFirstListedWins)
{
    REQUIRE_DISPLAY();
    const auto [ax, ay] = at(RingA);
    const auto [bx, by] = at(RingB);
    const auto [mx, my] = at(Mesh);
    EXPECT_FALSE(targets.pick(mx, my, renderer())) << "the sphere is under the cursor but not a target";
    // A null renderer gives an empty result.
    EXPECT_FALSE(targets.pick(ax, ay, nullptr));

    // Ring 3 twice (body and handle on one actor): the first entry gives the part.
    targets.setTargets({{ringA, 3, 2}, {ringA, 3, 0}, {ringB, 7, 1}});
    // The result is checked before it is dereferenced, since a miss is an empty value.
    ASSERT_TRUE(targets.pick(ax, ay, renderer()));
    EXPECT_EQ(targets.pick(ax, ay, renderer())->part, 2);

    ringB->VisibilityOff();
    render();
    EXPECT_FALSE(targets.pick(bx, by, renderer())) << "a hidden ring is not picked";
    ringB->VisibilityOn();
    render();
    ASSERT_TRUE(targets.pick(bx, by, renderer()));
    EXPECT_EQ(targets.pick(bx, by, renderer())->ringId, 7);

    // A target actor without a mapper is skipped, not a crash.
    targets.setTargets({{vtkSmartPointer<vtkActor>::New(), 9, 0}, {ringB, 7, 1}});
    EXPECT_EQ(targets.pick(bx, by, renderer())->ringId, 7);
}

TEST_F(PerimeterRingTargetsTest, AnEmptyListEndsTheDragSilentlyAndForgetsTheHover)
{
    REQUIRE_DISPLAY();
    const auto [ax, ay] = at(RingA);
    const auto [mx, my] = at(Mesh);
    targets.hover(ax, ay, bus, renderer());
    ASSERT_TRUE(targets.press(ax, ay, bus, renderer()));
    // Drops the hover and press events, so the final check sees just what happens from the list
    // change on.
    recorded.clear();

    targets.setTargets({});
    EXPECT_FALSE(targets.hasTargets());
    EXPECT_FALSE(targets.dragging());
    // -1 stands for no hovered ring.
    EXPECT_EQ(targets.hovered(), -1);
    EXPECT_FALSE(targets.move(mx, my, bus));
    EXPECT_FALSE(targets.release(mx, my, bus));
    // Default would mean that a hover had just ended. Here setTargets has already forgotten it, so
    // the cursor is left as it is and no leave event follows.
    EXPECT_EQ(targets.hover(ax, ay, bus, renderer()), Cursor::Unchanged) << "over the old ring";
    EXPECT_EQ(targets.hover(mx, my, bus, renderer()), Cursor::Unchanged) << "no leave for the forgotten hover";
    EXPECT_FALSE(targets.press(ax, ay, bus, renderer()));
    EXPECT_TRUE(recorded.empty());
}

TEST_F(PerimeterRingTargetsTest, ANonEmptyListKeepsTheDrag)
{
    REQUIRE_DISPLAY();
    const auto [ax, ay] = at(RingA);
    ASSERT_TRUE(targets.press(ax, ay, bus, renderer()));
    // The new list no longer contains ring 3, yet the release below still reports ring 3, part 0.
    // The drag keeps the id and part it got at the press instead of looking them up in the list.
    targets.setTargets({{ringB, 7, 1}});
    EXPECT_TRUE(targets.dragging());
    targets.release(ax, ay, bus);
    EXPECT_EQ(recorded.back(), (Recorded{4, 3, 0}));
}

TEST_F(PerimeterRingTargetsTest, LocatorsAreReusedUntilTheirDatasetChanges)
{
    REQUIRE_DISPLAY();
    const auto [ax, ay] = at(RingA);
    ASSERT_TRUE(targets.pick(ax, ay, renderer()));
    // One pick at ring 3 is enough to give both datasets a locator, which is why ring 7's is
    // expected too although the cursor was not over it.
    vtkStaticCellLocator* firstA = targets.locatorFor(dataOf(ringA));
    vtkStaticCellLocator* firstB = targets.locatorFor(dataOf(ringB));
    ASSERT_NE(firstA, nullptr);
    ASSERT_NE(firstB, nullptr);

    targets.setTargets({{ringA, 3, 0}, {ringB, 7, 1}});
    // Called for its effect on the locator cache; the hit itself does not matter here.
    targets.pick(ax, ay, renderer());
    EXPECT_EQ(targets.locatorFor(dataOf(ringA)), firstA) << "same dataset, same locator";

    // Ring 3 moves 10 mm right in place; the old spot's left edge is then empty.
    shift(ringA, 10.0);
    render();
    // Ring 3 used to span x from -28 to -12 and now spans -18 to -2. The point (-26, 0, 50) was
    // about 7.8 from the old centre, just inside the old surface, and is now almost 17 from the
    // new one.
    const auto [leftX, leftY] = displayOf(-26.0, 0.0, 50.0);
    const auto [newX, newY] = displayOf(-10.0, 0.0, 53.0);
    targets.setTargets({{ringA, 3, 0}, {ringB, 7, 1}});
    EXPECT_FALSE(targets.pick(leftX, leftY, renderer()));
    ASSERT_TRUE(targets.pick(newX, newY, renderer()));
    EXPECT_NE(targets.locatorFor(dataOf(ringA)), firstA) << "rebuilt for the moved ring";
    // Ring 7's points were not touched, so moving ring 3 must not cost it its locator.
    EXPECT_EQ(targets.locatorFor(dataOf(ringB)), firstB);

    // A target dropped from the list drops its locator.
    targets.setTargets({{ringA, 3, 0}});
    // The pick runs against the shortened list before the cache is looked at.
    targets.pick(newX, newY, renderer());
    EXPECT_EQ(targets.locatorFor(dataOf(ringB)), nullptr);
}

// The ring tool may rewrite a ring's geometry without handing over a new list; the cached
// locator must not keep answering for the old cells.
TEST_F(PerimeterRingTargetsTest, ARingMovedInPlaceIsPickedWhereItIsNow)
{
    REQUIRE_DISPLAY();
    const auto [ax, ay] = at(RingA);
    ASSERT_TRUE(targets.pick(ax, ay, renderer()));
    // The centre goes from x = -20 to -80, so the ball spans -88 to -72 and its old place is
    // empty. No setTargets call follows, which leaves the dataset's changed modification time as
    // the sign that the locator is stale.
    shift(ringA, -60.0); // off the sphere, left
    render();
    const auto [newX, newY] = displayOf(-80.0, 0.0, 53.0);
    const auto hit = targets.pick(newX, newY, renderer());
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->ringId, 3);
    EXPECT_FALSE(targets.pick(ax, ay, renderer()));
}

// Through the input router in "perimeter_measure": hover, press, drag and release of a ring
// part keep the camera still; a press beside the rings places a new perimeter point; a
// release lost outside the view still ends the drag.
TEST_F(PerimeterRingTargetsTest, TheRouterDrivesTheRingsInPerimeterMeasure)
{
    REQUIRE_DISPLAY();
    // The style owns a separate target set; the targets member takes no part in this test.
    style()->setPerimeterRingTargets({{ringA, 3, 0}, {ringB, 7, 1}});
    setMode(core::ToolPerimeterMeasure);
    std::vector<bool> picked;
    bus.subscribe<DistanceMeasurePointPickedEvent>(
        [&picked](DistanceMeasurePointPickedEvent& event) { picked.push_back(event.perimeter); });
    int deletes = 0;
    bus.subscribe<PerimeterRingDeleteRequestedEvent>([&deletes](PerimeterRingDeleteRequestedEvent&) { ++deletes; });
    // A drag that reached the camera controls would be expected to shift this x position, so it is
    // compared after the ring drag.
    const double cameraBefore = camera()->GetPosition()[0];

    const auto a = at(RingA);
    move(a[0], a[1]);
    press(a[0], a[1]);
    move(a[0] + 15, a[1]);
    // The key arrives between press and release, while ring 3 is held.
    view->interactor()->SetKeySym("Delete");
    view->interactor()->InvokeEvent(vtkCommand::KeyPressEvent, nullptr);
    release(a[0] + 15, a[1]);
    EXPECT_EQ(recorded, (std::vector<Recorded>{{0, 3, 0}, {2, 3, 0}, {3, 3, 0}, {4, 3, 0}}));
    EXPECT_EQ(deletes, 0) << "no ring is deleted while one is dragged";
    EXPECT_EQ(camera()->GetPosition()[0], cameraBefore);

    recorded.clear();
    const auto mesh = at(Mesh);
    QTest::qWait(20);
    move(mesh[0], mesh[1]);
    press(mesh[0], mesh[1]);
    release(mesh[0], mesh[1]);
    // The one ring event is the leave for ring 3. The press beside the rings is not published as a
    // ring press and instead yields one picked point with its perimeter flag set.
    EXPECT_EQ(recorded, (std::vector<Recorded>{{1, 3, 0}}));
    EXPECT_EQ(picked, std::vector<bool>{true});

    recorded.clear();
    const auto b = at(RingB);
    press(b[0], b[1]);
    // Marks the button as up without sending a release, as when it is let go outside the view. The
    // next move finds it up and has to end the drag.
    leftHeld = false;
    QTest::qWait(6);
    move(b[0] + 10, b[1]);
    EXPECT_FALSE(style()->perimeterRings.dragging());
    ASSERT_FALSE(recorded.empty());
    EXPECT_EQ(recorded.front(), (Recorded{2, 7, 1}));
    // The drag closes with an ordinary release event for ring 7, part 1. The record is not
    // compared as a whole, so events after these two are allowed.
    EXPECT_EQ(recorded[1], (Recorded{4, 7, 1}));
}
