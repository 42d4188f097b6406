/*
 * Drives the ring tool with bus events on an upright tube and checks ring placement, constriction,
 * selection, dragging and undo, then checks the layout of the ring captions on its own. The
 * fixture joins a real renderer, the ring handler, the undo history and the tool; clicks are made
 * by projecting a point in space to display pixels and publishing those, so picking is part of
 * what is tested. Ring ids are numbered from the top down and change whenever a ring is added,
 * deleted or dragged past another, so an id is valid only until the next such change. The tests of
 * the captions need only a window, a renderer and labels.
 */
#include "tools/limb/ring/VtkRingTool.h"

#include "core/commands/CommandManager.h"
#include "mesh/Mesh.h"
#include "mesh/MeshEvents.h"
#include "mesh/Ring.h"
#include "mesh/RingHandler.h"
#include "mesh/SceneEvents.h"
#include "mesh/commands/CommandTestSupport.h"
#include "support/TestEnvironment.h"
#include "tools/MeshEditEvents.h"
#include "tools/limb/ring/RingLabel.h"
#include "ui/UiEvents.h"
#include "ui/panels/RingEvents.h"
#include "viewport/CountingRenderWindow.h"
#include "viewport/InputEvents.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCaptionActor2D.h>
#include <vtkCoordinate.h>
#include <vtkPolyData.h>
#include <vtkPropCollection.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::tools::limb;

using commandtest::RendererScene;
using commandtest::TestBus;
using commandtest::Workspace;

namespace {

constexpr double kLimbRadius = 40.0;
constexpr int kLimbHeight = 200;

// A 400 x 800 view of the limb from +x, its middle (z 100) in the centre.
void viewFromTheSide(CountingRenderWindow* window, vtkRenderer* renderer)
{
    // The size has to be set before anything is projected. With VTK's default view angle of 30
    // degrees, 800 pixels cover about 322 mm at a distance of 600, or 2.5 pixels per mm, so the
    // limb from z 0 to 200 fits into the view.
    window->SetSize(400, 800);
    window->AddRenderer(renderer);
    vtkCamera* camera = renderer->GetActiveCamera();
    camera->SetPosition(600, 0, 100);
    camera->SetFocalPoint(0, 0, 100);
    camera->SetViewUp(0, 0, 1);
    // Set by hand because nothing is rendered here that would fit the range to the scene; the limb
    // lies 560 to 640 mm from the camera.
    camera->SetClippingRange(1, 3000);
}

// The ring tool on an upright tube of radius 40 (z 0..200), seen from +x by a 400 x 800 view.
struct RingToolFixture {
    TestBus testBus;
    Workspace workspace{commandtest::limbTube(kLimbRadius, kLimbHeight), testBus.bus.get()};
    core::CommandManager manager{testBus.bus.get()};
    vtkSmartPointer<CountingRenderWindow> window = vtkSmartPointer<CountingRenderWindow>::New();
    vtkSmartPointer<vtkRenderer> renderer = vtkSmartPointer<vtkRenderer>::New();
    std::unique_ptr<RendererScene> scene;
    std::unique_ptr<VtkRingTool> tool;
    // Each mode the tool asks for, in order.
    std::vector<int> toolModes;
    // The time the tool reads through nowNs. It stands still until a test moves it, which makes
    // the time limit for small drag steps repeatable.
    std::int64_t clockNs = 0;
    std::shared_ptr<std::vector<ui::ConstrictionCompletedEvent>> completions =
        testBus.record<ui::ConstrictionCompletedEvent>();
    std::shared_ptr<std::vector<ui::OverlayHintRequestedEvent>> hints = testBus.record<ui::OverlayHintRequestedEvent>();
    std::shared_ptr<std::vector<ui::RingUiStateChangedEvent>> uiStates = testBus.record<ui::RingUiStateChangedEvent>();
    std::shared_ptr<std::vector<ui::LoadRingConstrictionPercentageEvent>> loadedPercents =
        testBus.record<ui::LoadRingConstrictionPercentageEvent>();

