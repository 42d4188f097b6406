/*
 * Tests the matrix that lays a foot on the plane z = 0 from three landmarks and the body's
 * centroid, then the handler that applies such an alignment to the working mesh. Feet are
 * generated as left or right and in several tilted positions, with the landmarks carried through
 * the same transform as the mesh. The matrix test works on points alone; the handler test goes
 * through events, markers and the undo history.
 */
#include "tools/insoles/SoleAlignment.h"

#include "FootTestMeshes.h"
#include "core/commands/CommandManager.h"
#include "mesh/MarkerHandler.h"
#include "mesh/MeshEvents.h"
#include "mesh/commands/CommandTestSupport.h"
#include "tools/MeshEditEvents.h"
#include "tools/insoles/InsolesEvents.h"
#include "tools/insoles/InsolesRegionSelectionHandler.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>
#include <vtkTransform.h>

using namespace fendral;
using namespace fendral::tools::insoles;
using core::Vec3;

namespace {

struct PlacedFoot {
    vtkSmartPointer<vtkPolyData> mesh;
    Vec3 heel, first, fifth;
};

// The corpus foot (a right foot) or its mirror image (a left foot), moved and turned at random.
PlacedFoot placedFoot(bool left, unsigned seed)
{
    insoletest::FootSlab slab = insoletest::footSlab(40, 10);
    auto mirror = vtkSmartPointer<vtkTransform>::New();
    mirror->Scale(left ? -1.0 : 1.0, 1.0, 1.0);
    auto move = vtkSmartPointer<vtkTransform>::New();
    // Makes the steps act in the order written: mirror, turns, shift. With VTK's default order the
    // shift would act first and the mirror last.
    move->PostMultiply();
    move->Concatenate(mirror);
    move->RotateX(17.0 + seed * 31 % 140);
    move->RotateY(-40.0 + seed * 7 % 80);
    move->RotateZ(seed * 53 % 360);
    move->Translate(12.0 * seed, -30.0, 7.0);
    return {insoletest::transformed(slab.mesh, move), insoletest::apply(move, slab.heel),
            insoletest::apply(move, slab.firstMetatarsal), insoletest::apply(move, slab.fifthMetatarsal)};
}

// The plain average of the vertices, not weighted by area. The mesh needs at least one point,
// since the sum is divided by the count.
Vec3 centroid(vtkPolyData* mesh)
{
    Vec3 sum{0, 0, 0};
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        // VTK may reuse the buffer behind this pointer on the next call, so the values are copied
        // out at once.
        const double* p = mesh->GetPoint(i);
        sum = sum + Vec3{p[0], p[1], p[2]};
    }
    return sum * (1.0 / mesh->GetNumberOfPoints());
}

} // namespace

