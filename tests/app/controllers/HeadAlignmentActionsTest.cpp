/*
 * Runs head alignment through HeadClinicalController on a synthetic head whose right answer is
 * known. The fixture stores a rigidly moved copy of an ellipsoid, landmarks get the same motion,
 * and a successful alignment must bring the surface back onto the unmoved original. Controller
 * calls act on the shared mesh module, tool container and command history, while subscriptions on
 * the shared bus count what was announced. The final test needs none of this and checks marker
 * resizing on a bare marker handler.
 */
#include "app/controllers/HeadClinicalController.h"
#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "geometry/head/HeadToolIds.h"
#include "mesh/HeadMarkerSizing.h"
#include "mesh/Marker.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModelStores.h"
#include "mesh/MeshModule.h"
#include "mesh/SceneEvents.h"
#include "mesh/commands/HeadMarkerPlacement.h"
#include "support/TestEnvironment.h"
#include "tools/head/HeadAlignmentHandler.h"
#include "tools/head/HeadTestMeshes.h"
#include "tools/head/HeadToolRecipes.h"
#include "viewport/HeadClinicalEvents.h"
#include "workspace/ProductFlags.h"
#include "workspace/ToolContainer.h"
#include "workspace/ToolManager.h"
#include "workspace/WorkspaceEvents.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <vtkPolyData.h>

#include <array>

using namespace fendral;
using namespace fendral::app;

namespace {

// Canonical landmarks of the test head: ears on the x axis, nasion straight ahead on +y.
const std::array<double, 3> kLeftEar{-68.0, 0.0, 0.0};
const std::array<double, 3> kRightEar{68.0, 0.0, 0.0};
const std::array<double, 3> kNasion{0.0, 92.0, 0.0};

// Applies a row-major 4x4 matrix to a point, with the translation in m[3], m[7] and m[11]. The
// bottom row is ignored, so this holds for affine matrices only; the origin, for example, maps to
// (m[3], m[7], m[11]).
std::array<double, 3> moved(const std::array<double, 16>& m, const std::array<double, 3>& p)
{
    return {m[0] * p[0] + m[1] * p[1] + m[2] * p[2] + m[3], m[4] * p[0] + m[5] * p[1] + m[6] * p[2] + m[7],
            m[8] * p[0] + m[9] * p[1] + m[10] * p[2] + m[11]};
}

struct AlignmentActions : ::testing::Test {
    AlignmentActions()
    {
        test::guiApp();
        test::EllipsoidShape shape;
        shape.rings = 48;
        shape.segments = 96;
        shape.noiseMm = 0.3;
        shape.holeShare = 0.01;
        canonical = test::makeEllipsoid(shape);
        meshes.createHandlers();
        // Only the stored copy is moved; `canonical` stays put as the reference that the tests
        // compare with.
        meshes.meshHandler()->setMesh("default", mesh::Mesh(test::transformedCopy(canonical, motion)));
        deps.bus = &bus;
        deps.meshModule = &meshes;
        deps.toolContainer = &container;
        deps.toolManager = &tools;
        deps.commandManager = &commands;
        controller.rebind(deps);
        bus.subscribe<mesh::AlignmentOperationCompletedEvent>(
            [this](mesh::AlignmentOperationCompletedEvent&) { ++alignments; });
        bus.subscribe<viewport::HeadMarkerRequestedEvent>(
            [this](viewport::HeadMarkerRequestedEvent& e) { requestedTypes.push_back(e.markerType); });
        bus.subscribe<workspace::HeadMarkersResetEvent>([this](workspace::HeadMarkersResetEvent&) { ++resets; });
    }

