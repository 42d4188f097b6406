#pragma once

#include <vtkGenericOpenGLRenderWindow.h>

namespace fendral::viewport {

// The render window of a 3D view. A cursor change reaches the view's widget (which shows it as
// a Qt cursor) without marking the window modified: the pointer is drawn by the window system,
// not in the frame, so a hover that only changes the cursor leaves the frame as it was. VTK's
// window marks itself modified on each change, and the view then drew its whole scene again.
class ViewRenderWindow : public vtkGenericOpenGLRenderWindow {
public:
    static ViewRenderWindow* New();
    vtkTypeMacro(ViewRenderWindow, vtkGenericOpenGLRenderWindow);

    void SetCurrentCursor(int shape) override;

protected:
    ViewRenderWindow() = default;
    ~ViewRenderWindow() override = default;
};

} // namespace fendral::viewport
