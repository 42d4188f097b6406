// A clinician opens a scan, clicks the sculpt step, switches its page to region selection,
// outlines an area of the scan with real clicks, drags one marker along the surface, confirms
// the region and takes the outline back with Undo. Pictures come from the X screen.
#include "EndToEndSession.h"
#include "ScanCorpus.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/commands/CommandManager.h"
#include "geometry/region/RegionToolIds.h"
#include "geometry/sculpt/SculptToolIds.h"
#include "mesh/Mesh.h"
#include "support/TestEnvironment.h"
#include "tools/region/RegionSelectHandler.h"
#include "tools/sculpt/SculptHandler.h"
#include "ui/panels/SculptTool.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/ToolContainer.h"
#include "workspace/ToolManager.h"
#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include <vtkCamera.h>
#include <vtkIdList.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace region_select_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;
using fendral::test::widgetPointOf;

constexpr double kRadius = 50.0;
constexpr double kPi = 3.14159265358979323846;
// The loop: six markers on a circle of this radius around the view axis, on the front.
constexpr double kRing = 22.0;

void screenshot(AppShellWindow* shell, const char* name)
{
    fendral::test::grabScreen(shell, QStringLiteral("region_select_e2e_") + QLatin1String(name));
}

struct Outcome {
    std::vector<std::string> failures;
    bool regionToolActive = false;
    bool sculptToolInactive = false;
    int markersPlaced = -1;
    bool loopClosed = false;
    int loopEntries = -1;
    int dragEntries = -1;
    double dragMoved = 0.0;
    bool dragUndoExact = false;
    std::size_t selectedCells = 0;
    int selectedOutside = -1; // selected points beyond the loop's reach
    int missedInside = -1; // front points well inside the loop not selected
    bool confirmMovedNothing = false;
    int highlights = -1;
    int markersAfterUndo = -1;
    bool openAfterUndo = false;
    bool surfaceExactAfterUndo = false;
};

// Where a point of the scan lies relative to the view: its distance from the view axis
// through the centre and how far it faces the camera.
struct ViewFrame {
    double centre[3];
    double toCamera[3]; // direction of projection (away from the camera)
    double lateral(const double* p) const
    {
        const double d[3] = {p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]};
        const double along = d[0] * toCamera[0] + d[1] * toCamera[1] + d[2] * toCamera[2];
        return std::sqrt(std::max(0.0, d[0] * d[0] + d[1] * d[1] + d[2] * d[2] - along * along));
    }
    double facing(const double* p) const
    {
        return -((p[0] - centre[0]) * toCamera[0] + (p[1] - centre[1]) * toCamera[1] +
                 (p[2] - centre[2]) * toCamera[2]);
    }
};

