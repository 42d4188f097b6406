// A clinician opens a hand-splint shell in the splint product, grows it by 2 mm, starts the
// palmar cut, drags one handle of the cut boundary along the shell with the mouse, previews
// and confirms the cut, then takes both back with Undo and brings the grow back with Redo.
// Everything goes through clicks on the pages and real mouse input in the 3D view; pictures
// come from the X screen.
#include "EndToEndSession.h"
#include "ScanCorpus.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/commands/CommandManager.h"
#include "geometry/splint/SplintToolIds.h"
#include "mesh/Mesh.h"
#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"
#include "tools/splint/PalmarCutHandler.h"
#include "tools/splint/SplintGrowHandler.h"
#include "ui/panels/PalmarCutTool.h"
#include "ui/panels/SplintGrowTool.h"
#include "viewport/VtkWidget.h"
#include "workspace/GlobalContext.h"
#include "workspace/ToolContainer.h"
#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <vtkPolyData.h>

#include <cmath>
#include <string>
#include <vector>

namespace splint_grow_palmar_cut_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;
using fendral::test::widgetPointOf;

// Prefixes the picture name, so "2_grown" becomes "splint_e2e_2_grown". The digit at the start of
// each name keeps the pictures in the order of the steps.
QImage screenshot(AppShellWindow* shell, const char* name)
{
    return fendral::test::grabScreen(shell, QStringLiteral("splint_e2e_") + QLatin1String(name));
}

// Shares of clearly blue and clearly red pixels in the 3D view: the palmar cut's colouring.
struct MaskShares {
    double blue = 0.0;
    double red = 0.0;
};
// Samples every third pixel in both directions, so a 900 by 600 view gives 300 * 200 = 60000
// samples. The view must be in the pixel coordinates of the picture, not in widget coordinates.
MaskShares maskShares(const QImage& picture, const QRect& view)
{
    int blue = 0;
    int red = 0;
    int total = 0;
    // QRect's bottom() and right() are the last pixels inside the rectangle, hence <=. A null
    // rectangle runs neither loop and leaves the total at 0.
    for (int y = view.top(); y <= view.bottom(); y += 3) {
        for (int x = view.left(); x <= view.right(); x += 3) {
            const QColor c = picture.pixelColor(x, y);
            ++total;
            // The margins compare channels with each other, not with a fixed brightness, so grey
            // or white shading counts as neither colour. For example (60, 120, 200) counts as
            // blue, since 200 > 130 and 200 > 140, while (180, 180, 200) does not.
            blue += c.blue() > c.red() + 70 && c.blue() > c.green() + 20 ? 1 : 0;
            red += c.red() > c.blue() + 70 && c.red() > c.green() + 70 ? 1 : 0;
        }
    }
    // An empty view gives 0 for both shares instead of dividing by zero.
    return {total ? double(blue) / total : 0.0, total ? double(red) / total : 0.0};
}

// Filled step by step by drive() and read by the test after the program run. The defaults stand
// for steps that were not reached, so an early return leaves the later flags false.
struct Outcome {
    std::vector<std::string> failures;
    bool growActive = false;
    double grownMeanRadius = 0.0;
    double importedMeanRadius = 0.0;
    bool fieldReady = false;
    int handles = 0;
    MaskShares started;
    // Negative until the drag has been measured, so a missing measurement cannot pass the lower
    // bound on the movement.
    double handleMoved = -1.0;
    double handleSpacing = 0.0;
    bool keepFieldAfterDrag = false;
    bool previewShown = false;
    bool cutFewerPoints = false;
    MaskShares confirmed;
    bool undoneToGrown = false;
    bool undoneToImported = false;
    bool redoneToGrown = false;
    double viewChangedByCut = 0.0;
};

