/*
 * Checks the local smooth, inflate and remesh brushes on sphere meshes, from the first dab of a
 * stroke to its undo. A stroke runs from onPaintStart() through dabs, given directly or by mouse
 * moves, to onPaintEnd(), and edits the working mesh as it goes. Its end makes one undo step or,
 * without a command history, puts the surface back. The tests also cover what a stroke shares with
 * the view: the tint arrays on the displayed mesh, the overlay in the renderer and the locator
 * used for picking. The last one adds background dabs and a mouse move still waiting when the
 * stroke ends.
 */
#include "tools/brushes/LocalBrushTools.h"

#include "core/commands/CommandManager.h"
#include "mesh/Mesh.h"
#include "mesh/MeshEvents.h"
#include "mesh/MeshHandler.h"
#include "mesh/commands/CommandTestSupport.h"
#include "support/ManualDispatcher.h"
#include "support/ScanCorpus.h"
#include "tools/overlays/HeatmapOverlay.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkStaticCellLocator.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

using namespace fendral;
using namespace fendral::tools;
using namespace fendral::geometry::brushes;
using namespace fendral::geometry::sculpt;
using namespace commandtest;

namespace {

// The bus comes first because the workspace and the history are built with it. Tools hold plain
// pointers into the fixture, so a test has to create it before its tools.
struct BrushFixture {
    TestBus events;
    Workspace workspace;
    core::CommandManager history{events.bus.get()};

    explicit BrushFixture(vtkSmartPointer<vtkPolyData> surface)
        : workspace(surface, events.bus.get())
    { }

    MeasureToolDeps deps(bool withHistory = true)
    {
        MeasureToolDeps d;
        d.sceneView = &workspace.scene;
        d.meshModule = &workspace.module;
        d.eventBus = events.bus.get();
        // A null command manager leaves the stroke with nowhere to commit, which is how the test
        // of a refused stroke brings the refusal about.
        d.commandManager = withHistory ? &history : nullptr;
        return d;
    }
};

// Fixed arguments, so that a new call can stand for the untouched surface: the locator test
// compares a painted mesh with a freshly built one.
vtkSmartPointer<vtkPolyData> noisySphere()
{
    auto sphere = corpus::sphere(40.0, 60, 120);
    corpus::addScanNoise(sphere, 0.2, 0.4, 12u);
    return sphere;
}

} // namespace

TEST(LocalBrushTools, SmoothStrokeChangesOnlyPointsInsideTheBrushAndUndoRestoresThemExactly)
{
    BrushFixture f(noisySphere());
    const std::vector<double> before = f.workspace.workingPoints();
    SideToolLocalSmoothTool tool(f.deps());
    tool.registerEvents();
    tool.activate();
    tool.onPaintStart();
    ASSERT_TRUE(tool.painting());
    const std::array<double, 3> centre{40.0, 0.0, 0.0};
    tool.dabAt(centre);
    // The second dab lies 0.1 rad further round the equator, 40 * 0.1 = 4 mm away, so the two
    // brush areas overlap and a point may be smoothed twice.
    tool.dabAt({40.0 * std::cos(0.1), 40.0 * std::sin(0.1), 0.0});
    tool.onPaintEnd();
    EXPECT_FALSE(tool.painting());

    const std::vector<double> after = f.workspace.workingPoints();
    ASSERT_EQ(after.size(), before.size());
    int moved = 0;
    for (std::size_t i = 0; i < before.size(); i += 3) {
        const double d0 = std::hypot(before[i] - centre[0], before[i + 1] - centre[1], before[i + 2] - centre[2]);
        const double d1 =
            std::hypot(before[i] - 40.0 * std::cos(0.1), before[i + 1] - 40.0 * std::sin(0.1), before[i + 2]);
        // Compared exactly, without a tolerance: a point out of reach must not be written at all,
        // not even with a rounded copy of itself.
        const bool changed = before[i] != after[i] || before[i + 1] != after[i + 1] || before[i + 2] != after[i + 2];
        // Distances are taken from where the points were before the stroke. Only points outside
        // both dabs are held to this; one inside may well stay put, so the count below shows that
        // the stroke had an effect.
        if (d0 > tool.brush().size && d1 > tool.brush().size) {
            ASSERT_FALSE(changed) << i / 3;
        }
        moved += changed ? 1 : 0;
    }
    EXPECT_GT(moved, 20);

    ASSERT_TRUE(f.history.undo());
    // Exact equality again, so undo and redo have to bring back the stored coordinates; adding and
    // subtracting displacements would leave rounding errors.
    EXPECT_EQ(f.workspace.workingPoints(), before);
    ASSERT_TRUE(f.history.redo());
    EXPECT_EQ(f.workspace.workingPoints(), after);
    ASSERT_TRUE(f.history.undo());
    EXPECT_EQ(f.workspace.workingPoints(), before);

    // After the undo the tool works on the new working mesh.
    tool.onPaintStart();
    // The tool was not activated again, so it has to pick up the current mesh at the start of a
    // stroke instead of holding on to the one it first painted.
    tool.dabAt(centre);
    tool.onPaintEnd();
    EXPECT_NE(f.workspace.workingPoints(), before);
}