    RingToolFixture()
    {
        fendral::test::coreApp();
        viewFromTheSide(window, renderer);
        scene = std::make_unique<RendererScene>(renderer);
        scene->addProp(workspace.working()->actor);
        // The lambdas below keep this plain pointer; the renderer itself is owned by the fixture.
        vtkRenderer* target = renderer;
        // Requests to add or remove an actor travel over the bus. Passing them on to the renderer
        // lets tests count what is really in the scene after placing, undo and redo.
        testBus.bus->subscribe<mesh::ActorRemoveRequestedEvent>(
            [target](mesh::ActorRemoveRequestedEvent& e) { target->RemoveViewProp(e.actor); });
        testBus.bus->subscribe<mesh::ActorAddRequestedEvent>(
            [target](mesh::ActorAddRequestedEvent& e) { target->AddViewProp(e.actor); });
        workspace.module.ringHandler()->subscribeToMeshEvents();

        RingToolDeps deps;
        deps.bus = testBus.bus.get();
        deps.commandManager = &manager;
        deps.meshModule = &workspace.module;
        deps.sceneView = scene.get();
        deps.renderer = [target]() { return target; };
        deps.setToolMode = [this](int mode) { toolModes.push_back(mode); };
        deps.nowNs = [this]() { return clockNs; };
        tool = std::make_unique<VtkRingTool>(std::move(deps));
        tool->subscribeToEvents();
    }

    mesh::RingHandler& rings() { return *workspace.module.ringHandler(); }

    // Projects with the renderer's current camera and size and drops the depth, so it is valid
    // only after the view has been set up.
    std::array<double, 2> displayOf(double x, double y, double z) const
    {
        renderer->SetWorldPoint(x, y, z, 1.0);
        renderer->WorldToDisplay();
        double display[3];
        renderer->GetDisplayPoint(display);
        return {display[0], display[1]};
    }

    // Clicks the front of the limb at height z in the placing mode.
    void placeAt(double z)
    {
        const auto at = displayOf(kLimbRadius, 0.0, z);
        testBus.bus->publish(viewport::ClickedOnObjectForRingEvent{at[0], at[1], 0.0});
    }

    void selectAt(double z)
    {
        // Projects a point 2 mm nearer to the camera than placeAt does, since the target is the
        // ring around the limb and not the limb's surface.
        const auto at = displayOf(kLimbRadius + 2.0, 0.0, z);
        testBus.bus->publish(viewport::ClickedOnObjectForConstrictionEvent{at[0], at[1], 0.0});
    }

    // The rings are visited in id order, so the heights run from top to bottom. A height is the
    // middle of the ring actor's bounds.
    std::vector<double> ringHeights()
    {
        std::vector<double> heights;
        for (const auto& [id, ring] : rings().rings) {
            heights.push_back(ring->tube->actor->GetCenter()[2]);
        }
        return heights;
    }

    std::string labelOf(std::int32_t id)
    {
        // The id must exist, since at() throws otherwise. A ring without a label gives "(none)",
        // which then shows up in the failed comparison.
        const auto& ring = rings().rings.at(id);
        for (const auto& attachment : ring->tube->attachments) {
            if (auto* label = dynamic_cast<Label*>(attachment.get())) {
                return label->text();
            }
        }
        return "(none)";
    }

    void setPercent(std::int32_t id, double percent)
    {
        // The value event names no ring and goes to the selected one, so the ring has to be
        // selected first. It stays selected afterwards.
        testBus.bus->publish(ui::RingSelectRequestedEvent{id});
        testBus.bus->publish(ui::RingConstrictionValueChangedEvent{percent});
    }

    std::vector<double> points() const { return workspace.workingPoints(); }
};

// Radius of every point of the surface, by its index.
std::vector<double> radii(const std::vector<double>& coordinates)
{
    // Coordinates come as x, y, z triples, so entry i belongs to the height at 3 * i + 2. The
    // distance is taken from the z axis, around which the tube is built.
    std::vector<double> result;
    for (std::size_t i = 0; i + 2 < coordinates.size(); i += 3) {
        result.push_back(std::hypot(coordinates[i], coordinates[i + 1]));
    }
    return result;
}

double polygonPerimeter(double radius)
{
    // A section of the tube is a polygon of 64 corners with sides of 2 r sin(pi / 64). For radius
    // 40 this gives about 251.23 mm, while the full circle would be 251.33, too far off for the
    // 1e-6 comparisons.
    return 2.0 * 64 * radius * std::sin(M_PI / 64);
}

} // namespace

