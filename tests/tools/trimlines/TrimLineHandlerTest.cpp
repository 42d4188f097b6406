/*
 * Drives a TrimLineHandler over an event bus and checks what it publishes in answer, both the
 * content and the order. The fixture builds a real mesh workspace and a renderer, lets the handler
 * subscribe, then adds listeners that record the handler's events in one Traffic object. A test
 * sends request events, usually after emptying the record so that setup events don't count, and
 * reads the record straight after the send, without waiting for anything. Tool changes are also
 * fed back into the mode the handler reads, which closes the loop a real tool router would close.
 */
#include "tools/trimlines/TrimLineHandler.h"

#include "core/tools/ToolEvents.h"
#include "core/tools/ToolId.h"
#include "geometry/crop/CropToolIds.h"
#include "geometry/trimlines/TrimLineStrategy.h"
#include "geometry/trimlines/TrimLineToolIds.h"
#include "mesh/Mesh.h"
#include "mesh/MeshEvents.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModelStores.h"
#include "mesh/commands/CommandTestSupport.h"
#include "mesh/commands/HeadMarkerPlacement.h"
#include "support/ScanCorpus.h"
#include "tools/MeshEditEvents.h"
#include "tools/crop/CropEvents.h"
#include "tools/trimlines/TrimLineEvents.h"
#include "viewport/InputEvents.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkActorCollection.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include <cmath>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::tools::trimlines;
using namespace fendral::geometry::trimlines;
using workspace::TrimLineKind;
namespace crop = fendral::tools::crop;

namespace {

// Every event the handler publishes, in order, by name.
struct Traffic {
    // Holds one short name per recorded event across the event types, so relative order can be
    // compared; the vectors below keep the payloads per type and lose that order. A new crop
    // request is recorded by name alone.
    std::vector<std::string> names;
    std::vector<TrimLineReadyEvent> ready;
    std::vector<TrimLineRefStateEvent> refState;
    std::vector<crop::CropInjectLoopRequestedEvent> loops;
    std::vector<crop::CropCirclePlaceRequestedEvent> circles;
    std::vector<int> toolChanges;
};

class TrimLineHandlerTest : public ::testing::Test {
protected:
    // The workspace starts with a tube of radius 45 and length 400, which suits the leg tests;
    // helmet tests put an ellipsoid in with useHead. The constructor subscribes the handler
    // itself, so a test that calls subscribeToEvents again makes a second subscription attempt.
    TrimLineHandlerTest()
        : workspace(corpus::openCylinder(45.0, 400.0, 100, 64), events.bus.get())
        , handler(makeDeps())
    {
        handler.subscribeToEvents();
        core::EventBus& bus = *events.bus;
        const auto app = core::SubscriptionLifetime::Application;
        bus.subscribe<TrimLineReadyEvent>(
            [this](TrimLineReadyEvent& e) {
                traffic.names.push_back("ready");
                traffic.ready.push_back(e);
            },
            app);
        bus.subscribe<TrimLineRefStateEvent>(
            [this](TrimLineRefStateEvent& e) {
                traffic.names.push_back("refState");
                traffic.refState.push_back(e);
            },
            app);
        bus.subscribe<crop::CropInjectLoopRequestedEvent>(
            [this](crop::CropInjectLoopRequestedEvent& e) {
                traffic.names.push_back("loop");
                traffic.loops.push_back(e);
            },
            app);
        bus.subscribe<crop::CropCirclePlaceRequestedEvent>(
            [this](crop::CropCirclePlaceRequestedEvent& e) {
                traffic.names.push_back("circle");
                traffic.circles.push_back(e);
            },
            app);
        bus.subscribe<crop::CropNewRequestedEvent>(
            [this](crop::CropNewRequestedEvent&) { traffic.names.push_back("newCrop"); }, app);
        bus.subscribe<core::ActiveToolChangedEvent>(
            [this](core::ActiveToolChangedEvent& e) {
                traffic.names.push_back("tool");
                traffic.toolChanges.push_back(e.toolId);
                // Feeds the announced tool back as the current mode. Without this, a second pick
                // request would still see the crop mode, and the test that the first mode is
                // remembered would prove nothing.
                routerMode = e.toolId;
            },
            app);
    }

