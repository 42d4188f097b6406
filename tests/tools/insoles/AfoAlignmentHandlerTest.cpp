/*
 * Drives the alignment handler the way its panel and viewport would: pick, clear and apply
 * requests go out on an event bus, and the results are read back from recorded events, the
 * renderer's actors and the working mesh. A request arms one of three landmarks, a click fills the
 * armed one, and an apply either lays the scan on the floor or refuses with a message. The fixture
 * owns the bus, mesh workspace, undo history and renderer that the handler works on. Since event
 * order is part of what is checked, tests empty the log just before the apply they examine.
 */
#include "tools/insoles/AfoAlignmentHandler.h"

#include "core/commands/CommandManager.h"
#include "core/i18n/Lang.h"
#include "mesh/commands/CommandTestSupport.h"
#include "support/FootTestMeshes.h"
#include "tools/MeshEditEvents.h"
#include "tools/WorkingMeshExchange.h"
#include "tools/insoles/AfoAlignEvents.h"
#include "tools/insoles/InsolesEvents.h"
#include "viewport/InputEvents.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkMatrix4x4.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>
#include <vtkTransform.h>

#include <cmath>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::tools::insoles;
using namespace fendral::geometry::insoles;
using core::Vec3;

namespace {

// Expected messages go through the language lookup, so the tests compare keys and do not depend on
// the wording.
std::string afoText(const char* key)
{
    return core::Lang::s(key).toStdString();
}

class AfoAlignmentHandlerTest : public ::testing::Test {
protected:
    // The two recorders subscribe in the initializer list, before the handler exists, so they also
    // catch anything it publishes during setup. The ordered log subscribes last and starts empty.
    AfoAlignmentHandlerTest()
        : foot(insoletest::footSlab())
        , workspace(foot.mesh, events.bus.get())
        , renderer(vtkSmartPointer<vtkRenderer>::New())
        , states(events.record<AfoAlignStateChangedEvent>())
        , pending(events.record<AfoAlignPendingEvent>())
    {
        FootToolDeps deps;
        deps.bus = events.bus.get();
        deps.commandManager = &history;
        deps.meshModule = &workspace.module;
        deps.sceneView = &workspace.scene;
        // The lambda holds a raw pointer; the renderer member keeps the object alive, and it
        // outlives the handler because it is declared earlier.
        vtkRenderer* shown = renderer;
        deps.mainRenderer = [shown]() { return shown; };
        handler = std::make_unique<AfoAlignmentHandler>(deps);
        handler->subscribeEvents();
        handler->setStrategyForProduct("AFO");
        // Everything the panel hears, in order.
        const auto note = [this](const char* name) { return [this, name](auto&) { heard.push_back(name); }; };
        events.bus->subscribe<AfoAlignPendingEvent>(note("pending"));
        events.bus->subscribe<tools::DefaultMeshSurfaceReplacedEvent>(note("replaced"));
        events.bus->subscribe<AfoAlignAppliedEvent>(note("applied"));
        events.bus->subscribe<FootLandmarksSharedEvent>([this](FootLandmarksSharedEvent& e) {
            heard.push_back("shared");
            shared.push_back(e);
        });
        events.bus->subscribe<AfoAlignStateChangedEvent>(note("state"));
    }

    template <typename E> void send(E event = E{}) { events.bus->publish(std::move(event)); }

    // The event carries only a position, so the landmark it sets is whichever one is pending at
    // that moment.
    void pick(const Vec3& p)
    {
        viewport::AfoAlignPointPickedEvent picked;
        picked.position = {p[0], p[1], p[2]};
        picked.cellId = -1;
        send(picked);
    }

    // A tilted, moved copy of the slab as the working mesh; the landmarks move with it.
    void tiltTheScan()
    {
        // By VTK's default pre-multiply order, points are translated first and then rotated by 50
        // degrees. Call this once per test: foot.mesh itself stays untilted while the landmarks
        // are overwritten, so a second call would move them twice but the mesh once.
        auto move = vtkSmartPointer<vtkTransform>::New();
        move->RotateWXYZ(50.0, 0.3, 1.0, 0.2);
        move->Translate(-40.0, 25.0, 120.0);
        tools::installWorkingSurface(*workspace.working(), insoletest::transformed(foot.mesh, move), &workspace.scene,
                                     events.bus.get());
        foot.heel = insoletest::apply(move, foot.heel);
        foot.firstMetatarsal = insoletest::apply(move, foot.firstMetatarsal);
        foot.fifthMetatarsal = insoletest::apply(move, foot.fifthMetatarsal);
    }

    // Only the first point is requested; each pick then arms the next missing one. The picks must
    // therefore follow the index order 0, 1, 2, with the heel last.
    void pickAllThree()
    {
        send(AfoAlignPickPointRequestedEvent{0});
        pick(foot.firstMetatarsal);
        pick(foot.fifthMetatarsal);
        pick(foot.heel);
    }

