/*
 * Drives the landmark handler mainly through events on a test bus, then checks the events it
 * publishes, the landmark store, the working mesh and the undo stack. The fixture connects
 * handler, store, command history and scene to that one bus, and recorders keep the published
 * events so that a test can read the last one. The usual path is a step event, a landmark request,
 * picks on the foot slab and an align request. Assertions come straight after each publish, so the
 * tests depend on the bus delivering before publish returns.
 */
#include "tools/insoles/InsolesLandmarkHandler.h"

#include "core/commands/CommandManager.h"
#include "core/i18n/Lang.h"
#include "core/tools/ToolEvents.h"
#include "geometry/insoles/InsolesToolIds.h"
#include "mesh/commands/CommandTestSupport.h"
#include "support/FootTestMeshes.h"
#include "tools/WorkingMeshExchange.h"
#include "tools/insoles/FootLandmarkStore.h"
#include "tools/insoles/InsolesEvents.h"
#include "viewport/InputEvents.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkLinearTransform.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>
#include <vtkTransform.h>

using namespace fendral;
using namespace fendral::tools::insoles;
using namespace fendral::geometry::insoles;
using core::Vec3;

namespace {

// Expected texts are looked up by key instead of being spelled out, so the comparisons don't
// depend on the wording of the loaded language.
std::string lang(const char* key)
{
    return core::Lang::s(key).toStdString();
}

// Members are built in declaration order and destroyed in reverse. The bus comes first because the
// others take it, and the handler comes last so that it goes before the store, history, workspace
// and renderer it points to.
class InsolesLandmarkHandlerTest : public ::testing::Test {
protected:
    InsolesLandmarkHandlerTest()
        : foot(insoletest::footSlab())
        , workspace(foot.mesh, events.bus.get())
        , store(workspace.module, *events.bus)
        , renderer(vtkSmartPointer<vtkRenderer>::New())
        , states(events.record<InsolesAlignStateChangedEvent>())
        , measurements(events.record<InsolesMeasurementsUpdatedEvent>())
        , shared(events.record<FootLandmarksSharedEvent>())
        , tools(events.record<core::ActiveToolChangedEvent>())
    {
        store.subscribeEvents();
        InsolesLandmarkHandlerDeps deps;
        deps.bus = events.bus.get();
        deps.commandManager = &history;
        deps.meshModule = &workspace.module;
        deps.sceneView = &workspace.scene;
        deps.store = &store;
        // The lambda captures a plain pointer and holds no reference of its own; the fixture's
        // smart pointer keeps the renderer alive for as long as the handler can ask for it.
        vtkRenderer* shown = renderer;
        deps.mainRenderer = [shown]() { return shown; };
        handler = std::make_unique<InsolesLandmarkHandler>(deps);
        handler->subscribeEvents();
    }

    template <typename E> void send(E event = E{}) { events.bus->publish(std::move(event)); }

    // Sends a click with a position but no real cell. Which landmark it sets depends on the one
    // armed at that moment, so a request or an earlier pick has to come first.
    void pick(const Vec3& p)
    {
        viewport::AfoAlignPointPickedEvent picked;
        picked.position = {p[0], p[1], p[2]};
        picked.cellId = -1;
        send(picked);
    }

    // Requests only the heel. The next two picks rely on the handler arming the first and then the
    // fifth metatarsal by itself, so their order matters. Leaves the alignment step active with
    // nothing armed.
    void placeRequired()
    {
        send(InsolesLandmarkStepActiveEvent{true, false});
        send(InsolesLandmarkPickRequestedEvent{LandmarkHeel});
        pick(foot.heel);
        pick(foot.firstMetatarsal);
        pick(foot.fifthMetatarsal);
        // A fatal assertion in a helper returns from the helper only; the calling test still runs
        // on.
        ASSERT_EQ(store.requiredLandmarkCount(), 3);
    }

    commandtest::TestBus events;
    insoletest::FootSlab foot;
    commandtest::Workspace workspace;
    FootLandmarkStore store;
    core::CommandManager history{events.bus.get()};
    vtkSmartPointer<vtkRenderer> renderer;
    std::shared_ptr<std::vector<InsolesAlignStateChangedEvent>> states;
    std::shared_ptr<std::vector<InsolesMeasurementsUpdatedEvent>> measurements;
    std::shared_ptr<std::vector<FootLandmarksSharedEvent>> shared;
    std::shared_ptr<std::vector<core::ActiveToolChangedEvent>> tools;
    std::unique_ptr<InsolesLandmarkHandler> handler;
};

} // namespace