    // Runs inside the constructor's initialiser list, so it may touch only members declared before
    // the handler. The callbacks capture the fixture and read withRenderer and routerMode when
    // called, which lets a test change either one midway.
    TrimLineHandlerDeps makeDeps()
    {
        TrimLineHandlerDeps deps;
        deps.bus = events.bus.get();
        deps.meshModule = &workspace.module;
        deps.mainRenderer = [this]() { return withRenderer ? renderer.GetPointer() : nullptr; };
        deps.render = [this]() { ++renders; };
        deps.currentToolMode = [this]() { return routerMode; };
        return deps;
    }

    // The default argument lets an event without payload be sent by type alone, as in
    // send<TrimLineGenerateRequestedEvent>(); with a payload the type is deduced.
    template <typename E> void send(E event = E{}) { events.bus->publish(std::move(event)); }
    void selectKind(TrimLineKind kind) { send(TrimLineKindSelectedEvent{kind}); }
    // A pick takes two events: the request names the slot and arms the pick, then the click
    // supplies the position. A click with no request before it is ignored, so the order matters.
    void pick(int slot, const core::Vec3& p)
    {
        send(TrimLinePickRefRequestedEvent{slot});
        viewport::TrimLinePointPickedEvent picked;
        picked.position = p;
        send(picked);
    }
    void placeEars()
    {
        mesh::HeadMarkerHandler& markers = *workspace.module.headMarkerHandler();
        // Solves the ellipsoid with radii 75, 95 and 90 for x at y = 0 and z = -30: 75 * sqrt(1 -
        // 1/9) is about 70.7, so both ear markers lie on the surface useHead creates.
        const double x = 75.0 * std::sqrt(1.0 - (30.0 / 90.0) * (30.0 / 90.0));
        mesh::placeHeadMarker(markers, 3, -x, 0.0, -30.0);
        mesh::placeHeadMarker(markers, 4, x, 0.0, -30.0);
    }
    // Stores the same head shape under the given name. Under "default" it takes the place of the
    // tube.
    void useHead(const std::string& name)
    {
        workspace.module.meshHandler()->setMesh(name, mesh::Mesh(corpus::ellipsoid(75.0, 95.0, 90.0, 60, 120)));
    }
    int rendererActors() { return renderer->GetActors()->GetNumberOfItems(); }

    // Declaration order matters here: the workspace takes the bus in its constructor, and the
    // handler's dependencies point at both. With the handler last, it is built after everything it
    // refers to and destroyed before it.
    commandtest::TestBus events;
    commandtest::Workspace workspace;
    vtkSmartPointer<vtkRenderer> renderer = vtkSmartPointer<vtkRenderer>::New();
    bool withRenderer = true;
    int renders = 0;
    int routerMode = core::ToolCrop;
    Traffic traffic;
    TrimLineHandler handler;
};

} // namespace

TEST_F(TrimLineHandlerTest, LegGenerateWithoutReferenceAsksForOneAndSendsNoLoop)
{
    // Choosing a kind may publish events of its own, so the record is emptied afterwards and the
    // single ready event below belongs to the generate request.
    selectKind(TrimLineKind::Leg);
    traffic = {};
    send<TrimLineGenerateRequestedEvent>();
    ASSERT_EQ(traffic.ready.size(), 1u);
    EXPECT_FALSE(traffic.ready[0].ok);
    EXPECT_EQ(traffic.ready[0].statusKey, "leg_lines_status_need_ref");
    EXPECT_EQ(traffic.ready[0].presence, TrimLinePresenceUnchanged);
    EXPECT_TRUE(traffic.loops.empty());
    EXPECT_FALSE(handler.linePresent());
}

