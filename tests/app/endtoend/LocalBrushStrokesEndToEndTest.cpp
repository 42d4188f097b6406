// The remesh and inflate brushes of the view's toolbar, used as a clinician uses them: the
// tool button switches the brush on, a press, drag and release on the limb in the 3D view is
// one stroke. The remesh stroke re-triangulates only the surface under the brush, finer, and
// leaves it one manifold, consistently wound tube on the limb; the inflate stroke raises only
// the surface under the brush, by no more than the panel's height. Each stroke is one undo
// step that puts the scan back exactly. Pictures come from the X screen.
#include "EndToEndSession.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/commands/CommandManager.h"
#include "mesh/Mesh.h"
#include "support/ScanCorpus.h"
#include "support/TestEnvironment.h"
#include "tools/brushes/LocalBrushTools.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/ToolContainer.h"
#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace local_brush_strokes_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;
using fendral::test::widgetPointOf;
using fendral::test::workingCoordinates;

constexpr double kPi = 3.14159265358979323846;
constexpr double kLimbRadius = 40.0;
constexpr double kLimbLength = 300.0;
constexpr double kStrokeRise = 30.0; // the stroke runs this far up the limb's front

// The limb's axis runs along z through (axisX, axisY); the stroke runs up its front, the side
// facing the camera, from z0 to z0 + kStrokeRise.
struct StrokeFrame {
    double axisX = 0.0;
    double axisY = 0.0;
    double front = 0.0; // azimuth of the front
    double z0 = 0.0;

    std::array<double, 3> onFront(double rise) const
    {
        return {axisX + kLimbRadius * std::cos(front), axisY + kLimbRadius * std::sin(front), z0 + rise};
    }
    // Distance on the surface (arc and height) from the stroke's line segment.
    double fromStroke(const double* p) const
    {
        const double azimuth = std::atan2(p[1] - axisY, p[0] - axisX);
        const double arc = kLimbRadius * std::abs(std::remainder(azimuth - front, 2.0 * kPi));
        const double along = std::max({0.0, z0 - p[2], p[2] - (z0 + kStrokeRise)});
        return std::hypot(arc, along);
    }
    double radiusOf(const double* p) const { return std::hypot(p[0] - axisX, p[1] - axisY); }
};

// What a reader of the surface sees: edge uses, winding and pieces.
struct SurfaceCheck {
    vtkIdType points = 0;
    vtkIdType triangles = 0;
    std::int64_t boundaryEdges = 0;
    std::int64_t nonManifoldEdges = 0;
    std::int64_t wronglyWoundEdges = 0;
    std::int64_t euler = 0;
    int shells = 0;
};

SurfaceCheck checkSurface(vtkPolyData* surface)
{
    SurfaceCheck check;
    check.points = surface->GetNumberOfPoints();
    check.triangles = surface->GetNumberOfCells();
    const corpus::EdgeCounts edges = corpus::countEdges(surface);
    check.boundaryEdges = edges.boundary;
    check.nonManifoldEdges = edges.nonManifold;
    check.euler = corpus::eulerCharacteristic(surface);
    check.shells = corpus::countShells(surface);
    // Two triangles sharing an edge run it in opposite directions when they are wound alike.
    std::map<std::pair<vtkIdType, vtkIdType>, int> directed;
    vtkCellArray* polys = surface->GetPolys();
    vtkIdType n = 0;
    const vtkIdType* ids = nullptr;
    for (polys->InitTraversal(); polys->GetNextCell(n, ids);)
        for (vtkIdType i = 0; i < n; ++i)
            ++directed[{ids[i], ids[(i + 1) % n]}];
    for (const auto& [edge, uses] : directed)
        check.wronglyWoundEdges += uses > 1 ? 1 : 0;
    return check;
}

// The coordinates of the points farther than `reach` from the stroke, sorted, so two
// surfaces can be compared whatever their point order.
std::vector<std::array<double, 3>> farPoints(vtkPolyData* surface, const StrokeFrame& frame, double reach)
{
    std::vector<std::array<double, 3>> far;
    for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i) {
        const double* p = surface->GetPoint(i);
        if (frame.fromStroke(p) > reach)
            far.push_back({p[0], p[1], p[2]});
    }
    std::sort(far.begin(), far.end());
    return far;
}

