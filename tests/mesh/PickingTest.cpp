/*
 * Picks meshes, markers and rings in a small scene and checks what is hit, which search structures
 * are kept between picks, and which events a click sets off. World points become window positions
 * through PickScene::displayOf, go into MeshModule or MeshHandler, and come back as a hit flag
 * with a position or an index. A mesh has to be stored and its stored actor added to the renderer
 * before a pick can find it. The click tests use a private bus, and there the module has to
 * subscribe before anything is published.
 */
#include "core/tools/ToolEvents.h"
#include "mesh/Marker.h"
#include "mesh/MarkerHandler.h"
#include "mesh/Mesh.h"
#include "mesh/MeshEvents.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModelStores.h"
#include "mesh/MeshModule.h"
#include "mesh/MeshTestSupport.h"
#include "mesh/NeighbourEvents.h"
#include "mesh/Ring.h"
#include "mesh/RingHandler.h"
#include "mesh/SceneEvents.h"
#include "support/ScanCorpus.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkStaticCellLocator.h>

using namespace fendral;
using namespace fendral::mesh;

using meshtest::PickScene;

namespace {

// Stores the polydata as mesh `name` and shows the stored actor in the scene.
Mesh* showMesh(MeshModule& module, PickScene& scene, const std::string& name, vtkSmartPointer<vtkPolyData> polyData)
{
    // setMesh stores a copy, so the actor to show is the stored one; the temporary's actor would
    // be a prop the handler does not know. The handler owns the returned mesh, which is valid
    // until that name is removed or replaced.
    module.meshHandler()->setMesh(name, Mesh(polyData));
    Mesh* stored = module.meshHandler()->getMesh(name);
    scene.renderer->AddActor(stored->actor);
    return stored;
}

} // namespace

TEST(MeshPicking, NothingToPickOnAFreshModule)
{
    MeshModule module;
    PickScene scene;
    EXPECT_EQ(module.meshHandler()->getMesh("default"), nullptr);
    // getMesh gives nullptr here and it is passed straight on: a null mesh is a miss, not an
    // error.
    EXPECT_FALSE(module.pickOnMesh(module.meshHandler()->getMesh("default"), 200, 200, scene.renderer).hit);
    EXPECT_FALSE(module.pickMesh(200, 200, scene.renderer).hit);
    EXPECT_FALSE(module.pickMarker(200, 200, scene.renderer).hit);
    EXPECT_FALSE(module.pickAlignRing(200, 200, scene.renderer).hit) << "nothing fills the alignment rings";
}

TEST(MeshPicking, PicksTheWorkingMeshAndReportsTheSurfacePoint)
{
    MeshModule module;
    PickScene scene;
    Mesh* working = showMesh(module, scene, "default", meshtest::makeSquare(100));
    // Off centre, with different sizes and signs in x and y, so a swapped or mirrored axis would
    // show up in the position.
    const auto centre = scene.displayOf(10, -20, 0);

    const MeshPickResult onMesh = module.pickOnMesh(working, centre[0], centre[1], scene.renderer);
    ASSERT_TRUE(onMesh.hit);
    // With VTK's default view angle of 30 degrees the 400 pixels span about 268 mm at z = 0, or
    // 0.67 mm a pixel, so this tolerance is less than one pixel.
    EXPECT_NEAR(onMesh.position[0], 10.0, 0.5);
    EXPECT_NEAR(onMesh.position[1], -20.0, 0.5);
    EXPECT_NEAR(onMesh.position[2], 0.0, 1e-6);

    EXPECT_TRUE(module.pickMesh(centre[0], centre[1], scene.renderer).hit);
    // The square ends at 50 mm and the view at about 134 mm, so this position is inside the window
    // but beside the mesh.
    const auto outside = scene.displayOf(80, 80, 0);
    EXPECT_FALSE(module.pickOnMesh(working, outside[0], outside[1], scene.renderer).hit);
    // Same position as the hit above; the missing renderer alone makes it a miss.
    EXPECT_FALSE(module.pickOnMesh(working, centre[0], centre[1], nullptr).hit);
}

