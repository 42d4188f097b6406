// A clinician opens an open splint shell (a noisy tube) in the splint product, flares one rim
// picked in the 3D view with the mouse, places a strap slot by a click on the shell and cuts
// it with Apply, then takes both back with Ctrl+Z, each in its own step. Pages are reached by clicking their steps;
// picks are real mouse input; pictures come from the X screen.
#include "EndToEndSession.h"
#include "ScanCorpus.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/commands/CommandManager.h"
#include "mesh/Mesh.h"
#include "mesh/geom/BoundaryLoops.h"
#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"
#include "tools/splint/RimLoops.h"
#include "tools/splint/SplintFlareHandler.h"
#include "tools/splint/StrapSlotHandler.h"
#include "ui/panels/SplintFlareTool.h"
#include "ui/panels/StrapSlotTool.h"
#include "viewport/VtkWidget.h"
#include "workspace/ToolContainer.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <vtkPolyData.h>

#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;

QImage screenshot(AppShellWindow* shell, const char* name)
{
    return fendral::test::grabScreen(shell, QStringLiteral("splint_flare_strap_e2e_") + QLatin1String(name));
}

struct Outcome {
    std::vector<std::string> failures;
    bool segmentPicked = false;
    bool flareCommitted = false;
    double flareViewChange = 0.0;
    bool slotPlaced = false;
    bool slotCut = false;
    std::size_t loopsBefore = 0;
    std::size_t loopsAfterCut = 0;
    bool cutUndone = false;
    bool undoneExactly = false;
};

// Clicks, one after the other, points just inside the shell next to its rim (or on the shell)
// until done() holds; the view turns each click into a pick on the shell.
bool clickUntil(viewport::VtkWidget* view, const std::vector<std::array<double, 3>>& candidates,
                const std::function<bool()>& done)
{
    for (const auto& world : candidates) {
        const QPoint at = fendral::test::widgetPointOf(view, world.data());
        if (!view->rect().adjusted(20, 20, -20, -20).contains(at))
            continue;
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, at);
        QCoreApplication::processEvents();
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, at);
        QCoreApplication::processEvents();
        if (waitUntil(done, 1500))
            return true;
    }
    return false;
}