TEST_F(TrimLineHandlerTest, PickingTheLegReferenceShowsAMarkerAndRestoresTheMode)
{
    selectKind(TrimLineKind::Leg);
    traffic = {};
    send(TrimLinePickRefRequestedEvent{0});
    ASSERT_EQ(traffic.toolChanges, std::vector<int>{core::ToolTrimLinePick});
    EXPECT_EQ(traffic.ready.back().statusKey, "leg_lines_status_pick_ref");
    // A second request before the click keeps the mode from before the first.
    send(TrimLinePickRefRequestedEvent{0});
    // The mode is already the pick tool when the second request arrives. Storing it again would
    // make the click return to picking instead of to the crop.
    EXPECT_EQ(handler.previousToolMode(), core::ToolCrop);
    traffic = {};
    viewport::TrimLinePointPickedEvent picked;
    picked.position = {45.0, 0.0, 300.0};
    send(picked);

    // The mode is restored before the reference state and status go out, so a listener to those
    // two events already sees the crop tool active.
    EXPECT_EQ(traffic.names, (std::vector<std::string>{"tool", "refState", "ready"}));
    EXPECT_EQ(traffic.toolChanges, std::vector<int>{core::ToolCrop});
    EXPECT_EQ(traffic.refState[0].pickedCount, 1);
    EXPECT_EQ(traffic.refState[0].requiredCount, 1);
    EXPECT_TRUE(traffic.refState[0].ready);
    EXPECT_EQ(traffic.ready[0].statusKey, "leg_lines_status_ref_set");
    ASSERT_EQ(handler.referenceMarkers().size(), 1u);
    vtkActor* marker = handler.referenceMarkers()[0];
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(rendererActors(), 1);
    // A pickable marker could catch later clicks meant for the scan beneath it.
    EXPECT_FALSE(marker->GetPickable());
    double colour[3];
    marker->GetProperty()->GetColor(colour);
    EXPECT_DOUBLE_EQ(colour[1], 0.55);
    double bounds[6];
    marker->GetBounds(bounds);
    // Half the width of the bounding box is the marker's radius, 4, and its middle is the picked x
    // of 45. The tolerance of 0.05 leaves room for a sphere made of flat facets.
    EXPECT_NEAR((bounds[1] - bounds[0]) / 2.0, 4.0, 0.05);
    EXPECT_NEAR((bounds[0] + bounds[1]) / 2.0, 45.0, 0.05);

    // A click without a pending pick is ignored.
    traffic = {};
    send(picked);
    EXPECT_TRUE(traffic.names.empty());
}

TEST_F(TrimLineHandlerTest, PickIntoALaterSlotFillsTheGapWithTheOrigin)
{
    selectKind(TrimLineKind::Leg);
    // Slot 2 with nothing picked before it gives three points: slots 0 and 1 are filled with the
    // origin, and pickedCount reports 3 because fillers count too. The renderer still holds a
    // single actor, so the fillers show no marker.
    pick(2, {1.0, 2.0, 3.0});
    ASSERT_EQ(handler.referencePoints().size(), 3u);
    EXPECT_EQ(handler.referencePoints()[0], (core::Vec3{0, 0, 0}));
    EXPECT_EQ(handler.referencePoints()[2], (core::Vec3{1, 2, 3}));
    EXPECT_EQ(traffic.refState.back().pickedCount, 3);
    // No renderer: the point is stored, no marker shown.
    withRenderer = false;
    pick(3, {4.0, 5.0, 6.0});
    EXPECT_EQ(handler.referencePoints().size(), 4u);
    EXPECT_EQ(rendererActors(), 1);
}