TEST(MeshPicking, APropInFrontHidesTheMeshFromTheFreePickButNotFromThePickOnTheMesh)
{
    MeshModule module;
    PickScene scene;
    Mesh* working = showMesh(module, scene, "default", meshtest::makeSquare(100));
    // Lies at z = 50, between the camera at z = 500 and the mesh at z = 0, and covers 10 mm to
    // each side of the view axis. It is added to the renderer but not stored in the handler.
    Mesh cover(meshtest::makeSquare(20, 0, 0, 50));
    scene.renderer->AddActor(cover.actor);
    const auto centre = scene.displayOf(0, 0, 0);

    EXPECT_FALSE(module.meshHandler()->pickPoint(working, centre[0], centre[1], scene.renderer).hit);
    const MeshPickResult through = module.meshHandler()->pickPointOnMesh(working, centre[0], centre[1], scene.renderer);
    ASSERT_TRUE(through.hit);
    // A hit on the cover would report z = 50.
    EXPECT_NEAR(through.position[2], 0.0, 1e-6);
}

TEST(MeshPicking, SharedPickerCachesLocatorsOnlyForLargeMeshes)
{
    MeshModule module;
    PickScene scene;
    // The limit is met exactly from both sides: 4095 cells get no cached locator, 4096 get one.
    showMesh(module, scene, "small", meshtest::makeTriangles(4095, 0, 0));
    module.pickMesh(200, 200, scene.renderer);
    EXPECT_EQ(module.locatorCache().size(), 0u);

    Mesh* large = showMesh(module, scene, "large", meshtest::makeTriangles(4096, 0, 100));
    // The large mesh starts at y = 100, far from the ray through the window centre, and still gets
    // its locator: being in the scene is enough, a hit is not needed.
    module.pickMesh(200, 200, scene.renderer);
    EXPECT_EQ(module.locatorCache().size(), 1u);
    EXPECT_NE(module.locatorCache().locatorFor(large->polyData), nullptr);
}

TEST(MeshPicking, NinthLargeMeshEvictsTheOldestLocator)
{
    MeshModule module;
    PickScene scene;
    std::vector<vtkPolyData*> order;
    for (int i = 0; i < 9; ++i) {
        // Names sort in creation order, so the locators are built in this order.
        Mesh* mesh = showMesh(module, scene, "layer" + std::to_string(i), meshtest::makeTriangles(4096, 0, 80.0 * i));
        order.push_back(mesh->polyData);
        module.pickMesh(200, 200, scene.renderer);
    }
    EXPECT_EQ(module.locatorCache().size(), 8u);
    // locatorFor looks up and does not build: the first layer is still stored and shown, but its
    // locator has been pushed out of the eight places.
    EXPECT_EQ(module.locatorCache().locatorFor(order.front()), nullptr);
    for (std::size_t i = 1; i < order.size(); ++i) {
        EXPECT_NE(module.locatorCache().locatorFor(order[i]), nullptr) << i;
    }
}

TEST(MeshPicking, LocatorIsRebuiltWhenPointsChangeButNotWhenTheActorMoves)
{
    MeshModule module;
    PickScene scene;
    Mesh* large = showMesh(module, scene, "default", meshtest::makeTriangles(5000));
    module.pickMesh(200, 200, scene.renderer);
    vtkStaticCellLocator* first = module.locatorCache().locatorFor(large->polyData);
    ASSERT_NE(first, nullptr);

    // Moving the actor changes its transform, not the polydata, and the locator works in the
    // polydata's own coordinates.
    large->actor->SetPosition(5, 5, 5);
    module.pickMesh(200, 200, scene.renderer);
    EXPECT_EQ(module.locatorCache().locatorFor(large->polyData), first);

    double p[3];
    large->polyData->GetPoint(0, p);
    large->polyData->GetPoints()->SetPoint(0, p[0], p[1], p[2] + 1.0);
    // vtkPoints::SetPoint does not update the modification time, so without this call the edit
    // would go unnoticed and the old locator would stay.
    large->polyData->GetPoints()->Modified();
    module.pickMesh(200, 200, scene.renderer);
    EXPECT_NE(module.locatorCache().locatorFor(large->polyData), first);
    // The new locator takes the place of the old one for the same polydata instead of being added
    // beside it.
    EXPECT_EQ(module.locatorCache().size(), 1u);
}