TEST(VtkRingTool, FirstClickPlacesAGroupDownTheLimbAndFurtherRingsNeedTheAddRequest)
{
    RingToolFixture f;
    f.testBus.bus->publish(ui::RingToolActivateRequestedEvent{});
    f.placeAt(170.0);
    ASSERT_EQ(f.rings().rings.size(), 5u);
    // The group hangs below the clicked height at distances of 0, 30, 60, 100 and 120 mm, so a
    // click at 170 reaches down to 50.
    const std::vector<double> expected{170.0, 140.0, 110.0, 70.0, 50.0};
    const std::vector<double> heights = f.ringHeights();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(heights[i], expected[i], 0.05) << "ring " << i + 1 << " numbered from the top";
    }
    EXPECT_EQ(f.labelOf(1), "Ring 1\n" + std::to_string(std::lround(polygonPerimeter(kLimbRadius))) + " mm");
    // Activating asks for the placing mode. Once the group is placed the tool moves to the
    // selecting mode by itself.
    EXPECT_EQ(f.toolModes, (std::vector<int>{VtkRingTool::kPlaceMode, VtkRingTool::kSelectMode}));
    EXPECT_TRUE(f.tool->isActive());
    ASSERT_FALSE(f.uiStates->empty());
    EXPECT_EQ(f.uiStates->back().rows.size(), 5u);
    EXPECT_NEAR(f.uiStates->back().rows[0].initialPerimeterMm, polygonPerimeter(kLimbRadius), 1e-6);

    f.placeAt(20.0);
    EXPECT_EQ(f.rings().rings.size(), 5u) << "a placed set takes further rings only after the add request";
    f.testBus.bus->publish(ui::RingSingleAddRequestedEvent{});
    f.placeAt(90.0);
    EXPECT_EQ(f.rings().rings.size(), 6u);
    // The order is now 170, 140, 110, 90, 70, 50, so the new ring has index 3 and the two below it
    // move up by one id.
    EXPECT_NEAR(f.ringHeights()[3], 90.0, 0.05) << "the added ring takes its place in the order from the top";
    f.placeAt(20.0);
    EXPECT_EQ(f.rings().rings.size(), 6u) << "one add request adds one ring";

    // One entry for the group of five and one for the added ring; the two ignored clicks recorded
    // nothing.
    ASSERT_EQ(f.manager.undoStack().size(), 2u);
    ASSERT_TRUE(f.manager.undo());
    EXPECT_EQ(f.rings().rings.size(), 5u);
    ASSERT_TRUE(f.manager.undo());
    EXPECT_TRUE(f.rings().rings.empty()) << "the whole group goes in one step";
    EXPECT_EQ(f.renderer->GetViewProps()->GetNumberOfItems(), 1) << "only the limb is left in the scene";
    ASSERT_TRUE(f.manager.redo());
    ASSERT_EQ(f.rings().rings.size(), 5u);
    EXPECT_NEAR(f.ringHeights()[0], 170.0, 0.05);
    // rfind with position 0 tests whether the text starts with the given words, so the perimeter
    // in the second line is left out.
    EXPECT_EQ(f.labelOf(1).rfind("Ring 1\n", 0), 0u) << f.labelOf(1);
    EXPECT_TRUE(f.renderer->HasViewProp(f.rings().rings.at(5)->tube->actor));
}

// From a click at 50 the group would reach 20, -10, -50 and -70. The last three lie below the tube
// and are held at its lower end, z 0, instead of being dropped, so there are still five rings.
TEST(VtkRingTool, GroupNearTheLowerEndSeatsItsLowerRingsOnTheEnd)
{
    RingToolFixture f;
    f.placeAt(50.0);
    ASSERT_EQ(f.rings().rings.size(), 5u);
    const std::vector<double> heights = f.ringHeights();
    EXPECT_NEAR(heights[0], 50.0, 0.05);
    EXPECT_NEAR(heights[1], 20.0, 0.05);
    for (std::size_t i = 2; i < heights.size(); ++i) {
        EXPECT_NEAR(heights[i], 0.0, 0.05) << "ring " << i + 1;
    }
}

TEST(VtkRingTool, ClicksThatMissTheLimbPlaceNothing)
{
    RingToolFixture f;
    // The point is 200 mm to the side of a limb of radius 40, which projects outside the 400 pixel
    // wide view.
    const auto beside = f.displayOf(0.0, 200.0, 100.0);
    f.testBus.bus->publish(viewport::ClickedOnObjectForRingEvent{beside[0], beside[1], 0.0});
    EXPECT_TRUE(f.rings().rings.empty());
    EXPECT_TRUE(f.manager.undoStack().empty());
}