// Takes a flat x, y, z list, finds the centroid first and then averages the distances to it. For
// (0,0,0) and (4,0,0) the centroid is (2,0,0) and the result is 2. Measuring from the centroid
// makes the value independent of where the shell lies in space.
double meanRadius(const std::vector<double>& xyz)
{
    double c[3] = {0, 0, 0};
    const std::size_t n = xyz.size() / 3;
    for (std::size_t i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k)
            c[k] += xyz[3 * i + k] / double(n);
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        sum += std::sqrt(std::pow(xyz[3 * i] - c[0], 2) + std::pow(xyz[3 * i + 1] - c[1], 2) +
                         std::pow(xyz[3 * i + 2] - c[2], 2));
    // An empty list gives 0 rather than 0 / 0.
    return n ? sum / double(n) : 0.0;
}

// Runs the whole session in order, each step relying on the state the one before it left. A step
// that later ones cannot do without records its reason and returns; other results are only stored
// in the outcome for the test to judge.
void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath)
{
    // Returns void, so "return fail(...)" can record the reason and leave drive() in one
    // statement.
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::signInToWelcome(shell, email, fendral::test::kTestPassword, &why))
        return fail(why);
    // On a loaded machine the first click can come before the product list takes clicks.
    bool opened = false;
    // The wait before each try grows, 0, then 1000, then 2000, and the loop ends at the first
    // success. The reason kept in why is reported only if all three tries fail.
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
        settle(attempt * 1000);
        opened = fendral::test::openProduct(app, QStringLiteral("Splint"), &why);
    }
    if (!opened) {
        screenshot(shell, "0_not_opened");
        return fail(why);
    }
    WorkspaceState& state = app.workspaceState();
    if (!fendral::test::importThroughOpenDialog(shell, state, scanPath, "the hand scan", &why))
        return fail(why);
    settle(500);
    auto* grow = state.toolContainer->getTool<tools::splint::SplintGrowHandler>(core::ToolSplintGrow);
    auto* palmar = state.toolContainer->getTool<tools::splint::PalmarCutHandler>(core::ToolSplintPalmarCut);
    if (!grow || !palmar)
        return fail("the splint workspace lacks the grow or the palmar cut handler");
    // Held as a copy of its own, since the shell is changed by the grow and the cut and the second
    // undo is compared with these values.
    const std::vector<double> imported = fendral::test::workingCoordinates(state);
    out.importedMeanRadius = meanRadius(imported);
    screenshot(shell, "1_imported");

    // Grow 2 mm: the page's own default, applied with a click.
    auto* growPage =
        fendral::test::clickStepPage<ui::SplintGrowTool>(shell, state, QStringLiteral("splint_grow"), &why);
    if (!growPage)
        return fail(why);
    out.growActive = grow->isActive();
    // Taken before the click, because "not busy" alone could already hold before the grow has
    // begun. Only a longer undo stack shows that the command was committed.
    const std::size_t historyBefore = state.commandManager->undoStack().size();
    QTest::mouseClick(growPage->applyButton(), Qt::LeftButton);
    if (!waitUntil([&] { return !grow->busy() && state.commandManager->undoStack().size() > historyBefore; }, 60000))
        return fail("the grow did not commit");
    const std::vector<double> grown = fendral::test::workingCoordinates(state);
    out.grownMeanRadius = meanRadius(grown);
    screenshot(shell, "2_grown");

    // Start the palmar cut: the palm side is found, the kept band coloured, handles placed.
    auto* cutPage = fendral::test::clickStepPage<ui::PalmarCutTool>(shell, state, QStringLiteral("palmar_cut"), &why);
    if (!cutPage)
        return fail(why);
    QTest::mouseClick(cutPage->startButton(), Qt::LeftButton);
    // All three conditions are needed: the field is ready, no loop computation is still running,
    // and the kept band has values. The handles are read and coloured pixels counted straight
    // after this.
    out.fieldReady = waitUntil(
        [&] { return palmar->fieldReady() && !palmar->loopTaskRunning() && !palmar->keepField().empty(); }, 120000);
    if (!out.fieldReady)
        return fail("the palmar cut found no boundary");
    const auto& points = palmar->handles().controlPoints();
    out.handles = static_cast<int>(points.size());
    const QImage started = screenshot(shell, "3_palmar_started");
    // Worked out from this picture and used again for the one after confirm, so the 3D view has to
    // stay at the same place on the screen in between.
    const QRect view = fendral::test::deviceRectIn(started, state.vtkWidget);
    out.started = maskShares(started, view);

    // Drag the handle nearest the middle of the view halfway towards its neighbour, with the
    // mouse: the pointer stays on the shell along the cut line.
    const QPoint middle(state.vtkWidget->width() / 2, state.vtkWidget->height() / 2);
    int chosen = -1;
    double nearest = 1e300;
    // The last handle is left out because the drag needs a next one in the list to aim at; chosen
    // + 1 is therefore a valid index. With fewer than two handles the loop does not run and chosen
    // stays -1.
    for (int i = 0; i + 1 < out.handles; ++i) {
        const QPoint at = widgetPointOf(state.vtkWidget, points[static_cast<std::size_t>(i)].data());
        const double d = std::hypot(at.x() - middle.x(), at.y() - middle.y());
        // A handle projected outside the widget cannot be grabbed with the mouse, however near the
        // others are.
        if (state.vtkWidget->rect().contains(at) && d < nearest) {
            nearest = d;
            chosen = i;
        }
    }
    if (chosen < 0)
        return fail("no handle in view");
    // Copies of the positions before the drag; the handle list is read again afterwards and
    // compared with them.
    const auto handle = points[static_cast<std::size_t>(chosen)];
    const auto neighbour = points[static_cast<std::size_t>(chosen + 1)];
    out.handleSpacing = std::sqrt(std::pow(neighbour[0] - handle[0], 2) + std::pow(neighbour[1] - handle[1], 2) +
                                  std::pow(neighbour[2] - handle[2], 2));
    const QPoint from = widgetPointOf(state.vtkWidget, handle.data());
    const QPoint to = widgetPointOf(state.vtkWidget, neighbour.data());
    // Goes through a quarter of the way and ends at half. From (100, 200) to (180, 240) the
    // pointer passes (120, 210) and is released at (140, 220).
    fendral::test::dragThrough(state.vtkWidget, {from, from + (to - from) / 4, from + (to - from) / 2});
    out.keepFieldAfterDrag =
        waitUntil([&] { return !palmar->loopTaskRunning() && !palmar->keepField().empty(); }, 60000);
    // The list is fetched anew and its size checked, as the drag may have changed it. If the index
    // no longer exists, handleMoved keeps its -1.
    if (static_cast<int>(palmar->handles().controlPoints().size()) > chosen) {
        const auto& moved = palmar->handles().controlPoints()[static_cast<std::size_t>(chosen)];
        out.handleMoved = std::sqrt(std::pow(moved[0] - handle[0], 2) + std::pow(moved[1] - handle[1], 2) +
                                    std::pow(moved[2] - handle[2], 2));
    }
    settle(500);
    screenshot(shell, "4_handle_dragged");

    // Preview, then confirm.
    QTest::mouseClick(cutPage->previewButton(), Qt::LeftButton);
    // Waits for the button as well as the preview, since the next click goes to that button.
    out.previewShown =
        waitUntil([&] { return palmar->previewActive() && cutPage->confirmButton()->isVisible(); }, 120000);
    if (!out.previewShown)
        return fail("the cut preview did not show");
    const QImage preview = screenshot(shell, "5_preview");
    QTest::mouseClick(cutPage->confirmButton(), Qt::LeftButton);
    if (!waitUntil([&] { return !palmar->previewActive(); }, 30000))
        return fail("confirm did not end the preview");
    const std::vector<double> cut = fendral::test::workingCoordinates(state);
    // Both lists hold three numbers per point, so comparing their lengths compares point counts.
    // The first check keeps an empty shell from passing as a cut one.
    out.cutFewerPoints = !cut.empty() && cut.size() < grown.size();
    settle(300);
    const QImage confirmed = screenshot(shell, "6_confirmed");
    out.confirmed = maskShares(confirmed, view);
    // Compared with the picture from the start of the cut, so both the vanished colouring and the
    // removed part count as change.
    out.viewChangedByCut = fendral::test::changedShare(started, confirmed, view);

    // Undo the cut here, the grow in its own step; redo brings the grown shell back uncut.
    state.workspace->model()->requestUndo();
    settle(300);
    // Exact equality of every coordinate, with no tolerance: undo has to bring back the same
    // numbers, not a recomputed shell that is merely close.
    out.undoneToGrown = fendral::test::workingCoordinates(state) == grown;
    if (!fendral::test::clickStep(state, shell, QStringLiteral("splint_grow"), &why))
        return fail(why);
    state.workspace->model()->requestUndo();
    settle(300);
    out.undoneToImported = fendral::test::workingCoordinates(state) == imported;
    screenshot(shell, "7_undone_twice");
    state.workspace->model()->requestRedo();
    settle(300);
    // One redo moves one step forward, to the grow; the cut stays undone, so the result must equal
    // the grown shell again.
    out.redoneToGrown = fendral::test::workingCoordinates(state) == grown;
    screenshot(shell, "8_redone");
    shell->close();
}

} // namespace

