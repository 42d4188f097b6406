#include "tools/shellfeatures/holes/HsdHoleHandler.h"

#include "HelmetShellSolids.h"
#include "core/commands/CommandEvents.h"
#include "mesh/geom/BoundaryLoops.h"
#include "tools/MeshEditEvents.h"
#include "tools/shellfeatures/holes/HoleEvents.h"
#include "tools/shellfeatures/holes/HoleLayout.h"
#include "tools/shellfeatures/holes/HoleTestScene.h"
#include "tools/shellfeatures/lid/LidVolumeSeats.h"

#include <gtest/gtest.h>

#include <vtkCellData.h>
#include <vtkCellLocator.h>
#include <vtkDataArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace fendral;
using namespace fendral::tools::shellfeatures;

namespace {

class HsdHoleHandlerTest : public ::testing::Test {
protected:
    HsdHoleHandlerTest()
        : scene(smallDome())
    { }

    // A coarser dome than the region tests use: the cut refines around every hole.
    static vtkSmartPointer<vtkPolyData> smallDome()
    {
        vtkSmartPointer<vtkPolyData> dome = corpus::openDome(60.0, 12, 48);
        corpus::addScanNoise(dome, 0.2, 0.25, 3);
        return dome;
    }

    static std::size_t closedLoopCount(vtkPolyData* mesh)
    {
        return mesh::geom::filterClosedLoops(mesh::geom::extractBoundaryLoops(mesh, false), 3).size();
    }

    // A lock seated on the dome at that polar angle and azimuth: normal outwards, across
    // pointing towards the pole, along around the dome.
    static LidLockPlacement seatAt(double polarDeg, double azimuthDeg)
    {
        const std::array<double, 3> origin = test::domePoint(polarDeg, azimuthDeg);
        const std::array<double, 3> towardsPole = test::domePoint(polarDeg - 90.0, azimuthDeg);
        LidLockPlacement lock;
        lock.valid = true;
        lock.point = origin;
        lock.frame.origin = origin;
        for (int k = 0; k < 3; ++k) {
            lock.frame.normal[k] = origin[k] / 60.0;
            lock.frame.across[k] = towardsPole[k] / 60.0;
        }
        const LidPoint& n = lock.frame.normal;
        const LidPoint& a = lock.frame.across;
        lock.frame.along = {a[1] * n[2] - a[2] * n[1], a[2] * n[0] - a[0] * n[2], a[0] * n[1] - a[1] * n[0]};
        return lock;
    }

    static double dot(const std::array<double, 3>& a, const std::array<double, 3>& b)
    {
        return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    }

    // A handler whose vents go into "deviceShell", a mesh beside the working scan; each recorded
    // cut replaces that mesh and is counted in commits (when given).
    void ventIntoDeviceShell(int* commits = nullptr)
    {
        scene.ventTarget = [this, commits]() {
            VentCutTarget target;
            target.meshName = "deviceShell";
            target.commit = [this, commits](vtkSmartPointer<vtkPolyData> cut) {
                if (commits) {
                    ++*commits;
                }
                scene.module.meshHandler()->setMesh("deviceShell", mesh::Mesh(cut));
                return true;
            };
            return target;
        };
        scene.makeHandler();
    }

    void generate(int patternMode = 0)
    {
        HsdHoleGenerateRequestedEvent request;
        request.minRadiusMm = 1.5;
        request.maxRadiusMm = 2.5;
        request.patternMode = patternMode;
        scene.events.bus->publish(request);
    }

    test::HoleTestScene scene;
    std::shared_ptr<std::vector<HsdHolePreviewReadyEvent>> previews = scene.events.record<HsdHolePreviewReadyEvent>();
    std::shared_ptr<std::vector<HsdHoleApplyStartedEvent>> started = scene.events.record<HsdHoleApplyStartedEvent>();
    std::shared_ptr<std::vector<HsdHoleApplyProgressEvent>> progress = scene.events.record<HsdHoleApplyProgressEvent>();
    std::shared_ptr<std::vector<HsdHoleApplyBlockedEvent>> blocked = scene.events.record<HsdHoleApplyBlockedEvent>();
    std::shared_ptr<std::vector<HsdHoleApplyFinishedEvent>> finished = scene.events.record<HsdHoleApplyFinishedEvent>();
    std::shared_ptr<std::vector<core::HistoryMutationRejectedEvent>> rejected =
        scene.events.record<core::HistoryMutationRejectedEvent>();
};

} // namespace

TEST_F(HsdHoleHandlerTest, GenerateTakesThePageParametersAndPreviewsTheWholeObject)
{
    struct Case {
        int requestedMode;
        int usedMode;
    };
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{2, 0}, Case{-1, 0}}) {
        SCOPED_TRACE(c.requestedMode);
        generate(c.requestedMode);
        const std::vector<test::HoleLayoutCall> calls = scene.layout.takeCalls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_FALSE(calls[0].hadAllowed) << "no region: every cell may carry a hole";
        EXPECT_TRUE(calls[0].perRegion.empty());
        EXPECT_EQ(calls[0].params.patternMode, c.usedMode);
        EXPECT_EQ(calls[0].params.minRadiusMm, 1.5);
        EXPECT_EQ(calls[0].params.maxRadiusMm, 2.5);
        ASSERT_FALSE(previews->empty());
        EXPECT_TRUE(previews->back().ok);
        EXPECT_EQ(previews->back().holeCount, 4);
        EXPECT_EQ(previews->back().statusKey, "hsd_hole_status_preview_ready");
        EXPECT_EQ(scene.handler->previewActorCount(), 4u) << "the old outlines are replaced, not added to";
    }
    EXPECT_EQ(scene.renderer->GetViewProps()->GetNumberOfItems(), 1 + 4);

    scene.handler->clearPreview();
    EXPECT_EQ(scene.handler->previewActorCount(), 0u);
    EXPECT_EQ(scene.renderer->GetViewProps()->GetNumberOfItems(), 1);

    scene.module.meshHandler()->removeMesh("default");
    scene.handler->execute();
    EXPECT_FALSE(previews->back().ok);
    EXPECT_EQ(previews->back().statusKey, "hsd_hole_status_no_mesh");
}