TEST(MeshPicking, LocatorOfAMeshNobodyUsesAnyMoreIsDropped)
{
    MeshModule module;
    PickScene scene;
    Mesh* first = showMesh(module, scene, "a", meshtest::makeTriangles(4096));
    // A pick that hits nothing: the picker's last path keeps no reference to the mesh.
    module.pickMesh(5, 5, scene.renderer);
    ASSERT_EQ(module.locatorCache().size(), 1u);
    // Both holders have to let go: the renderer keeps the actor, and through its mapper the
    // polydata, while the handler keeps the stored mesh. After removeMesh the pointer in first
    // must not be used.
    scene.renderer->RemoveActor(first->actor);
    module.meshHandler()->removeMesh("a");

    Mesh* second = showMesh(module, scene, "b", meshtest::makeTriangles(4096, 0, 100));
    module.pickMesh(5, 5, scene.renderer);
    // One entry means that the first mesh's locator went as the second's came; had it been kept,
    // the size would be 2.
    EXPECT_EQ(module.locatorCache().size(), 1u);
    EXPECT_NE(module.locatorCache().locatorFor(second->polyData), nullptr);
}

TEST(MeshPicking, PickOnMeshRebuildsItsLocatorOnlyAfterAnEdit)
{
    MeshHandler handler;
    PickScene scene;
    handler.setMesh("default", Mesh(meshtest::makeSquare(100)));
    Mesh* working = handler.getMesh("default");
    scene.renderer->AddActor(working->actor);
    const auto centre = scene.displayOf(0, 0, 0);

    ASSERT_TRUE(handler.pickPointOnMesh(working, centre[0], centre[1], scene.renderer).hit);
    working->actor->SetPosition(0, 0, 1);
    ASSERT_TRUE(handler.pickPointOnMesh(working, centre[0], centre[1], scene.renderer).hit);
    // Moving the surface itself must be seen by the next pick.
    for (vtkIdType i = 0; i < 4; ++i) {
        double p[3];
        working->polyData->GetPoint(i, p);
        // Shifts the square from x = -50..50 to x = 150..250, away from the ray through the
        // origin.
        working->polyData->GetPoints()->SetPoint(i, p[0] + 200, p[1], p[2]);
    }
    working->polyData->GetPoints()->Modified();
    // With the actor back at its start, the moved points are the sole reason left for a miss; a
    // stale locator would still report a hit.
    working->actor->SetPosition(0, 0, 0);
    EXPECT_FALSE(handler.pickPointOnMesh(working, centre[0], centre[1], scene.renderer).hit);
}

TEST(MeshPicking, PickOnAScanAgreesWithTheGeneralPickerOnTheNearSideAlsoForAPlacedActor)
{
    auto scan = corpus::sphere(40.0, 60, 120);
    corpus::addScanNoise(scan, 0.3, 0.05, 17u);
    corpus::HoleLayout layout;
    layout.holeCount = 12;
    scan = corpus::punchHoles(scan, layout, 5).mesh;
    MeshHandler handler;
    PickScene scene;
    handler.setMesh("default", Mesh(scan));
    Mesh* working = handler.getMesh("default");
    scene.renderer->AddActor(working->actor);

    // The second round uses the same handler and surface under a moved and turned actor, so the
    // pick has to take the ray into the actor's coordinates and the hit back into world
    // coordinates.
    for (const bool placed : {false, true}) {
        if (placed) {
            working->actor->SetPosition(6.0, -3.0, 2.0);
            working->actor->SetOrientation(20.0, 35.0, 0.0);
        }
        int nearSide = 0;
        for (int ix = -4; ix <= 4; ++ix) {
            for (int iy = -4; iy <= 4; ++iy) {
                // Nine by nine positions, 8 mm apart from -32 to 32, so 81 picks a round.
                const auto at = scene.displayOf(8.0 * ix, 8.0 * iy, 0.0);
                const MeshPickResult fast = handler.pickPointOnMesh(working, at[0], at[1], scene.renderer);
                const MeshPickResult general = handler.pickPoint(working, at[0], at[1], scene.renderer);
                // Both pickers have to agree on misses too; a miss has no position to compare, so
                // it is skipped after this check.
                ASSERT_EQ(fast.hit, general.hit) << ix << "," << iy << (placed ? " placed" : "");
                if (!fast.hit)
                    continue;
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(fast.position[c], general.position[c], 1e-3) << ix << "," << iy;
                // Through a hole the ray may meet the inside of the far side.
                if (fast.position[2] > (placed ? 2.0 : 0.0))
                    ++nearSide;
            }
        }
        // Keeps the test from passing on misses or far side hits alone: more than 40 of the 81
        // picks must meet the near half, counted from z = 2 once the actor is placed there.
        EXPECT_GT(nearSide, 40) << (placed ? "placed" : "in place");
    }
}