struct StrokeOutcome {
    bool toolOn = false;
    bool committed = false; // the stroke became one undo step of the brush's name
    std::size_t undoStepsAdded = 0;
    SurfaceCheck before;
    SurfaceCheck after;
    bool farUnchanged = false;
    int changedNear = 0; // points under the brush that moved or were made
    double largestRadialError = 0.0; // remesh: distance of the new points from the tube
    double largestRise = 0.0; // inflate: the highest a point went above the tube
    bool undoExact = false;
    vtkIdType trianglesUndone = 0;
};

struct Outcome {
    std::vector<std::string> failures;
    StrokeOutcome remesh;
    StrokeOutcome inflate;
};

void screenshot(AppShellWindow* shell, const char* name)
{
    fendral::test::grabScreen(shell, QStringLiteral("local_brush_e2e_") + QLatin1String(name));
}

// Switches the brush on with its toolbar button, paints one stroke up the front of the limb
// with the mouse and undoes it with Ctrl+Z.
bool strokeAndUndo(ApplicationManager& app, const StrokeFrame& frame, const char* mode, const char* commandName,
                   StrokeOutcome& out, std::string* why)
{
    AppShellWindow* shell = app.shellWindow();
    WorkspaceState& state = app.workspaceState();
    viewport::VtkWidget* view = state.vtkWidget;
    if (!fendral::test::clickItem(shell, QStringLiteral("workspace.chrome.tool.") + QLatin1String(mode)) ||
        !waitUntil([&] { return view->activeToolMode() == QLatin1String(mode); }, 30000)) {
        *why = std::string("the ") + mode + " brush did not become active";
        return false;
    }
    out.toolOn = true;
    settle(300);
    mesh::Mesh* working = fendral::test::workingMesh(state);
    const std::vector<double> coordinates = workingCoordinates(state);
    out.before = checkSurface(working->polyData);
    const auto farBefore = farPoints(working->polyData, frame, 16.0);
    const std::size_t stepsBefore = state.commandManager->undoStack().size();

    std::vector<QPoint> path;
    for (int step = 0; step <= 12; ++step) {
        const std::array<double, 3> p = frame.onFront(kStrokeRise * step / 12.0);
        path.push_back(widgetPointOf(view, p.data()));
    }
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, path.front());
    for (std::size_t i = 1; i < path.size(); ++i) {
        QTest::mouseMove(view, path[i]);
        QTest::qWait(60);
    }
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, path.back());
    const auto& undo = state.commandManager->undoStack();
    out.committed = waitUntil([&] { return undo.size() > stepsBefore && undo.back()->name() == commandName; }, 60000);
    settle(500);
    out.undoStepsAdded = undo.size() - stepsBefore;
    screenshot(shell, (std::string(mode) + "_1_stroke").c_str());

    working = fendral::test::workingMesh(state);
    out.after = checkSurface(working->polyData);
    out.farUnchanged = farPoints(working->polyData, frame, 16.0) == farBefore;
    // Points under the brush that are not where a point of the scan was.
    std::vector<std::array<double, 3>> scanPoints;
    for (std::size_t i = 0; i + 2 < coordinates.size(); i += 3)
        scanPoints.push_back({coordinates[i], coordinates[i + 1], coordinates[i + 2]});
    std::sort(scanPoints.begin(), scanPoints.end());
    for (vtkIdType i = 0; i < working->polyData->GetNumberOfPoints(); ++i) {
        const double* p = working->polyData->GetPoint(i);
        if (std::binary_search(scanPoints.begin(), scanPoints.end(), std::array<double, 3>{p[0], p[1], p[2]}))
            continue;
        ++out.changedNear;
        const double radius = frame.radiusOf(p);
        out.largestRadialError = std::max(out.largestRadialError, std::abs(radius - kLimbRadius));
        out.largestRise = std::max(out.largestRise, radius - kLimbRadius);
    }

    view->setFocus();
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    waitUntil([&] { return undo.size() == stepsBefore; }, 30000);
    settle(500);
    out.undoExact = workingCoordinates(state) == coordinates;
    working = fendral::test::workingMesh(state);
    out.trianglesUndone = working ? working->polyData->GetNumberOfCells() : 0;
    screenshot(shell, (std::string(mode) + "_2_undone").c_str());
    // The same button again switches the brush off.
    fendral::test::clickItem(shell, QStringLiteral("workspace.chrome.tool.") + QLatin1String(mode));
    waitUntil([&] { return view->activeToolMode().isEmpty(); }, 10000);
    return true;
}

