#include "tools/helmet/HelmetShellPipelineHandler.h"

#include "HelmetShellSolids.h"
#include "core/commands/CommandEvents.h"
#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "geometry/head/CranialIndices.h"
#include "geometry/helmet/HelmetSurfaceTestMeshes.h"
#include "geometry/helmet/ShellMeasurement.h"
#include "mesh/MeasuredCrossings.h"
#include "mesh/MeshEvents.h"
#include "support/ScanCorpus.h"
#include "support/TestEnvironment.h"
#include "tools/MeshEditEvents.h"
#include "tools/crop/ApplyCroppedPolyDataCommand.h"
#include "tools/crop/CropEvents.h"
#include "tools/helmet/HelmetExportGate.h"
#include "tools/helmet/HelmetPipelineEvents.h"
#include "tools/helmet/HelmetPipelineTestScene.h"
#include "tools/helmet/HelmetReportInput.h"
#include "tools/volume/LidPinTabs.h"
#include "tools/volume/LidSeatEvents.h"
#include "ui/panels/HelmetShellPageEvents.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkAppendPolyData.h>
#include <vtkClipPolyData.h>
#include <vtkDataArray.h>
#include <vtkMath.h>
#include <vtkPlane.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkStaticCellLocator.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

using namespace fendral;
using namespace fendral::tools::helmet;

namespace {

ui::HelmetZonesApplyRequestedEvent defaultBands()
{
    return ui::HelmetZonesApplyRequestedEvent{"helmet-zones-1", 1.5, 2.5, 6.0, 8.0, 8.0};
}

// The zones with the page's bands, a 10 mm liner offset and a 4 mm wall on it, each step let
// finish; whether the design then has the shell.
bool buildPipelineShell(test::HelmetPipelineScene& scene)
{
    scene.events.bus->publish(defaultBands());
    scene.finishStep();
    scene.events.bus->publish(ui::InnerSurfaceApplyRequestedEvent{10.0, true});
    scene.finishStep();
    scene.events.bus->publish(ui::ShellBuildRequestedEvent{4.0, true});
    scene.finishStep();
    return scene.design.snapshot().shellBuilt;
}

bool hasZoneArrays(vtkPolyData* surface)
{
    vtkPointData* data = surface->GetPointData();
    return data->GetArray("helmetZoneId") && data->GetArray("helmetGrowthMm") && data->GetArray("helmetClearanceMm") &&
           data->GetArray("helmetZoneType");
}

class HelmetShellPipelineHandlerTest : public ::testing::Test {
protected:
    test::HelmetPipelineScene scene;
    std::shared_ptr<std::vector<HelmetZonesAppliedEvent>> zones = scene.events.record<HelmetZonesAppliedEvent>();
    std::shared_ptr<std::vector<InnerSurfaceFinishedEvent>> liners = scene.events.record<InnerSurfaceFinishedEvent>();
    std::shared_ptr<std::vector<ShellBuildFinishedEvent>> shells = scene.events.record<ShellBuildFinishedEvent>();
    std::shared_ptr<std::vector<core::BackgroundTaskStartedEvent>> started =
        scene.events.record<core::BackgroundTaskStartedEvent>();
    std::shared_ptr<std::vector<core::BackgroundTaskFinishedEvent>> finished =
        scene.events.record<core::BackgroundTaskFinishedEvent>();

