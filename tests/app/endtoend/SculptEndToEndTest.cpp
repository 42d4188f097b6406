// A clinician opens a scan in a running program, goes to the sculpt step, smooths a strip of
// it with the Smooth brush, then paints an area with Raise and raises it by typing a strength,
// and takes both back. The drags are real mouse events on the 3D view; pictures come from the
// X screen.
#include "EndToEndSession.h"
#include "ScanCorpus.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/commands/CommandManager.h"
#include "geometry/sculpt/SculptToolIds.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModule.h"
#include "support/TestEnvironment.h"
#include "tools/sculpt/SculptHandler.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/panels/SculptTool.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/ToolContainer.h"
#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include <vtkCamera.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace sculpt_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;
using fendral::test::widgetPointOf;

// In millimetres. The test builds its sphere with this radius, and drive uses it to work out how
// far a point lies from the view axis, so both must use the same value.
constexpr double kRadius = 50.0;

void screenshot(AppShellWindow* shell, const char* name)
{
    fendral::test::grabScreen(shell, QStringLiteral("sculpt_e2e_") + QLatin1String(name));
}

// The pointer is borrowed: GetPointer adds no reference. Null means there is no working mesh,
// which coordinatesOf turns into an empty list.
vtkPolyData* workingSurface(WorkspaceState& state)
{
    mesh::Mesh* mesh = fendral::test::workingMesh(state);
    return mesh ? mesh->polyData.GetPointer() : nullptr;
}

// A flat copy, x, y, z per point, so point i starts at 3 * i. Comparing two copies with == is
// exact to the last bit and also catches a changed number of points.
std::vector<double> coordinatesOf(vtkPolyData* surface)
{
    std::vector<double> values;
    for (vtkIdType i = 0; surface && i < surface->GetNumberOfPoints(); ++i) {
        // GetPoint hands back a buffer that the next call may overwrite, so the three values are
        // copied at once.
        const double* p = surface->GetPoint(i);
        values.insert(values.end(), p, p + 3);
    }
    return values;
}

// A left-button drag with real mouse events across the middle of the scan as the camera
// sees it, from `from` to `to` millimetres along the screen's right direction.
void dragAcross(viewport::VtkWidget* view, const double centre[3], double from, double to)
{
    vtkCamera* camera = view->mainRenderingHandler()->renderer()->GetActiveCamera();
    double up[3];
    camera->GetViewUp(up);
    double direction[3];
    camera->GetDirectionOfProjection(direction);
    // Direction cross up: looking along (0, 0, -1) with up (0, 1, 0) gives (1, 0, 0). Offsets
    // along it are true millimetres as long as up is perpendicular to the direction.
    const double right[3] = {direction[1] * up[2] - direction[2] * up[1], direction[2] * up[0] - direction[0] * up[2],
                             direction[0] * up[1] - direction[1] * up[0]};
    const auto at = [&](double offset) {
        // The point lies on a line through the scan's centre, inside the scan; projected to the
        // widget, it gives the pixel over the front surface before it.
        const double world[3] = {centre[0] + offset * right[0], centre[1] + offset * right[1],
                                 centre[2] + offset * right[2]};
        return widgetPointOf(view, world);
    };
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, at(from));
    const int steps = 40;
    // Starts at 1 because the press was already at `from`, and step 40 lands exactly on `to`. From
    // -20 to 20 each move is 1 mm. Handling events inside the loop lets the view take the stroke
    // in small steps rather than as one jump.
    for (int i = 1; i <= steps; ++i) {
        QTest::mouseMove(view, at(from + (to - from) * i / steps));
        QCoreApplication::processEvents();
    }
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, at(to));
    QCoreApplication::processEvents();
}

// Distance of a point from the scan's centre.
double radiusOf(const std::vector<double>& coordinates, std::size_t point, const double centre[3])
{
    // No range check: `point` must be below a third of the list's size.
    const double* p = &coordinates[3 * point];
    return std::sqrt(std::pow(p[0] - centre[0], 2) + std::pow(p[1] - centre[1], 2) + std::pow(p[2] - centre[2], 2));
}

// How far a point lies towards the camera from the scan's centre.
double facingOf(const std::vector<double>& coordinates, std::size_t point, const double centre[3],
                const double direction[3])
{
    const double* p = &coordinates[3 * point];
    // The camera's direction points into the scene, hence the minus sign. With direction (0, 0,
    // -1), a point 50 mm above the centre in z gives +50 and one 50 mm below gives -50, so
    // negative means the back half.
    return -((p[0] - centre[0]) * direction[0] + (p[1] - centre[1]) * direction[1] + (p[2] - centre[2]) * direction[2]);
}

