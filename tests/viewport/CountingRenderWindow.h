#pragma once

#include <vtkObjectFactory.h>
#include <vtkRenderWindow.h>

// A render window that only counts Render() calls: no display or OpenGL needed. Its size
// is what SetSize gave it, so renderers in it convert display and world coordinates.
class CountingRenderWindow : public vtkRenderWindow {
public:
    static CountingRenderWindow* New();
    vtkTypeMacro(CountingRenderWindow, vtkRenderWindow);

    void Render() override { ++renderCount; }

    int renderCount = 0;

protected:
    CountingRenderWindow() = default;
};

inline CountingRenderWindow* CountingRenderWindow::New()
{
    auto* window = new CountingRenderWindow;
    window->InitializeObjectBase();
    return window;
}
