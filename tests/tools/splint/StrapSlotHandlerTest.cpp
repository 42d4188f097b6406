/*
 * Drives a StrapSlotHandler purely through published events and checks the slots, overlay and
 * recorded answers that come back. The fixture activates the tool on a chosen surface. A pick then
 * adds a slot only after pick mode was started, and Apply either cuts the listed slots or queues
 * the add slots until a volume step reports success. Background results reach the handler while
 * the test runs its dispatcher through runUntil, so whatever happens between publish and runUntil
 * happens while a job is in flight. Undo and redo go through the shared command manager and must
 * bring back the mesh and the slot lists together.
 */
#include "tools/splint/StrapSlotHandler.h"

#include "ScanCorpus.h"
#include "SplintTestSupport.h"
#include "core/commands/CommandManager.h"
#include "core/i18n/CountedText.h"
#include "core/i18n/Lang.h"
#include "mesh/boolean/MeshBooleans.h"
#include "tools/splint/SplintEvents.h"
#include "tools/volume/VolumeEvents.h"
#include "ui/UiEvents.h"
#include "ui/panels/SplintRequestEvents.h"
#include "viewport/InputEvents.h"

#include <gtest/gtest.h>

#include <QString>

#include <vtkActor.h>
#include <vtkCubeSource.h>
#include <vtkPolyData.h>
#include <vtkTextActor.h>
#include <vtkTriangleFilter.h>

using namespace fendral;
using namespace fendral::tools::splint;
using splint_test::runUntil;
using splint_test::SplintFixture;

namespace {

// Builds a closed, outward-bounded box centred on the origin: its top face lies at z = 5, half of
// the Z length, and it encloses 60 * 40 * 10 = 24,000. The cube source emits quads, so the filter
// is needed to get a surface of triangles.
vtkSmartPointer<vtkPolyData> closedBox()
{
    vtkNew<vtkCubeSource> cube;
    cube->SetXLength(60.0);
    cube->SetYLength(40.0);
    cube->SetZLength(10.0);
    vtkNew<vtkTriangleFilter> triangles;
    triangles->SetInputConnection(cube->GetOutputPort());
    triangles->Update();
    vtkSmartPointer<vtkPolyData> out = triangles->GetOutput();
    // The smart pointer takes its own reference, so the surface outlives the filter, which is
    // released on return.
    return out;
}

// The recorders are member initializers, so they are subscribed before the constructor body
// publishes the activation, and no answer to it is missed.
struct StrapFixture : SplintFixture {
    StrapSlotHandler handler{deps()};
    std::shared_ptr<std::vector<StrapSlotAddedEvent>> added = testBus.record<StrapSlotAddedEvent>();
    std::shared_ptr<std::vector<StrapSlotApplyFinishedEvent>> finished = testBus.record<StrapSlotApplyFinishedEvent>();
    std::shared_ptr<std::vector<StrapSlotAddRequiresVolumeEvent>> needsVolume =
        testBus.record<StrapSlotAddRequiresVolumeEvent>();
    std::shared_ptr<std::vector<ui::OverlayHintRequestedEvent>> hints = testBus.record<ui::OverlayHintRequestedEvent>();

    explicit StrapFixture(vtkSmartPointer<vtkPolyData> surface)
        : SplintFixture(std::move(surface))
    {
        handler.subscribeEvents();
        testBus.bus->publish(ui::StrapSlotActivateRequestedEvent{});
    }
    // A click on the top face the view turns into a pick.
    void place(double x, double y, double z, long long cell = 0)
    {
        // Each pick uses up the arming, so pick mode has to be started again before every
        // placement.
        testBus.bus->publish(ui::StrapSlotPickModeStartRequestedEvent{});
        testBus.bus->publish(viewport::MeshPickedForSlotEvent{{{x, y, z}, cell}});
    }
};

} // namespace

