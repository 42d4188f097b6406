/*
 * Drives the three heatmap overlays through their life in a VTK renderer and reads the results
 * back from the actor, mapper and lookup table. The order under test is show, which builds a
 * hidden actor, then setRangeMax, which reveals it, then a fade or hide, which takes it out of
 * sight again. A shared fixture counts the frame requests published on the bus, so tests can tell
 * which calls ask for a redraw. Tests that leave the overlay's bus unset check the same state
 * changes without that count.
 */
#include "core/events/EventBus.h"
#include "mesh/SceneEvents.h"
#include "support/TestEnvironment.h"
#include "tools/overlays/LocalInflateHeatmapOverlay.h"
#include "tools/overlays/LocalRemeshHeatmapOverlay.h"
#include "tools/overlays/LocalSmoothHeatmapOverlay.h"
#include "tools/overlays/OverlayTestMeshes.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkActorCollection.h>
#include <vtkLookupTable.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include <cmath>
#include <functional>
#include <memory>

using namespace fendral;
using namespace fendral::tools;

using namespace tools::overlays;
using overlay_test::makeStripWithArray;
using overlay_test::mappedPointColours;
using overlay_test::toBytes;

namespace {

// Holds what differs between the overlay classes, so one test body can check them all through the
// base class.
struct OverlayKind {
    const char* arrayName;
    double baseOpacity;
    OverlayRgba (*colour)(int);
    // Builds a new overlay on every call, so no state carries over from one kind to the next.
    std::function<std::unique_ptr<HeatmapOverlay>()> make;
};

const OverlayKind kKinds[] = {
    {"localInflateHeight", 0.9, &inflateHeatColour, [] { return std::make_unique<LocalInflateHeatmapOverlay>(); }},
    {"localRemeshCoverage", 0.85, &remeshHeatColour, [] { return std::make_unique<LocalRemeshHeatmapOverlay>(); }},
    {"localSmoothDisplacement", 0.55, &smoothHeatColour, [] { return std::make_unique<LocalSmoothHeatmapOverlay>(); }},
};

int actorCount(vtkRenderer* renderer)
{
    return renderer->GetActors()->GetNumberOfItems();
}

bool holdsActor(vtkRenderer* renderer, vtkActor* actor)
{
    // IsItemPresent returns an int that is zero when the actor is absent, hence the comparison.
    return renderer->GetActors()->IsItemPresent(actor) != 0;
}

// Overlays are locals of the test bodies, so they are destroyed before the renderer and bus held
// here, and their raw bus pointer stays valid for their whole life.
class HeatmapOverlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fendral::test::coreApp();
        // Tests read the counter straight after a call, so they rely on the bus delivering the
        // event before publishing returns.
        bus.subscribe<mesh::RenderRequestedEvent>([this](mesh::RenderRequestedEvent&) { ++frameRequests; });
    }

    vtkNew<vtkRenderer> renderer;
    core::EventBus bus;
    int frameRequests = 0;
};

} // namespace

TEST_F(HeatmapOverlayTest, CallsBeforeShowAndShowWithNullArgumentsChangeNothing)
{
    LocalInflateHeatmapOverlay overlay;
    overlay.bus = &bus;
    // With no actor built yet, these calls must neither crash nor start a fade; the opacity stays
    // at the class's base value.
    overlay.setRangeMax(2.0);
    overlay.startFade();
    EXPECT_FALSE(overlay.isFading());
    EXPECT_DOUBLE_EQ(overlay.opacity(), 0.9);

    auto polyData = makeStripWithArray("localInflateHeight", {0.0, 1.0, 2.0});
    // A null renderer or null mesh makes show do nothing. A null third argument is allowed, as
    // other tests show an overlay without a model.
    overlay.show(nullptr, polyData, nullptr);
    overlay.show(renderer, nullptr, nullptr);
    EXPECT_EQ(overlay.overlayActor(), nullptr);
    EXPECT_EQ(actorCount(renderer), 0);

    overlay.hide();
    // The total is 1, so hide asks for a frame even with nothing shown, and none of the earlier
    // calls did.
    EXPECT_EQ(frameRequests, 1);
}