    // Puts the landmarks where they lie on the moved scan, as marker types 3 (left ear), 4 (right
    // ear) and 5 (nasion).
    void placeAllLandmarks()
    {
        // The first entry has to spell out the pair type: the element type is deduced from it, and
        // the bare braces after it could not supply one.
        for (const auto& [type, point] :
             {std::pair<int, std::array<double, 3>>{3, kLeftEar}, {4, kRightEar}, {5, kNasion}}) {
            const std::array<double, 3> p = moved(motion, point);
            mesh::placeHeadMarker(*meshes.headMarkerHandler(), type, p[0], p[1], p[2]);
        }
    }
    // Looked up on each call, so a check after an align or an undo reads the surface stored at
    // that moment.
    vtkPolyData* head() const { return meshes.meshHandler()->getMesh("default")->polyData; }
    tools::headanalysis::HeadAlignmentHandler* handler() const
    {
        return container.getTool<tools::headanalysis::HeadAlignmentHandler>(core::ToolHeadAlignment);
    }

    const std::array<double, 16> motion = test::rigidMotion(23.0, -12.0, 31.0, 14.0, -37.5, 120.0);
    vtkSmartPointer<vtkPolyData> canonical;
    // Declared ahead of the command manager, container and tool manager, which are constructed
    // with its address and destroyed before it.
    core::EventBus bus;
    core::CommandManager commands{&bus};
    mesh::MeshModule meshes;
    workspace::ToolContainer container{&bus, nullptr, workspace::makeProductFlags(""),
                                       tools::headanalysis::headToolRecipes()};
    // The lookup returns null for every id, so the manager has no handler to reach through it;
    // tests get the handler from the container instead.
    workspace::ToolManager tools{workspace::ToolManager::ToolLookup([](core::ToolId) { return nullptr; }), &bus};
    ControllerDeps deps;
    HeadClinicalController controller;
    int alignments = 0;
    int resets = 0;
    std::vector<int> requestedTypes;
};

} // namespace

TEST_F(AlignmentActions, AnAlignRequestFitsTheMovedHeadToItsLandmarkFrame)
{
    ASSERT_NE(handler(), nullptr);
    placeAllLandmarks();
    controller.onHeadAlignmentRequested(true);
    EXPECT_EQ(tools.activeTool(), core::ToolHeadAlignment);
    EXPECT_TRUE(handler()->isActive());
    EXPECT_EQ(alignments, 1);
    // The 0.3 mm surface noise does not count against this limit, because the stored scan is a
    // copy that carries the same noise as `canonical`.
    EXPECT_LT(test::largestPointDistance(head(), canonical), 0.1);
    // One undoable step: undo puts the scan back where it was.
    commands.undo();
    EXPECT_LT(test::largestPointDistance(head(), test::transformedCopy(canonical, motion)), 1e-6);
    // The landmarks came back with the scan, so aligning again turns it again.
    controller.onHeadAlignmentRequested(true);
    EXPECT_EQ(alignments, 2);
    EXPECT_LT(test::largestPointDistance(head(), canonical), 0.1);
}

TEST_F(AlignmentActions, FewerThanThreeLandmarksAlignNothing)
{
    const std::array<double, 3> p = moved(motion, kLeftEar);
    mesh::placeHeadMarker(*meshes.headMarkerHandler(), 3, p[0], p[1], p[2]);
    // A deep copy is needed because head() points at the live surface, which would otherwise be
    // compared with itself.
    vtkNew<vtkPolyData> before;
    before->DeepCopy(head());
    controller.performHeadAlignment();
    // The tool is switched on even though a single landmark is too few to align.
    EXPECT_EQ(tools.activeTool(), core::ToolHeadAlignment);
    EXPECT_EQ(alignments, 0);
    EXPECT_LT(test::largestPointDistance(head(), before), 1e-12);
}

TEST_F(AlignmentActions, AfterAReplayTheNextAutomaticAlignmentIsSkippedButAnExplicitOneRuns)
{
    placeAllLandmarks();
    // The flag is used up by the one call it suppresses, so it has to be set again for the
    // explicit request below.
    controller.skipNextAlignment = true;
    controller.performHeadAlignment();
    EXPECT_EQ(alignments, 0);
    EXPECT_FALSE(controller.skipNextAlignment);

    controller.skipNextAlignment = true;
    controller.onHeadAlignmentRequested(true);
    EXPECT_EQ(alignments, 1);
}