// Mirroring a foot reverses the turning sense of heel, first and fifth metatarsal, so a plane
// normal taken from those three points alone would flip between left and right. The 16
// combinations of side, seed and invert check that the result doesn't.
TEST(SoleAlignmentTest, LeftAndRightFeetComeOutTheSameWayUp)
{
    for (const bool left : {false, true}) {
        for (unsigned seed = 1; seed <= 4; ++seed) {
            for (const bool invert : {false, true}) {
                SCOPED_TRACE(std::string(left ? "left " : "right ") + std::to_string(seed) + (invert ? " invert" : ""));
                const PlacedFoot foot = placedFoot(left, seed);
                const Vec3 c = centroid(foot.mesh);
                const std::optional<Matrix4> m = soleAlignmentMatrix(foot.heel, foot.first, foot.fifth, c, c, invert);
                ASSERT_TRUE(m);
                const Vec3 h = transformPoint(*m, foot.heel);
                const Vec3 f = transformPoint(*m, foot.first);
                const Vec3 l = transformPoint(*m, foot.fifth);
                EXPECT_NEAR(h[2], 0.0, 1e-9);
                EXPECT_NEAR(f[2], 0.0, 1e-9);
                EXPECT_NEAR(l[2], 0.0, 1e-9);
                // Without invert s is -1: the centroid is expected at z = 30, give or take 10, and
                // the forefoot points along -y. With invert both signs change.
                const double s = invert ? 1.0 : -1.0;
                // The foot (60 mm tall) lies above the plane after apply, below after invert.
                EXPECT_NEAR(transformPoint(*m, c)[2], -s * 30.0, 10.0);
                Vec3 d = (f + l) * 0.5 - h;
                core::normalizeInPlace(d);
                // The vector has length 1, so a y of plus or minus 1 leaves practically nothing
                // for x and z; one check fixes the whole direction.
                EXPECT_NEAR(d[1], s, 1e-9) << "heel to forefoot along " << s << " y";
                // Feeding the aligned points back in must give the identity matrix, so a repeated
                // apply doesn't make the foot drift.
                const std::optional<Matrix4> again =
                    soleAlignmentMatrix(h, f, l, transformPoint(*m, c), transformPoint(*m, c), invert);
                ASSERT_TRUE(again);
                const Matrix4 id = identityMatrix4();
                for (int k = 0; k < 16; ++k) {
                    EXPECT_NEAR((*again)[k], id[k], 1e-9) << "aligning again changes nothing";
                }
            }
        }
    }
    // The three landmarks lie on one line and define no plane, so no matrix is returned.
    EXPECT_FALSE(soleAlignmentMatrix({0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {0, 0, 5}, {0, 0, 5}, false));
}

namespace {

// Uses the left foot with seed 3, so the handler starts from a strongly tilted mesh and cannot
// pass by leaving it where it is.
class InsolesRegionSelectionHandlerTest : public ::testing::Test {
protected:
    InsolesRegionSelectionHandlerTest()
        : foot(placedFoot(true, 3))
        , workspace(foot.mesh, events.bus.get())
        , replaced(events.record<tools::DefaultMeshSurfaceReplacedEvent>())
    {
        InsolesRegionSelectionHandlerDeps deps;
        deps.bus = events.bus.get();
        deps.commandManager = &history;
        deps.meshModule = &workspace.module;
        deps.sceneView = &workspace.scene;
        handler = std::make_unique<InsolesRegionSelectionHandler>(deps);
        handler->subscribeEvents();
    }

    void mark(const char* region, const Vec3& p)
    {
        events.bus->publish(SelectedInsolesRegionEvent{region});
        events.bus->publish(mesh::InsolesRegionSelectionMarkerRequestedEvent{p[0], p[1], p[2], 4.0});
    }

    commandtest::TestBus events;
    PlacedFoot foot;
    commandtest::Workspace workspace;
    core::CommandManager history{events.bus.get()};
    std::shared_ptr<std::vector<tools::DefaultMeshSurfaceReplacedEvent>> replaced;
    std::unique_ptr<InsolesRegionSelectionHandler> handler;
};

} // namespace

TEST_F(InsolesRegionSelectionHandlerTest, AlignmentIsOneUndoableReplacementAndTheMarkersFollowIt)
{
    // Sent without a region selection before it, so it must be dropped and leave no marker.
    events.bus->publish(mesh::InsolesRegionSelectionMarkerRequestedEvent{1, 2, 3, 4});
    EXPECT_EQ(workspace.module.secondMarkerHandler()->markers.size(), 0u) << "no region chosen yet";
    mark("heel", {0, 0, 0});
    mark("heel", foot.heel);
    mark("firstMetatarsal", foot.first);
    mark("fifthMetatarsal", foot.fifth);
    EXPECT_EQ(workspace.module.secondMarkerHandler()->markers.size(), 3u) << "a second heel replaces the first";
    EXPECT_EQ(handler->regions()[0].position, (std::array<double, 3>{foot.heel[0], foot.heel[1], foot.heel[2]}));

    const std::vector<double> before = workspace.workingPoints();
    const std::size_t recorded = history.undoStack().size();
    // The flag is false, the case in which the foot ends up above the plane, as the centroid check
    // below expects.
    events.bus->publish(ApplyInsolesRegionSelectionRequestedEvent{false});
    ASSERT_EQ(history.undoStack().size(), recorded + 1);
    EXPECT_EQ(replaced->size(), 1u);
    double meanZ = 0.0;
    for (const InsolesRegionMarker& r : handler->regions()) {
        meanZ += r.position[2] / 3.0;
    }
    EXPECT_NEAR(meanZ, 0.0, 1e-9);
    EXPECT_GT(centroid(workspace.working()->polyData)[2], 10.0) << "the left foot stands on the plane";

    history.undo();
    // The mesh has to come back with identical coordinates, while the heel marker is allowed a
    // rounding error of 1e-9.
    EXPECT_EQ(workspace.workingPoints(), before);
    EXPECT_NEAR(handler->regions()[0].position[0], foot.heel[0], 1e-9);
    EXPECT_EQ(replaced->size(), 2u);
}