TEST_F(HsdHoleHandlerTest, LockSeatsBecomeSurfacePointsOfTheNextPreviewOnly)
{
    LidSeatPlan seats;
    seats.defined = true;
    seats.locks = {seatAt(40.0, 0.0), seatAt(40.0, 180.0)};
    scene.events.bus->publish(volumeSeatEvent(seats));

    // An apply before any preview since the seats arrived lays out without them.
    scene.events.bus->publish(HsdHoleApplyRequestedEvent{});
    scene.finishCut();
    std::vector<test::HoleLayoutCall> calls = scene.layout.takeCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].params.seatSamplePoints.empty());
    scene.history.undo();

    generate();
    calls = scene.layout.takeCalls();
    ASSERT_EQ(calls.size(), 1u);
    const std::vector<std::array<double, 3>>& samples = calls[0].params.seatSamplePoints;
    ASSERT_EQ(samples.size(), 252u);
    vtkNew<vtkCellLocator> surface;
    surface->SetDataSet(scene.working()->polyData);
    surface->BuildLocator();
    // Each seat's samples cover its 18 x 51 mm footprint, in rows along the seat, from the
    // corner at (-9 along, -26 across).
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const LidLockFrame& frame = seats.locks[i / 126].frame;
        double closest[3];
        vtkIdType cell = -1;
        int sub = 0;
        double d2 = 0.0;
        surface->FindClosestPoint(samples[i].data(), closest, cell, sub, d2);
        EXPECT_LT(d2, 1e-12) << "sample " << i << " lies on the surface";
        const std::array<double, 3> offset = {samples[i][0] - frame.origin[0], samples[i][1] - frame.origin[1],
                                              samples[i][2] - frame.origin[2]};
        EXPECT_LE(std::abs(dot(offset, frame.along)), 9.0 + 0.5);
        EXPECT_GE(dot(offset, frame.across), -26.0 - 0.5);
        EXPECT_LE(dot(offset, frame.across), 25.0 + 0.5);
    }
    for (std::size_t seat = 0; seat < 2; ++seat) {
        const LidLockFrame& frame = seats.locks[seat].frame;
        const std::array<double, 3>& corner = samples[seat * 126];
        const std::array<double, 3>& next = samples[seat * 126 + 1];
        const std::array<double, 3> offset = {corner[0] - frame.origin[0], corner[1] - frame.origin[1],
                                              corner[2] - frame.origin[2]};
        EXPECT_LT(dot(offset, frame.along), -8.0);
        EXPECT_LT(dot(offset, frame.across), -22.0);
        const std::array<double, 3> step = {next[0] - corner[0], next[1] - corner[1], next[2] - corner[2]};
        EXPECT_GT(dot(step, frame.across), 2.0) << "the inner loop walks across";
    }

    scene.events.bus->publish(volumeSeatEvent(LidSeatPlan{}));
    generate();
    EXPECT_TRUE(scene.layout.takeCalls()[0].params.seatSamplePoints.empty()) << "cleared seats keep nothing clear";
}

// Vents laid out before the lid keep off the seats the lid plans for its locks now, and off the
// seam it will cut (sampled every 2 mm at most); once the lid announces its seats, those hold
// and the plan is not asked.
TEST_F(HsdHoleHandlerTest, BeforeTheLidTheVentsKeepOffTheSeatsAndTheSeamItPlans)
{
    int asked = 0;
    scene.plannedLidSeats = [&asked]() {
        ++asked;
        LidSeatPlan planned;
        planned.defined = true;
        planned.locks = {seatAt(40.0, 0.0), seatAt(40.0, 180.0)};
        planned.seamLines = {{{-40.0, 0.0, 30.0}, {0.0, 0.0, 44.0}, {40.0, 0.0, 30.0}}};
        return planned;
    };
    scene.makeHandler();
    generate();
    std::vector<test::HoleLayoutCall> calls = scene.layout.takeCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(asked, 1);
    const std::vector<std::array<double, 3>>& samples = calls[0].params.seatSamplePoints;
    ASSERT_GT(samples.size(), 252u) << "both seats' footprints and the seam";
    // The seam's samples follow its polyline, none more than 2 mm from the next.
    const std::vector<std::array<double, 3>> seam(samples.begin() + 252, samples.end());
    EXPECT_EQ(seam.front(), (std::array<double, 3>{-40.0, 0.0, 30.0}));
    EXPECT_EQ(seam.back(), (std::array<double, 3>{40.0, 0.0, 30.0}));
    for (std::size_t k = 0; k + 1 < seam.size(); ++k)
        EXPECT_LE(std::sqrt(std::pow(seam[k + 1][0] - seam[k][0], 2) + std::pow(seam[k + 1][2] - seam[k][2], 2)), 2.0)
            << "sample " << k;

    LidSeatPlan announced;
    announced.defined = true;
    announced.locks = {seatAt(40.0, 90.0)};
    scene.events.bus->publish(volumeSeatEvent(announced));
    generate();
    calls = scene.layout.takeCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(asked, 1) << "the announced seats hold";
    EXPECT_EQ(calls[0].params.seatSamplePoints.size(), 126u);
}

