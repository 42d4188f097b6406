#include "tools/helmet/HelmetVentTarget.h"

#include "HelmetShellSolids.h"
#include "mesh/DeepCopyPolyData.h"
#include "mesh/MeasuredCrossings.h"
#include "mesh/geom/BoundaryLoops.h"
#include "support/ScanCorpus.h"
#include "tools/WorkingMeshExchange.h"
#include "tools/crop/ApplyCroppedPolyDataCommand.h"
#include "tools/helmet/DesignSession.h"
#include "tools/helmet/DesignSnapshot.h"
#include "tools/helmet/HelmetPipelineEvents.h"
#include "tools/helmet/HelmetShellPipelineHandler.h"
#include "tools/shellfeatures/holes/HoleEvents.h"
#include "tools/shellfeatures/holes/HoleLayout.h"
#include "tools/shellfeatures/holes/HoleTestScene.h"
#include "tools/volume/ApplyVolumePolyDataCommand.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::tools::helmet;

namespace {

struct VentCase {
    const char* stages;
    bool hasTarget;
    bool committed;
    bool zones;
    bool liner;
    bool shellBuilt;
    bool shellMeshPresent;
    const char* mesh; // empty: refused
};

} // namespace

// The vents go into the helmet of the stage reached, never into the head scan.
TEST(HelmetVentTarget, TheHelmetOfTheStageReachedOrARefusal)
{
    const VentCase cases[] = {
        {"no design yet: the scan as loaded", false, false, false, false, false, false, "default"},
        {"target shown, not committed", true, false, false, false, false, false, ""},
        {"rail: the committed target", true, true, false, false, false, false, "default"},
        {"zones applied, no shell", true, false, true, false, false, false, ""},
        {"liner made, shell build failed", true, false, true, true, false, false, ""},
        {"shell built", true, false, true, true, true, true, "helmetShell"},
        {"shell built but its mesh is gone", true, false, true, true, true, false, ""},
        {"committed and pipeline: the pipeline's shell", true, true, true, true, true, true, "helmetShell"},
        {"committed and pipeline without shell", true, true, true, false, false, false, ""},
    };
    for (const VentCase& c : cases) {
        session::DesignSnapshot design;
        design.hasTarget = c.hasTarget;
        design.targetCommitted = c.committed;
        design.zonesApplied = c.zones;
        design.linerReady = c.liner;
        design.innerReady = c.liner;
        design.shellBuilt = c.shellBuilt;
        std::string refusal = "stale";
        const std::string mesh = helmetVentMeshName(design, c.shellMeshPresent, refusal);
        EXPECT_EQ(mesh, c.mesh) << c.stages;
        EXPECT_EQ(refusal, mesh.empty() ? "hsd_hole_status_no_shell" : "") << c.stages;
    }
}

namespace {

// The design reached the shell page and built a closed one-part shell of that many triangles,
// with the figures the shell build counts.
void recordPipelineShell(session::DesignSession& design, vtkIdType triangles)
{
    design.setZonesApplied(true);
    design.setLinerInnerReady(true, true);
    design.setShellBuilt(true);
    ShellCheckFigures built;
    built.shellBuilt = true;
    built.watertight = true;
    built.crossingPairs = 0;
    built.wallOk = true;
    built.minWallMm = 3.5;
    built.componentCount = 1;
    built.mainPartCount = 1;
    built.triangleCount = triangles;
    design.setShellChecks(built);
    design.setShellTopology(built);
}

// A pipeline design whose built shell "helmetShell" stands beside the head scan, with the
// figures the shell build counted for it; the hole step works on the real bus.
struct VentedShellScene {
    explicit VentedShellScene(vtkSmartPointer<vtkPolyData> shell)
    {
        scene.module.meshHandler()->setMesh(kShellMeshName, mesh::Mesh(shell));
        recordPipelineShell(*design, shell->GetNumberOfCells());
        scene.ventTarget = [this]() {
            return helmetVentTarget(design, &scene.module, &scene.scene, &scene.history, scene.events.bus.get());
        };
        scene.makeHandler();
        scene.handler->setLayoutFunctions(tools::shellfeatures::triangulateWithNormals, scene.layout.function());
    }

    vtkPolyData* shell() const { return scene.module.meshHandler()->getMesh(kShellMeshName)->polyData; }

