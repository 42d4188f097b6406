/*
 * Drives the toe cap handler mainly through the event bus: a test publishes a request or a pick,
 * then reads the handler's state and the last recorded reply. The fixture builds an egg-shaped
 * foot, a command history and a renderer, starts recording replies, and only then creates and
 * subscribes the handler. Replies are read straight after publishing, so the handler must have
 * answered by the time publish returns. Two tests need no handler and call the landmark and cut
 * plane geometry directly. The rest follow the points from picking or prefill through preview and
 * apply to undo, leaving the step and a change of scan.
 */
#include "tools/toecap/ToeCapHandler.h"

#include "core/commands/CommandManager.h"
#include "core/i18n/Lang.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/commands/CommandTestSupport.h"
#include "support/ScanCorpus.h"
#include "tools/insoles/InsolesEvents.h"
#include "tools/toecap/ToeCapEvents.h"
#include "viewport/InputEvents.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkMapper.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

using namespace fendral;
using namespace fendral::tools::toecap;
using namespace fendral::geometry::toecap;
using core::Vec3;

namespace {

std::string toeCapText(const char* key)
{
    return core::Lang::s(key).toStdString();
}

// With half axes of 45, 125 and 30 mm, the shift by 125 and 30 puts the egg at y = 0 to 250 and z
// = 0 to 60, so the heel is near y = 0 and the sole on the ground. The deep copy gives the caller
// a mesh that no longer hangs on the filter.
vtkSmartPointer<vtkPolyData> standingEgg()
{
    auto move = vtkSmartPointer<vtkTransform>::New();
    move->Translate(0.0, 125.0, 30.0);
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetInputData(corpus::ellipsoid(45.0, 125.0, 30.0, 60, 90));
    filter->SetTransform(move);
    filter->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(filter->GetOutput());
    return out;
}

class ToeCapHandlerTest : public ::testing::Test {
protected:
    ToeCapHandlerTest()
        : workspace(standingEgg(), events.bus.get())
        , renderer(vtkSmartPointer<vtkRenderer>::New())
        , finished(events.record<ToeCapApplyFinishedEvent>())
        , pointsStates(events.record<ToeCapPointsStateEvent>())
        , prefills(events.record<ToeCapPrefillStateEvent>())
        , metrics(events.record<::fendral::geometry::toecap::ToeCapBoxMetricsEvent>())
    {
        tools::insoles::FootToolDeps deps;
        deps.bus = events.bus.get();
        deps.commandManager = &history;
        deps.meshModule = &workspace.module;
        deps.sceneView = &workspace.scene;
        // The lambda copies a plain pointer and holds no reference of its own; the fixture's
        // renderer member keeps the object alive for as long as the handler may ask for it.
        vtkRenderer* shown = renderer;
        deps.mainRenderer = [shown]() { return shown; };
        handler = std::make_unique<ToeCapHandler>(deps);
        handler->subscribeEvents();
    }

    template <typename E> void send(E event = E{}) { events.bus->publish(std::move(event)); }

    // The mesh vertex nearest a spot.
    Vec3 onMesh(const Vec3& spot) const
    {
        vtkPolyData* mesh = workspace.working()->polyData;
        // An empty mesh would leave this start value as the answer. Of several vertices at the
        // same distance the first wins, because the comparison is strict.
        Vec3 best{};
        double nearest = 1e300;
        for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
            const double* p = mesh->GetPoint(i);
            const double d = core::distance(Vec3{p[0], p[1], p[2]}, spot);
            if (d < nearest) {
                nearest = d;
                best = {p[0], p[1], p[2]};
            }
        }
        return best;
    }

    void pick(const Vec3& p)
    {
        viewport::ToeCapPointPickedEvent picked;
        picked.position = {p[0], p[1], p[2]};
        picked.cellId = -1;
        send(picked);
    }

    // Only the first point is requested. The other two picks land in the right slots because the
    // handler arms the next missing point after each pick, so the order of the arguments matters.
    void pickAll(const Vec3& m1, const Vec3& m5, const Vec3& heel)
    {
        send(ToeCapPickPointRequestedEvent{0});
        pick(m1);
        pick(m5);
        pick(heel);
    }

    // These spots lie close to the egg but not on its surface, which is enough for picks made by
    // hand. Measured from the heel point, the metatarsals sit at (170 - 10) / 240 = 0.67 and (165
    // - 10) / 240 = 0.65 of the length, far enough forward not to be flagged.
    const Vec3 m1{-35.0, 170.0, 5.0};
    const Vec3 m5{35.0, 165.0, 5.0};
    const Vec3 heel{0.0, 10.0, 5.0};