    void applyZones()
    {
        scene.events.bus->publish(defaultBands());
        scene.finishStep();
    }
};

TEST_F(HelmetShellPipelineHandlerTest, ZonesThenLinerOffsetThenShellOnAScanLikeHead)
{
    applyZones();
    ASSERT_EQ(zones->size(), 1u);
    EXPECT_TRUE(zones->back().success) << zones->back().failureReasonKey;
    vtkPolyData* target = scene.mesh("helmetTarget")->polyData;
    ASSERT_TRUE(hasZoneArrays(target));
    // The target lies 3 mm outside the crown of the scan: growth near 3, the clearance within
    // the bands, the session has the stage.
    vtkDataArray* clearance = target->GetPointData()->GetArray("helmetClearanceMm");
    double range[2];
    clearance->GetRange(range);
    EXPECT_GE(range[0], 1.5 - 1e-6);
    EXPECT_LE(range[1], 8.0 + 1e-6);
    EXPECT_TRUE(scene.design.snapshot().zonesApplied);
    EXPECT_EQ(started->size(), 1u);
    EXPECT_EQ(finished->size(), 1u);
    EXPECT_FALSE(scene.handler->stepRunning());

    scene.events.bus->publish(ui::InnerSurfaceApplyRequestedEvent{10.0, true});
    scene.finishStep();
    ASSERT_EQ(liners->size(), 1u);
    EXPECT_TRUE(liners->back().success) << liners->back().failureReasonKey;
    mesh::Mesh* inner = scene.mesh(kShellInnerMeshName);
    ASSERT_NE(inner, nullptr);
    EXPECT_TRUE(scene.view.hasProp(inner->actor));
    // Every inner point lies at least the foam plus the least clearance outside the target
    // point it came from.
    ASSERT_EQ(inner->polyData->GetNumberOfPoints(), target->GetNumberOfPoints());
    double smallest = 1e9;
    for (vtkIdType i = 0; i < target->GetNumberOfPoints(); ++i) {
        double a[3];
        double b[3];
        target->GetPoint(i, a);
        inner->polyData->GetPoint(i, b);
        smallest = std::min(smallest, std::sqrt(vtkMath::Distance2BetweenPoints(a, b)));
    }
    EXPECT_GE(smallest, 10.0 + 1.0 - 1e-3);
    const session::DesignSnapshot afterLiner = scene.design.snapshot();
    EXPECT_TRUE(afterLiner.linerReady && afterLiner.innerReady);
    EXPECT_DOUBLE_EQ(afterLiner.linerThicknessMm, 10.0);

    // The head's circumference as the scan's widest slice measured it: the shell step's
    // inner-volume check runs with it.
    geometry::head::CranialDeformityAssessment metrics;
    metrics.valid = true;
    metrics.circumference = 420.0;
    scene.design.setCalvariaMetrics(metrics);
    scene.events.bus->publish(ui::ShellBuildRequestedEvent{4.0, true});
    scene.finishStep();
    ASSERT_EQ(shells->size(), 1u);
    const ShellBuildFinishedEvent& built = shells->back();
    ASSERT_TRUE(built.success) << built.failureReasonKey;
    mesh::Mesh* shell = scene.mesh(kShellMeshName);
    ASSERT_NE(shell, nullptr);
    EXPECT_TRUE(scene.view.hasProp(shell->actor));
    const session::DesignSnapshot afterShell = scene.design.snapshot();
    EXPECT_TRUE(afterShell.shellBuilt);
    EXPECT_TRUE(built.watertight);
    EXPECT_EQ(afterShell.shellWatertight, built.watertight);
    EXPECT_DOUBLE_EQ(afterShell.wallThicknessMm, 4.0);
    // The shell is counted as built: one closed part, no open rims, every triangle of the mesh.
    EXPECT_EQ(afterShell.mainParts, 1);
    EXPECT_EQ(afterShell.lockParts, 0);
    EXPECT_EQ(afterShell.openEdgeLoops, 0);
    EXPECT_EQ(afterShell.triangleCount, shell->polyData->GetNumberOfCells());
    // The wall graded from 3 mm at the rim to 4 mm at the crown.
    EXPECT_GT(built.thinnestWallMm, 2.5);
    EXPECT_LT(built.thinnestWallMm, 4.5);
    EXPECT_EQ(built.wallThickEnough, afterShell.shellWallOk);
    // The head sits 11 mm or more inside the inner surface: no compression.
    EXPECT_TRUE(built.noCompression);
    EXPECT_GT(built.minGapMm, 5.0);
    EXPECT_GE(built.ventCount, 0);
    // 10 mm of foam and more around the head hold three weeks of its growth.
    EXPECT_TRUE(afterShell.cavityVolumeChecked);
    EXPECT_TRUE(afterShell.cavityVolumeOk);
    EXPECT_FALSE(scene.handler->stepRunning());
}

TEST_F(HelmetShellPipelineHandlerTest, UndoAndRedoOfTheZonesRestoreArraysAndSession)
{
    applyZones();
    ASSERT_TRUE(zones->back().success);
    vtkPolyData* target = scene.mesh("helmetTarget")->polyData;

    ASSERT_TRUE(scene.history.undo());
    EXPECT_FALSE(hasZoneArrays(target));
    EXPECT_FALSE(scene.design.snapshot().zonesApplied);
    ASSERT_EQ(zones->size(), 2u);
    EXPECT_TRUE(zones->back().undo);
    EXPECT_FALSE(zones->back().success);

    ASSERT_TRUE(scene.history.redo());
    EXPECT_TRUE(hasZoneArrays(target));
    EXPECT_TRUE(scene.design.snapshot().zonesApplied);
    EXPECT_TRUE(zones->back().success);
}

TEST_F(HelmetShellPipelineHandlerTest, UndoOfTheLinerOffsetRemovesTheInnerSurfaceAndRestoresTheThickness)
{
    applyZones();
    scene.events.bus->publish(ui::InnerSurfaceApplyRequestedEvent{12.0, true});
    scene.finishStep();
    ASSERT_TRUE(liners->back().success);
    ASSERT_TRUE(scene.history.undo());
    EXPECT_EQ(scene.mesh(kShellInnerMeshName), nullptr);
    const session::DesignSnapshot design = scene.design.snapshot();
    EXPECT_DOUBLE_EQ(design.linerThicknessMm, 10.0);
    EXPECT_FALSE(design.linerReady);
    EXPECT_TRUE(design.zonesApplied);
    EXPECT_TRUE(liners->back().undo);
}

TEST_F(HelmetShellPipelineHandlerTest, SurfacesLeftFromUndoneStagesAreNotBuiltUpon)
{
    // The zones in one step, the liner offset in the next, each with its own history.
    scene.history.switchStep(3);
    applyZones();
    scene.history.switchStep(4);
    scene.events.bus->publish(ui::InnerSurfaceApplyRequestedEvent{10.0, true});
    scene.finishStep();
    ASSERT_TRUE(liners->back().success);
    // The zones are taken back in their own step: the inner surface made from them stays in
    // the scene, but neither the liner nor the shell build goes on from it.
    scene.history.switchStep(3);
    ASSERT_TRUE(scene.history.undo());
    ASSERT_FALSE(scene.design.snapshot().zonesApplied);
    ASSERT_NE(scene.mesh(kShellInnerMeshName), nullptr);
    scene.history.switchStep(4);
    scene.events.bus->publish(ui::ShellBuildRequestedEvent{4.0, true});
    scene.events.bus->publish(ui::InnerSurfaceApplyRequestedEvent{10.0, true});
    scene.finishStep();
    ASSERT_EQ(shells->size(), 1u);
    EXPECT_EQ(shells->back().failureReasonKey, "hel_err_no_inner_surface");
    EXPECT_EQ(liners->back().failureReasonKey, "hel_err_zones_first");
    EXPECT_EQ(scene.mesh(kShellMeshName), nullptr);
}

// Whether the mesh model, which the view, the picking and the cross sections read, lists the
// mesh.
bool listed(const test::HelmetPipelineScene& scene, const char* name)
{
    return scene.module.meshHandler()->meshes().count(name) > 0;
}

// A shell built on the pipeline leaves the mesh model and the view once a stage it was built
// on is made again (new zones, a new liner offset): the design no longer has it. The undo of
// that stage gives the same shell back, shown, with the stage; its redo withdraws it again.
TEST_F(HelmetShellPipelineHandlerTest, AShellWithdrawnByAStageMadeAgainLeavesTheModelUntilThatStageIsUndone)
{
    ASSERT_TRUE(buildPipelineShell(scene)) << shells->back().failureReasonKey;
    const std::uint64_t built = mesh::surfaceFingerprint(scene.mesh(kShellMeshName)->polyData);

    struct Stage {
        const char* name;
        std::function<bool()> makeAgain;
    };
    const Stage stages[] = {
        {"zones",
         [&] {
             applyZones();
             return zones->back().success;
         }},
        {"liner offset",
         [&] {
             scene.events.bus->publish(ui::InnerSurfaceApplyRequestedEvent{12.0, true});
             scene.finishStep();
             return liners->back().success;
         }},
    };
    for (const Stage& stage : stages) {
        SCOPED_TRACE(stage.name);
        vtkActor* shown = scene.mesh(kShellMeshName)->actor;
        ASSERT_TRUE(scene.view.hasProp(shown));
        ASSERT_TRUE(stage.makeAgain());
        EXPECT_FALSE(listed(scene, kShellMeshName));
        EXPECT_FALSE(scene.view.hasProp(shown));
        EXPECT_FALSE(scene.design.snapshot().shellBuilt);

        ASSERT_TRUE(scene.history.undo());
        ASSERT_TRUE(listed(scene, kShellMeshName));
        mesh::Mesh* back = scene.mesh(kShellMeshName);
        EXPECT_EQ(mesh::surfaceFingerprint(back->polyData), built);
        EXPECT_TRUE(scene.view.hasProp(back->actor));
        EXPECT_TRUE(scene.design.snapshot().shellBuilt);

        ASSERT_TRUE(scene.history.redo());
        EXPECT_FALSE(listed(scene, kShellMeshName));
        EXPECT_FALSE(scene.design.snapshot().shellBuilt);
        ASSERT_TRUE(scene.history.undo());
        ASSERT_TRUE(listed(scene, kShellMeshName));
    }
}

// Withdrawals outside the history take the shell out of the mesh model for good: the working
// mesh measured on the rail replaced by another surface, the helmet target replaced by a
// surface without the zones (found by the export's preflight), and a second scan loaded, which
// also takes the surfaces the first scan's shell was built from.
TEST(HelmetShellWithdrawal, AShellWithdrawnOutsideTheHistoryLeavesTheMeshModel)
{
    {
        SCOPED_TRACE("rail measurement withdrawn");
        test::HelmetPipelineScene scene;
        scene.module.meshHandler()->setMesh("default", mesh::Mesh(test::thickDomeShell(82.0, 4.0, 90.0, 30, 120)));
        scene.design.setHeadSurface(corpus::sphere(80.0, 60, 120));
        scene.events.bus->publish(RailShellMeasureRequestedEvent{});
        scene.finishStep();
        ASSERT_TRUE(scene.design.snapshot().railMeasured);
        ASSERT_TRUE(listed(scene, kShellMeshName));
        scene.module.meshHandler()->setMesh("default", mesh::Mesh(test::thickDomeShell(82.0, 3.0, 90.0, 30, 120)));
        scene.events.bus->publish(tools::DefaultMeshSurfaceReplacedEvent{});
        EXPECT_FALSE(scene.design.snapshot().railMeasured);
        EXPECT_FALSE(listed(scene, kShellMeshName));
    }
    for (const bool secondScan : {false, true}) {
        SCOPED_TRACE(secondScan ? "second scan loaded" : "target replaced");
        test::HelmetPipelineScene scene;
        ASSERT_TRUE(buildPipelineShell(scene));
        ASSERT_TRUE(listed(scene, kShellMeshName));
        vtkActor* shown = scene.mesh(kShellMeshName)->actor;
        if (secondScan) {
            scene.module.meshHandler()->setMesh("default", mesh::Mesh(test::scanLikeHead(1.0)));
            scene.events.bus->publish(
                mesh::DefaultMeshLoadedEvent{QStringLiteral("second.stl"), QStringLiteral("/scans/second.stl")});
        } else {
            scene.module.meshHandler()->setMesh("helmetTarget", mesh::Mesh(test::scanLikeHead(3.0)));
            scene.events.bus->publish(HelmetExportPreflightEvent{});
            EXPECT_FALSE(scene.design.snapshot().shellBuilt);
        }
        EXPECT_FALSE(listed(scene, kShellMeshName));
        EXPECT_FALSE(scene.view.hasProp(shown));
        // Neither does the design count the liner and the inner surface made on the old target.
        EXPECT_FALSE(listed(scene, kShellInnerMeshName));
        EXPECT_FALSE(listed(scene, "helmetLiner"));
        EXPECT_TRUE(listed(scene, "default"));
    }
}

// The liner contact surface and the inner surface as the mesh model holds them now: their
// fingerprints (0 when absent) and whether the inner surface is shown.
struct LinerSurfaces {
    std::uint64_t liner = 0;
    std::uint64_t inner = 0;
    bool innerShown = false;
};

LinerSurfaces linerSurfaces(test::HelmetPipelineScene& scene)
{
    LinerSurfaces now;
    if (mesh::Mesh* liner = scene.mesh("helmetLiner")) {
        now.liner = mesh::surfaceFingerprint(liner->polyData);
    }
    if (mesh::Mesh* inner = scene.mesh(kShellInnerMeshName)) {
        now.inner = mesh::surfaceFingerprint(inner->polyData);
        now.innerShown = scene.view.hasProp(inner->actor);
    }
    return now;
}

// A stage made again replaces the surfaces its earlier run made within its own history step: a
// new liner offset leaves one liner and one inner surface, the new ones, and the earlier
// inner surface's actor leaves the view; new zones take out the liner and the inner surface
// made on the old zones. Each undo gives the earlier surfaces back, shown as they were; the
// redo takes them again.
TEST_F(HelmetShellPipelineHandlerTest, AStageMadeAgainReplacesItsEarlierSurfacesAndItsUndoGivesThemBack)
{
    applyZones();
    scene.events.bus->publish(ui::InnerSurfaceApplyRequestedEvent{10.0, true});
    scene.finishStep();
    ASSERT_TRUE(liners->back().success) << liners->back().failureReasonKey;
    const LinerSurfaces first = linerSurfaces(scene);
    ASSERT_NE(first.liner, 0u);
    ASSERT_NE(first.inner, 0u);
    ASSERT_TRUE(first.innerShown);
    // Held, so that a later actor cannot take its address once the scene lets it go.
    const vtkSmartPointer<vtkActor> firstInnerActor = scene.mesh(kShellInnerMeshName)->actor;
    const std::size_t propsWithTheFirst = scene.view.props.size();

    scene.events.bus->publish(ui::InnerSurfaceApplyRequestedEvent{14.0, true});
    scene.finishStep();
    ASSERT_TRUE(liners->back().success) << liners->back().failureReasonKey;
    const LinerSurfaces second = linerSurfaces(scene);
    EXPECT_NE(second.liner, 0u) << "the contact floor itself does not follow the foam thickness";
    EXPECT_NE(second.inner, first.inner);
    EXPECT_TRUE(second.innerShown);
    EXPECT_FALSE(scene.view.hasProp(firstInnerActor));
    EXPECT_EQ(scene.view.props.size(), propsWithTheFirst) << "the new inner surface in place of the first";
    std::size_t linerNamed = 0;
    for (const auto& [name, stored] : scene.module.meshHandler()->meshes()) {
        linerNamed += name.find("Liner") != std::string::npos || name.find("Inner") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(linerNamed, 2u) << "one liner and one inner surface";

    ASSERT_TRUE(scene.history.undo());
    const LinerSurfaces undone = linerSurfaces(scene);
    EXPECT_EQ(undone.liner, first.liner);
    EXPECT_EQ(undone.inner, first.inner);
    EXPECT_TRUE(undone.innerShown);
    EXPECT_EQ(scene.view.props.size(), propsWithTheFirst);
    EXPECT_DOUBLE_EQ(scene.design.snapshot().linerThicknessMm, 10.0);

    applyZones();
    ASSERT_TRUE(zones->back().success) << zones->back().failureReasonKey;
    const LinerSurfaces afterZones = linerSurfaces(scene);
    EXPECT_EQ(afterZones.liner, 0u);
    EXPECT_EQ(afterZones.inner, 0u);
    EXPECT_EQ(scene.view.props.size(), propsWithTheFirst - 1) << "the inner surface left the view";
    EXPECT_FALSE(scene.design.snapshot().linerReady);

    ASSERT_TRUE(scene.history.undo());
    const LinerSurfaces zonesUndone = linerSurfaces(scene);
    EXPECT_EQ(zonesUndone.liner, first.liner);
    EXPECT_EQ(zonesUndone.inner, first.inner);
    EXPECT_TRUE(zonesUndone.innerShown);
    EXPECT_TRUE(scene.design.snapshot().linerReady);
    ASSERT_TRUE(scene.history.redo());
    EXPECT_EQ(linerSurfaces(scene).liner, 0u);
    EXPECT_EQ(linerSurfaces(scene).inner, 0u);
}

// The inner surface cut 15 mm above the ear landmarks, as a crop commits it: the part above is
// kept, through the history.
bool cropTheInnerSurface(test::HelmetPipelineScene& scene)
{
    vtkNew<vtkPlane> level;
    level->SetOrigin(0.0, 0.0, 20.0);
    level->SetNormal(0.0, 0.0, 1.0);
    vtkNew<vtkClipPolyData> above;
    above->SetInputData(scene.mesh(kShellInnerMeshName)->polyData);
    above->SetClipFunction(level);
    above->Update();
    auto kept = vtkSmartPointer<vtkPolyData>::New();
    kept->DeepCopy(above->GetOutput());
    if (!scene.history.executeCommand(std::make_unique<tools::crop::ApplyCroppedPolyDataCommand>(
            &scene.module, &scene.view, kept, kShellInnerMeshName, scene.events.bus.get())))
        return false;
    scene.events.bus->publish(tools::crop::CropCommittedEvent{kShellInnerMeshName});
    return true;
}

// The shell built again by hand from the surface the crop cut follows the crop (the crop's work
// stands, its undo says nothing to the shell step), like the build the crop itself starts; once
// the crop is taken back, a build from the uncut surface does not.
TEST_F(HelmetShellPipelineHandlerTest, AShellBuiltAgainFromTheCutSurfaceFollowsTheCrop)
{
    buildPipelineShell(scene);
    ASSERT_EQ(shells->size(), 1u);
    ASSERT_TRUE(shells->back().success) << shells->back().failureReasonKey;
    EXPECT_FALSE(shells->back().followsCrop);
    const double uncutLowest = scene.mesh(kShellMeshName)->polyData->GetBounds()[4];

    ASSERT_TRUE(cropTheInnerSurface(scene));
    scene.finishStep();
    ASSERT_EQ(shells->size(), 2u) << "the crop builds the shell again";
    ASSERT_TRUE(shells->back().success) << shells->back().failureReasonKey;
    EXPECT_TRUE(shells->back().followsCrop);

    scene.events.bus->publish(ui::ShellBuildRequestedEvent{4.0, true});
    scene.finishStep();
    ASSERT_EQ(shells->size(), 3u);
    ASSERT_TRUE(shells->back().success) << shells->back().failureReasonKey;
    EXPECT_TRUE(shells->back().followsCrop) << "built by hand from the cut surface";
    EXPECT_GT(scene.mesh(kShellMeshName)->polyData->GetBounds()[4], uncutLowest + 10.0) << "the shell is the cut one";

    // Its undo gives the shell the crop built back, without a word to the shell step.
    ASSERT_TRUE(scene.history.undo());
    EXPECT_EQ(shells->size(), 3u);

    // The crop's own build and the crop undone: the inner surface is the uncut one again.
    ASSERT_TRUE(scene.history.undo());
    ASSERT_TRUE(scene.history.undo());
    EXPECT_EQ(shells->size(), 3u);
    scene.events.bus->publish(ui::ShellBuildRequestedEvent{4.0, true});
    scene.finishStep();
    ASSERT_EQ(shells->size(), 4u);
    ASSERT_TRUE(shells->back().success) << shells->back().failureReasonKey;
    EXPECT_FALSE(shells->back().followsCrop);
    EXPECT_NEAR(scene.mesh(kShellMeshName)->polyData->GetBounds()[4], uncutLowest, 1.0);
}

struct RefusedCase {
    const char* what;
    std::function<void(test::HelmetPipelineScene&)> arrange;
    ui::HelmetZonesApplyRequestedEvent request;
    const char* key;
};

TEST_F(HelmetShellPipelineHandlerTest, ZoneRequestsThatCannotRunAreRefusedWithTheirReason)
{
    ui::HelmetZonesApplyRequestedEvent crossed = defaultBands();
    crossed.passiveMinMm = 2.0; // below the holding band
    ui::HelmetZonesApplyRequestedEvent wideSigma = defaultBands();
    wideSigma.smoothSigmaMm = 25.0;
    const std::vector<RefusedCase> cases = {
        {"crossed bands", [](test::HelmetPipelineScene&) {}, crossed, "hel_err_bands_inconsistent"},
        {"sigma out of range", [](test::HelmetPipelineScene&) {}, wideSigma, "hel_err_bands_inconsistent"},
        {"no target", [](test::HelmetPipelineScene& s) { s.module.meshHandler()->removeMesh("helmetTarget"); },
         defaultBands(), "hel_err_no_target"},
        {"no ear markers",
         [](test::HelmetPipelineScene& s) { mesh::removeHeadMarkersOfType(*s.module.headMarkerHandler(), 4); },
         defaultBands(), "hel_err_zone_landmarks"},
    };
    for (const RefusedCase& c : cases) {
        test::HelmetPipelineScene fresh;
        auto answers = fresh.events.record<HelmetZonesAppliedEvent>();
        c.arrange(fresh);
        fresh.events.bus->publish(c.request);
        fresh.finishStep();
        ASSERT_EQ(answers->size(), 1u) << c.what;
        EXPECT_FALSE(answers->back().success) << c.what;
        EXPECT_EQ(answers->back().failureReasonKey, c.key) << c.what;
        EXPECT_TRUE(fresh.history.undoStack().empty()) << c.what;
        EXPECT_FALSE(fresh.design.snapshot().zonesApplied) << c.what;
    }
}

TEST_F(HelmetShellPipelineHandlerTest, AHeldHistoryRefusesTheStepAndNothingIsReportedDone)
{
    auto rejected = scene.events.record<core::HistoryMutationRejectedEvent>();
    core::CommandManager::AsyncJobHold other = core::CommandManager::AsyncJobHold::tryAcquire(scene.history);
    ASSERT_TRUE(other);
    scene.events.bus->publish(defaultBands());
    scene.finishStep();
    ASSERT_EQ(zones->size(), 1u);
    EXPECT_FALSE(zones->back().success);
    EXPECT_EQ(zones->back().failureReasonKey, "hel_err_history_busy");
    EXPECT_EQ(rejected->size(), 1u);
    EXPECT_TRUE(started->empty());
    EXPECT_FALSE(hasZoneArrays(scene.mesh("helmetTarget")->polyData));
}

TEST_F(HelmetShellPipelineHandlerTest, ASecondRequestWhileAStepRunsIsRefusedAndTheFirstCompletes)
{
    scene.events.bus->publish(defaultBands());
    scene.events.bus->publish(defaultBands());
    // The refusal comes at once; the running step keeps its hold until its result.
    ASSERT_EQ(zones->size(), 1u);
    EXPECT_FALSE(zones->back().success);
    EXPECT_EQ(zones->back().failureReasonKey, "hel_err_history_busy");
    EXPECT_TRUE(scene.handler->stepRunning());
    scene.finishStep();
    ASSERT_EQ(zones->size(), 2u);
    EXPECT_TRUE(zones->back().success);
    EXPECT_FALSE(scene.handler->stepRunning());
    EXPECT_EQ(scene.history.undoStack().size(), 1u);
}

TEST_F(HelmetShellPipelineHandlerTest, AResultForATargetChangedMeanwhileIsDroppedWithAStatus)
{
    scene.events.bus->publish(defaultBands());
    scene.handler->waitForStep();
    // The target is replaced while the zones were computed.
    scene.module.meshHandler()->setMesh("helmetTarget", mesh::Mesh(test::scanLikeHead(4.0)));
    scene.dispatcher.runAll();
    ASSERT_EQ(zones->size(), 1u);
    EXPECT_FALSE(zones->back().success);
    EXPECT_EQ(zones->back().failureReasonKey, "hel_err_target_changed");
    EXPECT_TRUE(scene.history.undoStack().empty());
    EXPECT_FALSE(scene.handler->stepRunning());
    EXPECT_EQ(finished->size(), 1u);
}

TEST_F(HelmetShellPipelineHandlerTest, LaterStepsBeforeTheirInputsSayWhatIsMissing)
{
    scene.events.bus->publish(ui::InnerSurfaceApplyRequestedEvent{10.0, true});
    scene.events.bus->publish(ui::ShellBuildRequestedEvent{4.0, true});
    scene.finishStep();
    ASSERT_EQ(liners->size(), 1u);
    EXPECT_EQ(liners->back().failureReasonKey, "hel_err_zones_first");
    ASSERT_EQ(shells->size(), 1u);
    EXPECT_FALSE(shells->back().success);
    EXPECT_EQ(shells->back().failureReasonKey, "hel_err_no_inner_surface");
    EXPECT_TRUE(started->empty());
}

TEST_F(HelmetShellPipelineHandlerTest, AHandlerGoneBeforeItsResultPublishesNothing)
{
    scene.events.bus->publish(defaultBands());
    scene.handler.reset();
    scene.dispatcher.runAll();
    EXPECT_TRUE(zones->empty());
    EXPECT_TRUE(scene.history.undoStack().empty());
    EXPECT_FALSE(scene.design.snapshot().zonesApplied);
}

TEST_F(HelmetShellPipelineHandlerTest, LidSeatsBecomeBoxesInTheirFrames)
{
    tools::volume::HsdLidSeatDefinedEvent seats;
    seats.defined = true;
    for (int side = 0; side < 2; ++side) {
        tools::volume::LidSeat seat;
        seat.sideFlag = side == 0;
        seat.point = {side == 0 ? 70.0 : -70.0, 0.0, 30.0};
        // origin, outward normal, across, along
        seat.placement = {seat.point[0], 0.0, 30.0, side == 0 ? 1.0 : -1.0, 0.0, 0.0, 0.0,
                          0.0,           1.0, 0.0,  side == 0 ? -1.0 : 1.0, 0.0};
        seats.seats.push_back(seat);
    }
    scene.events.bus->publish(seats);
    const std::vector<LidSeatBox>& boxes = scene.handler->lidSeatBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    for (const LidSeatBox& box : boxes) {
        EXPECT_DOUBLE_EQ(box.halfU, 28.0);
        EXPECT_DOUBLE_EQ(box.halfV, 11.0);
        EXPECT_DOUBLE_EQ(box.wMin, -20.0);
        EXPECT_DOUBLE_EQ(box.wMax, 35.0);
    }
    EXPECT_EQ(boxes[0].origin, (std::array<double, 3>{70.0, 0.0, 30.0}));
    EXPECT_EQ(boxes[0].axisW, (std::array<double, 3>{1.0, 0.0, 0.0}));
    EXPECT_EQ(boxes[0].axisU, (std::array<double, 3>{0.0, 0.0, 1.0}));
    EXPECT_EQ(boxes[0].axisV, (std::array<double, 3>{0.0, -1.0, 0.0}));
    // The lock reaches about 28 mm across the seam each way from its frame's origin (frame
    // plate and keeper with their fills) and 11 mm along it; 30 mm out along the normal
    // lies in the box, 30 mm along the seam does not.
    const double plateEnd[3] = {70.0, 0.0, 57.5};
    const double keeperEnd[3] = {70.0, 0.0, 2.5};
    const double outwards[3] = {100.0, 0.0, 30.0};
    const double along[3] = {70.0, 30.0, 30.0};
    EXPECT_TRUE(boxes[0].contains(plateEnd));
    EXPECT_TRUE(boxes[0].contains(keeperEnd));
    EXPECT_TRUE(boxes[0].contains(outwards));
    EXPECT_FALSE(boxes[0].contains(along));

    seats.defined = false;
    seats.seats.clear();
    scene.events.bus->publish(seats);
    EXPECT_TRUE(scene.handler->lidSeatBoxes().empty());
}

// The pin and socket tabs the volume step stands across the seam are thinner than a wall on
// purpose (a 1.8 mm pin under a socket roof): each lies in a box of its own that the
// measurement receives with the seats, while the wall a few centimetres from the seam is
// still measured.
TEST_F(HelmetShellPipelineHandlerTest, PinTabsAcrossTheSeamLieInBoxesOfTheirOwn)
{
    auto ball = corpus::sphere(100.0, 120, 240);
    corpus::addScanNoise(ball, 0.1, 0.05, 9u);
    vtkNew<vtkStaticCellLocator> locator;
    locator->SetDataSet(ball);
    locator->BuildLocator();
    tools::volume::SeamPolyline seam;
    for (int i = 0; i <= 90; ++i) {
        const double a = vtkMath::Pi() / 2 * i / 90.0;
        seam.push_back({100.0 * std::cos(a), 100.0 * std::sin(a), 0.0});
    }
    tools::volume::HsdLidSeatDefinedEvent seats;
    seats.defined = true;
    tools::volume::LidSeat seat;
    seat.point = {100.0, 0.0, 0.0};
    seat.normal = {0.0, 0.0, 2.0};
    seat.width = 0.8;
    seat.placement = {100.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 1.0, 0.0};
    seats.seats.push_back(seat);
    seats.seamPolylines = {seam};
    const auto tabs =
        tools::volume::composeVoxelVolume(ball, locator, seats.seamPolylines, seat.normal, seat.width, {seat.point});
    ASSERT_GE(tabs.tabs.size(), 4u);

    scene.events.bus->publish(seats);
    const std::vector<LidSeatBox>& boxes = scene.handler->lidSeatBoxes();
    EXPECT_EQ(boxes.size(), 1u + tabs.tabs.size() / 2) << "the seat's box, then one per tab pair";
    const auto inSomeBox = [&boxes](const double p[3]) {
        return std::any_of(boxes.begin(), boxes.end(), [p](const LidSeatBox& box) { return box.contains(p); });
    };
    for (const auto& tab : tabs.tabs) {
        for (vtkIdType i = 0; i < tab->GetNumberOfPoints(); ++i) {
            double p[3];
            tab->GetPoint(i, p);
            ASSERT_TRUE(inSomeBox(p)) << "tab point " << p[0] << " " << p[1] << " " << p[2];
        }
    }
    for (double degrees : {20.0, 45.0, 70.0}) {
        const double a = vtkMath::RadiansFromDegrees(degrees);
        const double wall[3] = {100.0 * std::cos(a), 100.0 * std::sin(a), 15.0};
        EXPECT_FALSE(inSomeBox(wall)) << degrees;
    }
}

TEST_F(HelmetShellPipelineHandlerTest, ZoneColoursFollowTheToggle)
{
    applyZones();
    mesh::Mesh* target = scene.mesh("helmetTarget");
    EXPECT_TRUE(target->mapper->GetScalarVisibility());
    EXPECT_NE(target->polyData->GetPointData()->GetArray("helmetClearanceColors"), nullptr);
    scene.events.bus->publish(ui::HelmetZoneColorsToggleEvent{false});
    EXPECT_FALSE(target->mapper->GetScalarVisibility());
    ASSERT_TRUE(scene.history.undo());
    scene.events.bus->publish(ui::HelmetZoneColorsToggleEvent{true});
    EXPECT_FALSE(target->mapper->GetScalarVisibility());
}

// A plagiocephalic scan, flattened at the back right by up to 8 mm, under a target that keeps
// the round head: where the target grows beyond the scan the zone map shows growth space (the
// blue end of the legend), where it lies on the scan the holding band (the orange end), and
// below the ears, where nothing is zoned, neither.
TEST(HelmetZoneMap, GrowthSpaceWhereTheTargetGrowsBeyondTheScanHoldingWhereItLiesOnIt)
{
    test::HelmetPipelineScene scene;
    vtkSmartPointer<vtkPolyData> scan = scene.mesh("default")->polyData;
    for (vtkIdType i = 0; i < scan->GetNumberOfPoints(); ++i) {
        double p[3];
        scan->GetPoint(i, p);
        const double w = std::max(0.0, std::cos(std::atan2(p[0], p[1]) - 0.75 * vtkMath::Pi()));
        const double scale = 1.0 - 0.1 * w * w;
        scan->GetPoints()->SetPoint(i, p[0] * scale, p[1] * scale, p[2]);
    }
    scan->GetPoints()->Modified();
    scene.design.setHeadSurface(scan);
    scene.module.meshHandler()->setMesh("helmetTarget", mesh::Mesh(test::scanLikeHead(0.5)));
    scene.events.bus->publish(defaultBands());
    scene.finishStep();

    vtkPolyData* target = scene.mesh("helmetTarget")->polyData;
    vtkDataArray* growth = target->GetPointData()->GetArray("helmetGrowthMm");
    vtkDataArray* colours = target->GetPointData()->GetArray("helmetClearanceColors");
    vtkDataArray* zone = target->GetPointData()->GetArray("helmetZoneId");
    ASSERT_TRUE(growth && colours && zone);
    int grown = 0;
    int grownBlue = 0;
    int lying = 0;
    int lyingOrange = 0;
    int unzoned = 0;
    int unzonedGrey = 0;
    for (vtkIdType i = 0; i < target->GetNumberOfPoints(); ++i) {
        if (zone->GetTuple1(i) == 255) {
            ++unzoned;
            const bool grey = colours->GetComponent(i, 0) == 204.0 && colours->GetComponent(i, 1) == 204.0 &&
                              colours->GetComponent(i, 2) == 204.0;
            unzonedGrey += grey ? 1 : 0;
            continue;
        }
        const bool blue = colours->GetComponent(i, 2) > colours->GetComponent(i, 0);
        if (growth->GetTuple1(i) >= 5.0) {
            ++grown;
            grownBlue += blue ? 1 : 0;
        } else if (growth->GetTuple1(i) < 1.0) {
            ++lying;
            lyingOrange += blue ? 0 : 1;
        }
    }
    ASSERT_GT(grown, 20) << "the flattened quadrant grows in the target";
    ASSERT_GT(lying, 100);
    EXPECT_GT(grownBlue, grown * 9 / 10) << "growth space is shown where the target grows";
    EXPECT_GT(lyingOrange, lying * 8 / 10) << "the holding band where the target lies on the scan";
    // Below the ears the zones plan nothing: the placeholder gap there is not growth space.
    ASSERT_GT(unzoned, 50);
    EXPECT_EQ(unzonedGrey, unzoned);
}

// The report's preflight asks whether the target changed after the zones. A committed target
// is the working mesh, which later steps (vents, volume) replace with surfaces of their own:
// the shell's checks and the fit stay for the report. An uncommitted target replaced by a
// surface without the zones is a new target: the later stages go.
TEST(HelmetExportPreflight, KeepsTheMeasuresOfACommittedTargetEditedByLaterSteps)
{
    for (const bool committed : {true, false}) {
        SCOPED_TRACE(committed ? "committed target" : "uncommitted target");
        test::HelmetPipelineScene fresh;
        if (committed) {
            fresh.module.meshHandler()->setMesh("default", mesh::Mesh(test::scanLikeHead(3.0)));
            fresh.design.setTargetCommitted(true);
        }
        buildPipelineShell(fresh);
        fresh.events.bus->publish(FitValidationRequestedEvent{"helmet-fit-1"});
        fresh.finishStep();
        const session::DesignSnapshot measured = fresh.design.snapshot();
        ASSERT_TRUE(measured.shellBuilt);
        ASSERT_TRUE(measured.fitPresent);

        // A later step's surface in place of the target: a copy without the zone arrays.
        auto replaced = vtkSmartPointer<vtkPolyData>::New();
        replaced->DeepCopy(test::scanLikeHead(3.0));
        fresh.module.meshHandler()->setMesh(committed ? "default" : "helmetTarget", mesh::Mesh(replaced));
        const report::HelmetReportData data =
            report::buildHelmetReportData(fresh.events.bus.get(), fresh.design, {}, QStringLiteral("tester"));
        EXPECT_EQ(data.design.shellBuilt, committed);
        EXPECT_EQ(data.design.zonesApplied, committed);
        EXPECT_EQ(data.design.fitPresent, committed);
        if (committed) {
            EXPECT_DOUBLE_EQ(data.design.fitReport.minClearanceMm, measured.fitReport.minClearanceMm);
            EXPECT_DOUBLE_EQ(data.design.shellMinWallMm, measured.shellMinWallMm);
        }
    }
}

// A build whose solid comes out wrong says what was measured wrong, not only that the design
// log has the details, and records nothing.
TEST_F(HelmetShellPipelineHandlerTest, AFailedBuildNamesWhatTheSolidCameOutAs)
{
    test::coreApp();
    core::Lang::setPublishedLanguage(QStringLiteral("en"));
    scene.module.meshHandler()->setMesh(kShellInnerMeshName, mesh::Mesh(test::twoLinersApart()));
    scene.design.setLinerInnerReady(true, true);
    scene.events.bus->publish(ui::ShellBuildRequestedEvent{4.0, true});
    scene.finishStep();
    ASSERT_EQ(shells->size(), 1u);
    const ShellBuildFinishedEvent& failed = shells->back();
    EXPECT_FALSE(failed.success);
    EXPECT_EQ(failed.failureReasonKey, "hel_err_shell_build");
    EXPECT_NE(failed.failureDetail.find("2 separate pieces"), std::string::npos) << failed.failureDetail;
    EXPECT_FALSE(scene.design.snapshot().shellBuilt);
    EXPECT_EQ(scene.mesh(kShellMeshName), nullptr);
    core::Lang::clearPublishedLanguage();
}

} // namespace

// The overlay's Cancel during the shell build, at its start and further in: the build answers
// cancelled without marking the step failed, nothing enters the history or the scene, the
// inner surface is as it was, the memory the build took is given back, and the next build
// runs to the end.
TEST_F(HelmetShellPipelineHandlerTest, ACancelledShellBuildAnswersAtOnceAndChangesNothing)
{
    // A finer head than the scene's (about 97,000 triangles), so that the build runs long
    // enough to be stopped inside.
    vtkSmartPointer<vtkPolyData> dome = corpus::openDome(80.0, 110, 440);
    vtkSmartPointer<vtkPolyData> head = test::scaled(dome, 70.0 / 80.0, 85.0 / 80.0, 1.0);
    corpus::addScanNoise(head, 0.2, 0.2, 7);
    scene.module.meshHandler()->setMesh("default", mesh::Mesh(head));
    scene.module.meshHandler()->setMesh("helmetTarget",
                                        mesh::Mesh(test::scaled(dome, 73.0 / 80.0, 88.0 / 80.0, 83.0 / 80.0)));
    scene.design.setHeadSurface(scene.mesh("default")->polyData);
    applyZones();
    scene.events.bus->publish(ui::InnerSurfaceApplyRequestedEvent{10.0, true});
    scene.finishStep();
    ASSERT_TRUE(liners->back().success) << liners->back().failureReasonKey;
    vtkPolyData* inner = scene.mesh(kShellInnerMeshName)->polyData;
    const std::vector<double> innerBefore = commandtest::coordinates(inner);
    const std::size_t entriesBefore = scene.history.undoStack().size();
    const std::size_t heapBefore = mallinfo2().uordblks;

    using Clock = std::chrono::steady_clock;
    for (const int delayMs : {0, 400, 1500}) {
        SCOPED_TRACE(delayMs);
        scene.events.bus->publish(ui::ShellBuildRequestedEvent{4.0, true});
        ASSERT_TRUE(scene.handler->stepRunning());
        EXPECT_TRUE(started->back().cancellable) << "the busy overlay offers Cancel";
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        const Clock::time_point asked = Clock::now();
        scene.events.bus->publish(core::BackgroundTaskCancelRequestedEvent{});
        scene.handler->waitForStep();
        const double waited = std::chrono::duration<double>(Clock::now() - asked).count();
        scene.dispatcher.runAll();
        ASSERT_FALSE(shells->empty());
        EXPECT_TRUE(shells->back().cancelled);
        EXPECT_FALSE(shells->back().success);
        EXPECT_EQ(shells->back().failureReasonKey, "hsd_shell_status_build_cancelled");
        // Generous under load; the answer time itself is measured by helmet_cancel_bench.
        EXPECT_LT(waited, 3.0);
        EXPECT_FALSE(scene.handler->stepRunning());
        EXPECT_EQ(scene.mesh(kShellMeshName), nullptr);
        EXPECT_FALSE(scene.design.snapshot().shellBuilt);
        EXPECT_EQ(scene.history.undoStack().size(), entriesBefore);
        EXPECT_EQ(scene.mesh(kShellInnerMeshName)->polyData.Get(), inner);
        EXPECT_EQ(commandtest::coordinates(inner), innerBefore);
    }
    // The copies the stopped builds were given (made on this thread, so counted in its heap)
    // are let go: well under the size of one copy of the head and its inner surface.
    const std::size_t heapAfter = mallinfo2().uordblks;
    EXPECT_LT(static_cast<double>(heapAfter) - static_cast<double>(heapBefore), 8.0 * 1024 * 1024);

    // A cancel with nothing running does nothing; the next build is not stopped by the last one.
    scene.handler->cancelStep();
    scene.events.bus->publish(ui::ShellBuildRequestedEvent{4.0, true});
    scene.finishStep();
    ASSERT_TRUE(shells->back().success) << shells->back().failureReasonKey;
    EXPECT_FALSE(shells->back().cancelled);
    EXPECT_NE(scene.mesh(kShellMeshName), nullptr);
    EXPECT_EQ(scene.history.undoStack().size(), entriesBefore + 1);
}

// The validate step's fit counts the parts of the shell as it stands: one after the build, then
// front, back and a lock once the lid has split it and the locks are on; the report and the
// page read these counts.
TEST_F(HelmetShellPipelineHandlerTest, TheFitCountsThePartsOfTheShellAsItStands)
{
    ASSERT_TRUE(buildPipelineShell(scene)) << shells->back().failureReasonKey;
    scene.events.bus->publish(FitValidationRequestedEvent{"helmet-fit-1"});
    scene.finishStep();
    EXPECT_EQ(scene.design.snapshot().mainParts, 1);
    EXPECT_EQ(scene.design.snapshot().lockParts, 0);

    // Front and back apart, and a small lock beside them.
    vtkNew<vtkAppendPolyData> parts;
    for (const double shift : {-80.0, 80.0}) {
        vtkSmartPointer<vtkPolyData> half = test::thickDomeShell(60.0, 3.0, 80.0, 20, 60);
        for (vtkIdType i = 0; i < half->GetNumberOfPoints(); ++i) {
            double p[3];
            half->GetPoint(i, p);
            half->GetPoints()->SetPoint(i, p[0], p[1] + shift, p[2]);
        }
        parts->AddInputData(half);
    }
    parts->AddInputData(test::thickDomeShell(4.0, 2.0, 80.0, 4, 12));
    parts->Update();
    auto split = vtkSmartPointer<vtkPolyData>::New();
    split->DeepCopy(parts->GetOutput());
    scene.module.meshHandler()->setMesh(kShellMeshName, mesh::Mesh(split));
    scene.events.bus->publish(FitValidationRequestedEvent{"helmet-fit-2"});
    scene.finishStep();
    const session::DesignSnapshot measured = scene.design.snapshot();
    EXPECT_EQ(measured.mainParts, 2);
    EXPECT_EQ(measured.lockParts, 1);
    EXPECT_EQ(measured.triangleCount, split->GetNumberOfCells());
    EXPECT_EQ(measured.openEdgeLoops, 0);
}

// The validate step's run measures the wall of the shell as it stands, as the export gate will:
// a patch thinned after the build (where a later step cut into it) is what the page's and the
// report's wall row name and fail, while the shell step's own figure stays as it was built; a
// step that changes the shell again withdraws the figure until the next run.
TEST_F(HelmetShellPipelineHandlerTest, TheFitMeasuresTheWallOfTheShellAsItStandsForThePageAndTheReport)
{
    ASSERT_TRUE(buildPipelineShell(scene)) << shells->back().failureReasonKey;
    const double builtMm = scene.design.snapshot().shellMinWallMm;
    ASSERT_GT(builtMm, 2.0);
    const mesh::ExportWallReading before = exportWallOf(scene.design.snapshot());
    EXPECT_TRUE(before.byRays);
    EXPECT_FALSE(before.measured) << "nothing measured the shell as it stands yet";

    const double patchMm = 0.8 * builtMm;
    scene.module.meshHandler()->setMesh(kShellMeshName,
                                        mesh::Mesh(corpus::helmetShellWithThinPatch(60.0, builtMm, patchMm, 8.0)));
    scene.events.bus->publish(FitValidationRequestedEvent{"helmet-fit-1"});
    scene.finishStep();
    const session::DesignSnapshot measured = scene.design.snapshot();
    EXPECT_DOUBLE_EQ(measured.shellMinWallMm, builtMm) << "the shell step's figure is the build's";
    const mesh::ExportWallReading row = exportWallOf(measured);
    ASSERT_TRUE(row.measured);
    EXPECT_NEAR(row.thinPatchMm, patchMm, 0.05);
    EXPECT_NEAR(row.lowMm, builtMm, 0.1) << "the patch covers too little to move the 5th percentile";
    EXPECT_NEAR(row.highMm, builtMm, 0.1);
    EXPECT_DOUBLE_EQ(row.leastMm, std::max(validation::kRailAcceptedMinimumWallMm, mesh::kBuiltWallShare * builtMm));
    EXPECT_FALSE(row.ok);
    EXPECT_EQ(measured.exportWallSurface, mesh::surfaceFingerprint(scene.mesh(kShellMeshName)->polyData));

    ShellCheckFigures counted;
    counted.mainPartCount = 2;
    scene.design.setShellTopology(counted);
    EXPECT_FALSE(exportWallOf(scene.design.snapshot()).measured);
}

// The run's wall stands for the shell it measured, found by the shell in the mesh model: the
// export's preflight keeps a failing one of the shell as it stands (it still blocks) and a
// sound one measured on the worker's copy of it; once the shell is another (replaced by a road
// that withdraws nothing, then announced as any change of the design is), the failing one goes
// with a status change and blocks no more.
TEST_F(HelmetShellPipelineHandlerTest, TheFitsWallStandsOnlyForTheShellItMeasured)
{
    ASSERT_TRUE(buildPipelineShell(scene)) << shells->back().failureReasonKey;
    const double builtMm = scene.design.snapshot().shellMinWallMm;
    const double patchMm = 0.8 * builtMm;
    const auto blockedByWall = [](const HelmetExportClearance& clearance) {
        const mesh::ExportExpectations expected = helmetExportExpectations(clearance.design);
        const QStringList wall = mesh::wallShortfallTexts(clearance.design.exportWall, expected);
        return !wall.isEmpty() && clearance.blockers.contains(wall.front());
    };
    const auto statusChanges = scene.events.record<HelmetDesignStatusChangedEvent>();

    scene.module.meshHandler()->setMesh(kShellMeshName,
                                        mesh::Mesh(corpus::helmetShellWithThinPatch(60.0, builtMm, patchMm, 8.0)));
    scene.events.bus->publish(FitValidationRequestedEvent{"helmet-fit-1"});
    scene.finishStep();
    ASSERT_TRUE(scene.design.snapshot().exportWall.measured());
    const HelmetExportClearance thin = clearHelmetExport(scene.events.bus.get(), scene.design);
    EXPECT_TRUE(thin.design.exportWall.measured()) << "the shell as it stands is the one measured";
    EXPECT_TRUE(blockedByWall(thin));

    scene.module.meshHandler()->setMesh(kShellMeshName, mesh::Mesh(corpus::helmetShell(60.0, 60.0 - builtMm, 48, 128)));
    const std::size_t changesBefore = statusChanges->size();
    scene.events.bus->publish(HelmetDesignStatusChangedEvent{});
    const session::DesignSnapshot replaced = scene.design.snapshot();
    EXPECT_FALSE(replaced.exportWall.measured());
    EXPECT_EQ(statusChanges->size(), changesBefore + 2) << "the withdrawal is announced once";
    ASSERT_FALSE(replaced.designLog.empty());
    EXPECT_NE(replaced.designLog.back().find("duvar ölçümü geçersiz"), std::string::npos) << replaced.designLog.back();
    const HelmetExportClearance after = clearHelmetExport(scene.events.bus.get(), scene.design);
    EXPECT_FALSE(after.design.exportWall.measured());
    EXPECT_FALSE(blockedByWall(after));
    for (const QString& blocker : after.blockers) {
        EXPECT_FALSE(blocker.contains(core::measure::formatLength(patchMm, 1))) << blocker.toStdString();
    }

    scene.events.bus->publish(FitValidationRequestedEvent{"helmet-fit-2"});
    scene.finishStep();
    const session::DesignSnapshot sound = scene.design.snapshot();
    ASSERT_TRUE(sound.exportWall.measured());
    ASSERT_TRUE(exportWallOf(sound).ok);
    const HelmetExportClearance kept = clearHelmetExport(scene.events.bus.get(), scene.design);
    EXPECT_EQ(kept.design.exportWallSurface, sound.exportWallSurface);
    EXPECT_EQ(kept.design.exportWall.samples, sound.exportWall.samples);
    EXPECT_EQ(kept.design.revision, sound.revision);
}