    // Generate and Apply as the page asks for them; the cut's answer delivered.
    void cutVents()
    {
        tools::shellfeatures::HsdHoleGenerateRequestedEvent request;
        request.minRadiusMm = 1.5;
        request.maxRadiusMm = 2.5;
        scene.events.bus->publish(request);
        scene.events.bus->publish(tools::shellfeatures::HsdHoleApplyRequestedEvent{});
        scene.finishCut();
    }

    fendral::test::HoleTestScene scene;
    std::shared_ptr<session::DesignSession> design = std::make_shared<session::DesignSession>();
    std::shared_ptr<std::vector<tools::shellfeatures::HsdHoleApplyFinishedEvent>> finished =
        scene.events.record<tools::shellfeatures::HsdHoleApplyFinishedEvent>();
};

std::int32_t openEdgeLoopsOf(vtkPolyData* mesh)
{
    return static_cast<std::int32_t>(
        mesh::geom::filterClosedLoops(mesh::geom::extractBoundaryLoops(mesh, false), 3).size());
}

} // namespace

// The vents change the shell the validate page describes: the figures the design holds after
// the cut are those of the shell as cut (counted by the test's own reader), not the shell
// build's, and undoing the cut gives back the figures of before.
TEST(HelmetVentTarget, TheCutShellsFiguresAreRecordedWithTheCutAndUndoneWithIt)
{
    struct Case {
        const char* what;
        vtkSmartPointer<vtkPolyData> shell;
        bool closedAfter;
    };
    const Case cases[] = {
        {"a closed solid: the vents go through its wall", fendral::test::thickDomeShell(55.0, 3.5, 95.0, 40, 160),
         true},
        // A shell that was not closed after all (its build's figures said so): the cut opens
        // it further, and the page must say open with the groups the cut left.
        {"an open skin counted closed by its build", corpus::openDome(60.0, 24, 96), false},
    };
    for (const Case& c : cases) {
        VentedShellScene scene(c.shell);
        const std::int64_t trianglesBefore = c.shell->GetNumberOfCells();
        scene.cutVents();
        ASSERT_EQ(scene.finished->size(), 1u) << c.what;
        ASSERT_TRUE(scene.finished->back().ok) << c.what << ": " << scene.finished->back().statusKey;
        ASSERT_GT(scene.finished->back().holesCut, 0) << c.what;

        vtkPolyData* cut = scene.shell();
        ASSERT_NE(cut->GetNumberOfCells(), trianglesBefore) << c.what;
        const session::DesignSnapshot after = scene.design->snapshot();
        EXPECT_EQ(after.triangleCount, cut->GetNumberOfCells()) << c.what;
        EXPECT_EQ(after.shellWatertight, c.closedAfter) << c.what;
        EXPECT_EQ(after.openEdgeLoops, openEdgeLoopsOf(cut)) << c.what;
        EXPECT_EQ(after.openEdgeLoops, c.closedAfter ? 0 : 1 + scene.finished->back().holesCut) << c.what;
        EXPECT_EQ(after.mainParts, 1) << c.what;
        EXPECT_EQ(after.shellComponents, corpus::countShells(cut)) << c.what;

        ASSERT_TRUE(scene.scene.history.undo()) << c.what;
        const session::DesignSnapshot undone = scene.design->snapshot();
        EXPECT_EQ(scene.shell()->GetNumberOfCells(), trianglesBefore) << c.what;
        EXPECT_EQ(undone.triangleCount, trianglesBefore) << c.what;
        EXPECT_TRUE(undone.shellWatertight) << c.what;
        EXPECT_EQ(undone.openEdgeLoops, 0) << c.what;

        ASSERT_TRUE(scene.scene.history.redo()) << c.what;
        EXPECT_EQ(scene.design->snapshot().triangleCount, cut->GetNumberOfCells()) << c.what;
        EXPECT_EQ(scene.design->snapshot().shellWatertight, c.closedAfter) << c.what;
    }
}