// Filled by drive while the program runs and checked by the test afterwards. drive stops at its
// first failure, so later fields may still hold their starting values.
struct Outcome {
    std::vector<std::string> failures;
    // Smooth stroke.
    bool smoothChangedTheStrip = false;
    // A measured value cannot be negative, so -1 means the stroke was never measured and cannot
    // pass for the exact 0 the test wants.
    double smoothLargestFarMove = -1.0;
    int smoothUndoEntries = -1;
    bool smoothUndoExact = false;
    int historyAfterSmooth = -1;
    int historyAfterToolbarUndo = -1;
    // Starts as the value the test rejects, so a run that ends before the toolbar's undo does not
    // pass by default.
    bool undoButtonAfterToolbarUndo = true;
    int historyAfterPageUndo = -1;
    // Raise stroke and strength.
    std::size_t paintedVertices = 0;
    bool paintMovedNothing = false;
    double raisedMeanChange = 0.0;
    double raisedLargestChange = 0.0;
    double raisedLargestFarMove = -1.0;
    bool raiseUndoExact = false;
    int historyEntries = 0;
    // This and the three fields after it have no check of their own; they are printed when the
    // mean rise is too small.
    int changedPoints = 0;
    double largestAnyChange = 0.0;
    double strengthSeen = -1.0;
    int regionsSeen = -1;
};