TEST_F(TrimLineHandlerTest, LegLineGoesToTheCropAndToggleRemovesIt)
{
    selectKind(TrimLineKind::Leg);
    pick(0, {45.0, 0.0, 250.0});
    traffic = {};
    send<TrimLineGenerateRequestedEvent>();
    // The loop goes to the crop before success is reported. The later toggle keeps the same
    // pattern, with the new crop request ahead of its status.
    EXPECT_EQ(traffic.names, (std::vector<std::string>{"loop", "ready"}));
    ASSERT_EQ(traffic.loops[0].points.size(), 12u);
    EXPECT_TRUE(traffic.ready[0].ok);
    EXPECT_EQ(traffic.ready[0].statusKey, "leg_lines_status_ready");
    EXPECT_EQ(traffic.ready[0].presence, TrimLinePresenceCreated);
    EXPECT_TRUE(handler.linePresent());

    traffic = {};
    send<TrimLineToggleRequestedEvent>();
    EXPECT_EQ(traffic.names, (std::vector<std::string>{"newCrop", "ready"}));
    EXPECT_EQ(traffic.ready[0].statusKey, "leg_lines_status_off");
    EXPECT_EQ(traffic.ready[0].presence, TrimLinePresenceRemoved);
    traffic = {};
    // Toggle depends on whether a line is present: the first one removed it, so this one generates
    // again from the reference that is still stored.
    send<TrimLineToggleRequestedEvent>();
    EXPECT_EQ(traffic.names, (std::vector<std::string>{"loop", "ready"}));

    // A successful crop clears the references, yet the line still counts as present.
    send(crop::CropApplyFinishedEvent{true, 2, {}});
    EXPECT_TRUE(handler.referencePoints().empty());
    EXPECT_EQ(rendererActors(), 0);
    traffic = {};
    send<TrimLineToggleRequestedEvent>();
    EXPECT_EQ(traffic.names.front(), "newCrop");
}

TEST_F(TrimLineHandlerTest, HelmetLineComesWithItsCircleAndNamesTheSurface)
{
    placeEars();
    useHead("default");
    selectKind(TrimLineKind::Helmet);
    traffic = {};
    send<TrimLineGenerateRequestedEvent>();
    ASSERT_EQ(traffic.names, (std::vector<std::string>{"loop", "circle", "ready"}));
    EXPECT_EQ(traffic.loops[0].points.size(), 26u);
    EXPECT_EQ(traffic.ready[0].statusKey, "hsd_lines_status_ready_scan");

    // The scan stays in the store while the target and then the inner shell are added. The status
    // moves from scan to target to inner, which fixes the preference when several of these
    // surfaces exist.
    useHead("helmetTarget");
    traffic = {};
    send<TrimLineGenerateRequestedEvent>();
    ASSERT_FALSE(traffic.ready.empty());
    EXPECT_EQ(traffic.ready.back().statusKey, "hsd_lines_status_ready_target");
    useHead("helmetShellInner");
    traffic = {};
    send<TrimLineGenerateRequestedEvent>();
    EXPECT_EQ(traffic.ready.back().statusKey, "hsd_lines_status_ready_inner");
}

TEST_F(TrimLineHandlerTest, FailuresReportTheirKeyAndLeaveTheCropAlone)
{
    useHead("default");
    selectKind(TrimLineKind::Helmet); // no ear markers
    traffic = {};
    send<TrimLineGenerateRequestedEvent>();
    EXPECT_EQ(traffic.names, std::vector<std::string>{"ready"});
    EXPECT_FALSE(traffic.ready[0].ok);
    EXPECT_EQ(traffic.ready[0].statusKey, "hsd_lines_status_need_ears");
    EXPECT_FALSE(handler.linePresent());

    // The ears are still unplaced at this point, so getting the no-mesh key shows that the mesh is
    // checked before the landmarks.
    workspace.module.meshHandler()->removeMesh("default");
    traffic = {};
    send<TrimLineGenerateRequestedEvent>();
    EXPECT_EQ(traffic.ready[0].statusKey, "hsd_lines_status_no_mesh");

    // Without a strategy nothing answers.
    selectKind(TrimLineKind::None);
    traffic = {};
    send<TrimLineGenerateRequestedEvent>();
    send(TrimLinePickRefRequestedEvent{0});
    send<TrimLineToggleRequestedEvent>();
    EXPECT_TRUE(traffic.ready.empty());
}