namespace {

// A rail design: the target confirmed as the working mesh, which is the helmet itself (a closed
// dome shell of inner radius 55 and wall 3.5 over a head of radius 52), with the shell pipeline
// handler and the hole handler on one bus, one history and one dispatcher.
struct RailHelmetScene {
    RailHelmetScene()
        : scene(fendral::test::thickDomeShell(55.0, 3.5, 95.0, 40, 160))
    {
        design->setHeadSurface(corpus::sphere(52.0, 60, 120));
        design->setTargetResult(true, 0.9, true, "Test");
        design->setTargetCommitted(true);
        scene.ventTarget = [this]() {
            return helmetVentTarget(design, &scene.module, &scene.scene, &scene.history, scene.events.bus.get());
        };
        scene.makeHandler();
        scene.handler->setLayoutFunctions(tools::shellfeatures::triangulateWithNormals, scene.layout.function());
        HelmetPipelineDeps deps;
        deps.bus = scene.events.bus.get();
        deps.design = design.get();
        deps.meshModule = &scene.module;
        deps.commands = &scene.history;
        deps.dispatcher = &scene.dispatcher;
        deps.view = &scene.scene;
        pipeline = std::make_unique<HelmetShellPipelineHandler>(deps);
        pipeline->subscribeToEvents();
    }

    ~RailHelmetScene() { pipeline->waitForStep(); }

    vtkPolyData* working() const { return scene.working()->polyData; }

    void measure()
    {
        scene.events.bus->publish(RailShellMeasureRequestedEvent{});
        pipeline->waitForStep();
        scene.dispatcher.runAll();
    }

    fendral::test::HoleTestScene scene;
    std::shared_ptr<session::DesignSession> design = std::make_shared<session::DesignSession>();
    std::unique_ptr<HelmetShellPipelineHandler> pipeline;
    std::shared_ptr<std::vector<RailShellMeasureFinishedEvent>> measured =
        scene.events.record<RailShellMeasureFinishedEvent>();
};

// The working mesh moved 2 mm along x, as one more surface a command could install.
vtkSmartPointer<vtkPolyData> shiftedCopy(vtkPolyData* surface)
{
    return fendral::test::translatedInPlace(mesh::deepCopyPolyData(surface), 2.0, 0.0, 0.0);
}

// A crop of the working mesh that installs surface, as the crop page commits one.
void cropTo(RailHelmetScene& s, vtkSmartPointer<vtkPolyData> surface)
{
    ASSERT_TRUE(s.scene.history.executeCommand(std::make_unique<tools::crop::ApplyCroppedPolyDataCommand>(
        &s.scene.module, &s.scene.scene, std::move(surface), "default", s.scene.events.bus.get())));
}

} // namespace

