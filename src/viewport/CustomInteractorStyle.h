#pragma once

#include "viewport/BrushCursor.h"

#include <vtkInteractorStyleTrackballCamera.h>
#include <vtkSmartPointer.h>

#include <vector>

class EventBus;
class NavCube;
class vtkRenderer;

// A rectangle of the view covered by opaque chrome, in the widget's logical pixels with
// the origin at the top left.
struct ChromeOpaqueRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Whether a VTK display position (device pixels, origin bottom left, in a render window
// deviceHeight pixels high) lies on one of the rectangles.
bool displayPointInChromeRects(const std::vector<ChromeOpaqueRect>& rects, int displayX, int displayY,
                               int deviceHeight, double devicePixelRatio);

// The interactor style of the 3D view: VTK's trackball camera plus the state the view
// writes into it (tool mode, brush cursors and flags, chrome rectangles, view settings)
// and the hand-off of pointer moves and left presses to the orientation cube, which takes
// them first. Without a tool the view behaves as the trackball camera. GUI thread only.
class CustomInteractorStyle : public vtkInteractorStyleTrackballCamera {
public:
    static CustomInteractorStyle* New();
    vtkTypeMacro(CustomInteractorStyle, vtkInteractorStyleTrackballCamera);

    void OnMouseMove() override;
    void OnLeftButtonDown() override;

    // Hides the brush cursors the mode does not use and shows its own, centred.
    void setToolMode(int toolId);
    int mode() const { return mode_; }

    void setBus(EventBus* bus) { bus_ = bus; }
    EventBus* bus() const { return bus_; }
    void setRenderer(vtkRenderer* renderer);
    vtkRenderer* renderer() const;
    void setNavCube(NavCube* cube) { navCube_ = cube; }
    NavCube* navCube() const { return navCube_; }

    void setChromeOpaqueRects(std::vector<ChromeOpaqueRect> rects) { chromeRects_ = std::move(rects); }
    void clearChromeOpaqueRects() { chromeRects_.clear(); }
    const std::vector<ChromeOpaqueRect>& chromeOpaqueRects() const { return chromeRects_; }
    void setDevicePixelRatio(double ratio) { devicePixelRatio_ = ratio > 0.0 ? ratio : 1.0; }

    BrushCursor importCleanupBrush;
    BrushCursor sculptBrush;
    BrushCursor localSmoothBrush;
    BrushCursor cranialSandBrush;
    BrushCursor localRemeshBrush;
    BrushCursor localInflateBrush;

    bool chromeClickGuard = false;
    bool angleMeasureEnabled = false;
    bool localSmoothEnabled = false;
    bool localRemeshEnabled = false;
    bool localInflateEnabled = false;
    bool axesGizmoEnabled = false;

    int orbitSensitivity = 100;
    int zoomSensitivity = 100;
    bool invertOrbitX = false;
    bool invertOrbitY = false;
    bool invertZoom = false;
    bool trackpadInput = false;

protected:
    CustomInteractorStyle() = default;
    ~CustomInteractorStyle() override = default;

private:
    void showCentred(BrushCursor& cursor);

    int mode_ = 0;
    EventBus* bus_ = nullptr;
    vtkSmartPointer<vtkRenderer> renderer_;
    NavCube* navCube_ = nullptr;
    std::vector<ChromeOpaqueRect> chromeRects_;
    double devicePixelRatio_ = 1.0;
};