TEST_F(TrimLineHandlerTest, KindChangeDropsTheLineSilentlyAndANewMeshSaysTheLineIsCleared)
{
    selectKind(TrimLineKind::Leg);
    pick(0, {45.0, 0.0, 250.0});
    send<TrimLineGenerateRequestedEvent>();
    ASSERT_TRUE(handler.linePresent());
    traffic = {};
    selectKind(TrimLineKind::Insole);
    // Changing the kind sends no ready event; the page learns of it through the emptied reference
    // state, and the crop through the new crop request.
    EXPECT_EQ(traffic.names, (std::vector<std::string>{"refState", "newCrop"}));
    EXPECT_FALSE(handler.linePresent());
    EXPECT_TRUE(handler.referencePoints().empty());

    // Parameters alone never regenerate.
    traffic = {};
    send(TrimLineParamsChangedEvent{{0.0, 0.0, 5.0, 15.0, 24.0, 30.0}});
    EXPECT_TRUE(traffic.names.empty());

    send<TrimLineGenerateRequestedEvent>(); // insole outline of the tube: fails or succeeds, reported
    ASSERT_FALSE(traffic.ready.empty());
    // The test doesn't settle whether a tube yields an insole outline, so it keeps the outcome and
    // expects one cleared status if there was a line and none otherwise.
    const bool hadLine = handler.linePresent();
    traffic = {};
    send(mesh::DefaultMeshLoadedEvent{});
    EXPECT_FALSE(handler.linePresent());
    // A new scan takes back what the page said of the last one's line, and only then.
    ASSERT_EQ(traffic.ready.size(), hadLine ? 1u : 0u);
    if (hadLine) {
        EXPECT_EQ(traffic.ready[0].statusKey, "insole_outline_status_cleared");
        EXPECT_EQ(traffic.ready[0].presence, TrimLinePresenceRemoved);
    }

    traffic = {};
    // No line is left here, yet an explicit clear request is still answered once, unlike the mesh
    // load above.
    send<TrimLineClearRequestedEvent>();
    ASSERT_EQ(traffic.ready.size(), 1u);
    EXPECT_EQ(traffic.ready[0].statusKey, "insole_outline_status_cleared");
    EXPECT_EQ(traffic.ready[0].presence, TrimLinePresenceRemoved);
}

TEST_F(TrimLineHandlerTest, SubscribingTwiceAnswersOnce)
{
    // The fixture has subscribed the handler already. If another call added a second set of
    // listeners, one generate request would give two ready events.
    handler.activate();
    handler.subscribeToEvents();
    selectKind(TrimLineKind::Leg);
    traffic = {};
    send<TrimLineGenerateRequestedEvent>();
    EXPECT_EQ(traffic.ready.size(), 1u);
    EXPECT_TRUE(handler.isActive());
    handler.deactivate();
    EXPECT_FALSE(handler.isActive());
}

