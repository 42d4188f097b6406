#include "tools/helmet/HelmetVentTarget.h"

#include "HelmetShellSolids.h"
#include "mesh/geom/BoundaryLoops.h"
#include "support/ScanCorpus.h"
#include "tools/helmet/DesignSession.h"
#include "tools/helmet/DesignSnapshot.h"
#include "tools/helmet/HelmetShellPipelineHandler.h"
#include "tools/shellfeatures/holes/HoleEvents.h"
#include "tools/shellfeatures/holes/HoleLayout.h"
#include "tools/shellfeatures/holes/HoleTestScene.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>

#include <cstdint>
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

// A pipeline design whose built shell "helmetShell" stands beside the head scan, with the
// figures the shell build counted for it; the hole step works on the real bus.
struct VentedShellScene {
    explicit VentedShellScene(vtkSmartPointer<vtkPolyData> shell)
    {
        scene.module.meshHandler()->setMesh(kShellMeshName, mesh::Mesh(shell));
        design->setZonesApplied(true);
        design->setLinerInnerReady(true, true);
        design->setShellBuilt(true);
        ShellCheckFigures built;
        built.shellBuilt = true;
        built.watertight = true;
        built.crossingPairs = 0;
        built.wallOk = true;
        built.minWallMm = 3.5;
        built.componentCount = 1;
        built.mainPartCount = 1;
        built.triangleCount = shell->GetNumberOfCells();
        design->setShellChecks(built);
        design->setShellTopology(built);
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