TEST_F(HsdHoleHandlerTest, ApplyCutsTheHolesAsOneUndoableCommand)
{
    const std::vector<double> before = commandtest::coordinates(scene.working()->polyData);
    const vtkIdType cellsBefore = scene.working()->polyData->GetNumberOfCells();
    const std::size_t loopsBefore = closedLoopCount(scene.working()->polyData);
    const auto replaced = scene.events.record<tools::DefaultMeshSurfaceReplacedEvent>();
    generate();
    ASSERT_EQ(scene.handler->previewActorCount(), 4u);
    scene.layout.takeCalls();

    scene.events.bus->publish(HsdHoleApplyRequestedEvent{});
    EXPECT_EQ(started->size(), 1u);
    EXPECT_TRUE(scene.gate.busy());
    EXPECT_TRUE(scene.handler->holdsCommandQueue());
    scene.finishCut();

    ASSERT_EQ(finished->size(), 1u);
    EXPECT_TRUE(finished->back().ok);
    EXPECT_EQ(finished->back().statusKey, "hsd_hole_status_applied");
    EXPECT_FALSE(scene.gate.busy());
    EXPECT_FALSE(scene.handler->holdsCommandQueue());
    EXPECT_EQ(replaced->size(), 1u);
    EXPECT_EQ(scene.handler->previewActorCount(), 0u);
    ASSERT_EQ(scene.history.undoStack().size(), 1u);
    EXPECT_EQ(scene.history.undoStack().back()->name(), "ApplyPatternCommand");

    // The cut laid out again on its own copy and opened four holes: four new boundary loops.
    const std::vector<test::HoleLayoutCall> calls = scene.layout.takeCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].params.maxRadiusMm, 2.5);
    vtkPolyData* cut = scene.working()->polyData;
    EXPECT_EQ(corpus::countEdges(cut).nonManifold, 0);
    EXPECT_EQ(closedLoopCount(cut), loopsBefore + 4);

    // Progress: 10 before the layout, 40 after it, then the cut's own share up to 100.
    ASSERT_GE(progress->size(), 3u);
    EXPECT_EQ((*progress)[0].percent, 10);
    EXPECT_EQ((*progress)[1].percent, 40);
    EXPECT_EQ((*progress)[2].percent, 43) << "the cut's first report (5) maps to 40 + 6*5/10";
    for (std::size_t i = 1; i < progress->size(); ++i) {
        EXPECT_GE((*progress)[i].percent, (*progress)[i - 1].percent);
        EXPECT_LE((*progress)[i].percent, 100);
    }

    ASSERT_TRUE(scene.history.undo());
    EXPECT_EQ(commandtest::coordinates(scene.working()->polyData), before) << "undo restores the surface exactly";
    EXPECT_EQ(scene.working()->polyData->GetNumberOfCells(), cellsBefore);
    ASSERT_TRUE(scene.history.redo());
    EXPECT_EQ(scene.working()->polyData->GetNumberOfCells(), cut->GetNumberOfCells());
}

TEST_F(HsdHoleHandlerTest, ApplyWaitsBehindAnotherFeatureAndRepeatsAreDropped)
{
    int other = 0;
    auto otherAlive = std::make_shared<int>(0);
    ASSERT_TRUE(scene.gate.tryBegin(&other, "hsd_op_lid", {}, {}, otherAlive));

    scene.events.bus->publish(HsdHoleApplyRequestedEvent{});
    ASSERT_EQ(blocked->size(), 1u);
    EXPECT_EQ(blocked->back().busyOperation, "hsd_op_lid");
    EXPECT_TRUE(started->empty());
    EXPECT_TRUE(finished->empty());

    ASSERT_TRUE(scene.gate.finishAndRunNext(&other)); // the waiting hole apply starts by itself
    EXPECT_EQ(started->size(), 1u);
    scene.events.bus->publish(HsdHoleApplyRequestedEvent{}); // pressed again while cutting: dropped
    EXPECT_EQ(started->size(), 1u);
    EXPECT_EQ(blocked->size(), 1u);
    scene.finishCut();
    ASSERT_EQ(finished->size(), 1u);
    EXPECT_TRUE(finished->back().ok);

    // Clearing drops an apply that waits at the gate.
    ASSERT_TRUE(scene.gate.tryBegin(&other, "hsd_op_hinge", {}, {}, otherAlive));
    scene.events.bus->publish(HsdHoleApplyRequestedEvent{});
    EXPECT_EQ(blocked->back().busyOperation, "hsd_op_hinge");
    scene.events.bus->publish(HsdHoleClearRequestedEvent{});
    EXPECT_EQ(scene.gate.pendingCount(), 0u);
    scene.gate.finishAndRunNext(&other);
    EXPECT_EQ(started->size(), 1u);
}