TEST(StrapSlotHandler, PicksPlaceOneSlotEachAndRemovingKeepsTheActiveSlot)
{
    StrapFixture f(corpus::flatGrid(60));
    f.testBus.bus->publish(viewport::MeshPickedForSlotEvent{{{0.0, 0.0, 0.0}, 0}});
    EXPECT_TRUE(f.handler.slotList().empty()) << "not armed";
    f.testBus.bus->publish(ui::StrapSlotPickModeStartRequestedEvent{});
    f.testBus.bus->publish(viewport::MeshPickedForSlotEvent{{{1.0, 2.0, 0.0}, 0}});
    f.testBus.bus->publish(viewport::MeshPickedForSlotEvent{{{5.0, 2.0, 0.0}, 0}});
    ASSERT_EQ(f.handler.slotList().size(), 1u) << "one pick per arming";
    const StrapSlot& first = f.handler.slotList()[0];
    EXPECT_EQ(first.direction, (SlotVector{0.0, 1.0, 0.0})) << "a face looking up takes y";
    EXPECT_EQ(first.lengthMm, 25.0);
    ASSERT_EQ(f.added->size(), 1u);
    EXPECT_EQ(f.added->back().slotIndex, 0);
    EXPECT_EQ(f.added->back().x, 1.0);

    f.place(10.0, 0.0, 0.0);
    f.place(-10.0, 0.0, 0.0);
    // The list now holds the slots at x = 1, 10 and -10, and index 2 names the last. Removing
    // index 0 shifts the rest down by one, so the active index must follow from 2 to 1.
    f.testBus.bus->publish(ui::StrapSlotActiveSlotChangedEvent{2});
    ASSERT_EQ(f.handler.activeSlot(), 2);
    f.testBus.bus->publish(ui::StrapSlotRemoveRequestedEvent{0});
    ASSERT_EQ(f.handler.slotList().size(), 2u);
    EXPECT_EQ(f.handler.activeSlot(), 1) << "the active slot keeps naming the slot at x = -10";
    EXPECT_EQ(f.handler.overlay().activeIndex(), 1);
    EXPECT_EQ(f.handler.slotList()[1].center[0], -10.0);
    // Here the active slot itself goes. Another slot is still listed, but none takes over: -1
    // means no active slot.
    f.testBus.bus->publish(ui::StrapSlotRemoveRequestedEvent{1});
    EXPECT_EQ(f.handler.activeSlot(), -1);

    // Edit mode: only then is the active slot's body pickable and its arc shown.
    f.testBus.bus->publish(ui::StrapSlotActiveSlotChangedEvent{0});
    EXPECT_FALSE(f.handler.overlay().body(0)->GetPickable());
    f.testBus.bus->publish(ui::StrapSlotEditModeChangedEvent{true});
    EXPECT_TRUE(f.handler.overlay().body(0)->GetPickable());
    EXPECT_TRUE(f.handler.overlay().arc(0)->GetVisibility());
    EXPECT_EQ(f.handler.angleFields().size(), 1u);
}

TEST(StrapSlotHandler, ATurnSnapsToThirtyDegreesWithinOneAndLetsGoBeyondTwo)
{
    StrapFixture f(corpus::flatGrid(20));
    f.place(0.0, 0.0, 0.0);
    f.testBus.bus->publish(viewport::StrapSlotGizmoDragStartEvent{0, 1, {}});
    // Each event carries a step, not an absolute angle, so the handler has to add the steps up.
    // The unsnapped turn runs 20, 29.2, 30.7, 31.7, 32.7, 33.7, while the returned value is the
    // stored angle after snapping.
    const auto turn = [&](double step) {
        f.testBus.bus->publish(viewport::StrapSlotGizmoRotateMoveEvent{step});
        return f.handler.slotList()[0].rotationDeg;
    };
    EXPECT_DOUBLE_EQ(turn(20.0), 20.0);
    EXPECT_DOUBLE_EQ(turn(9.2), 30.0) << "29.2 is within 1 degree of 30";
    EXPECT_DOUBLE_EQ(turn(1.5), 30.0) << "30.7 is held";
    EXPECT_DOUBLE_EQ(turn(1.0), 30.0) << "31.7 is held";
    EXPECT_DOUBLE_EQ(turn(1.0), 30.0) << "32.7 lets go, the shown angle stays continuous";
    // The last step of 1.0 moves the shown angle by 1.5, so its lag behind the unsnapped turn
    // shrinks from 2.7 to 2.2 instead of vanishing in one jump.
    EXPECT_NEAR(turn(1.0), 31.5, 1e-9) << "and then catches up with the turn";
    ASSERT_NE(f.handler.rotationReadout(), nullptr);
    EXPECT_TRUE(f.handler.rotationReadout()->anchored());
    EXPECT_TRUE(QString::fromUtf8(f.handler.rotationReadout()->label()->GetInput()).contains(QStringLiteral("31.5")))
        << f.handler.rotationReadout()->label()->GetInput();
    f.testBus.bus->publish(viewport::StrapSlotGizmoDragEndEvent{});
    // Past 180 the stored angle wraps.
    f.testBus.bus->publish(viewport::StrapSlotGizmoDragStartEvent{0, 1, {}});
    // Twenty steps of 8 add 160 degrees to roughly 31.5, about 191.5, which wraps to about -168.5.
    // The bound of -100 leaves room for snapping on the way.
    for (int i = 0; i < 20; ++i) {
        turn(8.0);
    }
    EXPECT_LT(f.handler.slotList()[0].rotationDeg, -100.0);
}

