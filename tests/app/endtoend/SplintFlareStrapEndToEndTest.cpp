// A clinician opens an open splint shell (a noisy tube with a notch in its rim) in the splint
// product, flares one rim picked in the 3D view with the mouse, bridges the notch with three
// clicks, places a strap slot by a click on the shell and cuts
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
#include "tools/splint/SplintBridgeHandler.h"
#include "tools/splint/SplintFlareHandler.h"
#include "tools/splint/StrapSlotHandler.h"
#include "ui/panels/SplintBridgeTool.h"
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

#include <cmath>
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
    bool bridgeSelected = false;
    bool bridgeCommitted = false;
    bool bridgeUndone = false;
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

    // Bridge: Select Edges, three clicks on the rim: beside the notch, its bottom, the other side.
    auto* bridge = state.toolContainer->getTool<tools::splint::SplintBridgeHandler>(core::ToolSplintBridge);
    auto* bridgePage =
        fendral::test::clickStepPage<ui::SplintBridgeTool>(shell, state, QStringLiteral("splint_bridge"), &why);
    if (!bridge || !bridgePage)
        return fail(why.empty() ? "the splint workspace lacks the bridge handler" : why);
    settle(500);
    QTest::mouseClick(bridgePage->pickButton(), Qt::LeftButton);
    vtkPolyData* flaredMesh = fendral::test::workingMesh(state)->polyData;
    // The import moves the scan, so the rims are told apart by shape: the notched one has more
    // vertices; its notch bottom is the vertex farthest from its centroid.
    const std::vector<tools::splint::RimLoop> rims = tools::splint::extractRimLoops(flaredMesh);
    if (rims.size() != 2)
        return fail("the flared shell has " + std::to_string(rims.size()) + " rims, not 2");
    const bool firstNotched = rims[0].points.size() > rims[1].points.size();
    const tools::splint::RimLoop& notchRim = rims[firstNotched ? 0 : 1];
    const tools::splint::RimLoop& otherRim = rims[firstNotched ? 1 : 0];
    const auto n = static_cast<long>(notchRim.points.size());
    const auto fromCentre = [&](long k) {
        const auto& p = notchRim.points[static_cast<std::size_t>(k)];
        return std::sqrt(std::pow(p[0] - notchRim.centroid[0], 2) + std::pow(p[1] - notchRim.centroid[1], 2) +
                         std::pow(p[2] - notchRim.centroid[2], 2));
    };
    long bottom = 0;
    double nearestToCentre = 1e300;
    for (long k = 0; k < n; ++k) {
        if (fromCentre(k) > fromCentre(bottom))
            bottom = k;
        nearestToCentre = std::min(nearestToCentre, fromCentre(k));
    }
    const auto sideTop = [&](long step) {
        long k = bottom;
        for (long walked = 0; walked < n && fromCentre(k) > nearestToCentre + 1.0; ++walked)
            k = (k + step + n) % n;
        return (k + 3 * step + n) % n;
    };
    // 1 to 2.5 mm from the rim towards the other rim, so the click lands on the wall.
    double axis[3];
    for (int c = 0; c < 3; ++c)
        axis[c] = otherRim.centroid[c] - notchRim.centroid[c];
    const double axisLength = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    const auto clickTargets = [&](long k) {
        const auto p = notchRim.points[static_cast<std::size_t>(k)];
        std::vector<std::array<double, 3>> around;
        for (const double d : {1.5, 2.5, 1.0})
            around.push_back(
                {p[0] + d * axis[0] / axisLength, p[1] + d * axis[1] / axisLength, p[2] + d * axis[2] / axisLength});
        return around;
    };
    const std::vector<std::array<double, 3>> picks[3] = {clickTargets(sideTop(-1)), clickTargets(bottom),
                                                         clickTargets(sideTop(1))};
    for (int i = 0; i < 3; ++i) {
        const int before = bridge->stage();
        if (!clickUntil(state.vtkWidget, picks[i], [&] { return bridge->stage() > before; })) {
            screenshot(shell, "3_bridge_pick_missed");
            return fail("bridge pick " + std::to_string(i + 1) + " did not land");
        }
    }
    out.bridgeSelected = bridge->stage() == 4;
    QTest::mouseClick(bridgePage->previewButton(), Qt::LeftButton);
    settle(300);
    screenshot(shell, "3_bridge_preview");
    history = state.commandManager->undoStack().size();
    QTest::mouseClick(bridgePage->applyButton(), Qt::LeftButton);
    out.bridgeCommitted = waitUntil([&] { return state.commandManager->undoStack().size() > history; }, 30000);
    if (!out.bridgeCommitted)
        return fail("the bridge did not commit");
    settle(500);
    screenshot(shell, "4_bridged");
    const std::vector<double> bridgedPoints = fendral::test::workingCoordinates(state);
    out.loopsBefore = mesh::geom::filterClosedLoops(
                          mesh::geom::extractBoundaryLoops(fendral::test::workingMesh(state)->polyData, false), 3)
                          .size();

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
    screenshot(shell, "5_slot_placed");
    history = state.commandManager->undoStack().size();
    QTest::mouseClick(strapPage->applyButton(), Qt::LeftButton);
    out.slotCut =
        waitUntil([&] { return !strap->busy() && state.commandManager->undoStack().size() > history; }, 60000);
    if (!out.slotCut)
        return fail("the slot cut did not commit");
    settle(500);
    screenshot(shell, "6_slot_cut");
    out.loopsAfterCut = mesh::geom::filterClosedLoops(
                            mesh::geom::extractBoundaryLoops(fendral::test::workingMesh(state)->polyData, false), 3)
                            .size();

    // Each step keeps its own history: the cut is undone in the strap step, the bridge and the
    // flare in theirs.
    QTest::keyClick(shell, Qt::Key_Z, Qt::ControlModifier);
    out.cutUndone = waitUntil([&] { return fendral::test::workingCoordinates(state) == bridgedPoints; }, 30000);
    if (!fendral::test::clickStep(state, shell, QStringLiteral("splint_bridge"), &why))
        return fail(why);
    settle(300);
    QTest::keyClick(shell, Qt::Key_Z, Qt::ControlModifier);
    out.bridgeUndone = waitUntil([&] { return fendral::test::workingCoordinates(state) == flaredPoints; }, 30000);
    if (!fendral::test::clickStep(state, shell, QStringLiteral("splint_flare"), &why))
        return fail(why);
    settle(300);
    QTest::keyClick(shell, Qt::Key_Z, Qt::ControlModifier);
    out.undoneExactly = waitUntil([&] { return fendral::test::workingCoordinates(state) == imported; }, 30000);
    screenshot(shell, "7_undone");
    shell->close();
}

} // namespace