TEST_F(HeatmapOverlayTest, ShowBuildsEachClassPipelineHiddenOverTheModel)
{
    for (const OverlayKind& kind : kKinds) {
        SCOPED_TRACE(kind.arrayName);
        // Declared before the overlay, so it outlives it when the loop body ends.
        vtkNew<vtkRenderer> target;
        auto overlay = kind.make();
        auto polyData = makeStripWithArray(kind.arrayName, {0.0, 0.5, 1.0});
        overlay->show(target, polyData, nullptr);

        vtkActor* actor = overlay->overlayActor();
        vtkPolyDataMapper* mapper = overlay->overlayMapper();
        vtkLookupTable* table = overlay->overlayLookupTable();
        ASSERT_NE(actor, nullptr);
        ASSERT_NE(mapper, nullptr);
        ASSERT_NE(table, nullptr);
        EXPECT_TRUE(holdsActor(target, actor));
        // The actor stays hidden until setRangeMax supplies a range worth drawing.
        EXPECT_FALSE(actor->GetVisibility());
        EXPECT_FALSE(actor->GetPickable());
        EXPECT_FALSE(actor->GetProperty()->GetLighting());
        EXPECT_DOUBLE_EQ(actor->GetProperty()->GetOpacity(), kind.baseOpacity);

        // Pointer equality matters: the mapper reads the tool's own mesh, not a copy, so later
        // edits to the array can reach the overlay.
        EXPECT_EQ(mapper->GetInput(), polyData.Get());
        EXPECT_STREQ(mapper->GetArrayName(), kind.arrayName);
        EXPECT_EQ(mapper->GetScalarMode(), VTK_SCALAR_MODE_USE_POINT_FIELD_DATA);
        EXPECT_EQ(mapper->GetColorMode(), VTK_COLOR_MODE_MAP_SCALARS);
        EXPECT_TRUE(mapper->GetScalarVisibility());
        // The scalar is interpolated across a cell and then looked up, instead of blending the
        // colours of its corners. This keeps the table's non-linear alpha ramp inside large cells.
        EXPECT_TRUE(mapper->GetInterpolateScalarsBeforeMapping());
        // The range must come from the mapper, since that is the one setRangeMax changes.
        EXPECT_FALSE(mapper->GetUseLookupTableScalarRange());
        EXPECT_EQ(mapper->GetLookupTable(), table);
        EXPECT_DOUBLE_EQ(mapper->GetScalarRange()[0], 0.0);
        EXPECT_DOUBLE_EQ(mapper->GetScalarRange()[1], 1e-6);
        // This mode is global to all mappers, while the offset read below belongs to this mapper
        // alone. Negative values pull the overlay towards the viewer, in front of the coinciding
        // model surface.
        EXPECT_EQ(vtkMapper::GetResolveCoincidentTopology(), VTK_RESOLVE_POLYGON_OFFSET);
        double factor = 0.0;
        double units = 0.0;
        mapper->GetRelativeCoincidentTopologyPolygonOffsetParameters(factor, units);
        EXPECT_DOUBLE_EQ(factor, -66000.0);
        EXPECT_DOUBLE_EQ(units, -66000.0);

        // Stops here on a wrong size, because the loop below reads up to entry 255.
        ASSERT_EQ(table->GetNumberOfTableValues(), 256);
        for (int i : {0, 1, 128, 255}) {
            // The pointer refers to a buffer inside the table that the next call overwrites, so it
            // is used up within one pass.
            const double* rgba = table->GetTableValue(i);
            const OverlayRgba expected = kind.colour(i);
            // The table keeps its entries as bytes.
            EXPECT_NEAR(rgba[0], expected.red, 0.5 / 255.0) << i;
            EXPECT_NEAR(rgba[1], expected.green, 0.5 / 255.0) << i;
            EXPECT_NEAR(rgba[2], expected.blue, 0.5 / 255.0) << i;
            EXPECT_NEAR(rgba[3], expected.alpha, 0.5 / 255.0) << i;
        }
    }
}

TEST_F(HeatmapOverlayTest, ShowTwiceWithOneRendererAddsTheActorOnceAndANewRendererTakesIt)
{
    LocalRemeshHeatmapOverlay overlay;
    auto first = makeStripWithArray("localRemeshCoverage", {0.0, 1.0, 1.0});
    auto second = makeStripWithArray("localRemeshCoverage", {1.0, 0.0, 0.0, 1.0});
    overlay.show(renderer, first, nullptr);
    // Raises the range first; otherwise it would still be 1e-6 and the reset checked below would
    // prove nothing.
    overlay.setRangeMax(1.0);
    overlay.show(renderer, second, nullptr);
    EXPECT_EQ(actorCount(renderer), 1);
    EXPECT_EQ(overlay.overlayMapper()->GetInput(), second.Get());
    // A new input starts again from the empty range.
    EXPECT_DOUBLE_EQ(overlay.overlayMapper()->GetScalarRange()[1], 1e-6);

    vtkNew<vtkRenderer> other;
    // Only the renderer changes here, so the actor has to leave the old one and join the new one
    // with the same mesh.
    overlay.show(other, second, nullptr);
    EXPECT_EQ(actorCount(renderer), 0);
    EXPECT_TRUE(holdsActor(other, overlay.overlayActor()));
}