TEST(MeshPicking, PaintingAnArrayOnTheSurfaceKeepsThePickLocator)
{
    MeshHandler handler;
    PickScene scene;
    handler.setMesh("default", Mesh(corpus::sphere(40.0, 60, 120)));
    Mesh* working = handler.getMesh("default");
    scene.renderer->AddActor(working->actor);
    const auto centre = scene.displayOf(0, 0, 0);
    ASSERT_TRUE(handler.pickPointOnMesh(working, centre[0], centre[1], scene.renderer).hit);
    vtkStaticCellLocator* locator = handler.pickLocator();
    ASSERT_NE(locator, nullptr);
    // The address alone would not show a locator rebuilt in place, so the build time is kept as
    // well.
    const vtkMTimeType built = locator->GetBuildTime();

    vtkNew<vtkFloatArray> paint;
    paint->SetName("paint");
    paint->SetNumberOfTuples(working->polyData->GetNumberOfPoints());
    paint->FillValue(1.0f);
    for (int dab = 0; dab < 3; ++dab) {
        working->polyData->GetPointData()->AddArray(paint);
        paint->Modified();
        // Raises the surface's modification time while points and cells stay as they are. A
        // locator that went by the time of the whole polydata would rebuild on each dab.
        working->polyData->Modified();
        ASSERT_TRUE(handler.pickPointOnMesh(working, centre[0], centre[1], scene.renderer).hit);
    }
    EXPECT_EQ(handler.pickLocator(), locator);
    EXPECT_EQ(locator->GetBuildTime(), built) << "a painted array must not rebuild the locator inside the pick";
}

TEST(MeshPicking, PickMarkerAnswersWithTheRingIdForARingTube)
{
    MeshModule module;
    PickScene scene;
    auto marker = std::make_shared<Marker>(-60, 0, 0, 4.0);
    // The key in the map is what a pick reports as index. The marker and the ring get different
    // keys, 3 and 7, so a mix-up would be seen.
    module.markerHandler()->markers[3] = marker;
    scene.renderer->AddActor(marker->mesh->actor);

    std::vector<Ring::Point> loop;
    for (int i = 0; i < 36; ++i) {
        // A point every 10 degrees on a circle of radius 10 around (60, 0, 0), for example (60,
        // 10, 0) at i = 9. The first point is not repeated at the end.
        const double angle = 2 * 3.14159265358979 * i / 36;
        loop.push_back({60 + 10 * std::cos(angle), 10 * std::sin(angle), 0});
    }
    auto ring = std::make_shared<Ring>(loop, 2.0, 0.0);
    module.ringHandler()->rings[7] = ring;
    scene.renderer->AddActor(ring->tube->actor);

    const auto onMarker = scene.displayOf(-60, 0, 4);
    const IndexedPickResult markerHit = module.pickMarker(onMarker[0], onMarker[1], scene.renderer);
    ASSERT_TRUE(markerHit.hit);
    EXPECT_EQ(markerHit.index, 3);

    // The loop passes through (70, 0, 0); the aim is 2 mm above that, on the side facing the
    // camera.
    const auto onTube = scene.displayOf(70, 0, 2);
    const IndexedPickResult ringHit = module.pickMarker(onTube[0], onTube[1], scene.renderer);
    ASSERT_TRUE(ringHit.hit);
    EXPECT_EQ(ringHit.index, 7);
}

TEST(MeshModuleClicks, SplineMarkerIsGrabbedWithinEighteenPixelsFirstInListOnTies)
{
    // Declared before the module, so it is destroyed after it and the bus pointer the module was
    // given stays valid.
    meshtest::TestBus testBus;
    MeshModule module(testBus.bus.get());
    module.subscribeToEvents();
    PickScene scene;
    auto selected = meshtest::record<SelectedMarkerForInteractorEvent>(*testBus.bus);
    const core::ToolId patternMode{34};
    // Reaches the module because it has already subscribed. The spline markers below get the same
    // mode, which makes them eligible.
    testBus.bus->publish(core::ActiveToolChangedEvent{patternMode});

    module.splineMarkerHandler()->mode = patternMode;
    // Both entries sit on one spot, so distance cannot decide between them and the first in the
    // list, 11, has to win.
    module.splineMarkerHandler()->entries = {{11, {0, 0, 0}}, {12, {0, 0, 0}}};
    const auto marker = scene.displayOf(0, 0, 0);
    EXPECT_TRUE(module.probeMarkerGrab(marker[0] + 17.9, marker[1], scene.renderer));
    ASSERT_EQ(selected->size(), 1u);
    EXPECT_EQ(selected->back().markerId, 11);

    // The limit itself is outside: 17.9 pixels grabs, 18.0 does not, and no event is published.
    EXPECT_FALSE(module.probeMarkerGrab(marker[0] + 18.0, marker[1], scene.renderer));
    EXPECT_EQ(selected->size(), 1u);

    // Outside the markers' own mode they are not considered.
    testBus.bus->publish(core::ActiveToolChangedEvent{core::ToolId{4}});
    EXPECT_FALSE(module.probeMarkerGrab(marker[0] + 1.0, marker[1], scene.renderer));
}