// Every landmark in a case is requested explicitly, so the arming under test is only what remains
// after the last pick. For picks 0, 1, 2 that is -1 with the optional section closed, but 7 with
// it open.
TEST_F(InsolesLandmarkHandlerTest, PicksArmTheNextLandmarkInTheAlignmentStep)
{
    struct Case {
        const char* name;
        bool alignStep;
        bool optionalOpen;
        std::vector<int> picks;
        int armedAfter;
    };
    const Case cases[] = {
        {"heel arms the first metatarsal", true, false, {0}, 1},
        {"all three required: none armed", true, false, {0, 1, 2}, -1},
        {"optional open: medial malleolus next", true, true, {0, 1, 2}, 7},
        {"then the lateral one", true, true, {0, 1, 2, 7}, 8},
        {"an optional landmark never arms another", true, true, {4}, -1},
        {"malleolus with the optional section closed", true, false, {7}, -1},
        {"outside the alignment step nothing is armed", false, false, {0}, -1},
    };
    // Indexed by landmark number, so the order must match the numbers used in the picks above:
    // entry 0 is the heel, entries 7 and 8 are the two malleoli.
    const Vec3 spots[9] = {foot.heel,     foot.firstMetatarsal, foot.fifthMetatarsal, {0, 0, 30},  {-30, 100, 30},
                           {40, 100, 30}, {0, 240, 60},         {-25, 30, 55},        {25, 30, 55}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One handler and one store serve all the cases. Clearing the store and sending both flags
        // again keeps a case from inheriting landmarks or an open optional section from the one
        // before.
        store.clear();
        send(InsolesLandmarkStepActiveEvent{c.alignStep, !c.alignStep});
        send(InsolesOptionalLandmarksToggledEvent{c.optionalOpen});
        for (const int landmark : c.picks) {
            send(InsolesLandmarkPickRequestedEvent{landmark});
            pick(spots[landmark]);
            // This holds for the last case too: outside the alignment step a requested landmark is
            // still stored, only the automatic move to the next one is missing.
            EXPECT_TRUE(store.hasLandmark(landmark));
        }
        EXPECT_EQ(handler->pendingLandmark(), c.armedAfter);
    }
    EXPECT_EQ(tools->back().toolId, core::ToolInsolesLandmarks) << "a chip switches the view to landmark picks";

    // A click with nothing armed changes nothing and says nothing.
    const std::size_t before = states->size();
    pick(foot.heel);
    EXPECT_EQ(states->size(), before);
}