TEST_F(HeatmapOverlayTest, OverlayFollowsTheModelPlacementWhenGiven)
{
    LocalSmoothHeatmapOverlay overlay;
    auto polyData = makeStripWithArray("localSmoothDisplacement", {0.0, 1.0, 1.0});
    vtkNew<vtkActor> model;
    // A shift combined with a rotation makes a partly copied matrix show up in the element
    // comparison.
    model->SetPosition(10.0, -4.0, 2.5);
    model->RotateZ(30.0);
    overlay.show(renderer, polyData, model);

    vtkMatrix4x4* placement = overlay.overlayActor()->GetUserMatrix();
    ASSERT_NE(placement, nullptr);
    vtkMatrix4x4* expected = model->GetMatrix();
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(placement->GetElement(r, c), expected->GetElement(r, c), 1e-12) << r << "," << c;
        }
    }

    // The placement is a copy: moving the model later does not move the overlay.
    model->SetPosition(0.0, 0.0, 0.0);
    // Element (0, 3) is the x translation, still the 10 from before the move.
    EXPECT_NEAR(overlay.overlayActor()->GetUserMatrix()->GetElement(0, 3), 10.0, 1e-12);
}

TEST_F(HeatmapOverlayTest, SetRangeMaxShowsAtFullOpacityWithTheRaisedRange)
{
    const struct {
        double requested;
        double expectedMax;
    } cases[] = {{0.0, 1e-6}, {-1.0, 1e-6}, {3.5, 3.5}};
    for (const auto& c : cases) {
        LocalInflateHeatmapOverlay overlay;
        overlay.bus = &bus;
        // The mesh's smart pointer is a temporary, so after this statement the pipeline's own
        // reference keeps the mesh alive.
        overlay.show(renderer, makeStripWithArray("localInflateHeight", {0.0, 1.0, 1.0}), nullptr);
        const int rendersBefore = frameRequests;
        overlay.setRangeMax(c.requested);
        EXPECT_DOUBLE_EQ(overlay.overlayMapper()->GetScalarRange()[0], 0.0);
        EXPECT_DOUBLE_EQ(overlay.overlayMapper()->GetScalarRange()[1], c.expectedMax) << c.requested;
        EXPECT_TRUE(overlay.overlayActor()->GetVisibility());
        EXPECT_DOUBLE_EQ(overlay.overlayActor()->GetProperty()->GetOpacity(), 0.9);
        // Revealing the overlay publishes no request, so the caller has to ask for the frame
        // itself.
        EXPECT_EQ(frameRequests, rendersBefore);
    }
}

TEST_F(HeatmapOverlayTest, PointColoursFollowTheArrayTheToolChanges)
{
    LocalInflateHeatmapOverlay overlay;
    auto polyData = makeStripWithArray("localInflateHeight", {0.0, 1.0, 2.0, 4.0, 6.0});
    overlay.show(renderer, polyData, nullptr);
    overlay.setRangeMax(4.0);

    const auto full = toBytes(1.0, 0.42, 0.08, 0.95);
    auto colours = mappedPointColours(overlay.overlayMapper());
    ASSERT_EQ(colours.size(), 5u);
    // Value 0 maps to entry 0, so unpainted points are fully transparent.
    EXPECT_EQ(colours[0][3], 0);
    // 1 / 4 of the range lands on entry 64, half of it on entry 128.
    EXPECT_EQ(colours[1], toBytes(1.0, 0.42, 0.08, 0.95 * std::sqrt(64.0 / 255.0)));
    EXPECT_EQ(colours[2], toBytes(1.0, 0.42, 0.08, 0.95 * std::sqrt(128.0 / 255.0)));
    EXPECT_EQ(colours[3], full);
    // Values above the range are drawn as the range's top.
    EXPECT_EQ(colours[4], full);

    // The tool paints point 0 and widens the range; no new show is needed.
    auto* heights = vtkDoubleArray::SafeDownCast(polyData->GetPointData()->GetArray("localInflateHeight"));
    heights->SetValue(0, 8.0);
    // SetValue does not update the array's modification time. Without this call the mapper could
    // go on using colours it mapped earlier.
    heights->Modified();
    overlay.setRangeMax(8.0);
    colours = mappedPointColours(overlay.overlayMapper());
    ASSERT_EQ(colours.size(), 5u);
    EXPECT_EQ(colours[0], full);
    // Point 3 still holds 4.0, but 4 / 8 is now half the range, so it drops from the top entry to
    // entry 128.
    EXPECT_EQ(colours[3], toBytes(1.0, 0.42, 0.08, 0.95 * std::sqrt(128.0 / 255.0)));
}

