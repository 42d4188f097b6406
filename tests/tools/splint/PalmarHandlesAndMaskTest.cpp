/*
 * Checks two interactive parts of the splint tools on flat test sheets: draggable control point
 * handles, and a per-point mask that temporarily takes over a mesh's colouring. The handle test
 * sends display pixels through pick, press, drag and release and counts the calls of the change
 * handler. SheetView holds its view, with a camera set so that pixel distances can be worked out
 * by hand. The mask test goes through show, setValues and restore and compares the mesh's scalars
 * and mapper with their state before.
 */
#include "ScanCorpus.h"
#include "mesh/commands/CommandTestSupport.h"
#include "support/TestEnvironment.h"
#include "tools/splint/PalmarMaskOverlay.h"
#include "tools/splint/PalmarSplineHandles.h"
#include "viewport/CountingRenderWindow.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderer.h>
#include <vtkStaticPointLocator.h>

using namespace fendral;
using namespace fendral::tools::splint;

namespace {

// A flat 100 x 100 mm sheet at z = 0 seen from +z by a 400 x 400 view: 4 px per mm.
struct SheetView {
    // Members are destroyed in reverse order, so the handles go first, while the workspace,
    // renderer and locator they were given still exist.
    commandtest::Workspace workspace{corpus::flatGrid(100, 1.0)};
    vtkSmartPointer<CountingRenderWindow> window = vtkSmartPointer<CountingRenderWindow>::New();
    vtkSmartPointer<vtkRenderer> renderer = vtkSmartPointer<vtkRenderer>::New();
    vtkSmartPointer<vtkStaticPointLocator> locator = vtkSmartPointer<vtkStaticPointLocator>::New();
    std::unique_ptr<PalmarSplineHandles> handles;
    int changes = 0;

    SheetView()
    {
        test::coreApp();
        window->SetSize(400, 400);
        window->AddRenderer(renderer);
        renderer->AddActor(workspace.working()->actor);
        vtkCamera* camera = renderer->GetActiveCamera();
        camera->ParallelProjectionOn();
        // The parallel scale is half the visible height in mm: 2 x 50 mm over 400 px gives the 4
        // px per mm that at() relies on.
        camera->SetParallelScale(50.0);
        camera->SetPosition(0, 0, 300);
        camera->SetFocalPoint(0, 0, 0);
        camera->SetViewUp(0, 1, 0);
        camera->SetClippingRange(1, 1000);
        locator->SetDataSet(workspace.working()->polyData);
        locator->BuildLocator();
        tools::RegionToolDeps deps;
        deps.meshModule = &workspace.module;
        // The getter captures a plain pointer and holds no reference, so the renderer member has
        // to outlive the handles.
        vtkRenderer* target = renderer;
        deps.renderer = [target]() { return target; };
        handles = std::make_unique<PalmarSplineHandles>(deps);
        handles->setOnChanged([this]() { ++changes; });
        handles->setSurface(workspace.working()->polyData, locator);
    }
    // Display pixels of a sheet point.
    static std::array<double, 2> at(double x, double y) { return {200.0 + 4.0 * x, 200.0 + 4.0 * y}; }
};

} // namespace