// On the rail the working mesh is the helmet the validate page measured: a vent cut, a crop or a
// volume step that gives it another surface leaves the stored figures describing a shell that
// is gone, so they are withdrawn with the approval (export is blocked until it is measured
// again); an undo brings the surface back but not the figures, and measuring again describes
// the shell as it stands. A command that installs the very surface measured keeps them.
TEST(HelmetRailMeasurement, ACommandThatChangesTheWorkingHelmetWithdrawsItsMeasurement)
{
    using Change = std::function<void(RailHelmetScene&)>;
    struct Case {
        const char* what;
        Change change;
        bool changesSurface;
    };
    const Case cases[] = {
        {"vents cut by the hole step",
         [](RailHelmetScene& s) {
             tools::shellfeatures::HsdHoleGenerateRequestedEvent request;
             request.minRadiusMm = 1.5;
             request.maxRadiusMm = 2.5;
             s.scene.events.bus->publish(request);
             s.scene.events.bus->publish(tools::shellfeatures::HsdHoleApplyRequestedEvent{});
             s.scene.finishCut();
         },
         true},
        {"a crop applied to the working mesh", [](RailHelmetScene& s) { cropTo(s, shiftedCopy(s.working())); }, true},
        {"a volume step's solid installed",
         [](RailHelmetScene& s) {
             ASSERT_TRUE(s.scene.history.executeCommand(std::make_unique<tools::volume::ApplyVolumePolyDataCommand>(
                 &s.scene.module, &s.scene.scene, shiftedCopy(s.working()), s.scene.events.bus.get())));
         },
         true},
        {"a crop that leaves the surface as measured",
         [](RailHelmetScene& s) { cropTo(s, mesh::deepCopyPolyData(s.working())); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RailHelmetScene s;
        const vtkIdType measuredCells = s.working()->GetNumberOfCells();
        s.measure();
        ASSERT_EQ(s.measured->size(), 1u);
        ASSERT_TRUE(s.measured->back().success) << s.measured->back().errorKey;
        ASSERT_TRUE(s.design->snapshot().railMeasured);
        ASSERT_EQ(s.design->snapshot().triangleCount, measuredCells);
        ASSERT_TRUE(s.design->setOrthotistApproval(true, "", session::ClinicalSigner{"Orthotist", "u-1"}));
        ASSERT_TRUE(s.design->snapshot().approvalHolds());

        c.change(s);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        const std::uint64_t changedSurface = mesh::surfaceFingerprint(s.working());
        const session::DesignSnapshot after = s.design->snapshot();
        if (!c.changesSurface) {
            EXPECT_TRUE(after.railMeasured);
            EXPECT_EQ(after.triangleCount, measuredCells);
            EXPECT_TRUE(after.approvalHolds());
            continue;
        }
        ASSERT_NE(changedSurface, after.railMeasuredSurface) << "the fixture's command left the surface";
        EXPECT_FALSE(after.railMeasured);
        EXPECT_FALSE(after.shellBuilt);
        EXPECT_FALSE(after.fitPresent);
        EXPECT_EQ(after.triangleCount, 0);
        EXPECT_EQ(after.mainParts, 0);
        EXPECT_FALSE(after.approvalHolds());
        EXPECT_FALSE(after.isExportReady());

        ASSERT_TRUE(s.scene.history.undo());
        EXPECT_EQ(s.working()->GetNumberOfCells(), measuredCells);
        EXPECT_FALSE(s.design->snapshot().railMeasured) << "an undo does not bring back figures it does not hold";

        ASSERT_TRUE(s.scene.history.redo());
        s.measure();
        ASSERT_EQ(s.measured->size(), 2u);
        ASSERT_TRUE(s.measured->back().success) << s.measured->back().errorKey;
        const session::DesignSnapshot again = s.design->snapshot();
        EXPECT_TRUE(again.railMeasured);
        EXPECT_EQ(again.triangleCount, s.working()->GetNumberOfCells());
        EXPECT_EQ(again.railMeasuredSurface, mesh::surfaceFingerprint(s.working()));

        // Undoing the command whose result was measured gives the helmet another surface too.
        ASSERT_TRUE(s.scene.history.undo());
        EXPECT_FALSE(s.design->snapshot().railMeasured) << "an undo of the measured helmet";
        EXPECT_EQ(s.design->snapshot().triangleCount, 0);
    }
}

// A helmet replaced while Measure and check was working on a copy of it: the figures describe
// a surface the design no longer holds, so the measurement is refused and nothing is stored.
TEST(HelmetRailMeasurement, AHelmetReplacedWhileMeasuredIsRefused)
{
    RailHelmetScene s;
    s.scene.events.bus->publish(RailShellMeasureRequestedEvent{});
    s.pipeline->waitForStep();
    tools::installWorkingSurface(*s.scene.working(), shiftedCopy(s.working()), &s.scene.scene,
                                 s.scene.events.bus.get());
    s.scene.dispatcher.runAll();
    ASSERT_EQ(s.measured->size(), 1u);
    EXPECT_FALSE(s.measured->back().success);
    EXPECT_EQ(s.measured->back().errorKey, "hel_err_rail_changed");
    EXPECT_FALSE(s.design->snapshot().railMeasured);
    EXPECT_FALSE(s.design->snapshot().shellBuilt);

    // Measured again, the helmet as it stands is the one described.
    s.measure();
    ASSERT_EQ(s.measured->size(), 2u);
    ASSERT_TRUE(s.measured->back().success) << s.measured->back().errorKey;
    EXPECT_EQ(s.design->snapshot().railMeasuredSurface, mesh::surfaceFingerprint(s.working()));
}

// On the pipeline the validate page describes the shell built on the shell page, not the working
// mesh: a crop of the working mesh leaves the built shell's figures alone.
TEST(HelmetRailMeasurement, APipelineShellsFiguresStayWhenTheWorkingMeshChanges)
{
    RailHelmetScene s;
    recordPipelineShell(*s.design, 1234);
    ASSERT_TRUE(s.design->snapshot().shellBuilt);
    const std::size_t logLines = s.design->snapshot().designLog.size();

    cropTo(s, shiftedCopy(s.working()));
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const session::DesignSnapshot after = s.design->snapshot();
    EXPECT_TRUE(after.shellBuilt);
    EXPECT_TRUE(after.shellWatertight);
    EXPECT_EQ(after.triangleCount, 1234);
    EXPECT_EQ(after.designLog.size(), logLines);
}