    // The order of the members matters: the workspace and the history take the bus while they are
    // constructed, so it comes first. The handler comes last and is therefore destroyed first,
    // while everything it was given still exists.
    commandtest::TestBus events;
    commandtest::Workspace workspace;
    core::CommandManager history{events.bus.get()};
    vtkSmartPointer<vtkRenderer> renderer;
    std::shared_ptr<std::vector<ToeCapApplyFinishedEvent>> finished;
    std::shared_ptr<std::vector<ToeCapPointsStateEvent>> pointsStates;
    std::shared_ptr<std::vector<ToeCapPrefillStateEvent>> prefills;
    std::shared_ptr<std::vector<::fendral::geometry::toecap::ToeCapBoxMetricsEvent>> metrics;
    std::unique_ptr<ToeCapHandler> handler;
};

} // namespace

TEST(ToeCapGeometry, SharedLandmarksPrefillOnlyNearTheMesh)
{
    // A flat square with a 300 mm diagonal: the tolerance is 6 mm.
    vtkSmartPointer<vtkPolyData> square = corpus::flatGrid(100, 300.0 / std::sqrt(2.0) / 100.0);
    // The side is 212.13 mm in 100 steps of 2.1213 mm, so 10.6066 and 21.2132 are 5 and 10 whole
    // steps and only the height sets the distance to the mesh. 5 mm is within the tolerance; in
    // the next line a single landmark at 7 mm refuses all three.
    EXPECT_TRUE(sharedLandmarksOnMesh(square, {Vec3{0, 0, 5}, Vec3{10.6066, 0, 5}, Vec3{0, 21.2132, 5}}));
    EXPECT_FALSE(sharedLandmarksOnMesh(square, {Vec3{0, 0, 5}, Vec3{10.6066, 0, 7}, Vec3{0, 21.2132, 5}}));
    EXPECT_FALSE(sharedLandmarksOnMesh(nullptr, {Vec3{}, Vec3{}, Vec3{}}));
}

TEST(ToeCapGeometry, CutPlaneContainsTheMetatarsalLineAndPointsToTheToes)
{
    const std::optional<CutPlane> plane = computeCutPlane({-30, 170, 0}, {30, 160, 0}, {0, 0, 10}, 4.0);
    ASSERT_TRUE(plane);
    // The line between the heads runs along (60, -10, 0) and its midpoint is (0, 165, 0). A zero
    // dot product keeps that direction in the plane, and the positive y of the normal fixes which
    // side counts as the toes. The 4 mm offset shows as the distance of the origin from the
    // midpoint.
    EXPECT_NEAR(core::dot(plane->normal, Vec3{60, -10, 0}), 0.0, 1e-9);
    EXPECT_GT(plane->normal[1], 0.9);
    EXPECT_NEAR(core::distance(plane->origin, Vec3{0, 165, 0}), 4.0, 1e-9);
    // Both refusals are about a missing direction: coinciding heads give no line, and a heel on
    // the line gives no way to tell the toe side from the heel side.
    EXPECT_FALSE(computeCutPlane({0, 0, 0}, {0, 0, 0}, {0, -100, 0}, 0.0)) << "metatarsal heads coincide";
    EXPECT_FALSE(computeCutPlane({-30, 100, 0}, {30, 100, 0}, {0, 100, 0}, 0.0)) << "heel on the line";
}

TEST_F(ToeCapHandlerTest, PicksArmTheNextPointAndShowTheBoxWithItsDimensions)
{
    send(ToeCapPickPointRequestedEvent{7});
    EXPECT_EQ(handler->pendingPick(), 0) << "an unknown index arms the first metatarsal";
    // Starting with the heel shows that the next point is the first one still missing, not simply
    // the following index. After that the picks go on to the fifth metatarsal and end at -1,
    // nothing armed.
    send(ToeCapPickPointRequestedEvent{2});
    pick(heel);
    EXPECT_EQ(handler->pendingPick(), 0) << "the heel first arms the first metatarsal";
    pick(m1);
    pick(m5);
    EXPECT_EQ(handler->pendingPick(), -1);
    EXPECT_EQ(pointsStates->back().picked, 3);
    ASSERT_TRUE(handler->boxPreview());
    ASSERT_TRUE(metrics->back().valid);
    EXPECT_GT(metrics->back().widthMm, 40.0);
    EXPECT_GE(metrics->back().mouthHeightMm, 6.0);
    EXPECT_FALSE(metrics->back().tooFarBack);
}