TEST_F(AlignmentActions, AutomaticAlignmentAfterThePlacedMarkerNeedsTheToolStillActive)
{
    placeAllLandmarks();
    controller.autoAlignEnabled = true;
    tools.setActiveTool(core::ToolHeadAlignment);
    controller.onHeadMarkerPlaced(5);
    // Placing the marker only schedules the alignment: nothing has run when the call returns, and
    // the wait below lets it happen.
    EXPECT_EQ(alignments, 0);
    ASSERT_TRUE(test::waitUntil([this]() { return alignments == 1; }, 30000));

    controller.onHeadMarkerPlaced(5);
    tools.setActiveTool(core::ToolHeadSlices);
    // The condition never holds, so this waits out the full 300 ms and gives an alignment left
    // over from the second marker time to be counted.
    test::waitUntil([]() { return false; }, 300);
    EXPECT_EQ(alignments, 1);
}

TEST_F(AlignmentActions, AMarkerRequestIsAnnouncedAndBecomesTheNextPlacedType)
{
    controller.onHeadMarkerRequested(4);
    controller.onHeadMarkerRequested(6);
    EXPECT_EQ(requestedTypes, (std::vector<int>{4, 6}));
    // Every request is announced, but the handler keeps only the newest type: 6 replaces 4
    // although no marker was placed in between.
    EXPECT_EQ(handler()->pendingHeadMarkerType(), 6);
    controller.onHeadMarkerRequested(5);
    EXPECT_EQ(handler()->pendingHeadMarkerType(), 5);
}

TEST_F(AlignmentActions, ResettingMarkersEmptiesThemAndIsAnnouncedEvenWhenThereWereNone)
{
    controller.onResetMarkersRequested();
    EXPECT_EQ(resets, 1);
    placeAllLandmarks();
    controller.onResetMarkersRequested();
    EXPECT_TRUE(meshes.headMarkerHandler()->markers.empty());
    EXPECT_EQ(resets, 2);
}

TEST(HeadMarkerSizing, SpheresAndCubesKeepTheirCentres)
{
    mesh::HeadMarkerHandler markers;
    mesh::placeHeadMarker(markers, 3, 10.0, -5.0, 40.0);
    mesh::placeHeadMarker(markers, 4, -30.0, 2.0, 7.0);
    // Only the shape field changes here, so the resize below is checked for one sphere and one
    // cube.
    markers.markers[1]->shape = mesh::Marker::kCube;
    mesh::setMarkerSize(markers, 4.0);
    EXPECT_DOUBLE_EQ(markers.markerRadius, 4.0);
    // One size serves both shapes: it is the sphere's radius and half the cube's edge. The second
    // marker, centred at x = -30, must therefore span -34 to -26.
    const struct {
        double centre[3];
        double halfExtent;
    } expected[] = {{{10.0, -5.0, 40.0}, 4.0}, {{-30.0, 2.0, 7.0}, 4.0}};
    for (int i = 0; i < 2; ++i) {
        double bounds[6];
        markers.markers[static_cast<size_t>(i)]->mesh->polyData->GetBounds(bounds);
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(0.5 * (bounds[2 * axis] + bounds[2 * axis + 1]), expected[i].centre[axis], 1e-5);
            // A sphere made of flat polygons can fall slightly short of its radius along an axis,
            // hence a looser tolerance than for the centre.
            EXPECT_NEAR(0.5 * (bounds[2 * axis + 1] - bounds[2 * axis]), expected[i].halfExtent, 0.05);
        }
        EXPECT_DOUBLE_EQ(markers.markers[static_cast<size_t>(i)]->radius, 4.0);
    }
}
