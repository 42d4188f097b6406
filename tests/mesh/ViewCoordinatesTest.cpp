/*
 * Checks the view conversions of mesh::worldToDisplay and mesh::displayToWorld against VTK's
 * conversion through the points stored in the renderer. CaseScene sets up the window, viewport and
 * camera, and its two member functions produce the reference values by writing to the renderer and
 * reading back. The tests demand bit-equal results, a round trip back to the starting point, and a
 * renderer whose modification time and stored points stay as they were.
 */
#include "mesh/ViewCoordinates.h"
#include "mesh/ViewCases.h"
#include "viewport/CountingRenderWindow.h"

#include <gtest/gtest.h>

#include <vtkCamera.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

using namespace fendral;

namespace {

// A renderer in a window of the case's size, looking at the origin from an oblique side.
struct CaseScene {
    // A renderer does not own the window it is drawn in, so the scene holds both; without the
    // window there would be no size to convert with.
    vtkSmartPointer<CountingRenderWindow> window = vtkSmartPointer<CountingRenderWindow>::New();
    vtkSmartPointer<vtkRenderer> renderer = vtkSmartPointer<vtkRenderer>::New();

    explicit CaseScene(const meshtest::ViewCase& view)
    {
        window->SetSize(view.width, view.height);
        window->AddRenderer(renderer);
        renderer->SetViewport(view.viewport.data());
        meshtest::lookObliquely(renderer->GetActiveCamera(), view.parallel);
    }

    // What VTK's conversion through the renderer's own points gives.
    std::array<double, 3> memberDisplayOf(const double world[3]) const
    {
        // The function can be const because that covers the smart pointer and not the renderer
        // behind it: each call overwrites the renderer's stored points and marks it modified.
        renderer->SetWorldPoint(world[0], world[1], world[2], 1.0);
        renderer->WorldToDisplay();
        std::array<double, 3> display{};
        renderer->GetDisplayPoint(display.data());
        return display;
    }