// Covers the refusals before alignment, the alignment of a tilted scan, a rearfoot turn on top of
// it, and two undos back to the start.
TEST_F(InsolesLandmarkHandlerTest, AlignPutsTheLandmarksOnTheFloorAndUndoBringsEverythingBack)
{
    send(InsolesFlipRequestedEvent{});
    EXPECT_EQ(states->back().status, lang("ins_lm_align_first"));
    send(InsolesAlignRequestedEvent{});
    EXPECT_EQ(states->back().status, lang("ins_lm_need_required"));

    // A tilted, moved scan.
    auto move = vtkSmartPointer<vtkTransform>::New();
    // VTK transforms pre-multiply by default, so the call made last acts first: points are
    // shifted, then turned by 70 degrees. The three landmarks go through the same transform below,
    // otherwise the picks would miss the moved scan.
    move->RotateWXYZ(70.0, 1.0, 0.4, 0.2);
    move->Translate(30.0, -20.0, 200.0);
    tools::installWorkingSurface(*workspace.working(), insoletest::transformed(foot.mesh, move), &workspace.scene,
                                 events.bus.get());
    foot.heel = insoletest::apply(move, foot.heel);
    foot.firstMetatarsal = insoletest::apply(move, foot.firstMetatarsal);
    foot.fifthMetatarsal = insoletest::apply(move, foot.fifthMetatarsal);
    placeRequired();
    // Taken after the scan was moved and before it is aligned, so this is the state the second
    // undo has to bring back.
    const std::vector<double> scanPoints = workspace.workingPoints();

    send(InsolesAlignRequestedEvent{});
    ASSERT_TRUE(store.footPose().aligned);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR((*store.landmarkPosition(i))[2], 0.0, 1e-9) << i;
    }
    EXPECT_EQ(states->back().status, lang("ins_lm_aligned"));
    EXPECT_TRUE(states->back().aligned);
    EXPECT_TRUE(shared->back().valid);
    EXPECT_TRUE(shared->back().fromInsoles);
    // The width is optional, so its presence is asserted before it is dereferenced below.
    ASSERT_TRUE(measurements->back().measurements.metatarsalWidth);
    // The scan was moved with its landmarks: the forefoot's width through the heads is the slab's.
    const double ball = insoletest::footSlab().ballWidth();
    EXPECT_NEAR(*measurements->back().measurements.metatarsalWidth, ball, 0.03 * ball)
        << "the forefoot's width on the outline, through the heads";

    // Rearfoot angle equal to the stored one records nothing.
    const std::size_t recorded = history.undoStack().size();
    send(InsolesRearfootAngleRequestedEvent{0.0});
    EXPECT_EQ(history.undoStack().size(), recorded);
    send(InsolesRearfootAngleRequestedEvent{4.0});
    EXPECT_EQ(store.footPose().rearfootAngleDeg, 4.0);
    EXPECT_NEAR((*store.landmarkPosition(LandmarkHeel))[2], 0.0, 1e-9) << "turns about the heel";
    ASSERT_TRUE(history.undo());
    // The first undo takes back the 4 degree turn, the second the alignment. Had the request for 0
    // degrees left a step of its own, two undos would stop short and the pose would still be
    // aligned.
    ASSERT_TRUE(history.undo());
    EXPECT_FALSE(store.footPose().aligned);
    // Compared exactly, without a tolerance. Turning the points back with an inverse matrix would
    // leave rounding differences, so undo has to restore the earlier coordinates themselves.
    EXPECT_EQ(workspace.workingPoints(), scanPoints);
    send(InsolesFlipRequestedEvent{});
    EXPECT_EQ(states->back().status, lang("ins_lm_align_first"));
}

// A history that refuses the alignment (a background job runs) must not report it as done:
// the store, the markers and the scan stay, the refusal is said, and the next store change
// does not show a stale "aligned".
TEST_F(InsolesLandmarkHandlerTest, ARefusedAlignmentKeepsEverythingAndSaysSo)
{
    placeRequired();
    const std::size_t markers = handler->markerActors().size();
    ASSERT_EQ(markers, 3u);
    const std::vector<double> scanPoints = workspace.workingPoints();
    // While this hold lives, the history counts as busy and refuses new commands. Without a
    // successful acquire the alignment would simply go through, hence the assertion on it.
    core::CommandManager::AsyncJobHold hold = core::CommandManager::AsyncJobHold::tryAcquire(history);
    ASSERT_TRUE(hold);
    send(InsolesAlignRequestedEvent{});
    EXPECT_FALSE(store.footPose().aligned);
    EXPECT_EQ(workspace.workingPoints(), scanPoints);
    EXPECT_EQ(states->back().status, lang("ins_lm_history_busy"));
    EXPECT_EQ(handler->markerActors().size(), markers);
    hold.release();
    // Placing an optional landmark changes the store and makes the handler publish its state
    // again, which is where a leftover "aligned" text would surface.
    send(InsolesLandmarkPickRequestedEvent{LandmarkNavicular});
    pick({-30.0, 100.0, 30.0});
    EXPECT_EQ(states->back().status.find(lang("ins_lm_aligned")), std::string::npos);
}

// A preview is visible as a user transform on the actors of the mesh and the markers. Leaving the
// alignment step must take it off the mesh, or the scan would be drawn at an angle that was never
// applied.
TEST_F(InsolesLandmarkHandlerTest, PreviewTurnsMeshAndMarkersUntilTheStepIsLeft)
{
    placeRequired();
    send(InsolesAlignRequestedEvent{});
    send(InsolesRearfootPreviewEvent{5.0});
    ASSERT_TRUE(handler->previewShown());
    EXPECT_NE(workspace.working()->actor->GetUserTransform(), nullptr);
    for (const auto& actor : handler->markerActors()) {
        EXPECT_NE(actor->GetUserTransform(), nullptr);
    }
    send(InsolesLandmarkStepActiveEvent{false, true});
    EXPECT_FALSE(handler->previewShown());
    EXPECT_EQ(workspace.working()->actor->GetUserTransform(), nullptr);
}