TEST_F(HsdHoleHandlerTest, ARefusedQueueHoldStartsNothingAndFreesTheGate)
{
    const std::vector<double> before = commandtest::coordinates(scene.working()->polyData);
    {
        core::CommandManager::AsyncJobHold other = core::CommandManager::AsyncJobHold::tryAcquire(scene.history);
        ASSERT_TRUE(other);
        scene.events.bus->publish(HsdHoleApplyRequestedEvent{});
    }
    ASSERT_EQ(rejected->size(), 1u);
    EXPECT_EQ(rejected->back().operation, "hsd_hole");
    EXPECT_EQ(rejected->back().commandName, "");
    EXPECT_TRUE(started->empty());
    EXPECT_TRUE(finished->empty());
    EXPECT_FALSE(scene.gate.busy());
    EXPECT_FALSE(scene.handler->holdsCommandQueue());
    EXPECT_EQ(commandtest::coordinates(scene.working()->polyData), before);
}

TEST_F(HsdHoleHandlerTest, NoOpeningsOrAChangedMeshFailWithoutTouchingTheSurface)
{
    scene.layout.holesWanted = 0;
    generate();
    EXPECT_TRUE(previews->back().ok) << "an empty layout is still a preview";
    EXPECT_EQ(previews->back().holeCount, 0);
    scene.events.bus->publish(HsdHoleApplyRequestedEvent{});
    scene.finishCut();
    ASSERT_EQ(finished->size(), 1u);
    EXPECT_FALSE(finished->back().ok);
    EXPECT_EQ(finished->back().statusKey, "hsd_hole_status_cut_failed");
    EXPECT_FALSE(scene.gate.busy());
    EXPECT_TRUE(scene.history.undoStack().empty());

    // Another edit moved the surface while the cut ran: its result would throw that edit away.
    scene.layout.holesWanted = 4;
    scene.events.bus->publish(HsdHoleApplyRequestedEvent{});
    scene.handler->waitForCut();
    vtkPoints* points = scene.working()->polyData->GetPoints();
    double p[3];
    points->GetPoint(0, p);
    points->SetPoint(0, p[0] + 1.0, p[1], p[2]);
    points->Modified();
    const std::vector<double> edited = commandtest::coordinates(scene.working()->polyData);
    scene.dispatcher.runAll();
    ASSERT_EQ(finished->size(), 2u);
    EXPECT_FALSE(finished->back().ok);
    EXPECT_EQ(finished->back().statusKey, "hsd_hole_status_mesh_changed");
    EXPECT_EQ(commandtest::coordinates(scene.working()->polyData), edited);
    EXPECT_FALSE(scene.gate.busy());
    EXPECT_FALSE(scene.handler->holdsCommandQueue());
    EXPECT_TRUE(scene.history.undoStack().empty());
}

TEST_F(HsdHoleHandlerTest, AFailureInsideTheCutTaskIsReportedAndFreesTheGateAndTheHold)
{
    scene.handler->setLayoutFunctions([](vtkPolyData* surface) { return vtkSmartPointer<vtkPolyData>(surface); },
                                      [](vtkPolyData*, const HsdHoleParams&, const HoleCellSet*,
                                         const std::vector<HoleCellSet>&) -> std::vector<tools::PatternPoint> {
                                          throw std::runtime_error("layout failed");
                                      });
    scene.events.bus->publish(HsdHoleApplyRequestedEvent{});
    scene.finishCut();
    ASSERT_EQ(finished->size(), 1u);
    EXPECT_FALSE(finished->back().ok);
    EXPECT_EQ(finished->back().statusKey, "hsd_hole_status_cut_failed");
    EXPECT_FALSE(scene.gate.busy());
    EXPECT_FALSE(scene.handler->holdsCommandQueue());
    EXPECT_FALSE(scene.history.isBusy());
}

TEST_F(HsdHoleHandlerTest, AHistoryThatRefusesTheCutKeepsThePreviewAndTheSurface)
{
    generate();
    const std::size_t shown = scene.handler->previewActorCount();
    ASSERT_GT(shown, 0u);
    const std::vector<double> before = commandtest::coordinates(scene.working()->polyData);
    scene.events.bus->publish(HsdHoleApplyRequestedEvent{});
    scene.handler->waitForCut();
    scene.history.beginHold(); // another job holds the history when the result arrives
    scene.dispatcher.runAll();
    scene.history.endHold();

    ASSERT_EQ(finished->size(), 1u);
    EXPECT_FALSE(finished->back().ok);
    EXPECT_EQ(finished->back().statusKey, "hsd_hole_status_cut_failed");
    EXPECT_EQ(commandtest::coordinates(scene.working()->polyData), before);
    EXPECT_EQ(scene.handler->previewActorCount(), shown) << "the user can apply again";
    EXPECT_TRUE(scene.history.undoStack().empty());
    EXPECT_FALSE(scene.gate.busy());
}

TEST_F(HsdHoleHandlerTest, LeavingTheStepDuringACutStillAppliesIt)
{
    scene.handler->activate();
    scene.events.bus->publish(HsdHoleApplyRequestedEvent{});
    scene.handler->deactivate();
    EXPECT_FALSE(scene.handler->isActive());
    scene.finishCut();
    ASSERT_EQ(finished->size(), 1u);
    EXPECT_TRUE(finished->back().ok);
    EXPECT_EQ(scene.history.undoStack().size(), 1u);
}