TEST(VtkRingTool, ConstrictionNarrowsBySectionPercentOnlyWithinItsRangeAndUndoRestoresEveryPoint)
{
    RingToolFixture f;
    // Smoothing would blur the sections into each other. Without it each height has a radius that
    // can be worked out from the percentages alone.
    f.testBus.bus->publish(ui::RingSmoothingIterationsChangedEvent{0});
    f.placeAt(100.0);
    // Only the clicked ring and the one 30 mm below get a value; the others stay at 0. (The
    // tubes are single precision, so the axis through their centres is off by a few 1e-6 mm.)
    ASSERT_EQ(f.rings().rings.size(), 5u);
    // The rings sit at 100, 70, 40, 0 and 0. Only the first two narrow, by 20 % and 10 %.
    f.setPercent(1, 20.0);
    f.setPercent(2, 10.0);
    const std::vector<double> before = f.points();
    // Recording starts here, after the placement, so the counts below hold just the apply, the
    // undo and the redo.
    const auto replaced = f.testBus.record<tools::DefaultMeshSurfaceReplacedEvent>();
    f.testBus.bus->publish(ui::ApplyConstrictionRequestedEvent{});
    EXPECT_EQ(replaced->size(), 1u) << "tools holding the surface hear that it changed";

    ASSERT_EQ(f.completions->size(), 1u);
    EXPECT_TRUE(f.completions->back().success);
    EXPECT_EQ(f.completions->back().ringCount, 5);
    const std::vector<double> after = f.points();
    const std::vector<double> r = radii(after);
    const std::vector<double> r0 = radii(before);
    for (std::size_t i = 0; i < r.size(); ++i) {
        const double z = after[3 * i + 2];
        ASSERT_EQ(z, before[3 * i + 2]) << "heights never change";
        // The entry zone reaches 20 mm above the top ring, from 100 to 120. From there up the
        // points must be equal bit for bit.
        if (z >= 120.0) {
            ASSERT_EQ(after[3 * i], before[3 * i]) << "above the entry zone nothing moves, z " << z;
            ASSERT_EQ(after[3 * i + 1], before[3 * i + 1]);
        } else if (std::abs(z - 100.0) < 1e-9) {
            // 40 mm becomes 32 mm here. The tolerance of 1e-3 leaves room for the small offset of
            // the axis mentioned above.
            ASSERT_NEAR(r[i], 0.8 * r0[i], 1e-3) << "the ring's own section is narrowed by its 20 %";
        } else if (std::abs(z - 110.0) < 1e-9) {
            // Halfway through the entry zone with the smooth falloff at softness 0.5.
            ASSERT_NEAR(r[i], (1.0 - 0.5 * 0.2) * r0[i], 1e-3);
        } else if (std::abs(z - 70.0) < 1e-9) {
            ASSERT_NEAR(r[i], 0.9 * r0[i], 1e-3);
        } else if (z <= 40.0) {
            // The third ring, at 40, has 0 %, so the narrowing has run out there and the radii
            // must match exactly.
            ASSERT_EQ(r[i], r0[i]) << "the rings at 0 % and everything below them stay, z " << z;
        }
        // Holds for the heights between the rings too, where no exact value is checked:
        // constriction never widens the limb.
        ASSERT_LE(r[i], r0[i] + 1e-9);
    }
    // The rings now show the narrowed sections.
    const ui::RingUiRow& top = f.uiStates->back().rows.at(0);
    // The perimeter shrinks in step with the radius, from about 251.2 to 201.0 mm. The initial
    // value must keep describing the limb before the constriction.
    EXPECT_NEAR(top.finalPerimeterMm, 0.8 * polygonPerimeter(kLimbRadius), 1e-6);
    EXPECT_NEAR(top.initialPerimeterMm, polygonPerimeter(kLimbRadius), 1e-6);
    EXPECT_EQ(f.labelOf(1),
              "Ring 1\n" + std::to_string(std::lround(0.8 * polygonPerimeter(kLimbRadius))) + " mm\n% 20 daraltma");

    ASSERT_TRUE(f.manager.undo());
    // Exact equality shows that undo puts stored points back; scaling the radii back up would
    // leave rounding errors.
    EXPECT_EQ(f.points(), before) << "undo restores every point exactly";
    EXPECT_EQ(replaced->size(), 2u);
    EXPECT_NEAR(f.uiStates->back().rows.at(0).finalPerimeterMm, polygonPerimeter(kLimbRadius), 1e-6);
    ASSERT_TRUE(f.manager.redo());
    EXPECT_EQ(f.points(), after);
    EXPECT_EQ(replaced->size(), 3u);
    ASSERT_TRUE(f.manager.undo());
    // The settings are the same as in the undone apply, but the surface is not, so this must not
    // be refused as unchanged.
    f.testBus.bus->publish(ui::ApplyConstrictionRequestedEvent{});
    EXPECT_TRUE(f.completions->back().success) << "after an undo the same values apply again";
    EXPECT_EQ(f.points(), after);
}