TEST(LocalBrushTools, ARefusedStrokeIsPutBack)
{
    BrushFixture f(noisySphere());
    const std::vector<double> before = f.workspace.workingPoints();
    SideToolLocalInflateTool tool(f.deps(false));
    tool.activate();
    tool.onPaintStart();
    tool.dabAt({40.0, 0.0, 0.0});
    // The dab already shows in the working mesh before anything is committed, so the equality
    // after the stroke's end proves a real restore.
    EXPECT_NE(f.workspace.workingPoints(), before);
    tool.onPaintEnd();
    EXPECT_EQ(f.workspace.workingPoints(), before);
}

TEST(LocalBrushTools, InflateRaisesUnderTheBrushAndRemeshReplacesTheSurfaceOnce)
{
    // No scan noise here, so the bounds can be held against the radius of 40 directly.
    BrushFixture f(corpus::sphere(40.0, 40, 80));
    SideToolLocalInflateTool inflate(f.deps());
    inflate.activate();
    inflate.onPaintStart();
    for (int i = 0; i < 5; ++i) {
        inflate.dabAt({40.0, 0.0, 0.0});
    }
    inflate.onPaintEnd();
    double bounds[6];
    f.workspace.working()->polyData->GetBounds(bounds);
    EXPECT_GT(bounds[1], 40.0 + 0.5);
    // bounds[1] is the largest x. Five dabs on one spot have to raise it by more than 0.5 mm but
    // stop at 1.5 mm: the limit holds for the whole stroke and not for each dab, or the bump would
    // keep growing while the pointer rests.
    EXPECT_LT(bounds[1], 40.0 + 1.5 + 1e-9);

    SideToolLocalRemeshTool remesh(f.deps());
    remesh.activate();
    const vtkIdType cellsBefore = f.workspace.working()->polyData->GetNumberOfCells();
    remesh.onPaintStart();
    // A quarter turn away from the bump, so the remeshed patch and the inflated one do not touch.
    remesh.dabAt({0.0, 40.0, 0.0});
    remesh.onPaintEnd();
    vtkPolyData* result = f.workspace.working()->polyData;
    EXPECT_GT(result->GetNumberOfCells(), cellsBefore);
    // No boundary edges means the finer patch is joined to the old triangles around it without a
    // gap.
    EXPECT_EQ(corpus::countEdges(result).boundary, 0);
    remesh.deactivate();
    // The coverage values are point data on the working mesh itself, so the tool has to take them
    // off when it is switched off, or they would stay with the surface.
    EXPECT_FALSE(result->GetPointData()->GetArray("localRemeshCoverage"));
    ASSERT_TRUE(f.history.undo());
    // One undo brings the old cell count back, so the whole remeshing stroke is a single step,
    // apart from the inflate stroke before it.
    EXPECT_EQ(f.workspace.working()->polyData->GetNumberOfCells(), cellsBefore);
}

// The overlay's actor is in the renderer and drawn.
bool tintShown(const LocalBrushStrokeTool& tool, vtkRenderer* renderer)
{
    // The overlay may be null. The actor is then null as well, and the chain of conditions stops
    // before the overlay's opacity is read.
    const overlays::HeatmapOverlay* overlay = tool.heatmapOverlay();
    vtkActor* actor = overlay ? overlay->overlayActor() : nullptr;
    return actor && renderer->HasViewProp(actor) && actor->GetVisibility() && overlay->opacity() > 0.0;
}