    // The result keeps its fourth, homogeneous component; a caller has to divide the first three
    // by it to get a position.
    std::array<double, 4> memberWorldOf(double x, double y, double depth) const
    {
        renderer->SetDisplayPoint(x, y, depth);
        renderer->DisplayToWorld();
        std::array<double, 4> world{};
        renderer->GetWorldPoint(world.data());
        return world;
    }
};

// The first point is the camera's focal point, which projects to the middle of the viewport; the
// others lie off the axis at differing depths.
const std::vector<std::array<double, 3>> kWorldPoints = {
    {4.0, 9.0, -15.0}, {0.0, 0.0, 0.0}, {-61.5, 37.25, 80.0}, {150.0, -20.0, -120.0}, {0.001, -0.002, 333.3}};

// Display points inside and outside the viewport, at whole and fractional pixels.
const std::vector<std::array<double, 2>> kDisplayPoints = {{0.0, 0.0}, {320.5, 240.25}, {101.0, 455.0}, {-30.0, 900.0}};

// To the last bit, so every conversion moved over to these functions computes what it did.
TEST(ViewCoordinates, WorldToDisplayGivesWhatTheRenderersOwnPointsGive)
{
    for (const meshtest::ViewCase& view : meshtest::kViewCases) {
        SCOPED_TRACE(view.name);
        CaseScene scene(view);
        for (const auto& world : kWorldPoints) {
            const std::array<double, 3> expected = scene.memberDisplayOf(world.data());
            const core::Vec3 display = mesh::worldToDisplay(scene.renderer, world.data());
            // EXPECT_EQ is meant literally: EXPECT_DOUBLE_EQ would let through results up to four
            // representable steps apart.
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(display[c], expected[c])
                    << "component " << c << " of (" << world[0] << ", " << world[1] << ", " << world[2] << ")";
        }
    }
}

TEST(ViewCoordinates, DisplayToWorldGivesWhatTheRenderersOwnPointsGive)
{
    for (const meshtest::ViewCase& view : meshtest::kViewCases) {
        SCOPED_TRACE(view.name);
        CaseScene scene(view);
        for (const auto& pixel : kDisplayPoints) {
            // Depth 0 is the near clipping plane and 1 the far one, here 40 and 900 mm from the
            // camera; 0.37 falls between them.
            for (const double depth : {0.0, 0.37, 1.0}) {
                const std::array<double, 4> expected = scene.memberWorldOf(pixel[0], pixel[1], depth);
                ASSERT_NE(expected[3], 0.0);
                const core::Vec3 world = mesh::displayToWorld(scene.renderer, pixel[0], pixel[1], depth);
                for (int c = 0; c < 3; ++c) {
                    // A plain division is part of the comparison, since multiplying by a
                    // reciprocal could round the last bit differently.
                    const double reference = expected[c] / expected[3];
                    EXPECT_EQ(world[c], reference)
                        << "component " << c << " at (" << pixel[0] << ", " << pixel[1] << ") depth " << depth;
                }
            }
        }
    }
}

TEST(ViewCoordinates, DisplayToWorldUndoesWorldToDisplay)
{
    for (const meshtest::ViewCase& view : meshtest::kViewCases) {
        SCOPED_TRACE(view.name);
        CaseScene scene(view);
        for (const auto& world : kWorldPoints) {
            const core::Vec3 display = mesh::worldToDisplay(scene.renderer, world.data());
            // The depth from the first conversion has to be passed back, as a pixel alone fixes
            // only a line of sight. The tolerance below grows with the coordinate: 1e-7 at 0,
            // about 3.3e-5 at 333.3.
            const core::Vec3 back = mesh::displayToWorld(scene.renderer, display[0], display[1], display[2]);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(back[c], world[c], 1e-7 * (1.0 + std::abs(world[c]))) << "component " << c;
        }
    }
}

TEST(ViewCoordinates, LeavesTheRendererAndItsCameraUnmodified)
{
    for (const meshtest::ViewCase& view : meshtest::kViewCases) {
        SCOPED_TRACE(view.name);
        CaseScene scene(view);
        // The aspect follows the window size; a render computes it before any conversion.
        scene.renderer->ComputeAspect();
        const vtkMTimeType renderer = scene.renderer->GetMTime();
        const vtkMTimeType camera = scene.renderer->GetActiveCamera()->GetMTime();
        double displayPoint[3];
        double worldPoint[4];
        // These calls copy the stored points into local arrays; keeping the pointer from the
        // getter without arguments would later compare the renderer's memory with itself.
        scene.renderer->GetDisplayPoint(displayPoint);
        scene.renderer->GetWorldPoint(worldPoint);
        for (const auto& world : kWorldPoints) {
            const core::Vec3 display = mesh::worldToDisplay(scene.renderer, world.data());
            // The results are dropped because only side effects on the renderer matter in this
            // loop, so a fixed depth and pixels cut down to whole numbers will do.
            mesh::displayToWorld(scene.renderer, display[0], display[1], 0.5);
            mesh::drawnPixelCentre(scene.renderer, int(display[0]), int(display[1]));
        }
        EXPECT_EQ(scene.renderer->GetMTime(), renderer);
        EXPECT_EQ(scene.renderer->GetActiveCamera()->GetMTime(), camera);
        EXPECT_EQ(std::vector<double>(scene.renderer->GetDisplayPoint(), scene.renderer->GetDisplayPoint() + 3),
                  std::vector<double>(displayPoint, displayPoint + 3));
        EXPECT_EQ(std::vector<double>(scene.renderer->GetWorldPoint(), scene.renderer->GetWorldPoint() + 4),
                  std::vector<double>(worldPoint, worldPoint + 4));

        // The conversion through the renderer's own points, which this replaces, does not.
        scene.memberDisplayOf(kWorldPoints.front().data());
        EXPECT_GT(scene.renderer->GetMTime(), renderer) << "the reference marks the renderer modified";
    }
}

} // namespace