TEST(SplintGrowPalmarCutEndToEnd, GrowStartPalmarCutDragAHandlePreviewConfirmUndoAndRedo)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    auto shellScan = corpus::curvedPalmPlate(160.0, 40.0, 100.0, 3.0, 100, 100);
    corpus::addScanNoise(shellScan, 0.1, 0.1, 4);
    const std::string email = "splint-e2e@clinic.test";
    Outcome out;
    // The lambda and the runner write to the same outcome, which lives in this scope. A failed run
    // stops here, before the measurements below are judged.
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("splint_shell.ply"), shellScan, email,
        [&](ApplicationManager& app, const QString& scanPath) { drive(app, out, email, scanPath); }, out.failures));

    EXPECT_TRUE(out.growActive) << "showing the grow page activates the grow tool";
    // Relative to the imported shell, so the size of the scan does not matter: a mean radius of 50
    // must become 52, within 0.001.
    EXPECT_NEAR(out.grownMeanRadius, out.importedMeanRadius + 2.0, 1e-3) << "Grow 2 mm grows the mean radius by 2 mm";
    EXPECT_TRUE(out.fieldReady);
    EXPECT_GE(out.handles, 12);
    EXPECT_GT(out.started.blue, 0.02) << "the kept band shows blue on screen";
    EXPECT_GT(out.started.red, 0.005) << "what goes shows red on screen";
    // The drag aims at half the spacing, and the bounds accept a quarter to three quarters,
    // because half the way on the screen need not be half the way in space. With handles 20 mm
    // apart, a move between 5 and 15 mm passes.
    EXPECT_GT(out.handleMoved, 0.25 * out.handleSpacing) << "the dragged handle followed the mouse along the shell";
    EXPECT_LT(out.handleMoved, 0.75 * out.handleSpacing);
    EXPECT_TRUE(out.keepFieldAfterDrag) << "the loop through the moved handle still splits the shell";
    EXPECT_TRUE(out.previewShown);
    EXPECT_TRUE(out.cutFewerPoints) << "confirm installs the cut shell";
    // Well below the 0.005 that red had to exceed at the start, so the red share must have fallen
    // by more than half.
    EXPECT_LT(out.confirmed.red, 0.002) << "the colouring is gone after confirm";
    EXPECT_GT(out.viewChangedByCut, 0.02);
    EXPECT_TRUE(out.undoneToGrown) << "the first undo takes the cut back";
    EXPECT_TRUE(out.undoneToImported) << "the second gives the imported shell exactly";
    EXPECT_TRUE(out.redoneToGrown) << "redo brings the grown, uncut shell";
}

} // namespace splint_grow_palmar_cut_e2e