TEST(LocalBrushTools, TheSmoothTintShowsDuringTheStrokeOnlyAndTheRemeshTintFadesAfterIt)
{
    BrushFixture f(noisySphere());
    auto renderer = vtkSmartPointer<vtkRenderer>::New();
    MeasureToolDeps deps = f.deps();
    // The fixture's deps() sets no renderer; the tint tests add one so that the overlay has
    // somewhere to put its actor.
    deps.renderer = renderer;

    SideToolLocalSmoothTool smooth(deps);
    smooth.activate();
    smooth.onPaintStart();
    EXPECT_FALSE(tintShown(smooth, renderer)) << "nothing is tinted before the first dab";
    smooth.dabAt({40.0, 0.0, 0.0});
    EXPECT_TRUE(tintShown(smooth, renderer)) << "the smoothed points are tinted while painting";
    smooth.onPaintEnd();
    EXPECT_FALSE(tintShown(smooth, renderer)) << "the smoothing tint goes with the stroke";
    smooth.deactivate();

    SideToolLocalRemeshTool remesh(deps);
    remesh.activate();
    remesh.onPaintStart();
    remesh.dabAt({0.0, 40.0, 0.0});
    EXPECT_TRUE(tintShown(remesh, renderer));
    remesh.onPaintEnd();
    // Asks for the fade and not for a hidden tint, since how far the fade has come depends on
    // time. deactivate() must not wait for it.
    EXPECT_TRUE(remesh.heatmapOverlay()->isFading()) << "the coverage fades out after the stroke";
    remesh.deactivate();
    EXPECT_FALSE(tintShown(remesh, renderer)) << "switching the brush off hides its tint at once";
}

TEST(LocalBrushTools, TheInflateTintShowsTheHeightsOnTheDisplayedSurfaceAndFadesAfterTheStroke)
{
    BrushFixture f(noisySphere());
    auto renderer = vtkSmartPointer<vtkRenderer>::New();
    MeasureToolDeps deps = f.deps();
    deps.renderer = renderer;
    SideToolLocalInflateTool inflate(deps);
    inflate.activate();
    inflate.onPaintStart();
    EXPECT_FALSE(tintShown(inflate, renderer)) << "nothing is tinted before the first dab";
    const std::array<double, 3> centre{40.0, 0.0, 0.0};
    for (int i = 0; i < 4; ++i) {
        inflate.dabAt(centre);
    }
    ASSERT_TRUE(tintShown(inflate, renderer));
    vtkPolyData* displayed = f.workspace.working()->polyData;
    // Compared by pointer: the overlay shares the displayed mesh, so the tint follows the raised
    // surface without a copy to keep up to date.
    EXPECT_EQ(inflate.heatmapOverlay()->overlayMapper()->GetInput(), displayed)
        << "the tint is drawn over the surface the view shows";
    auto* heights = vtkFloatArray::SafeDownCast(displayed->GetPointData()->GetArray("localInflateHeight"));
    ASSERT_TRUE(heights);
    // One value for each point, as the loop below reads the heights by point id.
    ASSERT_EQ(heights->GetNumberOfTuples(), displayed->GetNumberOfPoints());
    // Heights rise toward 1.5 mm at the centre and stay 0 outside the brush (radius 10 mm
    // around where the points were before the stroke, which moved them at most 1.5 mm).
    float highest = 0.0f;
    for (vtkIdType id = 0; id < displayed->GetNumberOfPoints(); ++id) {
        double p[3];
        displayed->GetPoint(id, p);
        const double distance = std::hypot(p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]);
        const float height = heights->GetValue(id);
        // The 12 mm leave a margin: a point this far out now, and moved by at most 1.5 mm, was
        // more than 10.5 mm away before the stroke and so beyond the 10 mm radius.
        if (distance > 12.0) {
            ASSERT_EQ(height, 0.0f) << "point " << id << " lies outside the brush";
        }
        EXPECT_LE(height, 1.5f + 1e-6f);
        highest = std::max(highest, height);
    }
    EXPECT_GT(highest, 0.5f);
    double range[2];
    inflate.heatmapOverlay()->overlayMapper()->GetScalarRange(range);
    // The upper end of the scale is fixed at the target height and not at the highest value so
    // far, so a colour keeps its meaning while the bump grows.
    EXPECT_DOUBLE_EQ(range[1], 1.5) << "full colour at the height the brush aims for";

    inflate.onPaintEnd();
    EXPECT_TRUE(inflate.heatmapOverlay()->isFading()) << "the heights fade out after the stroke";
    inflate.deactivate();
    EXPECT_FALSE(tintShown(inflate, renderer));
    EXPECT_FALSE(f.workspace.working()->polyData->GetPointData()->GetArray("localInflateHeight"));
}