TEST(VtkRingTool, ApplyIsRefusedWithoutRingsOrChangesAndNeverPilesUp)
{
    RingToolFixture f;
    f.testBus.bus->publish(ui::ApplyConstrictionRequestedEvent{});
    ASSERT_EQ(f.completions->size(), 1u);
    EXPECT_FALSE(f.completions->back().success);
    EXPECT_EQ(f.completions->back().messageKey, "ring_status_no_rings");
    // A refusal is reported twice: as a completion for the caller and as a hint shown over the
    // view.
    ASSERT_EQ(f.hints->size(), 1u);
    EXPECT_EQ(f.hints->back().durationMs, 4500);
    EXPECT_TRUE(f.manager.undoStack().empty());

    f.placeAt(100.0);
    f.setPercent(1, 20.0);
    f.testBus.bus->publish(ui::ApplyConstrictionRequestedEvent{});
    // The same request again with nothing changed in between. It must be refused, or each click
    // would narrow the limb further.
    f.testBus.bus->publish(ui::ApplyConstrictionRequestedEvent{});
    ASSERT_EQ(f.completions->size(), 3u);
    EXPECT_FALSE(f.completions->back().success);
    EXPECT_EQ(f.completions->back().messageKey, "ring_status_unchanged");
    EXPECT_EQ(f.completions->back().ringCount, 5);
    // Setting a percentage is no undo step of its own, and the refused apply adds none.
    EXPECT_EQ(f.manager.undoStack().size(), 2u) << "the placement and one constriction";

    // A new softness applies again, from the surface before the first constriction.
    f.testBus.bus->publish(ui::RingFalloffSoftnessChangedEvent{80});
    f.testBus.bus->publish(ui::ApplyConstrictionRequestedEvent{});
    EXPECT_TRUE(f.completions->back().success);
    const std::vector<double> coordinates = f.points();
    const std::vector<double> r = radii(coordinates);
    for (std::size_t i = 0; i < r.size(); ++i) {
        if (std::abs(coordinates[3 * i + 2] - 100.0) < 1e-9) {
            // One narrowing of 20 % gives 32 mm and passes the limit of 31; a second one on top
            // would give 25.6. The millimetre of slack allows for the smoothing, which is left on
            // in this test.
            ASSERT_GT(r[i], 0.8 * kLimbRadius - 1.0) << "narrowed by 20 % once, not twice";
        }
    }
}

TEST(VtkRingTool, SurfaceChangedByAnotherToolBecomesTheNewStart)
{
    RingToolFixture f;
    f.testBus.bus->publish(ui::RingSmoothingIterationsChangedEvent{0});
    f.placeAt(100.0);
    f.setPercent(1, 10.0);
    f.testBus.bus->publish(ui::ApplyConstrictionRequestedEvent{});
    // Another tool lifts the top row by 1 mm (its own undoable change, say).
    vtkPolyData* surface = f.workspace.working()->polyData;
    // The tube has 64 points per row and one row per millimetre, so index 200 * 64 = 12800 is the
    // first point of the row at z 200. It lies far above the entry zone, which ends at 120, so the
    // constriction itself never moves it.
    const vtkIdType topRow = static_cast<vtkIdType>(kLimbHeight) * 64;
    double p[3];
    surface->GetPoint(topRow, p);
    surface->GetPoints()->SetPoint(topRow, p[0], p[1], p[2] + 1.0);
    surface->Modified();

    // A different percentage than before, so the apply is not a repeat of the last settings.
    f.setPercent(1, 15.0);
    f.testBus.bus->publish(ui::ApplyConstrictionRequestedEvent{});
    // Read again from the workspace, because the apply may have put another polydata in place of
    // the one held since before.
    surface = f.workspace.working()->polyData;
    // Had the tool gone back to the copy it kept before its first constriction, this point would
    // be at 200 again.
    EXPECT_DOUBLE_EQ(surface->GetPoint(topRow)[2], kLimbHeight + 1.0) << "the other tool's work is kept";
}