TEST(PalmarSplineHandles, APressPicksTheNearestHandleWithinReachAndADragMovesOnlyIt)
{
    SheetView v;
    v.handles->setControlPoints({{0, 0, 0}}); // two or fewer: ignored
    EXPECT_TRUE(v.handles->controlPoints().empty());
    EXPECT_EQ(v.changes, 0);
    v.handles->setControlPoints({{-20, 0, 0}, {20, 0, 0}, {0, 20, 0}, {3, 20, 0}});
    ASSERT_EQ(v.handles->controlPoints().size(), 4u);
    EXPECT_EQ(v.changes, 1);
    EXPECT_EQ(v.handles->handleActors().size(), 4u);
    // Handle radius 0.5 x 2 % of the 141 mm diagonal = 1.41 mm = 5.7 px: reach 16 px.
    const auto far = SheetView::at(-20.0 + 4.5, 0.0); // 18 px away
    EXPECT_EQ(v.handles->pickHandle(far[0], far[1], v.renderer), -1);
    const auto near = SheetView::at(-20.0 + 3.5, 0.0); // 14 px
    EXPECT_EQ(v.handles->pickHandle(near[0], near[1], v.renderer), 0);
    // 1.9 mm from the handle at x = 0 is 7.6 px and 1.1 mm from the one at x = 3 is 4.4 px. Both
    // are within reach, so the nearest has to win, not the first one found.
    const auto between = SheetView::at(1.9, 20.0); // nearer the handle at x = 3
    EXPECT_EQ(v.handles->pickHandle(between[0], between[1], v.renderer), 3);

    const auto press = SheetView::at(20.0, 0.0);
    v.handles->onClick(press[0], press[1]);
    EXPECT_EQ(v.handles->activeIndex(), 1);
    const auto to = SheetView::at(25.0, 5.0);
    v.handles->onDrag(to[0], to[1]);
    EXPECT_NEAR(v.handles->controlPoints()[1][0], 25.0, 0.3);
    EXPECT_NEAR(v.handles->controlPoints()[1][1], 5.0, 0.3);
    EXPECT_EQ(v.changes, 1) << "a drag moves only the sphere";
    // Pixel 5000 is (5000 - 200) / 4 = 1200 mm from the middle, while the sheet ends at 50 mm.
    v.handles->onDrag(5000.0, 5000.0); // off the sheet: the handle stays
    EXPECT_NEAR(v.handles->controlPoints()[1][0], 25.0, 0.3);
    v.handles->onDragEnd();
    EXPECT_EQ(v.handles->activeIndex(), -1);
    EXPECT_EQ(v.changes, 2) << "the release tells the handler";
    // The sheet's vertices lie at whole millimetres, so a snapped x equals its own rounding.
    EXPECT_DOUBLE_EQ(v.handles->controlPoints()[1][0], std::round(v.handles->controlPoints()[1][0]))
        << "snapped to a mesh point";

    v.handles->clear();
    EXPECT_TRUE(v.handles->controlPoints().empty());
    EXPECT_EQ(v.renderer->GetActors()->GetNumberOfItems(), 1) << "only the mesh is left in the view";
}

TEST(PalmarMaskOverlay, RestorePutsTheColouringBackAndIgnoresRepeatsAndWrongSizes)
{
    test::coreApp();
    commandtest::Workspace workspace(corpus::flatGrid(10, 1.0));
    mesh::Mesh* mesh = workspace.working();
    const auto n = static_cast<std::size_t>(mesh->polyData->GetNumberOfPoints());
    PalmarMaskOverlay overlay;
    overlay.restore(mesh); // without show: nothing
    EXPECT_FALSE(mesh->polyData->GetPointData()->GetScalars());
    const int visibility = mesh->mapper->GetScalarVisibility();
    overlay.show(mesh);
    // Capturing again would take the mask itself for the original colouring, and restore would
    // then put the mask back.
    overlay.show(mesh); // a second show captures nothing new
    vtkDataArray* mask = mesh->polyData->GetPointData()->GetArray(PalmarMaskOverlay::kArrayName);
    ASSERT_TRUE(mask);
    overlay.setValues(mesh, std::vector<double>(n - 1, 1.0));
    EXPECT_EQ(mask->GetComponent(0, 0), 0.0) << "the wrong count changes nothing";
    // The mask pointer fetched above is read again after this call, so the values have to go into
    // the existing array and not into a replacement.
    overlay.setValues(mesh, std::vector<double>(n, 0.75));
    EXPECT_FLOAT_EQ(static_cast<float>(mask->GetComponent(5, 0)), 0.75F);
    overlay.restore(mesh);
    overlay.restore(mesh);
    EXPECT_FALSE(mesh->polyData->GetPointData()->GetArray(PalmarMaskOverlay::kArrayName));
    EXPECT_FALSE(mesh->polyData->GetPointData()->GetScalars()) << "no active scalars before, none after";
    EXPECT_EQ(mesh->mapper->GetScalarVisibility(), visibility);

    // The surface changed its point count between show and setValues: the mask is made anew.
    overlay.show(mesh);
    mesh->setPolyData(corpus::flatGrid(12, 1.0));
    // Counted after the swap, because setValues compares the number of values with the surface the
    // mesh has now.
    const auto m = static_cast<std::size_t>(mesh->polyData->GetNumberOfPoints());
    overlay.setValues(mesh, std::vector<double>(m, 1.0));
    vtkDataArray* fresh = mesh->polyData->GetPointData()->GetArray(PalmarMaskOverlay::kArrayName);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->GetNumberOfTuples(), static_cast<vtkIdType>(m));
    // The last index lies beyond the end of a mask sized for the smaller sheet, so this value can
    // only come from the new array.
    EXPECT_EQ(fresh->GetComponent(static_cast<vtkIdType>(m) - 1, 0), 1.0);
}