// Each dab edits the displayed surface in place; the picks of the stroke keep one locator
// instead of rebuilding it for every pointer move, and the first pick after the stroke sees
// the surface as the stroke left it.
TEST(LocalBrushTools, AStrokePicksOnOneLocatorAndPicksAfterItSeeTheFinishedSurface)
{
    for (const bool remeshing : {false, true}) {
        SCOPED_TRACE(remeshing ? "remesh" : "inflate");
        BrushFixture f(noisySphere());
        std::unique_ptr<LocalBrushStrokeTool> tool;
        if (remeshing) {
            tool = std::make_unique<SideToolLocalRemeshTool>(f.deps());
        } else {
            tool = std::make_unique<SideToolLocalInflateTool>(f.deps());
        }
        mesh::MeshHandler* handler = f.workspace.module.meshHandler();
        vtkPolyData* displayed = f.workspace.working()->polyData;
        tool->activate();
        tool->onPaintStart();
        // Taken after the stroke has begun; the pointer is what the checks after each dab compare
        // with.
        vtkStaticCellLocator* strokeLocator = handler->pickLocator();
        ASSERT_TRUE(strokeLocator);
        if (remeshing) {
            // Remeshing rewrites triangles in place: the stroke's locator shares none of them.
            EXPECT_NE(vtkPolyData::SafeDownCast(strokeLocator->GetDataSet())->GetPolys(), displayed->GetPolys());
        }
        for (int i = 0; i < 3; ++i) {
            // The dabs go to y = 0, 2 and 4 at x = 40. The last is hypot(40, 4) = 40.2 mm from the
            // centre, so all three stay within about 0.2 mm of the ideal sphere.
            tool->dabAt({40.0, 2.0 * i, 0.0});
            EXPECT_TRUE(handler->hasPickLocatorFor(displayed)) << "dab " << i << " would rebuild it";
            EXPECT_EQ(handler->pickLocator(), strokeLocator);
        }
        tool->onPaintEnd();
        // The mesh is looked up again because finishing a stroke may put another one in place.
        // Keeping the stroke's locator now would make picks hit the surface as it was before.
        EXPECT_FALSE(handler->hasPickLocatorFor(f.workspace.working()->polyData));
        EXPECT_NE(f.workspace.workingPoints(), coordinates(noisySphere())) << "the stroke still changed the surface";
    }
}

TEST(LocalBrushTools, AStrokeStopsWhenTheSurfaceIsReplacedUnderIt)
{
    BrushFixture f(noisySphere());
    SideToolLocalSmoothTool tool(f.deps());
    tool.activate();
    tool.onPaintStart();
    auto other = corpus::sphere(10.0, 10, 20);
    // Swaps the mesh in mid-stroke for a much smaller one, so point ids and saved coordinates of
    // the stroke no longer fit it.
    f.workspace.working()->setPolyData(other);
    const std::vector<double> replaced = f.workspace.workingPoints();
    tool.dabAt({40.0, 0.0, 0.0});
    EXPECT_FALSE(tool.strokeIntact());
    tool.onPaintEnd();
    // The end of a broken stroke neither commits nor puts back: the saved points belong to the
    // mesh that is gone, and writing them here would spoil the new one.
    EXPECT_EQ(f.workspace.workingPoints(), replaced);
}