void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    auto* page = fendral::test::openScanAtStep<ui::SculptTool>(app, shell, email, QStringLiteral("Lower Extremity"),
                                                               scanPath, QStringLiteral("sculpt"),
                                                               fendral::test::StepEntry::Clicked, &why);
    WorkspaceState& state = app.workspaceState();
    if (!page)
        return fail(why);
    auto* handler = state.toolContainer->getTool<tools::RegionSelectHandler>(core::ToolRegionSelect);
    auto* sculpt = state.toolContainer->getTool<tools::SculptHandler>(core::ToolSculpt);
    if (!handler || !sculpt)
        return fail("the workspace lacks the region select or the sculpt handler");

    // The limb product shows the page's mode switch; a click on its second tab switches to
    // region selection.
    auto* modes = page->findChild<QTabBar*>(QStringLiteral("sculptModeTabs"));
    auto* confirm = page->findChild<QPushButton*>(QStringLiteral("sculptRegionConfirm"));
    if (!modes || !confirm)
        return fail("the sculpt page lacks its region controls");
    settle(300);
    if (!modes->isVisible())
        return fail("the sculpt page of the limb product hides its mode switch");
    QTest::mouseClick(modes, Qt::LeftButton, Qt::NoModifier, modes->tabRect(1).center());
    waitUntil([&] { return handler->isActive(); }, 30000);
    out.regionToolActive = handler->isActive() && state.toolManager->activeTool() == core::ToolRegionSelect;
    out.sculptToolInactive = !sculpt->isActive();
    if (!confirm->isVisible())
        return fail("the region group did not show");
    screenshot(shell, "1_region_mode");

    mesh::Mesh* working = fendral::test::workingMesh(state);
    vtkPolyData* surface = working->polyData;
    const std::vector<double> original = fendral::test::workingCoordinates(state);
    vtkRenderer* renderer = state.vtkWidget->mainRenderingHandler()->renderer();
    ViewFrame frame{};
    const double* bounds = surface->GetBounds();
    for (int k = 0; k < 3; ++k)
        frame.centre[k] = (bounds[2 * k] + bounds[2 * k + 1]) / 2;
    renderer->GetActiveCamera()->GetDirectionOfProjection(frame.toCamera);
    double up[3];
    renderer->GetActiveCamera()->GetViewUp(up);
    const double* d = frame.toCamera;
    const double side[3] = {d[1] * up[2] - d[2] * up[1], d[2] * up[0] - d[0] * up[2], d[0] * up[1] - d[1] * up[0]};
    const double depth = std::sqrt(kRadius * kRadius - kRing * kRing);
    const auto onFront = [&](double angle, double ring, double out3[3]) {
        for (int k = 0; k < 3; ++k)
            out3[k] = frame.centre[k] - d[k] * depth + ring * (std::cos(angle) * side[k] + std::sin(angle) * up[k]);
    };

    // Six clicks around the front, then one 8 mm from the first marker (off its 6 mm cube,
    // within 0.6 of the 22 mm spacing), which closes the loop.
    const std::size_t entriesBefore = state.commandManager->undoStack().size();
    for (int i = 0; i < 7; ++i) {
        double p[3];
        onFront(i < 6 ? i * 2.0 * kPi / 6.0 : -8.0 / kRing, kRing, p);
        QTest::mouseClick(state.vtkWidget, Qt::LeftButton, Qt::NoModifier, widgetPointOf(state.vtkWidget, p));
        settle(300);
    }
    out.markersPlaced = static_cast<int>(handler->markers().markers.size());
    out.loopClosed = handler->loopClosed();
    out.loopEntries = static_cast<int>(state.commandManager->undoStack().size() - entriesBefore);
    screenshot(shell, "2_loop_closed");

    // Drag the second marker 6 mm further out and back in with real events: one undo step.
    const std::vector<core::Vec3> beforeDrag = handler->markerCentres();
    double from[3];
    double to[3];
    double via[3];
    onFront(2.0 * kPi / 6.0, kRing, from);
    onFront(2.0 * kPi / 6.0, kRing + 3.0, via);
    onFront(2.0 * kPi / 6.0, kRing + 6.0, to);
    fendral::test::dragThrough(state.vtkWidget,
                               {widgetPointOf(state.vtkWidget, from), widgetPointOf(state.vtkWidget, via),
                                widgetPointOf(state.vtkWidget, to)});
    settle(300);
    const std::vector<core::Vec3> afterDrag = handler->markerCentres();
    out.dragEntries = static_cast<int>(state.commandManager->undoStack().size() - entriesBefore) - out.loopEntries;
    if (afterDrag.size() > 1 && beforeDrag.size() > 1) {
        const core::Vec3 delta = afterDrag[1] - beforeDrag[1];
        out.dragMoved = std::sqrt(core::dot(delta, delta));
    }
    screenshot(shell, "3_marker_dragged");
    state.workspace->model()->requestUndo();
    out.dragUndoExact = handler->markerCentres() == beforeDrag;

    QTest::mouseClick(confirm, Qt::LeftButton);
    settle(300);
    const std::vector<vtkIdType> cells = handler->selectedCells();
    out.selectedCells = cells.size();
    out.highlights = static_cast<int>(handler->highlightActors().size());
    out.confirmMovedNothing = fendral::test::workingCoordinates(state) == original;
    std::set<vtkIdType> selectedPoints;
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType cell : cells) {
        surface->GetCellPoints(cell, ids);
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k)
            selectedPoints.insert(ids->GetId(k));
    }
    out.selectedOutside = 0;
    out.missedInside = 0;
    // Between the markers the loop follows mesh edges and cuts the circle's chords, which lie
    // up to r (1 - cos 30 deg) = 3 mm inside it; 2 mm more covers the scan's edge length.
    for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i) {
        const double* p = surface->GetPoint(i);
        const bool selected = selectedPoints.count(i) > 0;
        if (selected && (frame.facing(p) < 0.0 || frame.lateral(p) > kRing + 2.0))
            ++out.selectedOutside;
        if (!selected && frame.facing(p) > 0.0 && frame.lateral(p) < kRing - 5.0)
            ++out.missedInside;
    }
    screenshot(shell, "4_region_confirmed");

    // Undo walks the outline back: the close, then every marker.
    for (int i = 0; i < out.loopEntries; ++i)
        state.workspace->model()->requestUndo();
    settle(300);
    out.markersAfterUndo = static_cast<int>(handler->markers().markers.size());
    out.openAfterUndo = !handler->loopClosed();
    out.surfaceExactAfterUndo = fendral::test::workingCoordinates(state) == original;
    screenshot(shell, "5_outline_undone");
    shell->close();
}

} // namespace

TEST(RegionSelectEndToEnd, OutlineAnAreaWithRealClicksDragAMarkerConfirmAndUndoTheOutline)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    auto scan = corpus::sphere(kRadius, 90, 180);
    corpus::addScanNoise(scan, 0.1, 0.2, 5);
    const std::string email = "region-e2e@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("sphere_scan.ply"), scan, email,
        [&](ApplicationManager& app, const QString& scanPath) { drive(app, out, email, scanPath); }, out.failures));

    EXPECT_TRUE(out.regionToolActive) << "the mode tab activates the region selection";
    EXPECT_TRUE(out.sculptToolInactive) << "and only it";
    EXPECT_EQ(out.markersPlaced, 6) << "six clicks place six markers, the seventh closes";
    EXPECT_TRUE(out.loopClosed);
    EXPECT_EQ(out.loopEntries, 7) << "six inserts and the close, each one undo step";
    EXPECT_EQ(out.dragEntries, 1) << "a marker drag is one undo step";
    EXPECT_NEAR(out.dragMoved, 6.0, 1.5) << "the marker followed the pointer over the surface";
    EXPECT_TRUE(out.dragUndoExact) << "undo puts the dragged marker back exactly";
    EXPECT_GT(out.selectedCells, 100u) << "the confirm selected the area inside the loop";
    EXPECT_EQ(out.selectedOutside, 0) << "no selected point lies outside the loop";
    EXPECT_EQ(out.missedInside, 0) << "every point well inside is selected";
    EXPECT_EQ(out.highlights, 1);
    EXPECT_TRUE(out.confirmMovedNothing) << "selecting a region changes no point of the scan";
    EXPECT_EQ(out.markersAfterUndo, 0) << "undo takes every marker back";
    EXPECT_TRUE(out.openAfterUndo);
    EXPECT_TRUE(out.surfaceExactAfterUndo);
}

} // namespace region_select_e2e