TEST(VtkRingTool, SelectDeleteAndTheDeleteKeyWithoutSelection)
{
    RingToolFixture f;
    f.placeAt(150.0);
    // An id of -1 means the selected ring. Placing a group selects none, so there is nothing to
    // delete.
    f.testBus.bus->publish(ui::RingDeleteRequestedEvent{-1});
    EXPECT_EQ(f.rings().rings.size(), 5u) << "nothing selected, nothing deleted";

    f.selectAt(120.0);
    // The rings sit at 150, 120, 90, 50 and 30, so the one at 120 has id 2.
    EXPECT_EQ(f.rings().currentRingId, 2);
    double colour[3];
    f.rings().rings.at(2)->tube->actor->GetProperty()->GetColor(colour);
    EXPECT_DOUBLE_EQ(colour[1], 1.0) << "the selected ring turns green";
    const auto beside = f.displayOf(0.0, 300.0, 120.0);
    f.testBus.bus->publish(viewport::ClickedOnObjectForConstrictionEvent{beside[0], beside[1], 0.0});
    EXPECT_EQ(f.rings().currentRingId, -1) << "a click on empty space clears the selection";
    // Clearing the selection also sends 0 %, so the panel does not go on showing the value of a
    // ring that is no longer selected.
    EXPECT_EQ(f.loadedPercents->back().percentage, 0.0);

    f.selectAt(120.0);
    f.testBus.bus->publish(ui::RingConstrictionValueChangedEvent{12.0});
    f.testBus.bus->publish(ui::ApplyConstrictionRequestedEvent{});
    // The first apply keeps a copy of the surface from before it, from which later constrictions
    // start.
    ASSERT_NE(f.tool->baseMeshCopy(), nullptr);
    f.testBus.bus->publish(ui::RingDeleteRequestedEvent{-1});
    ASSERT_EQ(f.rings().rings.size(), 4u);
    EXPECT_EQ(f.rings().currentRingId, -1);
    EXPECT_EQ(f.loadedPercents->back().percentage, 0.0);
    // The set of rings has changed, so the settings last applied no longer describe it.
    EXPECT_TRUE(f.tool->lastAppliedSettingsKey().empty());
    // With the ring at 120 gone, the one at 90 moves up from id 3 to id 2.
    EXPECT_NEAR(f.ringHeights()[1], 90.0, 0.05) << "renumbered from the top";
    // Deletes from the highest id down. Each delete renumbers the rings below it, so counting
    // upwards would skip rings and then ask for ids that no longer exist.
    for (int id = 4; id >= 1; --id) {
        f.testBus.bus->publish(ui::RingDeleteRequestedEvent{id});
    }
    EXPECT_TRUE(f.rings().rings.empty());
    EXPECT_EQ(f.tool->baseMeshCopy(), nullptr) << "an emptied set starts again from the mesh of then";
}

TEST(VtkRingTool, AltDragMovesTheSelectedRingThinnedOutAndUndoPutsItBack)
{
    RingToolFixture f;
    f.placeAt(150.0);
    f.selectAt(150.0);
    ASSERT_EQ(f.rings().currentRingId, 1);
    f.setPercent(1, 7.0);
    // Taken after the percentage is set, so the comparison after the undo covers points, ids and
    // percentages.
    const mesh::RingSnapshot before = f.tool->takeRingSnapshot();

    f.testBus.bus->publish(viewport::RingConstrainedMoveBeginEvent{});
    // Beside the column of vertices, so the pick never runs along a mesh edge.
    auto moveTo = [&f](double z) {
        // An angle of 0.02 lies between two columns of vertices, which are 2 pi / 64, or about
        // 0.098, apart.
        const auto at = f.displayOf(kLimbRadius * std::cos(0.02), kLimbRadius * std::sin(0.02), z);
        f.testBus.bus->publish(viewport::RingConstrainedMoveEvent{{at[0], at[1]}});
    };
    moveTo(150.2);
    EXPECT_NEAR(f.ringHeights()[0], 150.0, 0.05) << "less than 0.3 mm is no move";
    moveTo(155.0);
    EXPECT_NEAR(f.ringHeights()[0], 155.0, 0.05);
    moveTo(155.35);
    // The clock has not moved since the step to 155, so a small step like this one is dropped to
    // spare the work of rebuilding the ring.
    EXPECT_NEAR(f.ringHeights()[0], 155.0, 0.05) << "0.35 mm within 35 ms is skipped";
    f.clockNs += 36'000'000;
    moveTo(155.35);
    EXPECT_NEAR(f.ringHeights()[0], 155.35, 0.05) << "after 35 ms it is taken";
    // The clock has not moved here either, but 55 mm is far more than a small step, so it is taken
    // at once.
    moveTo(100.0);
    f.testBus.bus->publish(viewport::RingConstrainedMoveEndEvent{});
    // Below the ring at 120 now: renumbered from the top, the moved ring stays selected.
    EXPECT_EQ(f.rings().currentRingId, 2);
    EXPECT_NEAR(f.ringHeights()[1], 100.0, 0.05);
    EXPECT_DOUBLE_EQ(f.rings().rings.at(2)->constrictionPercent, 7.0);
    // The placement and the drag. All the steps taken during one drag form a single undo entry.
    ASSERT_EQ(f.manager.undoStack().size(), 2u);

    ASSERT_TRUE(f.manager.undo());
    const mesh::RingSnapshot undone = f.tool->takeRingSnapshot();
    ASSERT_EQ(undone.entries.size(), before.entries.size());
    for (std::size_t i = 0; i < undone.entries.size(); ++i) {
        EXPECT_EQ(undone.entries[i].first, before.entries[i].first);
        EXPECT_EQ(undone.entries[i].second->points, before.entries[i].second->points);
        EXPECT_EQ(undone.entries[i].second->constrictionPercent, before.entries[i].second->constrictionPercent);
    }
    // Undo brings back the old numbering, and the selection follows the ring from 2 back to 1
    // together with its 7 %.
    EXPECT_EQ(f.rings().currentRingId, 1);
    EXPECT_EQ(f.loadedPercents->back().percentage, 7.0);

    // A drag that never moved records nothing.
    f.testBus.bus->publish(viewport::RingConstrainedMoveBeginEvent{});
    f.testBus.bus->publish(viewport::RingConstrainedMoveEndEvent{});
    // Only the placement is left after the undo, so the empty drag has added nothing.
    EXPECT_EQ(f.manager.undoStack().size(), 1u);
}

