#include "ScanCorpus.h"
#include "SplintTestSupport.h"
#include "core/commands/CommandManager.h"
#include "geometry/splint/SplintGrow.h"
#include "mesh/commands/CommandTestSupport.h"
#include "support/TestEnvironment.h"
#include "tools/crop/ApplyCroppedPolyDataCommand.h"
#include "tools/import/ReplaceWorkingSurfaceCommand.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>

using namespace fendral;
using fendral::geometry::splint::growByMillimetres;
using splint_test::noisySphere;

// Grow, then an edit that writes its result into the working polydata in place, undo, undo,
// redo: the grown, unedited shell comes back (the command installs copies on undo and redo).
TEST(SplintGrowCommand, LaterInPlaceEditsNeverReachTheSurfacesKeptForUndo)
{
    fendral::test::coreApp();
    commandtest::TestBus testBus;
    commandtest::Workspace workspace(noisySphere(), testBus.bus.get());
    core::CommandManager manager(testBus.bus.get());
    const std::vector<double> imported = workspace.workingPoints();
    auto before = vtkSmartPointer<vtkPolyData>::New();
    before->DeepCopy(workspace.working()->polyData);
    vtkSmartPointer<vtkPolyData> grown = growByMillimetres(before, 2.0);
    const std::vector<double> grownPoints = commandtest::coordinates(grown);
    ASSERT_TRUE(manager.executeCommand(std::make_unique<tools::ReplaceWorkingSurfaceCommand>(
        &workspace.module, &workspace.scene, testBus.bus.get(), grown, "SplintGrowCommand")));
    EXPECT_EQ(workspace.workingPoints(), grownPoints);

    auto cut = corpus::sphere(10.0, 10, 20);
    ASSERT_TRUE(manager.executeCommand(std::make_unique<tools::crop::ApplyCroppedPolyDataCommand>(
        &workspace.module, &workspace.scene, cut, "default", testBus.bus.get())));
    ASSERT_TRUE(manager.undo());
    EXPECT_EQ(workspace.workingPoints(), grownPoints);
    ASSERT_TRUE(manager.undo());
    EXPECT_EQ(workspace.workingPoints(), imported);
    ASSERT_TRUE(manager.redo());
    EXPECT_EQ(workspace.workingPoints(), grownPoints) << "redo brings the grown, uncut shell";
}

// The confirmed palmar cut keeps every piece its preview showed: the command installs the
// surface as it is (the crop command keeps only the largest connected piece).
TEST(SplintGrowCommand, ACutShellOfSeveralPiecesIsInstalledWhole)
{
    fendral::test::coreApp();
    commandtest::TestBus testBus;
    commandtest::Workspace workspace(noisySphere(), testBus.bus.get());
    core::CommandManager manager(testBus.bus.get());
    vtkSmartPointer<vtkPolyData> pieces = corpus::twoShells(corpus::sphere(20.0, 20, 40), corpus::sphere(3.0, 6, 12));
    const std::vector<double> expected = commandtest::coordinates(pieces);
    ASSERT_TRUE(manager.executeCommand(std::make_unique<tools::ReplaceWorkingSurfaceCommand>(
        &workspace.module, &workspace.scene, testBus.bus.get(), pieces, "PalmarCutCommand")));
    EXPECT_EQ(workspace.workingPoints(), expected);
    EXPECT_EQ(corpus::countShells(workspace.working()->polyData), 2);
}
