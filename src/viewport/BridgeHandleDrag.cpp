/*
 * Finds the handle nearest the cursor by projecting each valid one to the screen; depth is
 * ignored, so hidden handles count too.
 */
#include "viewport/BridgeHandleDrag.h"

#include "mesh/ViewCoordinates.h"

#include <vtkRenderer.h>

namespace fendral::viewport {

int BridgeHandleDrag::nearestHandle(double x, double y, vtkRenderer* renderer) const
{
    if (!renderer) {
        return -1;
    }
    int best = -1;
    double bestDistance = 0.0;
    for (int i = 0; i < kMaxHandles; ++i) {
        if (!handles[i].valid) {
            continue;
        }
        const core::Vec3 display = mesh::worldToDisplay(renderer, handles[i].position.data());
        const double distance = (display[0] - x) * (display[0] - x) + (display[1] - y) * (display[1] - y);
        // Squared distances avoid a root: the limit is 14 * 14 = 196, and a handle exactly 14
        // pixels away is out. On a tie the lower index wins.
        if (distance < kGrabRadiusPixels * kGrabRadiusPixels && (best == -1 || distance < bestDistance)) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace fendral::viewport
