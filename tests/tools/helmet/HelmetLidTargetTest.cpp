/*
 * Checks what a lid cut writes into the design session and the command history. The scene starts
 * from a design with one built shell; the test hands a ready-made cut surface to the target's
 * finish step, then compares session snapshots after the split, after undo and after redo. The
 * session and the history are shared with the target, so a count that undo fails to restore shows
 * up in the next snapshot.
 */
#include "tools/helmet/HelmetLidTarget.h"

#include "core/commands/CommandManager.h"
#include "mesh/MeshModelStores.h"
#include "mesh/commands/CommandTestSupport.h"
#include "support/ScanCorpus.h"
#include "tools/helmet/DesignSession.h"
#include "tools/helmet/HelmetShellPipelineHandler.h"

#include <gtest/gtest.h>

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <memory>

using namespace fendral;
using tools::helmet::ShellCheckFigures;
using tools::helmet::session::DesignSession;
using tools::helmet::session::DesignSnapshot;

namespace {

vtkSmartPointer<vtkPolyData> lidTestShifted(vtkPolyData* surface, double dx)
{
    // The deep copy leaves the input's points alone, which matters because the test shifts the
    // same dome twice, by -70 and by 70.
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(surface);
    for (vtkIdType i = 0; i < copy->GetNumberOfPoints(); ++i) {
        double p[3];
        copy->GetPoint(i, p);
        copy->GetPoints()->SetPoint(i, p[0] + dx, p[1], p[2]);
    }
    return copy;
}

// A pipeline design whose built shell is one closed solid, counted as the shell build counts it.
struct LidSplitScene {
    // Members are built in this order and destroyed in reverse, so the bus exists before the
    // module and the history take its pointer, and outlives both.
    commandtest::TestBus events;
    mesh::MeshModule module{events.bus.get()};
    commandtest::FakeSceneView view;
    core::CommandManager history{events.bus.get()};
    std::shared_ptr<DesignSession> design = std::make_shared<DesignSession>();

    LidSplitScene()
    {
        module.meshHandler()->setMesh(tools::helmet::kShellMeshName,
                                      mesh::Mesh(corpus::helmetShell(64.0, 60.0, 12, 48)));
        module.meshHandler()->setMesh(tools::helmet::kShellInnerMeshName, mesh::Mesh(corpus::openDome(60.0, 12, 48)));
        design->setZonesApplied(true);
        design->setLinerInnerReady(true, true);
        design->setShellBuilt(true);
        ShellCheckFigures built;
        built.shellBuilt = true;
        built.watertight = true;
        built.componentCount = 1;
        built.mainPartCount = 1;
        // Typed in, not counted from the mesh, so finding 2400 again after undo shows that the
        // recorded figure came back.
        built.triangleCount = 2400;
        design->setShellChecks(built);
        design->setShellTopology(built);
    }

    // Runs the lid's finish on the split shell as its worker and its GUI thread would.
    bool split(vtkSmartPointer<vtkPolyData> cut)
    {
        // Finishing has two stages: finishOnWorker takes the cut and returns a second function,
        // which records the result. Both run here one after the other on the test's own thread. A
        // missing function at either stage, or a record that returns false, makes split return
        // false.
        const tools::shellfeatures::LidCutTarget target =
            tools::helmet::helmetLidTarget(design, &module, &view, &history, events.bus.get());
        EXPECT_TRUE(target.refusalKey.empty());
        if (!target.finishOnWorker) {
            return false;
        }
        const std::function<bool()> record = target.finishOnWorker(cut);
        return record && record();
    }
};

} // namespace

// The split is counted when it is made, so the validate page needs no measurement to know the
// shell is in two; its undo gives back the count of before.
TEST(HelmetLidTarget, TheSplitShellsPartsAreRecordedWithTheSplitAndUndoneWithIt)
{
    struct Case {
        const char* what;
        bool withLock;
        int mainParts;
        int lockParts;
    };
    const Case cases[] = {
        {"front and back", false, 2, 0},
        {"front, back and a lock key", true, 2, 1},
    };
    for (const Case& c : cases) {
        // A fresh scene for each case keeps the counts and the undo stack of one from reaching the
        // next.
        LidSplitScene scene;
        const vtkSmartPointer<vtkPolyData> dome = corpus::helmetShell(64.0, 60.0, 12, 48);
        // The centres end up 140 apart, more than twice 64, so the two domes stay separate parts.
        vtkSmartPointer<vtkPolyData> cut = corpus::twoShells(lidTestShifted(dome, -70.0), lidTestShifted(dome, 70.0));
        if (c.withLock) {
            cut = corpus::twoShells(cut, lidTestShifted(corpus::sphere(4.0, 8, 16), 200.0));
        }
        ASSERT_TRUE(scene.split(cut)) << c.what;

        const DesignSnapshot after = scene.design->snapshot();
        EXPECT_TRUE(after.shellSplitByLid) << c.what;
        EXPECT_EQ(after.mainParts, c.mainParts) << c.what;
        EXPECT_EQ(after.lockParts, c.lockParts) << c.what;
        // Lock parts count as components too: with the key, 2 + 1 = 3.
        EXPECT_EQ(after.shellComponents, c.mainParts + c.lockParts) << c.what;
        EXPECT_EQ(after.openEdgeLoops, 0) << c.what;
        EXPECT_EQ(after.triangleCount, cut->GetNumberOfCells()) << c.what;

        ASSERT_TRUE(scene.history.undo()) << c.what;
        const DesignSnapshot undone = scene.design->snapshot();
        EXPECT_FALSE(undone.shellSplitByLid) << c.what;
        EXPECT_EQ(undone.mainParts, 1) << c.what;
        EXPECT_EQ(undone.lockParts, 0) << c.what;
        EXPECT_EQ(undone.shellComponents, 1) << c.what;
        EXPECT_EQ(undone.triangleCount, 2400) << c.what;

        // Redo must bring back both counts without another call to split.
        ASSERT_TRUE(scene.history.redo()) << c.what;
        EXPECT_EQ(scene.design->snapshot().mainParts, c.mainParts) << c.what;
        EXPECT_EQ(scene.design->snapshot().lockParts, c.lockParts) << c.what;
    }
}
