/*
 * Filters pointer moves so that VTK's handler runs only for those that matter to the marker.
 */
#include "viewport/ViewportMarkerWidget.h"

#include <vtkObjectFactory.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

namespace fendral::viewport {

vtkStandardNewMacro(ViewportMarkerWidget);

void ViewportMarkerWidget::OnMouseMove()
{
    // During a drag each move changes the marker's place or size, so none may be dropped.
    if (!Moving && Interactor && Renderer) {
        // The region under the pointer, found as VTK's widget finds it.
        double viewport[4];
        Renderer->GetViewport(viewport);
        Renderer->NormalizedDisplayToDisplay(viewport[0], viewport[1]);
        Renderer->NormalizedDisplayToDisplay(viewport[2], viewport[3]);
        int lower[2] = {static_cast<int>(viewport[0]), static_cast<int>(viewport[1])};
        int upper[2] = {static_cast<int>(viewport[2]), static_cast<int>(viewport[3])};
        const int* at = Interactor->GetEventPosition();
        // State still holds the region from the last handled move; an equal result means the
        // pointer crossed no border and nothing has to be redrawn.
        if (ComputeStateBasedOnPosition(at[0], at[1], lower, upper) == State) {
            return;
        }
    }
    Superclass::OnMouseMove();
}

} // namespace fendral::viewport