TEST(SplintFlareStrapEndToEnd, FlareARimPickedInTheViewCutASlotPlacedByAClickAndUndoBoth)
{
    if (const std::string skip = fendral::test::endToEndSkipReason(); !skip.empty())
        GTEST_SKIP() << skip;
    QTemporaryDir files;
    const QString scanPath = files.filePath(QStringLiteral("splint_tube.ply"));
    auto tube = corpus::notchedTube(35.0, 70.0, 20.0, 25.0, 70, 160);
    corpus::addScanNoise(tube, 0.1, 0.1, 9);
    ASSERT_TRUE(fendral::test::writeScanFile(tube, scanPath));
    const std::string email = "splint-flare-strap-e2e@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramWithBackend(
        email, [&](ApplicationManager& app) { drive(app, out, email, scanPath); }, out.failures));

    EXPECT_TRUE(out.segmentPicked) << "a click next to the rim adds a segment";
    EXPECT_TRUE(out.flareCommitted);
    EXPECT_GT(out.flareViewChange, 0.001) << "the flared rim shows on screen";
    EXPECT_TRUE(out.bridgeSelected) << "three clicks select both arcs";
    EXPECT_TRUE(out.bridgeCommitted);
    EXPECT_TRUE(out.bridgeUndone) << "Ctrl+Z in the bridge step gives the flared shell back exactly";
    EXPECT_TRUE(out.slotPlaced) << "a click on the shell places a slot";
    EXPECT_TRUE(out.slotCut);
    EXPECT_EQ(out.loopsAfterCut, out.loopsBefore + 1) << "the slot opens one hole";
    EXPECT_TRUE(out.cutUndone) << "Ctrl+Z in the strap step gives the bridged shell back exactly";
    EXPECT_TRUE(out.undoneExactly) << "Ctrl+Z in the flare step gives the imported shell back exactly";
}