// The overlay switch and the active step are separate conditions. Switching the overlay on during
// alignment shows no lines yet, but the choice is remembered and takes effect on entering the
// measure step. The three markers don't depend on either.
TEST_F(InsolesLandmarkHandlerTest, MeasurementLinesOnlyInTheMeasureStepAndOnlyWhenShown)
{
    placeRequired();
    send(InsolesMeasureOverlayToggledEvent{true});
    EXPECT_TRUE(handler->overlayActors().empty()) << "alignment step: markers only";
    EXPECT_EQ(handler->markerActors().size(), 3u);
    send(InsolesLandmarkStepActiveEvent{false, true});
    EXPECT_GE(handler->overlayActors().size(), 2u) << "metatarsal width and heel width";
    send(InsolesMeasureOverlayToggledEvent{false});
    EXPECT_TRUE(handler->overlayActors().empty());
    EXPECT_EQ(handler->markerActors().size(), 3u);

    // Without landmarks the measurements carry the need-required text.
    send(InsolesLandmarksClearRequestedEvent{});
    EXPECT_EQ(measurements->back().status, lang("ins_meas_need_required"));
    EXPECT_FALSE(measurements->back().measurements.footLengthEstimated);
    EXPECT_EQ(states->back().status, lang("ins_lm_cleared"));
}

TEST_F(InsolesLandmarkHandlerTest, UndoingTheAlignmentAfterALaterCropSaysTheCropWasKept)
{
    placeRequired();
    send(InsolesAlignRequestedEvent{});
    ASSERT_TRUE(store.footPose().aligned);
    EXPECT_EQ(states->back().status, lang("ins_lm_aligned")) << "the text survives the second store change";
    // A later step replaces the aligned surface by a smaller one.
    vtkSmartPointer<vtkPolyData> later = commandtest::sphereSurface(5.0, 0.0, 50.0, 5.0);
    // Installed directly and not through the history, so the alignment is still the newest undo
    // step.
    tools::installWorkingSurface(*workspace.working(), later, &workspace.scene, events.bus.get());
    ASSERT_TRUE(history.undo());
    // Undo resets the pose but must not put the old scan over newer work, so the smaller surface
    // stays.
    EXPECT_EQ(workspace.working()->polyData->GetNumberOfPoints(), later->GetNumberOfPoints());
    EXPECT_EQ(states->back().status, lang("ins_lm_undo_kept_later_work"));
    EXPECT_FALSE(states->back().aligned);
}

TEST_F(InsolesLandmarkHandlerTest, ALandmarkCutAwayIsNamedAndAGoneHandlerHearsNothing)
{
    placeRequired();
    send(InsolesLandmarkPickRequestedEvent{LandmarkLongestToe});
    // The toe sits at y = 240, while the surface installed below ends at y = 120, so this landmark
    // loses the surface under it.
    pick({0.0, 240.0, 60.0});
    ASSERT_TRUE(store.hasLandmark(LandmarkLongestToe));
    // Only the heel half of the slab is kept.
    vtkSmartPointer<vtkPolyData> heelHalf = insoletest::sampledBox(-30.0, 30.0, 0.0, 120.0, 60.0, 2.0, 20);
    tools::installWorkingSurface(*workspace.working(), heelHalf, &workspace.scene, events.bus.get());
    EXPECT_FALSE(store.hasLandmark(LandmarkLongestToe));
    EXPECT_NE(states->back().status.find(lang("ins_lm_longest_toe")), std::string::npos) << states->back().status;

    // The handler's subscriptions go with it.
    handler.reset();
    // Counted after the handler is gone, so anything published during its destruction is not
    // mistaken for a reaction to the two requests.
    const std::size_t before = states->size();
    send(InsolesAlignRequestedEvent{});
    send(InsolesLandmarkPickRequestedEvent{LandmarkHeel});
    EXPECT_EQ(states->size(), before);
}