// The crop commits a cut of the inner shell along the helmet line: the status says the line was
// cut, and clearing the line (as leaving the page does) keeps saying so while the cut surface
// stands. Once the cut is taken back (the earlier surface put back) clearing says cleared again,
// and so does clearing a new line that was not cut.
TEST_F(TrimLineHandlerTest, ClearingALineTheCropCutKeepsTheCutStatusWhileTheCutStands)
{
    placeEars();
    useHead("helmetShellInner");
    selectKind(TrimLineKind::Helmet);
    send<TrimLineGenerateRequestedEvent>();
    ASSERT_TRUE(handler.linePresent());
    // Empties the record before it clears, so the checks that follow a call can read the presence
    // from that same clear event.
    const auto clearedKey = [&]() {
        traffic = {};
        send<TrimLineClearRequestedEvent>();
        return traffic.ready.empty() ? std::string("none") : traffic.ready.back().statusKey;
    };

    mesh::Mesh* inner = workspace.module.meshHandler()->getMesh("helmetShellInner");
    const vtkSmartPointer<vtkPolyData> uncut = vtkSmartPointer<vtkPolyData>::New();
    // A deep copy is needed because the next line overwrites the stored surface in place; a shared
    // pointer to it would change along with it.
    uncut->DeepCopy(inner->polyData);
    inner->polyData->DeepCopy(corpus::ellipsoid(75.0, 95.0, 90.0, 40, 80)); // the kept band, in place
    traffic = {};
    send(crop::CropCommittedEvent{"helmetShellInner"});
    ASSERT_EQ(traffic.ready.size(), 1u);
    EXPECT_EQ(traffic.ready[0].statusKey, TrimLineHandler::kCutStatusKey);
    // Cutting along the line does not remove it, so the commit changes the status text and leaves
    // presence alone.
    EXPECT_EQ(traffic.ready[0].presence, TrimLinePresenceUnchanged);

    EXPECT_EQ(clearedKey(), TrimLineHandler::kCutStatusKey);
    EXPECT_EQ(traffic.ready.back().presence, TrimLinePresenceRemoved);
    // The line is already gone on this second clear, so the cut status has to outlive the line
    // itself.
    EXPECT_EQ(clearedKey(), TrimLineHandler::kCutStatusKey) << "the page left a second time";

    // The crop taken back (Ctrl+Z): the earlier surface is back under the name, and the status
    // says so as soon as the undo announces the surface; a redo brings the cut status back.
    const vtkSmartPointer<vtkPolyData> band = vtkSmartPointer<vtkPolyData>::New();
    // Must be copied before replacedKey puts another mesh under the name. The redo then supplies a
    // separate copy with the same geometry as the committed cut, and the handler has to recognise
    // it.
    band->DeepCopy(inner->polyData);
    const auto replacedKey = [&](vtkPolyData* surface) {
        // The surface goes into the store before the event is sent, since the handler judges the
        // surface it finds when the event arrives.
        workspace.module.meshHandler()->setMesh("helmetShellInner", mesh::Mesh(surface));
        traffic = {};
        send(tools::DefaultMeshSurfaceReplacedEvent{});
        EXPECT_EQ(traffic.ready.size(), 1u);
        EXPECT_TRUE(traffic.ready.empty() || traffic.ready.back().presence == TrimLinePresenceUnchanged);
        return traffic.ready.empty() ? std::string("none") : traffic.ready.back().statusKey;
    };
    EXPECT_EQ(replacedKey(uncut), "hsd_lines_status_cleared");
    EXPECT_EQ(replacedKey(band), TrimLineHandler::kCutStatusKey) << "redone";
    EXPECT_EQ(replacedKey(uncut), "hsd_lines_status_cleared");
    EXPECT_EQ(clearedKey(), "hsd_lines_status_cleared");

    // A line generated anew and not cut is only cleared, whatever was cut before.
    send<TrimLineGenerateRequestedEvent>();
    send(crop::CropCommittedEvent{"helmetShellInner"});
    // The second generation replaces the line that was just committed, and the cut status goes
    // with it.
    send<TrimLineGenerateRequestedEvent>();
    EXPECT_EQ(clearedKey(), "hsd_lines_status_cleared");

    // A commit without a line of this handler (a hand-drawn loop) says nothing.
    traffic = {};
    send(crop::CropCommittedEvent{"helmetShellInner"});
    EXPECT_TRUE(traffic.ready.empty());
}