    // Counts every actor in the renderer, so adding any other actor to it in a test would upset
    // the marker counts.
    std::size_t markersShown() const { return static_cast<std::size_t>(renderer->GetActors()->GetNumberOfItems()); }

    // Declaration order matters: the workspace is built from the foot and the bus, and the handler
    // comes last so that it is destroyed before everything it points to.
    commandtest::TestBus events;
    insoletest::FootSlab foot;
    commandtest::Workspace workspace;
    core::CommandManager history{events.bus.get()};
    vtkSmartPointer<vtkRenderer> renderer;
    std::shared_ptr<std::vector<AfoAlignStateChangedEvent>> states;
    std::shared_ptr<std::vector<AfoAlignPendingEvent>> pending;
    std::vector<std::string> heard;
    std::vector<FootLandmarksSharedEvent> shared;
    std::unique_ptr<AfoAlignmentHandler> handler;
};

} // namespace

TEST_F(AfoAlignmentHandlerTest, PicksArmTheNextMissingPoint)
{
    struct Case {
        const char* name;
        int requested;
        int armed;
    };
    // The heel case has to stay last, because the pick after the loop relies on point 2 still
    // being armed.
    for (const Case& c :
         {Case{"point 5 arms the first", 5, 0}, Case{"-1 arms the first", -1, 0}, Case{"the heel", 2, 2}}) {
        SCOPED_TRACE(c.name);
        send(AfoAlignPickPointRequestedEvent{c.requested});
        EXPECT_EQ(handler->pendingPoint(), c.armed);
        EXPECT_EQ(pending->back().point, c.armed);
    }
    pick(foot.heel);
    EXPECT_EQ(handler->pendingPoint(), 0) << "the heel first arms the first metatarsal";
    pick(foot.firstMetatarsal);
    pick(foot.fifthMetatarsal);
    EXPECT_EQ(handler->pendingPoint(), -1);
    EXPECT_EQ(markersShown(), 3u);
    EXPECT_TRUE(states->back().ready);

    // Re-picking one point replaces its marker only.
    send(AfoAlignPickPointRequestedEvent{1});
    pick({30.0, 160.0, 0.0});
    EXPECT_EQ(markersShown(), 3u);
    EXPECT_EQ(handler->pendingPoint(), -1);

    // A click with nothing pending is left alone.
    const std::size_t said = states->size();
    pick(foot.heel);
    EXPECT_EQ(states->size(), said);
}

TEST_F(AfoAlignmentHandlerTest, AppliedAlignmentPutsThePointsOnTheFloorAnnouncesInOrderAndUndoes)
{
    tiltTheScan();
    // Taken after the tilt, since the tilted scan is what undo has to bring back.
    const std::vector<double> scan = workspace.workingPoints();
    pickAllThree();
    heard.clear();
    send(AfoAlignApplyRequestedEvent{});

    const std::vector<std::string> expected = {"pending", "replaced", "applied", "shared", "state"};
    EXPECT_EQ(heard, expected);
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_TRUE(shared[0].valid);
    EXPECT_FALSE(shared[0].fromInsoles);
    for (const Vec3& p : {shared[0].firstMetatarsal, shared[0].fifthMetatarsal, shared[0].heel}) {
        EXPECT_NEAR(p[2], 0.0, 1e-9);
    }
    EXPECT_GT(shared[0].firstMetatarsal[1], shared[0].heel[1]) << "forefoot towards +Y";
    // Success drops the picks and their markers, whereas a refusal keeps them.
    EXPECT_EQ(states->back().placed, 0);
    EXPECT_EQ(states->back().message, afoText("ort_afo_align_done"));
    EXPECT_EQ(markersShown(), 0u);
    // The working mesh's own sole lies on z = 0 too (the slab's sole is flat).
    double b[6];
    workspace.working()->polyData->GetBounds(b);
    EXPECT_NEAR(b[4], 0.0, 1e-6);

    // The points are compared exactly, so an undo that rotated them back with rounding error would
    // fail here.
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(workspace.workingPoints(), scan);
}