TEST(VtkRingTool, SettingsKeyNamesEverySettingAndRingValue)
{
    RingToolFixture f;
    // Without rings the key holds just the four general settings. This line also pins the values
    // the tool starts with.
    EXPECT_EQ(f.tool->settingsKey(), "entry=20.0000|smooth=3|falloff=1|soft=0.5000");
    f.testBus.bus->publish(ui::RingToolActivateRequestedEvent{});
    f.placeAt(150.0);
    f.setPercent(1, 10.0);
    f.testBus.bus->publish(ui::RingEntryTransitionDistanceChangedEvent{25});
    f.testBus.bus->publish(ui::RingFalloffTypeChangedEvent{3});
    // Each ring adds its id and percentage, those at 0 % included, so two sets with different
    // numbers of rings never share a key. Numbers are written with four decimals.
    EXPECT_EQ(f.tool->settingsKey(), "entry=25.0000|smooth=3|falloff=3|soft=0.5000|r1:c=10.0000|r2:c=0.0000|r3:c="
                                     "0.0000|r4:c=0.0000|r5:c=0.0000");
}

namespace {

struct ScreenBox {
    double left, right, bottom, top;
};

// Where layOutRingLabels put the caption's text box, in display pixels.
ScreenBox captionBox(vtkCaptionActor2D* caption, vtkRenderer* renderer)
{
    // The corner is resolved to display pixels, while the second coordinate is read unresolved, as
    // the width and height of the box in pixels.
    const double* corner = caption->GetPositionCoordinate()->GetComputedDoubleDisplayValue(renderer);
    const double* size = caption->GetPosition2Coordinate()->GetValue();
    return {corner[0], corner[0] + size[0], corner[1], corner[1] + size[1]};
}

} // namespace