TEST_F(ToeCapHandlerTest, MetatarsalPointsTooFarBackAreFlagged)
{
    // One point too far back is enough for the flag. The cases pin 0.55 and 0.50 as flagged and
    // about 0.65 and 0.67 as accepted, so the exact limit between them stays open here.
    struct Case {
        const char* name;
        double firstY;
        double fifthY;
        bool tooFarBack;
    };
    // The egg runs from y = 0 to 250; the heel point sits at y = 10, so ratios are (y - 10) / 240.
    const Case cases[] = {
        {"both forward", 170.0, 165.0, false},
        {"first at 55 %", 10.0 + 0.55 * 240.0, 165.0, true},
        {"fifth at 50 %", 170.0, 10.0 + 0.50 * 240.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        send(ToeCapClearRequestedEvent{});
        pickAll({-30.0, c.firstY, 5.0}, {30.0, c.fifthY, 5.0}, heel);
        ASSERT_TRUE(metrics->back().valid);
        EXPECT_EQ(metrics->back().tooFarBack, c.tooFarBack);
    }
}

TEST_F(ToeCapHandlerTest, PrefillFromSharedLandmarksOnlyOnTheMeshAndNeverOverHandPicks)
{
    tools::insoles::FootLandmarksSharedEvent shared;
    shared.valid = true;
    // Landmarks are moved to real vertices first, because a prefill is refused when they lie too
    // far from the mesh.
    shared.firstMetatarsal = onMesh({-35.0, 170.0, 5.0});
    shared.fifthMetatarsal = onMesh({35.0, 165.0, 5.0});
    shared.heel = onMesh({0.0, 10.0, 5.0});
    shared.fromInsoles = false;
    send(shared);
    EXPECT_EQ(handler->pointCount(), 0) << "nothing while the step is inactive";
    // Nothing is shared again here, so the three points prove that the handler kept the landmarks
    // it heard while inactive and used them on activation.
    send(ToeCapActivateRequestedEvent{});
    EXPECT_EQ(handler->pointCount(), 3);
    EXPECT_EQ(prefills->back().prefilledCount, 3);
    EXPECT_FALSE(prefills->back().fromInsoles);
    EXPECT_TRUE(handler->boxPreview()) << "the preview follows the prefill";

    // A point picked by hand blocks a later prefill: new landmarks leave it and the others.
    send(ToeCapPickPointRequestedEvent{0});
    pick(m1);
    const std::array<Vec3, 3> before = handler->points();
    shared.firstMetatarsal = onMesh({-30.0, 190.0, 5.0});
    shared.fromInsoles = true;
    send(shared);
    EXPECT_EQ(handler->points(), before);
    // Exact equality also shows that a picked position is stored as given, without being moved to
    // the nearest vertex.
    EXPECT_EQ(handler->points()[0], m1);

    // Landmarks far from the mesh (a stale pose) never prefill.
    send(ToeCapClearRequestedEvent{});
    // Only the heel is off, 80 mm behind the egg's end at y = 0, while both metatarsals stay on
    // the mesh; one stray landmark blocks the whole set.
    shared.heel = {0.0, -80.0, 3.0};
    send(shared);
    EXPECT_EQ(handler->pointCount(), 0);
}

TEST_F(ToeCapHandlerTest, ApplyReplacesTheToesUndoAndRedo)
{
    // With no points picked, apply must still answer with a failure and its reason.
    send(ToeCapApplyRequestedEvent{});
    EXPECT_FALSE(finished->back().success);
    EXPECT_EQ(finished->back().message, toeCapText("ort_toecap_need_points"));

    const std::vector<double> foot = workspace.workingPoints();
    pickAll(m1, m5, heel);
    send(ToeCapApplyRequestedEvent{});
    ASSERT_TRUE(finished->back().success) << finished->back().message;
    EXPECT_EQ(finished->back().message, toeCapText("ort_toecap_applied"));
    // A successful apply uses up the points and the preview, so the next box starts from new
    // picks.
    EXPECT_EQ(pointsStates->back().picked, 0);
    EXPECT_FALSE(handler->boxPreview());
    const std::vector<double> capped = workspace.workingPoints();
    EXPECT_NE(capped, foot);
    // A single shell means the box is connected to the foot and not merely placed against it.
    EXPECT_EQ(corpus::countShells(workspace.working()->polyData), 1);

    ASSERT_TRUE(history.undo());
    EXPECT_EQ(workspace.workingPoints(), foot) << "undo restores the foot exactly";
    ASSERT_TRUE(history.redo());
    EXPECT_EQ(workspace.workingPoints(), capped) << "redo brings the toe box back";
}

TEST_F(ToeCapHandlerTest, ARefusedApplyKeepsThePointsAndThePreviewAndSaysSo)
{
    pickAll(m1, m5, heel);
    ASSERT_TRUE(handler->boxPreview());
    const std::vector<double> foot = workspace.workingPoints();
    // The hold marks the history as busy for as long as this object lives, so it has to stay in
    // scope until after the apply request.
    core::CommandManager::AsyncJobHold hold = core::CommandManager::AsyncJobHold::tryAcquire(history);
    ASSERT_TRUE(hold);
    send(ToeCapApplyRequestedEvent{});
    EXPECT_FALSE(finished->back().success);
    EXPECT_EQ(finished->back().message, toeCapText("ort_toecap_history_busy"));
    EXPECT_EQ(handler->pointCount(), 3);
    EXPECT_TRUE(handler->boxPreview());
    EXPECT_EQ(workspace.workingPoints(), foot);
    EXPECT_EQ(pointsStates->back().picked, 3) << "the panel still offers Apply";
}

TEST_F(ToeCapHandlerTest, LeavingTheStepDropsPointsAndAGoneHandlerHearsNothing)
{
    pickAll(m1, m5, heel);
    send(ToeCapDeactivateRequestedEvent{});
    EXPECT_EQ(handler->pointCount(), 0);
    EXPECT_EQ(renderer->GetActors()->GetNumberOfItems(), 0);
    EXPECT_FALSE(metrics->back().valid);
    // Destroying the handler has to end its subscriptions. The replies are counted only
    // afterwards, so whatever it said earlier, or while going away, does not blur the comparison.
    handler.reset();
    const std::size_t said = finished->size();
    send(ToeCapApplyRequestedEvent{});
    EXPECT_EQ(finished->size(), said);
}

// The preview kept between page changes belongs to the scan it was made on: after another scan
// is loaded, a page change shows the box fitted to the new toes.
TEST_F(ToeCapHandlerTest, APageChangeAfterANewScanPreviewsTheNewScan)
{
    pickAll(m1, m5, heel);
    ASSERT_TRUE(handler->boxPreview());
    const double firstWidth = metrics->back().widthMm;

    // Widening x by 1.2 takes the half width from 45 to 54 mm and leaves y and z alone, so the
    // picked points still give the same cut plane.
    auto widen = vtkSmartPointer<vtkTransform>::New();
    widen->Scale(1.2, 1.0, 1.0);
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetInputData(workspace.working()->polyData);
    filter->SetTransform(widen);
    filter->Update();
    workspace.module.meshHandler()->setMesh("default", mesh::Mesh(filter->GetOutput()));
    // The polydata is fetched again after setMesh, since a pointer taken earlier would mean the
    // previous scan.
    vtkPolyData* second = workspace.working()->polyData;

    ToeCapParamsChangedEvent change;
    change.shape.clearanceMm = 4.0;
    send(change);
    ASSERT_TRUE(handler->boxPreview());
    // A new cache cannot hold anything from the first scan, which makes its result a fair
    // reference. The offset of 0.0 and the band of 15.0 must agree with the values the change
    // event carries by default, or the exact comparison below fails.
    const ToeCapPreview expected = ToeCapPreviewCache{}.preview(second, {m1, m5, heel}, 0.0, change.shape, 15.0);
    ASSERT_TRUE(expected.joined);
    vtkPolyData* shown = vtkPolyData::SafeDownCast(handler->boxPreview()->GetMapper()->GetInput());
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->GetNumberOfPoints(), expected.joined->GetNumberOfPoints());
    for (vtkIdType i = 0; i < shown->GetNumberOfPoints(); ++i) {
        const double* p = shown->GetPoint(i);
        const double* q = expected.joined->GetPoint(i);
        ASSERT_TRUE(p[0] == q[0] && p[1] == q[1] && p[2] == q[2]) << "point " << i;
    }
    EXPECT_EQ(metrics->back().widthMm, expected.metrics.widthMm);
    EXPECT_GT(metrics->back().widthMm, firstWidth + 10.0) << "the wider scan's toes";
}