void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    auto* page =
        fendral::test::openScanAtStep<ui::SculptTool>(app, shell, email, QStringLiteral("Lower Extremity"), scanPath,
                                                      QStringLiteral("sculpt"), fendral::test::StepEntry::Moved, &why);
    WorkspaceState& state = app.workspaceState();
    if (!page)
        return fail(why);
    auto* handler = state.toolContainer->getTool<tools::SculptHandler>(core::ToolSculpt);
    if (!handler)
        return fail("the workspace has no sculpt handler");
    // The surface is asked for again at each poll, so the index must be ready for the mesh that is
    // current at that moment, not an earlier one.
    if (!waitUntil([&] { return handler->isActive() && handler->indexReadyFor(workingSurface(state)); }, 30000))
        return fail("the sculpt tool did not become active with its index");
    screenshot(shell, "1_sculpt_page");

    viewport::VtkWidget* view = state.vtkWidget;
    double bounds[6];
    workingSurface(state)->GetBounds(bounds);
    // The middle of the bounding box, taken once before any stroke. All later distances use this
    // same point, so a change in radius comes from the surface and not from a shifted centre.
    const double centre[3] = {(bounds[0] + bounds[1]) / 2, (bounds[2] + bounds[3]) / 2, (bounds[4] + bounds[5]) / 2};
    auto* types = page->findChild<QTabBar*>(QStringLiteral("sculptTypeTabs"));
    auto* strength = page->findChild<ui::LengthSpinBox*>(QStringLiteral("sculptStrengthSpin"));
    auto* undo = page->findChild<QPushButton*>(QStringLiteral("sculptUndoStroke"));
    auto* history = page->findChild<QListWidget*>(QStringLiteral("sculptStrokeHistory"));
    if (!types || !strength || !undo || !history)
        return fail("the sculpt page lacks its controls");

    // Smooth: a real drag across the middle of the scan.
    QTest::mouseClick(types, Qt::LeftButton, Qt::NoModifier, types->tabRect(2).center());
    // Checks the handler's brush as well as the tab, so the drag cannot go ahead with another
    // tool's settings.
    if (types->currentIndex() != 2 || std::abs(handler->brushAt(handler->activeBrush)->strength - 5.0) > 1e-9)
        return fail("choosing Smooth did not reach the brush");
    vtkPolyData* surface = workingSurface(state);
    const std::vector<double> original = coordinatesOf(surface);
    // Only the growth of the stack counts, so entries already there before the stroke do not
    // matter.
    const std::size_t undoBefore = state.commandManager->undoStack().size();
    dragAcross(view, centre, -20.0, 20.0);
    const std::vector<double> smoothed = coordinatesOf(surface);
    out.smoothUndoEntries = static_cast<int>(state.commandManager->undoStack().size() - undoBefore);
    const double brushRadius = handler->brushAt(handler->activeBrush)->size;
    out.smoothChangedTheStrip = smoothed != original;
    // Points further than the stroke's reach from the front of the scan stay exactly put.
    vtkCamera* camera = view->mainRenderingHandler()->renderer()->GetActiveCamera();
    double towardsCamera[3];
    // Points from the camera into the scene; facingOf flips the sign. The raise check below uses
    // it again to find the back half.
    camera->GetDirectionOfProjection(towardsCamera);
    double farMove = 0.0;
    for (std::size_t i = 0; i < original.size() / 3; ++i) {
        const double* p = &original[3 * i];
        const double facing = facingOf(original, i, centre, towardsCamera);
        // The back half of the scan and a band well beyond the stroke's 20 mm + brush reach.
        const double lateral = std::sqrt(std::max(0.0, kRadius * kRadius - facing * facing));
        // On the 50 mm sphere a facing of 40 gives a lateral distance of 30, and a facing of 30
        // gives 40. With a brush size of 10 the limit is 35, so only the second point must stay
        // put. Noise can push a facing past 50, and the max with 0 above keeps the root from
        // becoming NaN.
        if (facing < 0.0 || lateral > 20.0 + brushRadius + 5.0) {
            for (int c = 0; c < 3; ++c)
                farMove = std::max(farMove, std::abs(smoothed[3 * i + c] - p[c]));
        }
    }
    out.smoothLargestFarMove = farMove;
    out.historyAfterSmooth = history->count();
    settle(300);
    screenshot(shell, "2_smoothed_strip");
    // Goes through the workspace model, not the page's button, to show that the page's list and
    // button follow an undo made elsewhere. The results are read straight after, so the undo must
    // be complete when this call returns.
    state.workspace->model()->requestUndo();
    out.smoothUndoExact = coordinatesOf(surface) == original;
    out.historyAfterToolbarUndo = history->count();
    out.undoButtonAfterToolbarUndo = undo->isEnabled();
    screenshot(shell, "3_smooth_undone");

    // Raise: paint with the strength at 0, then type a strength.
    QTest::mouseClick(types, Qt::LeftButton, Qt::NoModifier, types->tabRect(0).center());
    if (types->currentIndex() != 0)
        return fail("choosing Raise did not work");
    // Read afresh rather than reusing `original`, so the raise is judged on its own even if the
    // smooth undo was not exact.
    const std::vector<double> beforePaint = coordinatesOf(surface);
    dragAcross(view, centre, -15.0, 15.0);
    out.paintMovedNothing = coordinatesOf(surface) == beforePaint;
    const geometry::sculpt::Brush& raise = *handler->brushAt(handler->activeBrush);
    // Regions may share vertices; the set counts each once, so overlaps do not weigh on the mean.
    // It is also a copy made before the strength is typed, so the measured area stays fixed.
    std::set<vtkIdType> painted;
    for (const auto& region : raise.regions)
        painted.insert(region.ids.begin(), region.ids.end());
    out.paintedVertices = painted.size();
    out.historyEntries = history->count();
    screenshot(shell, "4_painted");

    strength->setFocus();
    // With the old text selected, the typed 3 replaces it instead of joining it; Return then
    // confirms the value.
    strength->selectAll();
    QTest::keyClicks(strength, QStringLiteral("3"));
    QTest::keyClick(strength, Qt::Key_Return);
    if (!waitUntil([&] { return coordinatesOf(workingSurface(state)) != beforePaint; }, 30000))
        return fail("typing a strength did not raise the painted area");
    // Confirming the typed value may take the first reshaping back and run it again: wait
    // until the raised surface has settled.
    const auto settledRaised = [&] {
        return !state.commandManager->isBusy() && coordinatesOf(workingSurface(state)) != beforePaint;
    };
    waitUntil(settledRaised, 30000);
    // The first wait can end in a gap between two reshapings. This pause lets a second one begin,
    // and the next wait sees it through. A timeout in either is not reported here; it shows in the
    // measurements.
    settle(500);
    waitUntil(settledRaised, 30000);
    surface = workingSurface(state);
    const std::vector<double> raised = coordinatesOf(surface);
    double sum = 0.0;
    for (vtkIdType id : painted) {
        // Signed, so outwards is positive: a radius going from 50.1 to 52.9 counts as 2.8. Vertex
        // ids serve as indices into both copies, which needs the raise to keep the number and
        // order of points.
        const double change = radiusOf(raised, static_cast<std::size_t>(id), centre) -
                              radiusOf(beforePaint, static_cast<std::size_t>(id), centre);
        sum += change;
        out.raisedLargestChange = std::max(out.raisedLargestChange, change);
    }
    out.raisedMeanChange = painted.empty() ? 0.0 : sum / painted.size();
    for (std::size_t i = 0; i < raised.size() / 3; ++i) {
        const double change = radiusOf(raised, i, centre) - radiusOf(beforePaint, i, centre);
        // Ignores rounding noise. Points moved inwards are counted here too, while the largest
        // change below records outward moves only.
        if (std::abs(change) > 1e-9)
            ++out.changedPoints;
        out.largestAnyChange = std::max(out.largestAnyChange, change);
    }
    out.strengthSeen = handler->brushAt(handler->activeBrush)->strength;
    out.regionsSeen = static_cast<int>(handler->brushAt(handler->activeBrush)->regions.size());
    double raisedFar = 0.0;
    for (std::size_t i = 0; i < beforePaint.size() / 3; ++i) {
        // The back half is chosen from the shape before the raise, and abs makes a dent count as
        // much as a bulge.
        if (facingOf(beforePaint, i, centre, towardsCamera) < 0.0)
            raisedFar = std::max(raisedFar, std::abs(radiusOf(raised, i, centre) - radiusOf(beforePaint, i, centre)));
    }
    out.raisedLargestFarMove = raisedFar;
    screenshot(shell, "5_raised");

    // This time the page's own button is used, so between them the two strokes cover both ways to
    // undo.
    QTest::mouseClick(undo, Qt::LeftButton);
    out.raiseUndoExact = coordinatesOf(workingSurface(state)) == beforePaint;
    out.historyAfterPageUndo = history->count();
    screenshot(shell, "6_raise_undone");
    shell->close();
}

} // namespace