// Captions of rings seen from the side, at the given heights (mm; 1 mm is about 2.5 px here): each
// text box clears every other box and every other ring's row; the captions that had to move
// carry a leader, those that did not stay just above their ring.
TEST(RingLabelLayout, CaptionsOfCloseRingsStandApartAndOnlyMovedOnesGetALeader)
{
    fendral::test::coreApp();
    struct Case {
        const char* name;
        std::vector<double> heights;
        int movedAtLeast;
    };
    // The text box starts 10 pixels above its ring and is at least 20 high, so it needs 30 pixels
    // or more. 25 mm give about 62 pixels, enough for every caption to stay, while 10 mm give only
    // about 25, so the box would cover the next ring.
    const std::vector<Case> cases = {
        {"rings 25 mm apart", {160.0, 135.0, 110.0}, 0},
        {"rings 10 mm apart", {150.0, 140.0, 130.0, 120.0, 110.0}, 1},
        {"three rings at one height", {120.0, 120.0, 120.0}, 2},
        {"rings 1 mm apart, listed bottom first", {100.0, 101.0, 102.0, 103.0}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = vtkSmartPointer<CountingRenderWindow>::New();
        auto renderer = vtkSmartPointer<vtkRenderer>::New();
        viewFromTheSide(window, renderer);
        // The labels own their captions and the second vector only points to them, so the labels
        // have to live as long as the layout is checked.
        std::vector<std::unique_ptr<Label>> labels;
        std::vector<vtkCaptionActor2D*> captions;
        for (std::size_t i = 0; i < c.heights.size(); ++i) {
            labels.push_back(
                std::make_unique<Label>("Ring " + std::to_string(i + 1) + "\n250 mm", "RingLabel", nullptr));
            vtkCaptionActor2D* caption = labels.back()->caption();
            caption->SetAttachmentPoint(0.0, 0.0, c.heights[i]);
            renderer->AddViewProp(caption);
            captions.push_back(caption);
        }
        layOutRingLabels(renderer, captions);

        int moved = 0;
        for (std::size_t i = 0; i < captions.size(); ++i) {
            const ScreenBox a = captionBox(captions[i], renderer);
            // The height on the screen of the ring this caption belongs to, in pixels.
            const double ringRow =
                captions[i]->GetAttachmentPointCoordinate()->GetComputedDoubleDisplayValue(renderer)[1];
            EXPECT_GE(a.top - a.bottom, 20.0) << "caption " << i << " is sized to its two lines";
            // The leader is used as the sign of a moved caption, and the two branches check that
            // its position agrees.
            if (captions[i]->GetLeader()) {
                ++moved;
                EXPECT_LT(a.top, ringRow) << "a moved caption " << i << " hangs below its ring";
            } else {
                EXPECT_NEAR(a.bottom - ringRow, 10.0, 1.0) << "caption " << i << " rests just above its ring";
            }
            for (std::size_t j = 0; j < captions.size(); ++j) {
                if (j == i) {
                    continue;
                }
                const ScreenBox b = captionBox(captions[j], renderer);
                // Two boxes are apart if one ends before the other starts, across or upwards.
                // Boxes that just touch count as apart.
                const bool apart = a.right <= b.left || b.right <= a.left || a.top <= b.bottom || b.top <= a.bottom;
                EXPECT_TRUE(apart) << "captions " << i << " and " << j << " overlap";
                const double otherRow =
                    captions[j]->GetAttachmentPointCoordinate()->GetComputedDoubleDisplayValue(renderer)[1];
                // The caption's own ring was skipped above. Every other ring's row must stay free,
                // or the text could be read as belonging to the wrong ring.
                EXPECT_FALSE(a.bottom <= otherRow && otherRow <= a.top) << "caption " << i << " covers ring " << j;
            }
        }
        EXPECT_GE(moved, c.movedAtLeast);
        // The number in a case is a lower limit, but 0 is meant exactly: where there is room
        // nothing may move.
        if (c.movedAtLeast == 0) {
            EXPECT_EQ(moved, 0) << "captions with room stay where they were";
        }
    }
}

// A hidden caption, or one another view draws, is neither moved nor in anyone's way.
TEST(RingLabelLayout, HiddenCaptionsAndThoseOfOtherViewsAreLeftAlone)
{
    fendral::test::coreApp();
    auto window = vtkSmartPointer<CountingRenderWindow>::New();
    auto renderer = vtkSmartPointer<vtkRenderer>::New();
    viewFromTheSide(window, renderer);
    Label shown("Ring 1\n250 mm", "RingLabel_1", nullptr);
    Label hidden("Ring 2\n250 mm", "RingLabel_2", nullptr);
    Label elsewhere("Ring 3\n250 mm", "RingLabel_3", nullptr);
    for (Label* label : {&shown, &hidden, &elsewhere}) {
        // All three share one height, so if the hidden caption or the one from elsewhere took up
        // room, the shown one would be crowded out.
        label->caption()->SetAttachmentPoint(0.0, 0.0, 120.0);
    }
    renderer->AddViewProp(shown.caption());
    renderer->AddViewProp(hidden.caption());
    // This caption is in the renderer but not visible, while the third is never added to it. These
    // are the two ways to be left out of the layout.
    hidden.caption()->VisibilityOff();
    const double* restHidden = hidden.caption()->GetPosition();
    const double* restElsewhere = elsewhere.caption()->GetPosition();
    // GetPosition returns a pointer to the actor's own storage, so the values are copied before
    // the layout could change them.
    const std::array<double, 2> hiddenBefore{restHidden[0], restHidden[1]};
    const std::array<double, 2> elsewhereBefore{restElsewhere[0], restElsewhere[1]};

    layOutRingLabels(renderer, {elsewhere.caption(), hidden.caption(), shown.caption()});

    EXPECT_FALSE(shown.caption()->GetLeader()) << "alone at its height, the shown caption stays by its ring";
    // The position is relative to the attachment point, so 10 is the same distance above the ring
    // that the test before measures in display pixels.
    EXPECT_NEAR(shown.caption()->GetPosition()[1], 10.0, 1e-9);
    EXPECT_EQ(hidden.caption()->GetPosition()[0], hiddenBefore[0]);
    EXPECT_EQ(hidden.caption()->GetPosition()[1], hiddenBefore[1]);
    EXPECT_EQ(elsewhere.caption()->GetPosition()[0], elsewhereBefore[0]);
    EXPECT_EQ(elsewhere.caption()->GetPosition()[1], elsewhereBefore[1]);
    layOutRingLabels(nullptr, {shown.caption()}); // no view: nothing to do
}