// Align turned the view to the side from 1.5 diagonals of the aligned scan, where a 30 degree
// view cuts off the leg of an AFO scan; it now steps back until the whole scan is in view.
TEST_F(AfoAlignmentHandlerTest, AfterAlignTheWholeScanWithItsLegIsInView)
{
    // The foot slab's outline 400 mm tall: a foot with its lower leg.
    foot.mesh = fendral::corpus::closedPrism(fendral::corpus::footOutline(60), 400.0, 80);
    // The workspace was built from the original slab; the tilt is what installs the taller mesh,
    // so it has to follow the swap.
    tiltTheScan();
    pickAllThree();
    send(AfoAlignApplyRequestedEvent{});
    ASSERT_EQ(states->back().message, afoText("ort_afo_align_done"));

    vtkCamera* camera = renderer->GetActiveCamera();
    double direction[3];
    camera->GetDirectionOfProjection(direction);
    EXPECT_NEAR(direction[1], -1.0, 1e-9) << "seen from the side, along -y";
    double up[3];
    camera->GetViewUp(up);
    EXPECT_NEAR(up[2], 1.0, 1e-9);
    // Every corner of the scan's box lies inside the view's cone (its narrower, vertical angle).
    double b[6];
    workspace.working()->polyData->GetBounds(b);
    vtkMatrix4x4* view = camera->GetViewTransformMatrix();
    // Tangent of half the view angle: the largest sideways offset per unit of depth that is still
    // in view. At 30 degrees it is about 0.268, so a corner 1000 mm away may lie up to 268 mm off
    // the axis.
    const double reach = std::tan(0.5 * camera->GetViewAngle() * 3.14159265358979323846 / 180.0);
    for (int corner = 0; corner < 8; ++corner) {
        // The three bits of the corner number choose min or max in x, y and z. Corner 5 (binary
        // 101) takes b[1], b[2] and b[5]: x max, y min, z max.
        const double world[4] = {b[corner & 1], b[2 + ((corner >> 1) & 1)], b[4 + ((corner >> 2) & 1)], 1.0};
        double eye[4];
        view->MultiplyPoint(world, eye);
        // In view coordinates the camera looks along -z, so a visible corner has negative z.
        // Stopping here also keeps the divisions below from using a zero or negative depth.
        ASSERT_LT(eye[2], 0.0) << "corner " << corner << " in front of the camera";
        EXPECT_LE(std::abs(eye[0]) / -eye[2], reach) << "corner " << corner;
        EXPECT_LE(std::abs(eye[1]) / -eye[2], reach) << "corner " << corner;
    }
}

TEST_F(AfoAlignmentHandlerTest, RefusalsKeepThePicksAndAnnounceNoSuccess)
{
    struct Case {
        const char* name;
        const char* product;
        int picks;
        bool collinear;
        bool holdHistory;
        const char* key;
    };
    const Case cases[] = {
        {"two points", "AFO", 2, false, false, "ort_afo_align_pick_all_first"},
        {"another product", "Lower Extremity", 3, false, false, "ort_afo_align_no_strategy"},
        {"collinear picks", "Insoles", 3, true, false, "ort_afo_align_collinear"},
        {"a busy history", "AFO", 3, false, true, "ort_afo_align_history_busy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A refused apply leaves its picks in place, so each case has to clear those of the one
        // before.
        send(AfoAlignClearRequestedEvent{});
        handler->setStrategyForProduct(c.product);
        const std::vector<double> scan = workspace.workingPoints();
        // The collinear picks are (-30, 175), (0, 170) and (30, 165), each a step of (30, -5) from
        // the last, so they span no plane.
        const Vec3 spots[3] = {foot.firstMetatarsal, c.collinear ? Vec3{0.0, 170.0, 0.0} : foot.fifthMetatarsal,
                               c.collinear ? Vec3{30.0, 165.0, 0.0} : foot.heel};
        const Vec3 first = c.collinear ? Vec3{-30.0, 175.0, 0.0} : spots[0];
        send(AfoAlignPickPointRequestedEvent{0});
        for (int i = 0; i < c.picks; ++i) {
            pick(i == 0 ? first : spots[i]);
        }
        // Declared outside the if so that an acquired hold lasts through the apply request;
        // inside, it would be destroyed before the request was sent.
        core::CommandManager::AsyncJobHold hold;
        if (c.holdHistory) {
            hold = core::CommandManager::AsyncJobHold::tryAcquire(history);
            ASSERT_TRUE(hold);
        }
        heard.clear();
        shared.clear();
        send(AfoAlignApplyRequestedEvent{});
        EXPECT_EQ(states->back().message, afoText(c.key));
        EXPECT_EQ(states->back().placed, c.picks) << "the picks stay";
        EXPECT_EQ(markersShown(), static_cast<std::size_t>(c.picks));
        EXPECT_TRUE(shared.empty());
        EXPECT_EQ(std::count(heard.begin(), heard.end(), std::string("applied")), 0);
        EXPECT_EQ(std::count(heard.begin(), heard.end(), std::string("replaced")), 0);
        EXPECT_EQ(workspace.workingPoints(), scan);
    }
}

TEST_F(AfoAlignmentHandlerTest, AGoneHandlerHearsNothing)
{
    // The bus outlives the handler here, so destruction must end its subscriptions. The state
    // recorder is still listening and would show any reaction.
    handler.reset();
    send(AfoAlignPickPointRequestedEvent{0});
    pick(foot.heel);
    send(AfoAlignApplyRequestedEvent{});
    EXPECT_TRUE(states->empty());
}