TEST_F(HsdHoleHandlerTest, DestroyedDuringACutPublishesNothingFurther)
{
    const std::vector<double> before = commandtest::coordinates(scene.working()->polyData);
    scene.events.bus->publish(HsdHoleApplyRequestedEvent{});
    ASSERT_EQ(started->size(), 1u);
    scene.handler.reset(); // cancels and waits for the worker
    scene.dispatcher.runAll();
    EXPECT_TRUE(progress->empty());
    EXPECT_TRUE(finished->empty());
    EXPECT_EQ(commandtest::coordinates(scene.working()->polyData), before);
    EXPECT_TRUE(scene.history.undoStack().empty());
    // The hold went with the handler: history works again.
    EXPECT_FALSE(scene.history.isBusy());
}

TEST_F(HsdHoleHandlerTest, AClosedDeviceShellGetsItsVentsThroughTheWallAndTheWorkingMeshStays)
{
    // The product's device is a closed shell beside the working scan; its commit is recorded.
    scene.module.meshHandler()->setMesh("deviceShell", mesh::Mesh(test::thickDomeShell(55.0, 3.5, 95.0, 40, 160)));
    int commits = 0;
    ventIntoDeviceShell(&commits);
    scene.handler->setLayoutFunctions(triangulateWithNormals, scene.layout.function());
    const std::vector<double> scan = commandtest::coordinates(scene.working()->polyData);
    vtkPolyData* shellBefore = scene.module.meshHandler()->getMesh("deviceShell")->polyData;
    const std::int64_t eulerBefore = corpus::eulerCharacteristic(shellBefore);

    generate();
    ASSERT_TRUE(previews->back().ok);
    ASSERT_EQ(previews->back().holeCount, 4);
    scene.events.bus->publish(HsdHoleApplyRequestedEvent{});
    scene.finishCut();

    ASSERT_EQ(finished->size(), 1u);
    EXPECT_TRUE(finished->back().ok) << finished->back().statusKey;
    EXPECT_EQ(finished->back().statusKey, "hsd_hole_status_applied");
    EXPECT_EQ(finished->back().holesCut, 4);
    EXPECT_EQ(finished->back().holesLeftOut, 0);
    EXPECT_EQ(commits, 1);
    EXPECT_TRUE(scene.history.undoStack().empty()) << "the product's own commit records it, not the working mesh's";
    EXPECT_EQ(commandtest::coordinates(scene.working()->polyData), scan) << "the working scan is not cut";
    vtkPolyData* shell = scene.module.meshHandler()->getMesh("deviceShell")->polyData;
    EXPECT_EQ(corpus::countEdges(shell).boundary, 0);
    EXPECT_EQ(corpus::countEdges(shell).nonManifold, 0);
    EXPECT_EQ(corpus::countShells(shell), 1);
    EXPECT_EQ(corpus::eulerCharacteristic(shell), eulerBefore - 2 * 4) << "four through-openings";
}

// A vent of the layout that cannot go through the wall (across the helmet's edge, its axis along
// the wall) is left out of the cut; the answer counts the vents cut and those left out, so the
// page does not report the layout's count for a shell with fewer openings.
TEST_F(HsdHoleHandlerTest, AVentTheCutLeavesOutIsCountedInTheAnswer)
{
    scene.module.meshHandler()->setMesh("deviceShell", mesh::Mesh(test::thickDomeShell(72.0, 3.5, 90.0, 60, 200)));
    ventIntoDeviceShell();
    const auto fourAndOneOnTheEdge = [](vtkPolyData*, const HsdHoleParams&, const HoleCellSet*,
                                        const std::vector<HoleCellSet>&) {
        std::vector<tools::PatternPoint> vents;
        for (int k = 0; k < 4; ++k) {
            const double a = k * M_PI / 2.0;
            const double polar = 40.0 * M_PI / 180.0;
            tools::PatternPoint vent;
            vent.position[0] = 75.5 * std::sin(polar) * std::cos(a);
            vent.position[1] = 75.5 * std::sin(polar) * std::sin(a);
            vent.position[2] = 75.5 * std::cos(polar);
            for (int i = 0; i < 3; ++i)
                vent.normal[i] = vent.position[i] / 75.5;
            vent.radius = 2.0;
            vents.push_back(vent);
        }
        tools::PatternPoint edge;
        edge.position[0] = 73.75;
        edge.position[2] = 0.5;
        edge.normal[2] = -1.0;
        edge.radius = 2.0;
        vents.push_back(edge);
        return vents;
    };
    scene.handler->setLayoutFunctions(triangulateWithNormals, fourAndOneOnTheEdge);
    const std::int64_t eulerBefore =
        corpus::eulerCharacteristic(scene.module.meshHandler()->getMesh("deviceShell")->polyData);

    generate();
    ASSERT_EQ(previews->back().holeCount, 5);
    scene.events.bus->publish(HsdHoleApplyRequestedEvent{});
    scene.finishCut();

    ASSERT_EQ(finished->size(), 1u);
    EXPECT_TRUE(finished->back().ok);
    EXPECT_EQ(finished->back().statusKey, "hsd_hole_status_applied_left_out_fmt");
    EXPECT_EQ(finished->back().holesCut, 4);
    EXPECT_EQ(finished->back().holesLeftOut, 1);
    vtkPolyData* shell = scene.module.meshHandler()->getMesh("deviceShell")->polyData;
    EXPECT_EQ(corpus::countEdges(shell).boundary, 0);
    EXPECT_EQ(corpus::eulerCharacteristic(shell), eulerBefore - 2 * finished->back().holesCut);
}

