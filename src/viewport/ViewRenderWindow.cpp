/*
 * Stores a changed cursor shape and announces it with the shape as call data; a repeated shape
 * raises no event.
 */
#include "viewport/ViewRenderWindow.h"

#include <vtkCommand.h>
#include <vtkObjectFactory.h>

namespace fendral::viewport {

vtkStandardNewMacro(ViewRenderWindow);

void ViewRenderWindow::SetCurrentCursor(int shape)
{
    if (CurrentCursor == shape) {
        return;
    }
    CurrentCursor = shape;
    InvokeEvent(vtkCommand::CursorChangedEvent, &shape);
}

} // namespace fendral::viewport