void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword, QStringLiteral("Lower Extremity"),
                                            scanPath, &why)) {
        return fail(why);
    }
    WorkspaceState& state = app.workspaceState();
    if (!waitUntil([&] { return workingCoordinates(state).size() > 300; }, 30000)) {
        return fail("the limb scan did not become the working mesh");
    }
    settle(800);
    mesh::Mesh* working = fendral::test::workingMesh(state);
    double bounds[6];
    working->polyData->GetBounds(bounds);
    StrokeFrame frame;
    frame.axisX = (bounds[0] + bounds[1]) / 2.0;
    frame.axisY = (bounds[2] + bounds[3]) / 2.0;
    double camera[3];
    state.vtkWidget->mainRenderingHandler()->renderer()->GetActiveCamera()->GetPosition(camera);
    frame.front = std::atan2(camera[1] - frame.axisY, camera[0] - frame.axisX);
    frame.z0 = (bounds[4] + bounds[5]) / 2.0 - kStrokeRise / 2.0;
    screenshot(app.shellWindow(), "0_limb");

    if (!strokeAndUndo(app, frame, "remesh", "LOCAL_REMESH_STROKE", out.remesh, &why))
        return fail(why);
    if (!strokeAndUndo(app, frame, "inflate", "LOCAL_INFLATE_STROKE", out.inflate, &why))
        return fail(why);
    app.shellWindow()->close();
}

} // namespace

TEST(LocalBrushStrokesEndToEnd, RemeshAndInflateStrokesOnTheViewChangeOnlyTheSurfaceUnderTheBrushAndUndo)
{
    if (const std::string skip = fendral::test::endToEndSkipReason(); !skip.empty()) {
        GTEST_SKIP() << skip;
    }
    QTemporaryDir files;
    const QString scanPath = files.filePath(QStringLiteral("limb.ply"));
    // A limb-like open tube of radius 40 mm with scanner noise: edges of about 1 mm round it
    // and 2 mm along it, coarser than the remesh brush's target.
    auto limb = corpus::openCylinder(kLimbRadius, kLimbLength, 150, 256);
    corpus::addScanNoise(limb, 0.2, 0.02, 33u);
    ASSERT_TRUE(fendral::test::writeScanFile(limb, scanPath));
    const std::string email = "local-brush-e2e@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramWithBackend(
        email, [&](ApplicationManager& app) { drive(app, out, email, scanPath); }, out.failures));

    const StrokeOutcome& remesh = out.remesh;
    EXPECT_TRUE(remesh.toolOn);
    EXPECT_TRUE(remesh.committed) << "the stroke ended as a remesh step";
    EXPECT_EQ(remesh.undoStepsAdded, 1u) << "one stroke, one undo step";
    EXPECT_GT(remesh.after.triangles, remesh.before.triangles + 50) << "the surface under the brush is finer";
    EXPECT_GT(remesh.changedNear, 50);
    EXPECT_TRUE(remesh.farUnchanged) << "nothing away from the brush changed";
    EXPECT_LT(remesh.largestRadialError, 0.3) << "the new points lie on the limb";
    EXPECT_EQ(remesh.after.boundaryEdges, remesh.before.boundaryEdges) << "the tube's two rims only";
    EXPECT_EQ(remesh.after.nonManifoldEdges, 0);
    EXPECT_EQ(remesh.after.wronglyWoundEdges, 0);
    EXPECT_EQ(remesh.after.euler, remesh.before.euler) << "no hole or handle made";
    EXPECT_EQ(remesh.after.shells, 1);
    EXPECT_TRUE(remesh.undoExact);
    EXPECT_EQ(remesh.trianglesUndone, remesh.before.triangles);

    const StrokeOutcome& inflate = out.inflate;
    EXPECT_TRUE(inflate.toolOn);
    EXPECT_TRUE(inflate.committed) << "the stroke ended as an inflate step";
    EXPECT_EQ(inflate.undoStepsAdded, 1u);
    EXPECT_EQ(inflate.after.points, inflate.before.points) << "inflating moves points, it makes none";
    EXPECT_EQ(inflate.after.triangles, inflate.before.triangles);
    EXPECT_GT(inflate.changedNear, 20);
    EXPECT_TRUE(inflate.farUnchanged) << "nothing away from the brush changed";
    // The panel's height is 1.5 mm; the scan's noise adds at most a few hundredths.
    EXPECT_GT(inflate.largestRise, 0.5) << "the stroke raised the surface";
    EXPECT_LT(inflate.largestRise, 1.6) << "no higher than the brush's height";
    EXPECT_EQ(inflate.after.nonManifoldEdges, 0);
    EXPECT_EQ(inflate.after.wronglyWoundEdges, 0);
    EXPECT_TRUE(inflate.undoExact);
}

} // namespace local_brush_strokes_e2e