// The layout (and the preparation before it) looks at no stop: a Cancel while it runs is
// answered at once, with nothing committed and the shell as it was, while the layout is left
// to end on its own thread.
TEST_F(HsdHoleHandlerTest, ACancelWhileTheLayoutRunsIsAnsweredWithoutWaitingForIt)
{
    scene.module.meshHandler()->setMesh("deviceShell", mesh::Mesh(test::thickDomeShell(55.0, 3.5, 95.0, 40, 160)));
    int commits = 0;
    ventIntoDeviceShell(&commits);
    // Held by the layout too, so that it outlives the test if the layout ends after it.
    struct Latch {
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false;
        bool open = false;
    };
    auto latch = std::make_shared<Latch>();
    scene.handler->setLayoutFunctions(
        triangulateWithNormals,
        [latch](vtkPolyData*, const HsdHoleParams&, const HoleCellSet*, const std::vector<HoleCellSet>&) {
            std::unique_lock<std::mutex> lock(latch->mutex);
            latch->entered = true;
            latch->changed.notify_all();
            latch->changed.wait_for(lock, std::chrono::seconds(5), [&latch] { return latch->open; });
            tools::PatternPoint top;
            top.position[2] = 58.5;
            top.normal[2] = 1.0;
            top.radius = 2.0;
            return std::vector<tools::PatternPoint>{top};
        });
    vtkPolyData* shell = scene.module.meshHandler()->getMesh("deviceShell")->polyData;
    const std::vector<double> before = commandtest::coordinates(shell);

    scene.events.bus->publish(HsdHoleApplyRequestedEvent{});
    {
        std::unique_lock<std::mutex> lock(latch->mutex);
        ASSERT_TRUE(latch->changed.wait_for(lock, std::chrono::seconds(20), [&latch] { return latch->entered; }));
    }
    const auto asked = std::chrono::steady_clock::now();
    scene.events.bus->publish(HsdHoleCancelRequestedEvent{});
    scene.handler->waitForCut();
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    {
        std::lock_guard<std::mutex> lock(latch->mutex);
        latch->open = true;
    }
    latch->changed.notify_all();
    scene.dispatcher.runAll();
    EXPECT_LT(waited, 2.0) << "the layout holds for 5 s";
    ASSERT_EQ(finished->size(), 1u);
    EXPECT_TRUE(finished->back().cancelled);
    EXPECT_EQ(finished->back().statusKey, "hsd_hole_status_cancelled");
    EXPECT_EQ(commits, 0);
    EXPECT_EQ(scene.module.meshHandler()->getMesh("deviceShell")->polyData.Get(), shell);
    EXPECT_EQ(commandtest::coordinates(shell), before);
    EXPECT_FALSE(scene.handler->holdsCommandQueue());
}

TEST_F(HsdHoleHandlerTest, ARefusingProductStartsNothingAndSaysWhy)
{
    scene.ventTarget = []() {
        VentCutTarget target;
        target.refusalKey = "hsd_hole_status_no_shell";
        return target;
    };
    scene.makeHandler();
    const std::vector<double> scan = commandtest::coordinates(scene.working()->polyData);
    generate();
    ASSERT_EQ(previews->size(), 1u);
    EXPECT_FALSE(previews->back().ok);
    EXPECT_EQ(previews->back().statusKey, "hsd_hole_status_no_shell");
    EXPECT_EQ(scene.handler->previewActorCount(), 0u);
    scene.events.bus->publish(HsdHoleApplyRequestedEvent{});
    ASSERT_EQ(finished->size(), 1u);
    EXPECT_FALSE(finished->back().ok);
    EXPECT_EQ(finished->back().statusKey, "hsd_hole_status_no_shell");
    EXPECT_TRUE(started->empty());
    EXPECT_FALSE(scene.gate.busy());
    EXPECT_EQ(commandtest::coordinates(scene.working()->polyData), scan);
}