TEST(StrapSlotHandler, ACutSlotAppliesOnAWorkerUndoBringsTheListBackAndARefusalKeepsIt)
{
    StrapFixture f(corpus::flatGrid(60));
    f.testBus.bus->publish(ui::ApplyStrapSlotsRequestedEvent{});
    // With nothing to apply, the answer arrives inside publish itself, without a turn of the
    // dispatcher.
    ASSERT_EQ(f.finished->size(), 1u);
    EXPECT_EQ(f.finished->back().message, core::Lang::s("strap_slot_status_no_slots").toStdString());

    f.place(0.0, 0.0, 0.0);
    const std::vector<double> before = f.workspace.workingPoints();
    {
        // The hold occupies the manager as a running job would, so the command is refused. The
        // braces release it before the next Apply, which needs the manager free.
        auto hold = core::CommandManager::AsyncJobHold::tryAcquire(f.manager);
        f.testBus.bus->publish(ui::ApplyStrapSlotsRequestedEvent{});
        ASSERT_TRUE(runUntil(f.dispatcher, [&] { return f.finished->size() == 2; }));
    }
    EXPECT_FALSE(f.finished->back().success);
    EXPECT_EQ(f.finished->back().message, core::Lang::s("history_locked_hint").toStdString());
    EXPECT_EQ(f.handler.slotList().size(), 1u) << "a refused command keeps the slots";
    EXPECT_EQ(f.workspace.workingPoints(), before);

    f.testBus.bus->publish(ui::ApplyStrapSlotsRequestedEvent{});
    ASSERT_TRUE(runUntil(f.dispatcher, [&] { return f.finished->size() == 3; }));
    EXPECT_TRUE(f.finished->back().success);
    EXPECT_EQ(f.finished->back().appliedCount, 1);
    EXPECT_TRUE(f.handler.slotList().empty());
    EXPECT_NE(f.workspace.workingPoints(), before);
    ASSERT_TRUE(f.manager.undo());
    EXPECT_EQ(f.workspace.workingPoints(), before);
    ASSERT_EQ(f.handler.slotList().size(), 1u) << "undo lists the slots as they were at Apply";
    ASSERT_TRUE(f.manager.redo());
    EXPECT_TRUE(f.handler.slotList().empty());
}

TEST(StrapSlotHandler, AddSlotsWaitForTheVolumeStepAndAFailedAttachKeepsThemQueued)
{
    StrapFixture f(closedBox());
    // The mode is switched before the pick because the slot carries the mode it was placed under.
    f.testBus.bus->publish(ui::StrapSlotCutAddModeChangedEvent{true});
    f.place(0.0, 0.0, 5.0, 2);
    ASSERT_EQ(f.handler.slotList().size(), 1u);
    EXPECT_TRUE(f.handler.slotList()[0].addMode);
    const double boxVolume = corpus::enclosedVolume(f.workspace.working()->polyData);
    f.testBus.bus->publish(ui::ApplyStrapSlotsRequestedEvent{});
    ASSERT_EQ(f.needsVolume->size(), 1u);
    EXPECT_FALSE(f.needsVolume->back().cutsApplied);
    EXPECT_EQ(f.handler.queuedAddSlots().size(), 1u);
    EXPECT_EQ(f.handler.slotList().size(), 1u);
    EXPECT_TRUE(f.finished->empty());

    // The volume step succeeds but the mesh moves while the parts are attached: still queued.
    f.workspace.working()->volumeApplied = true;
    f.testBus.bus->publish(tools::volume::VolumeApplyFinishedEvent{true, {}, {}});
    vtkPoints* points = f.workspace.working()->polyData->GetPoints();
    double p[3];
    points->GetPoint(0, p);
    // The same coordinates are written back, so the shape does not change; Modified() raises the
    // modification time, and that alone has to make the running attachment stale. This must come
    // before runUntil, which lets the result be delivered.
    points->SetPoint(0, p);
    points->Modified();
    ASSERT_TRUE(runUntil(f.dispatcher, [&] { return !f.handler.busy(); }));
    EXPECT_EQ(f.hints->back().text, core::Lang::s("strap_slot_queue_kept").toStdString());
    EXPECT_EQ(f.handler.queuedAddSlots().size(), 1u);

    // A further success event is enough to retry the parts still queued; no new Apply is needed.
    f.testBus.bus->publish(tools::volume::VolumeApplyFinishedEvent{true, {}, {}});
    ASSERT_TRUE(runUntil(f.dispatcher, [&] { return !f.handler.busy() && f.handler.queuedAddSlots().empty(); }));
    EXPECT_EQ(f.hints->back().text, core::Lang::counted("strap_slot_queue_applied_fmt", 1).arg(1).toStdString());
    vtkPolyData* attached = f.workspace.working()->polyData;
    EXPECT_TRUE(mesh::isWatertight(attached));
    EXPECT_GT(corpus::enclosedVolume(attached), boxVolume + 100.0);
    EXPECT_TRUE(f.workspace.working()->volumeApplied);

    // Undoing the attachment queues the parts again.
    ASSERT_TRUE(f.manager.undo());
    EXPECT_NEAR(corpus::enclosedVolume(f.workspace.working()->polyData), boxVolume, 1e-9);
    EXPECT_EQ(f.handler.queuedAddSlots().size(), 1u);
}