// A pointer move that arrives while a dab runs waits for it; when the button comes up then,
// that last move is painted into the stroke before the stroke is committed, on the GUI
// thread, and no dab of the ended stroke is left running in the background (it would edit
// the brush's working state while the stroke is being finished).
TEST(LocalBrushTools, TheMoveWaitingAtPaintEndIsPaintedIntoTheStrokeAndNoDabOutlivesIt)
{
    for (const bool remeshing : {false, true}) {
        SCOPED_TRACE(remeshing ? "remesh" : "inflate");
        BrushFixture f(noisySphere());
        // The view looks at the sphere from +x with z up, in parallel projection: display right
        // is world +y, 0.25 mm a pixel.
        auto renderer = vtkSmartPointer<vtkRenderer>::New();
        auto window = vtkSmartPointer<vtkRenderWindow>::New();
        window->SetSize(400, 400);
        window->AddRenderer(renderer);
        vtkCamera* camera = renderer->GetActiveCamera();
        camera->SetPosition(200.0, 0.0, 0.0);
        camera->SetFocalPoint(0.0, 0.0, 0.0);
        camera->SetViewUp(0.0, 0.0, 1.0);
        camera->ParallelProjectionOn();
        // The parallel scale is half the height of the view: 100 mm over 400 pixels gives the 0.25
        // mm, and pixel (200, 200) looks at the centre.
        camera->SetParallelScale(50.0);
        // The bounds are passed by hand, with a box that holds the sphere of radius 40, instead of
        // relying on what the renderer contains.
        renderer->ResetCameraClippingRange(-50.0, 50.0, -50.0, 50.0, -50.0, 50.0);
        // Work handed to this dispatcher runs when the test calls runAll(), so the first dab
        // cannot report back between the two moves and the second is sure to find it unfinished.
        // It is declared before the tool and so outlives it.
        test::ManualDispatcher dispatcher;
        MeasureToolDeps deps = f.deps();
        deps.renderer = renderer;
        deps.dispatcher = &dispatcher;
        std::unique_ptr<LocalBrushStrokeTool> tool;
        if (remeshing) {
            // Finer than the sphere's 2 mm edges: every dab makes points.
            auto remesh = std::make_unique<SideToolLocalRemeshTool>(deps);
            remesh->setTargetEdgeLength(0.7);
            tool = std::move(remesh);
        } else {
            tool = std::make_unique<SideToolLocalInflateTool>(deps);
        }
        const std::vector<double> before = f.workspace.workingPoints();
        const std::size_t steps = f.history.undoStack().size();
        tool->activate();
        tool->onPaintStart();
        tool->onMouseMove(200.0, 200.0); // the sphere's front, (40, 0, 0): a dab starts
        tool->onMouseMove(280.0, 200.0); // 20 mm to +y: waits for that dab
        tool->onPaintEnd();
        EXPECT_FALSE(tool->painting());
        // Both dabs, the running one and the waiting one, have to end up in this one step; a
        // second step would mean that the late move was committed by itself.
        EXPECT_EQ(f.history.undoStack().size(), steps + 1) << "the stroke is one undo step";
        // Whatever the background still did after the stroke ended would come back now.
        const std::vector<double> committed = f.workspace.workingPoints();
        // Wait first, then run: a job still working could post its result after runAll() had
        // emptied the queue, and the comparison would miss it.
        tool->waitForJob();
        dispatcher.runAll();
        EXPECT_EQ(f.workspace.workingPoints(), committed) << "a dab outlived its stroke";

        // The surface near each position is not the scan's any more (each within 7 mm of its
        // centre, out of reach of the other's 10 mm brush). A remesh dab makes a few points
        // there, an inflate dab moves dozens.
        std::vector<std::array<double, 3>> scan;
        for (std::size_t i = 0; i + 2 < before.size(); i += 3)
            scan.push_back({before[i], before[i + 1], before[i + 2]});
        // Remeshing changes the number and order of the points, so the surfaces cannot be compared
        // by index. A committed point counts as changed if its exact coordinates are not among the
        // sorted ones of the scan.
        std::sort(scan.begin(), scan.end());
        int changedNearFirst = 0;
        int changedNearSecond = 0;
        for (std::size_t i = 0; i + 2 < committed.size(); i += 3) {
            const std::array<double, 3> p{committed[i], committed[i + 1], committed[i + 2]};
            // Skips the far half of the sphere. The distances below use only y and z, so a point
            // near (-40, 0, 0) would otherwise count as near the first dab.
            if (p[0] <= 0.0 || std::binary_search(scan.begin(), scan.end(), p))
                continue;
            changedNearFirst += std::hypot(p[1], p[2]) < 7.0 ? 1 : 0;
            // The second dab is centred at y = 20. A point within 7 mm of one centre is at least
            // 20 - 7 = 13 mm from the other, beyond the 10 mm brush, so neither count can be
            // filled by the other dab.
            changedNearSecond += std::hypot(p[1] - 20.0, p[2]) < 7.0 ? 1 : 0;
        }
        EXPECT_GT(changedNearFirst, 2) << "the first move painted nothing";
        EXPECT_GT(changedNearSecond, 2) << "the last move of the stroke was lost";
    }
}