// Cancel during the cut of a closed shell, at its start and further in: the cut answers
// cancelled at once, nothing is committed or recorded, the shell, the regions' preview and
// the gate are as before, and the next apply cuts the vents.
TEST_F(HsdHoleHandlerTest, ACancelledVentCutChangesNothingAndTheNextApplyCuts)
{
    scene.module.meshHandler()->setMesh("deviceShell", mesh::Mesh(test::thickDomeShell(55.0, 3.5, 95.0, 160, 640)));
    int commits = 0;
    ventIntoDeviceShell(&commits);
    scene.handler->setLayoutFunctions(triangulateWithNormals, scene.layout.function());
    vtkPolyData* shell = scene.module.meshHandler()->getMesh("deviceShell")->polyData;
    const std::vector<double> before = commandtest::coordinates(shell);
    const vtkIdType cellsBefore = shell->GetNumberOfCells();
    generate();
    ASSERT_TRUE(previews->back().ok);

    using Clock = std::chrono::steady_clock;
    for (const int delayMs : {0, 150, 600}) {
        SCOPED_TRACE(delayMs);
        const std::size_t answers = finished->size();
        scene.events.bus->publish(HsdHoleApplyRequestedEvent{});
        ASSERT_TRUE(scene.handler->holdsCommandQueue());
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        const Clock::time_point asked = Clock::now();
        scene.events.bus->publish(HsdHoleCancelRequestedEvent{});
        scene.handler->waitForCut();
        const double waited = std::chrono::duration<double>(Clock::now() - asked).count();
        scene.dispatcher.runAll();
        ASSERT_EQ(finished->size(), answers + 1);
        EXPECT_FALSE(finished->back().ok);
        EXPECT_TRUE(finished->back().cancelled);
        EXPECT_EQ(finished->back().statusKey, "hsd_hole_status_cancelled");
        // Generous under load; the answer time itself is measured by helmet_cancel_bench.
        EXPECT_LT(waited, 3.0);
        EXPECT_EQ(commits, 0);
        EXPECT_FALSE(scene.handler->holdsCommandQueue());
        EXPECT_EQ(scene.module.meshHandler()->getMesh("deviceShell")->polyData.Get(), shell);
        EXPECT_EQ(shell->GetNumberOfCells(), cellsBefore);
        EXPECT_EQ(commandtest::coordinates(shell), before);
        EXPECT_EQ(scene.handler->previewActorCount(), 4u) << "the preview stays for the next try";
    }
    // The overlay's Cancel is heard too.
    scene.events.bus->publish(HsdHoleApplyRequestedEvent{});
    scene.events.bus->publish(core::BackgroundTaskCancelRequestedEvent{});
    scene.finishCut();
    EXPECT_TRUE(finished->back().cancelled);
    EXPECT_EQ(commits, 0);

    // A cancel with no cut running does nothing, and the next apply cuts vents through the wall
    // (each takes two from the Euler characteristic; one of the four laid out close to the pole
    // may be left out).
    scene.handler->cancelCut();
    scene.events.bus->publish(HsdHoleApplyRequestedEvent{});
    scene.finishCut();
    EXPECT_TRUE(finished->back().ok) << finished->back().statusKey;
    EXPECT_EQ(commits, 1);
    vtkPolyData* cut = scene.module.meshHandler()->getMesh("deviceShell")->polyData;
    EXPECT_EQ(corpus::countEdges(cut).boundary, 0);
    EXPECT_EQ(corpus::countEdges(cut).nonManifold, 0);
    const std::int64_t lost = corpus::eulerCharacteristic(shell) - corpus::eulerCharacteristic(cut);
    EXPECT_GE(lost, 2 * 3);
    EXPECT_EQ(lost % 2, 0);
}