void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword, QStringLiteral("Splint"),
                                            scanPath, &why)) {
        screenshot(shell, "0_not_opened");
        return fail(why);
    }
    WorkspaceState& state = app.workspaceState();
    settle(500);
    auto* flare = state.toolContainer->getTool<tools::splint::SplintFlareHandler>(core::ToolSplintFlare);
    auto* strap = state.toolContainer->getTool<tools::splint::StrapSlotHandler>(core::ToolStrapSlot);
    if (!flare || !strap)
        return fail("the splint workspace lacks the flare or the strap slot handler");
    const std::vector<double> imported = fendral::test::workingCoordinates(state);
    vtkPolyData* importedMesh = fendral::test::workingMesh(state)->polyData;
    out.loopsBefore = mesh::geom::filterClosedLoops(mesh::geom::extractBoundaryLoops(importedMesh, false), 3).size();

    // Flare: Add Edge, then a click on the shell next to a rim.
    auto* flarePage =
        fendral::test::clickStepPage<ui::SplintFlareTool>(shell, state, QStringLiteral("splint_flare"), &why);
    if (!flarePage)
        return fail(why);
    QTest::mouseClick(flarePage->addEdgeButton(), Qt::LeftButton);
    std::vector<std::array<double, 3>> nearRim;
    for (const tools::splint::RimLoop& loop : tools::splint::extractRimLoops(importedMesh)) {
        for (std::size_t k = 0; k < loop.points.size(); k += 8) {
            auto p = loop.points[k];
            p[2] += p[2] > loop.centroid[2] - 1.0 && loop.centroid[2] > 40.0 ? -2.0 : 2.0;
            nearRim.push_back(p);
        }
    }
    out.segmentPicked = clickUntil(state.vtkWidget, nearRim, [&] { return flarePage->segmentList()->count() == 1; });
    if (!out.segmentPicked) {
        screenshot(shell, "1_no_segment");
        return fail("no rim segment was picked by the clicks");
    }
    settle(300);
    const QImage picked = screenshot(shell, "1_segment_picked");
    const QRect view = fendral::test::deviceRectIn(picked, state.vtkWidget);
    std::size_t history = state.commandManager->undoStack().size();
    QTest::mouseClick(flarePage->applyButton(), Qt::LeftButton);
    out.flareCommitted =
        waitUntil([&] { return !flare->busy() && state.commandManager->undoStack().size() > history; }, 60000);
    if (!out.flareCommitted)
        return fail("the flare did not commit");
    settle(500);
    const QImage flared = screenshot(shell, "2_flared");
    const std::vector<double> flaredPoints = fendral::test::workingCoordinates(state);
    out.flareViewChange = fendral::test::changedShare(picked, flared, view);

    // Strap slot: Add Slot, a click on the shell's side, Apply (a cut slot).
    auto* strapPage = fendral::test::clickStepPage<ui::StrapSlotTool>(shell, state, QStringLiteral("strap_slot"), &why);
    if (!strapPage)
        return fail(why);
    std::vector<std::array<double, 3>> onSide;
    vtkPolyData* current = fendral::test::workingMesh(state)->polyData;
    for (vtkIdType i = 0; i < current->GetNumberOfPoints(); i += 397) {
        double p[3];
        current->GetPoint(i, p);
        if (p[2] > 25.0 && p[2] < 45.0)
            onSide.push_back({p[0], p[1], p[2]});
    }
    QTest::mouseClick(strapPage->addSlotButton(), Qt::LeftButton);
    out.slotPlaced = clickUntil(state.vtkWidget, onSide, [&] {
        if (!strap->slotList().empty())
            return true;
        QTest::mouseClick(strapPage->addSlotButton(), Qt::LeftButton);
        return false;
    });
    if (!out.slotPlaced) {
        screenshot(shell, "3_no_slot");
        return fail("no slot was placed by the clicks");
    }
    settle(300);
    screenshot(shell, "3_slot_placed");
    history = state.commandManager->undoStack().size();
    QTest::mouseClick(strapPage->applyButton(), Qt::LeftButton);
    out.slotCut =
        waitUntil([&] { return !strap->busy() && state.commandManager->undoStack().size() > history; }, 60000);
    if (!out.slotCut)
        return fail("the slot cut did not commit");
    settle(500);
    screenshot(shell, "4_slot_cut");
    out.loopsAfterCut = mesh::geom::filterClosedLoops(
                            mesh::geom::extractBoundaryLoops(fendral::test::workingMesh(state)->polyData, false), 3)
                            .size();

    // Each step keeps its own history: the cut is undone in the strap step, the flare in its own.
    QTest::keyClick(shell, Qt::Key_Z, Qt::ControlModifier);
    out.cutUndone = waitUntil([&] { return fendral::test::workingCoordinates(state) == flaredPoints; }, 30000);
    if (!fendral::test::clickStep(state, shell, QStringLiteral("splint_flare"), &why))
        return fail(why);
    settle(300);
    QTest::keyClick(shell, Qt::Key_Z, Qt::ControlModifier);
    out.undoneExactly = waitUntil([&] { return fendral::test::workingCoordinates(state) == imported; }, 30000);
    screenshot(shell, "5_undone");
    shell->close();
}

} // namespace

TEST(SplintFlareStrapEndToEnd, FlareARimPickedInTheViewCutASlotPlacedByAClickAndUndoBoth)
{
    if (const std::string skip = fendral::test::endToEndSkipReason(); !skip.empty())
        GTEST_SKIP() << skip;
    QTemporaryDir files;
    const QString scanPath = files.filePath(QStringLiteral("splint_tube.ply"));
    auto tube = corpus::openCylinder(35.0, 70.0, 50, 120);
    corpus::addScanNoise(tube, 0.1, 0.1, 9);
    ASSERT_TRUE(fendral::test::writeScanFile(tube, scanPath));
    const std::string email = "splint-flare-strap-e2e@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramWithBackend(
        email, [&](ApplicationManager& app) { drive(app, out, email, scanPath); }, out.failures));

    EXPECT_TRUE(out.segmentPicked) << "a click next to the rim adds a segment";
    EXPECT_TRUE(out.flareCommitted);
    EXPECT_GT(out.flareViewChange, 0.001) << "the flared rim shows on screen";
    EXPECT_TRUE(out.slotPlaced) << "a click on the shell places a slot";
    EXPECT_TRUE(out.slotCut);
    EXPECT_EQ(out.loopsAfterCut, out.loopsBefore + 1) << "the slot opens one hole";
    EXPECT_TRUE(out.cutUndone) << "Ctrl+Z in the strap step gives the flared shell back exactly";
    EXPECT_TRUE(out.undoneExactly) << "Ctrl+Z in the flare step gives the imported shell back exactly";
}