TEST(SculptEndToEnd, SmoothAStripThenRaiseAPaintedAreaWithRealDragsAndTakeBothBack)
{
    // Comes first, so a skipped run builds no scan and starts no program.
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    auto scan = corpus::sphere(kRadius, 90, 180);
    corpus::addScanNoise(scan, 0.1, 0.2, 5);
    const std::string email = "sculpt-e2e@clinic.test";
    Outcome out;
    // The lambda holds references to `out` and `email`, which outlive the run. If the run fails,
    // ASSERT leaves the test here, so the checks below do not add misleading failures.
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("sphere_scan.ply"), scan, email,
        [&](ApplicationManager& app, const QString& scanPath) { drive(app, out, email, scanPath); }, out.failures));

    EXPECT_TRUE(out.smoothChangedTheStrip) << "the Smooth drag moved the surface under it";
    // Exact equality is meant: points out of reach must not be rewritten even by a rounding error.
    EXPECT_EQ(out.smoothLargestFarMove, 0.0) << "nothing beyond the brush moved";
    EXPECT_EQ(out.smoothUndoEntries, 1) << "one stroke, one undo step";
    EXPECT_TRUE(out.smoothUndoExact) << "undo restores every point exactly";
    EXPECT_GT(out.paintedVertices, 20u) << "the Raise drag painted an area";
    EXPECT_TRUE(out.paintMovedNothing) << "painting alone moves nothing";
    EXPECT_EQ(out.historyAfterSmooth, 1) << "the page lists the Smooth stroke";
    EXPECT_EQ(out.historyAfterToolbarUndo, 0) << "the toolbar's undo took the stroke off the page's list";
    EXPECT_FALSE(out.undoButtonAfterToolbarUndo) << "nothing is left for the page's undo";
    EXPECT_EQ(out.historyEntries, 1) << "the page lists the Raise stroke only";
    EXPECT_GT(out.raisedMeanChange, 0.5) << "the painted area rises outwards; changed points " << out.changedPoints
                                         << ", largest change " << out.largestAnyChange << ", strength "
                                         << out.strengthSeen << ", regions " << out.regionsSeen;
    // Accepts 2 to 4 mm for a typed strength of 3.
    EXPECT_NEAR(out.raisedLargestChange, 3.0, 1.0) << "by about the typed strength";
    EXPECT_LT(out.raisedLargestFarMove, 0.6) << "the back of the scan keeps its shape";
    EXPECT_TRUE(out.raiseUndoExact) << "the page's undo takes the raise back exactly";
    EXPECT_EQ(out.historyAfterPageUndo, 0) << "with its stroke";
}

} // namespace sculpt_e2e