TEST_F(HeatmapOverlayTest, FadeLowersOpacityEveryStepAndHidesAfterThreeSeconds)
{
    LocalInflateHeatmapOverlay overlay;
    overlay.bus = &bus;
    overlay.show(renderer, makeStripWithArray("localInflateHeight", {0.0, 1.0, 1.0}), nullptr);
    overlay.setRangeMax(1.0);
    overlay.startFade();
    EXPECT_TRUE(overlay.isFading());
    EXPECT_DOUBLE_EQ(overlay.opacity(), 0.9);

    // Steps are called by hand, so the test does not depend on timing. Each takes 0.9 * 40 / 3000
    // = 0.012, leaving 0.012 after step 74; step 75 reaches zero and hides the actor.
    for (int step = 1; step < 75; ++step) {
        overlay.fadeStep();
        ASSERT_TRUE(overlay.overlayActor()->GetVisibility()) << "step " << step;
        EXPECT_NEAR(overlay.overlayActor()->GetProperty()->GetOpacity(), 0.9 - 0.012 * step, 1e-9);
    }
    EXPECT_TRUE(overlay.isFading());
    overlay.fadeStep();
    EXPECT_FALSE(overlay.overlayActor()->GetVisibility());
    EXPECT_FALSE(overlay.isFading());
    // One request per step, including the one that hides; show, setRangeMax and startFade add
    // none.
    EXPECT_EQ(frameRequests, 75);
}

TEST_F(HeatmapOverlayTest, SetRangeMaxDuringAFadeRestoresFullOpacity)
{
    LocalRemeshHeatmapOverlay overlay;
    overlay.show(renderer, makeStripWithArray("localRemeshCoverage", {0.0, 1.0, 1.0}), nullptr);
    overlay.setRangeMax(1.0);
    overlay.startFade();
    for (int step = 0; step < 10; ++step) {
        overlay.fadeStep();
    }
    // Ten steps take 10 * 0.85 * 40 / 3000, about 0.113, leaving roughly 0.737. This confirms the
    // fade was under way before the range is set again.
    ASSERT_LT(overlay.opacity(), 0.85);

    overlay.setRangeMax(1.0);
    EXPECT_FALSE(overlay.isFading());
    EXPECT_DOUBLE_EQ(overlay.opacity(), 0.85);
    EXPECT_DOUBLE_EQ(overlay.overlayActor()->GetProperty()->GetOpacity(), 0.85);
    EXPECT_TRUE(overlay.overlayActor()->GetVisibility());
}

TEST_F(HeatmapOverlayTest, TheFadeTimerDrivesTheSteps)
{
    LocalSmoothHeatmapOverlay overlay;
    overlay.bus = &bus;
    overlay.show(renderer, makeStripWithArray("localSmoothDisplacement", {0.0, 1.0, 1.0}), nullptr);
    overlay.setRangeMax(1.0);
    overlay.startFade();
    // The test never calls fadeStep, so these requests come from the overlay's own timer. It waits
    // for at least two, as the exact number depends on timing; two of 75 steps leave the actor
    // visible.
    EXPECT_TRUE(fendral::test::waitUntil([&] { return frameRequests >= 2; }, 30000));
    EXPECT_LT(overlay.opacity(), 0.55);
    EXPECT_TRUE(overlay.overlayActor()->GetVisibility());
}

TEST_F(HeatmapOverlayTest, HideStopsTheFadeHidesAndAsksForAFrame)
{
    LocalInflateHeatmapOverlay overlay;
    overlay.bus = &bus;
    overlay.show(renderer, makeStripWithArray("localInflateHeight", {0.0, 1.0, 1.0}), nullptr);
    overlay.setRangeMax(1.0);
    overlay.startFade();
    overlay.hide();
    EXPECT_FALSE(overlay.isFading());
    EXPECT_FALSE(overlay.overlayActor()->GetVisibility());
    EXPECT_EQ(frameRequests, 1);
    // Hiding only switches visibility off; the actor stays in the renderer.
    EXPECT_EQ(actorCount(renderer), 1);
}

TEST_F(HeatmapOverlayTest, DestroyingTheOverlayTakesItsActorOutOfTheRenderer)
{
    vtkNew<vtkActor> model;
    renderer->AddActor(model);
    {
        // The inner scope destroys the overlay in the middle of a fade while the renderer lives
        // on, so its actor must be removed by the destructor.
        LocalRemeshHeatmapOverlay overlay;
        overlay.show(renderer, makeStripWithArray("localRemeshCoverage", {0.0, 1.0, 1.0}), model);
        overlay.setRangeMax(1.0);
        overlay.startFade();
        ASSERT_EQ(actorCount(renderer), 2);
    }
    EXPECT_EQ(actorCount(renderer), 1);
    // The model was passed to show just for its placement and must stay in the renderer.
    EXPECT_TRUE(holdsActor(renderer, model));
}
