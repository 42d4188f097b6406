/*
 * Each conversion works on a local Vec3 that the renderer overwrites in place, so the viewport's
 * stored points keep their values; drawnPixelCentre maps a whole drawn pixel back onto the
 * fractional viewport those conversions use.
 */
#include "mesh/ViewCoordinates.h"

#include <vtkRenderer.h>
#include <vtkWindow.h>

namespace fendral::mesh {

core::Vec3 worldToDisplay(vtkRenderer* renderer, const double world[3])
{
    core::Vec3 display{world[0], world[1], world[2]};
    renderer->WorldToDisplay(display[0], display[1], display[2]);
    return display;
}

core::Vec3 displayToWorld(vtkRenderer* renderer, double x, double y, double depth)
{
    // VTK has no display-to-view form that leaves the viewport's display point alone; this is
    // its DisplayToView with the same arithmetic, so the result is the same to the last bit.
    core::Vec3 view{x, y, depth};
    vtkWindow* window = renderer->GetVTKWindow();
    const int* size = window ? window->GetSize() : nullptr;
    // A zero width or height would divide by zero below, so x and y then pass on as view
    // coordinates.
    if (size && size[0] != 0 && size[1] != 0) {
        const double* viewport = renderer->GetViewport();
        // Maps the viewport's span to -1..1: in an 800 pixel wide window with a viewport from 0.5
        // to 1, x = 600 gives 2 * 200 / 400 - 1 = 0.
        view[0] = 2.0 * (x - size[0] * viewport[0]) / (size[0] * (viewport[2] - viewport[0])) - 1.0;
        view[1] = 2.0 * (y - size[1] * viewport[1]) / (size[1] * (viewport[3] - viewport[1])) - 1.0;
    }
    renderer->ViewToWorld(view[0], view[1], view[2]);
    return view;
}

std::array<double, 2> drawnPixelCentre(vtkRenderer* renderer, int x, int y)
{
    vtkWindow* window = renderer->GetVTKWindow();
    const int* size = window ? window->GetSize() : nullptr;
    int width = 0;
    int height = 0;
    int left = 0;
    int bottom = 0;
    renderer->GetTiledSizeAndOrigin(&width, &height, &left, &bottom);
    if (!size || width <= 0 || height <= 0) {
        return {x + 0.5, y + 0.5};
    }
    const double* viewport = renderer->GetViewport();
    // With size 101, viewport 0.5 to 1, left 51 and width 50, x = 51 gives 101 * 0.505 = 51.005,
    // not 51.5.
    return {size[0] * (viewport[0] + (viewport[2] - viewport[0]) * (x + 0.5 - left) / width),
            size[1] * (viewport[1] + (viewport[3] - viewport[1]) * (y + 0.5 - bottom) / height)};
}

} // namespace fendral::mesh