// The fold filter's locator belongs to the shell it was built for. Two vents are laid out on the
// outward skin the layout is handed: one on the skin's facet nearest the crown's front, one on
// the facet nearest its back, lifted to 70 mm from the centre. On the small shell (outer skin at
// 58.5 mm) the second lies 11.5 mm over the skin, as over a fold, and is left out; on the large
// one (outer skin at 70 mm) both lie on the skin and both are cut. A preview or an apply that
// used the small shell's locator for the large shell would leave the second out there too.
TEST_F(HsdHoleHandlerTest, EachShellGetsAFoldFilterOfItsOwnAndApplyCutsTheVentsThePreviewShows)
{
    int commits = 0;
    ventIntoDeviceShell(&commits);
    const auto frontAndLiftedBack = [](vtkPolyData* skin, const HsdHoleParams&, const HoleCellSet*,
                                       const std::vector<HoleCellSet>&) {
        std::vector<tools::PatternPoint> vents;
        for (const double azimuth : {0.0, 180.0}) {
            const std::array<double, 3> towards = test::domePoint(40.0, azimuth, 1.0);
            vtkIdType nearest = -1;
            double best = -2.0;
            std::array<double, 3> centroid{};
            for (vtkIdType c = 0; c < skin->GetNumberOfCells(); ++c) {
                const std::optional<core::Vec3> middle = tools::shellfeatures::cellCentroid(skin, c);
                const double r = std::sqrt(dot(*middle, *middle));
                const double along = dot(*middle, towards) / r;
                if (along > best) {
                    best = along;
                    nearest = c;
                    centroid = *middle;
                }
            }
            tools::PatternPoint vent;
            skin->GetCellData()->GetNormals()->GetTuple(nearest, vent.normal);
            const double r = std::sqrt(dot(centroid, centroid));
            const double lift = azimuth == 0.0 || r > 69.0 ? 0.0 : 70.0 - r;
            for (int k = 0; k < 3; ++k)
                vent.position[k] = centroid[k] + lift * vent.normal[k];
            vent.radius = 2.0;
            vents.push_back(vent);
        }
        return vents;
    };
    // Every layout's vents, the preview's on the GUI thread and the apply's on its worker.
    auto laidOut = std::make_shared<std::vector<std::vector<tools::PatternPoint>>>();
    auto laidOutMutex = std::make_shared<std::mutex>();
    const auto recorded = [frontAndLiftedBack, laidOut, laidOutMutex](vtkPolyData* skin, const HsdHoleParams& params,
                                                                      const HoleCellSet* all,
                                                                      const std::vector<HoleCellSet>& perRegion) {
        std::vector<tools::PatternPoint> vents = frontAndLiftedBack(skin, params, all, perRegion);
        const std::lock_guard<std::mutex> lock(*laidOutMutex);
        laidOut->push_back(vents);
        return vents;
    };
    const auto sameVents = [](const std::vector<tools::PatternPoint>& a, const std::vector<tools::PatternPoint>& b) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            for (int k = 0; k < 3; ++k) {
                if (a[i].position[k] != b[i].position[k] || a[i].normal[k] != b[i].normal[k])
                    return false;
            }
            if (a[i].radius != b[i].radius)
                return false;
        }
        return true;
    };
    scene.handler->setLayoutFunctions(triangulateWithNormals, recorded);
    const auto small = [] { return test::thickDomeShell(55.0, 3.5, 95.0, 40, 160); };
    const auto large = [] { return test::thickDomeShell(66.5, 3.5, 95.0, 40, 160); };
    const auto shell = [this] { return scene.module.meshHandler()->getMesh("deviceShell")->polyData.Get(); };
    const auto apply = [this]() {
        scene.events.bus->publish(HsdHoleApplyRequestedEvent{});
        scene.finishCut();
    };

    // Previews of one shell share its preparation and its locator, and the kept preparation lays
    // out exactly the vents of a fresh one.
    scene.module.meshHandler()->setMesh("deviceShell", mesh::Mesh(small()));
    generate();
    generate();
    ASSERT_EQ(previews->size(), 2u);
    EXPECT_EQ(previews->front().holeCount, 1) << "the lifted vent is left out of the small shell";
    EXPECT_EQ(previews->back().holeCount, 1);
    EXPECT_EQ(scene.handler->skinLocatorsBuilt(), 1);
    EXPECT_EQ(scene.handler->shellPreparationsBuilt(), 1);
    ASSERT_EQ(laidOut->size(), 2u);
    EXPECT_TRUE(sameVents(laidOut->at(0), laidOut->at(1)));
    {
        test::HoleTestScene fresh(smallDome());
        fresh.ventTarget = [] {
            VentCutTarget target;
            target.meshName = "deviceShell";
            target.commit = [](vtkSmartPointer<vtkPolyData>) { return true; };
            return target;
        };
        fresh.makeHandler();
        fresh.handler->setLayoutFunctions(triangulateWithNormals, recorded);
        fresh.module.meshHandler()->setMesh("deviceShell", mesh::Mesh(small()));
        HsdHoleGenerateRequestedEvent request;
        request.minRadiusMm = 1.5;
        request.maxRadiusMm = 2.5;
        fresh.events.bus->publish(request);
        ASSERT_EQ(laidOut->size(), 3u);
        EXPECT_TRUE(sameVents(laidOut->at(0), laidOut->at(2))) << "a fresh handler on the same shell";
    }
    laidOut->clear();
    // An edit in place (here only the points' change time) makes the shell another one.
    shell()->GetPoints()->Modified();
    generate();
    EXPECT_EQ(scene.handler->shellPreparationsBuilt(), 2);
    EXPECT_EQ(scene.handler->skinLocatorsBuilt(), 2);
    EXPECT_EQ(previews->back().holeCount, 1);

    // The same shell grown in place to the large one, applied without a new preview: the cut
    // lays out on the grown skin and filters with a locator of its own.
    vtkPoints* points = shell()->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        points->SetPoint(i, p[0] * 70.0 / 58.5, p[1] * 70.0 / 58.5, p[2] * 70.0 / 58.5);
    }
    points->Modified();
    std::int64_t eulerBefore = corpus::eulerCharacteristic(shell());
    apply();
    ASSERT_EQ(finished->size(), 1u);
    EXPECT_TRUE(finished->back().ok) << finished->back().statusKey;
    EXPECT_EQ(finished->back().holesCut, 2);
    EXPECT_EQ(finished->back().holesLeftOut, 0);
    EXPECT_EQ(corpus::eulerCharacteristic(shell()), eulerBefore - 2 * 2);

    // A second shell under the same name, and then a third: each preview filters with its own
    // shell's locator, and the apply cuts exactly the vents its preview showed.
    struct Case {
        const char* what;
        std::function<vtkSmartPointer<vtkPolyData>()> make;
        int shown;
    };
    int built = scene.handler->skinLocatorsBuilt();
    for (const Case& c : {Case{"small", small, 1}, Case{"large", large, 2}, Case{"small again", small, 1}}) {
        SCOPED_TRACE(c.what);
        scene.module.meshHandler()->setMesh("deviceShell", mesh::Mesh(c.make()));
        generate();
        EXPECT_EQ(scene.handler->skinLocatorsBuilt(), ++built);
        EXPECT_EQ(scene.handler->shellPreparationsBuilt(), built) << "a shell of its own, prepared anew";
        ASSERT_TRUE(previews->back().ok);
        EXPECT_EQ(previews->back().holeCount, c.shown);
        eulerBefore = corpus::eulerCharacteristic(shell());
        apply();
        EXPECT_TRUE(finished->back().ok) << finished->back().statusKey;
        EXPECT_EQ(finished->back().holesCut, c.shown);
        EXPECT_EQ(finished->back().holesLeftOut, 0);
        EXPECT_EQ(corpus::eulerCharacteristic(shell()), eulerBefore - 2 * c.shown) << "through-openings";
        EXPECT_EQ(scene.handler->skinLocatorsBuilt(), built) << "the apply builds none on the GUI thread";
    }
    EXPECT_EQ(commits, 4);
}
