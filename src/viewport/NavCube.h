#pragma once

#include "viewport/NavCubeGeometry.h"

#include <QString>

#include <vtkSmartPointer.h>

#include <array>
#include <functional>
#include <memory>

class QTimer;
class vtkActor;
class vtkCellPicker;
class vtkOrientationMarkerWidget;
class vtkRenderWindow;
class vtkRenderWindowInteractor;
class vtkRenderer;

namespace fendral::viewport {

class ViewportMarkerWidget;

// The clickable orientation cube in a corner of the 3D view: it follows the view's camera,
// highlights the face, edge or corner under the pointer and, on a click, turns the camera
// smoothly (0.5 s, smoothstep) to look at the scene from that region. Built on the first
// event-loop turn after the view (attach); until then the setters only store their values.
// Picks are limited to its 26 region actors. GUI thread only.
class NavCube {
public:
    NavCube();
    ~NavCube();
    NavCube(const NavCube&) = delete;
    NavCube& operator=(const NavCube&) = delete;

    // One-time set-up; later calls do nothing.
    void attach(vtkRenderer* mainRenderer, vtkRenderWindow* window);
    // How set-up, slot, dark mode and label changes ask the view for a frame, drawn with
    // whatever else changed before the view's next paint; without one they render at once.
    // Hover, clicks and camera moves always render at once.
    void setFrameRequest(std::function<void()> request) { frameRequest_ = std::move(request); }
    bool isInitialised() const { return initialised_; }

    void setVisible(bool visible);
    bool isVisible() const { return visible_; }
    void setDarkMode(bool dark);
    bool darkMode() const { return dark_; }
    void refreshLabels();

    // The chrome's slot (view coordinates, y down); a slot without area falls back to the
    // default top-left viewport.
    void setSlot(double x, double y, double w, double h, double viewWidth, double viewHeight);

    // True when the pointer is over a region (the move is then consumed).
    bool handleHover(vtkRenderWindowInteractor* interactor);
    // True when a region was clicked (the press is then consumed).
    bool handleClick(vtkRenderWindowInteractor* interactor);
    // Starts the camera move to region 0..25; other values are ignored.
    void animateToRegion(int region);
    // Advances a camera move by dt seconds and renders (the 16 ms timer calls it with 0.016).
    void stepCameraMove(double dt);

    bool isInside(int x, int y) const;
    int pickRegion(int x, int y);

    int hoveredRegion() const { return hovered_; }
    int pressedRegion() const { return pressed_; }
    bool isAnimating() const { return animating_; }
    const std::array<QString, kCubeFaceCount>& faceLabels() const { return labels_; }
    // Built region actors count; changes identity on every rebuild.
    vtkActor* regionActor(int region) const;
    vtkOrientationMarkerWidget* widget() const;
    // The cube's own renderer (null before set-up).
    vtkRenderer* markerRenderer() const;
    std::array<double, 4> currentViewport() const;
    int rebuildCount() const { return rebuildCount_; }

private:
    struct BaseMaterial {
        core::Vec3 colour{};
        double ambient = 0.0;
        double diffuse = 0.0;
    };

    void buildActors();
    void recordBaseMaterials();
    void createWidget();
    void addActors();
    void removeActors();
    void rebuildActors();
    void applyViewport();
    void updateHighlight();
    void startCameraMove(const NavCubeRegionView& view, const core::Vec3& direction);
    void tick();
    void render();
    void requestFrame();
    std::array<QString, kCubeFaceCount> translatedLabels() const;

    vtkSmartPointer<ViewportMarkerWidget> widget_;
    vtkSmartPointer<vtkActor> baseActor_;
    vtkSmartPointer<vtkRenderer> mainRenderer_;
    vtkSmartPointer<vtkRenderWindow> window_;
    std::function<void()> frameRequest_;
    vtkSmartPointer<vtkCellPicker> picker_;
    std::array<vtkSmartPointer<vtkActor>, kCubeRegionCount> regionActors_;
    std::array<QString, kCubeFaceCount> labels_;
    std::array<BaseMaterial, kCubeRegionCount> baseMaterials_{};
    std::unique_ptr<QTimer> timer_;
    int hovered_ = -1;
    int pressed_ = -1;
    bool visible_ = true;
    bool dark_ = false;
    bool slotValid_ = false;
    std::array<double, 4> slotViewport_{};
    bool animating_ = false;
    double t_ = 0.0;
    double duration_ = 0.5;
    core::Vec3 startPosition_{};
    core::Vec3 startFocal_{};
    core::Vec3 startUp_{};
    core::Vec3 targetPosition_{};
    core::Vec3 targetFocal_{};
    core::Vec3 targetUp_{};
    std::array<NavCubeRegionView, kCubeRegionCount> regionViews_{};
    bool initialised_ = false;
    int rebuildCount_ = 0;
};

} // namespace fendral::viewport