TEST(MeshModuleClicks, AClickThatGrabsAMarkerOnlySelectsIt)
{
    meshtest::TestBus testBus;
    MeshModule module(testBus.bus.get());
    module.subscribeToEvents();
    PickScene scene;
    Mesh* working = showMesh(module, scene, "default", meshtest::makeSquare(200));
    (void)working;
    auto marker = std::make_shared<Marker>(30, 30, 0, 4.0);
    module.markerHandler()->markers[1] = marker;
    scene.renderer->AddActor(marker->mesh->actor);

    // All three recorders write their labels into this one list, which is what makes the order
    // across event types visible.
    std::vector<std::string> order;
    auto selected = meshtest::record<SelectedMarkerForInteractorEvent>(*testBus.bus, &order, "selected");
    auto interactions = meshtest::record<MeshInteractionEvent>(*testBus.bus, &order, "interaction");
    auto inserts = meshtest::record<MarkerInsertOnSplineRequestedEvent>(*testBus.bus, &order, "insert");

    const auto onMarker = scene.displayOf(30, 30, 4);
    // The marker stands over the mesh, so this click could count for both; the marker wins and
    // neither an interaction nor an insert follows. The checks come straight after publish, so
    // delivery has to happen within the call.
    testBus.bus->publish(ClickedOnObjectForMarkerEvent{onMarker[0], onMarker[1], 0, scene.renderer});
    EXPECT_EQ(order, (std::vector<std::string>{"selected"}));
    EXPECT_EQ(selected->back().markerId, 1);

    order.clear();
    const auto onMesh = scene.displayOf(-40, 25, 0);
    testBus.bus->publish(ClickedOnObjectForMarkerEvent{onMesh[0], onMesh[1], 0, scene.renderer});
    // The interaction is announced before the insert is requested, and the order is part of the
    // check.
    EXPECT_EQ(order, (std::vector<std::string>{"interaction", "insert"}));
    EXPECT_EQ(interactions->back().tool, "marker");
    EXPECT_EQ(interactions->back().type, "click");
    EXPECT_NEAR(inserts->back().x, -40.0, 1.0);
    EXPECT_NEAR(inserts->back().y, 25.0, 1.0);
    EXPECT_DOUBLE_EQ(inserts->back().markerRadius, 4.0);

    order.clear();
    // The square ends at 100 mm, so there is neither mesh nor marker here and the click must stay
    // silent.
    const auto empty = scene.displayOf(150, 150, 0);
    testBus.bus->publish(ClickedOnObjectForMarkerEvent{empty[0], empty[1], 0, scene.renderer});
    EXPECT_TRUE(order.empty());
}

TEST(MeshModuleClicks, InsolesRegionClickOnTheMeshAsksForARegionMarker)
{
    meshtest::TestBus testBus;
    MeshModule module(testBus.bus.get());
    module.subscribeToEvents();
    PickScene scene;
    showMesh(module, scene, "default", meshtest::makeSquare(100));
    auto requests = meshtest::record<InsolesRegionSelectionMarkerRequestedEvent>(*testBus.bus);

    const auto onMesh = scene.displayOf(5, 5, 0);
    testBus.bus->publish(ClickedOnObjectForInsolesRegionSelectionEvent{onMesh[0], onMesh[1], 0, scene.renderer});
    ASSERT_EQ(requests->size(), 1u);
    EXPECT_NEAR(requests->back().x, 5.0, 1.0);
    EXPECT_DOUBLE_EQ(requests->back().radius, 4.0);

    // Past the edge of the square at 50 mm: a click beside the mesh adds no request, so the count
    // stays at one.
    const auto offMesh = scene.displayOf(90, 90, 0);
    testBus.bus->publish(ClickedOnObjectForInsolesRegionSelectionEvent{offMesh[0], offMesh[1], 0, scene.renderer});
    EXPECT_EQ(requests->size(), 1u);
}
