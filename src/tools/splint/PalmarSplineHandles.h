#pragma once

#include "tools/region/RegionToolDeps.h"

#include <vtkSmartPointer.h>

#include <array>
#include <functional>
#include <vector>

class vtkActor;
class vtkPolyData;
class vtkRenderer;
class vtkStaticPointLocator;

namespace fendral::tools::splint {

// The handles on the palmar cut boundary: spheres on the surface that the user drags with
// the left button, plus the closed loop curve through them (built by the handler and handed
// back for drawing). A press on a handle grabs it for the input router; a drag moves only the
// sphere; the release snaps the handles to the surface and calls the change callback; a click
// beside the handles inserts a new one on the nearest loop segment. GUI thread only.
class PalmarSplineHandles {
public:
    using Point = std::array<double, 3>;

    struct LoopSnapshot {
        std::vector<Point> points;
        vtkSmartPointer<vtkPolyData> curve;
    };

    explicit PalmarSplineHandles(const RegionToolDeps& deps);
    ~PalmarSplineHandles();

    void setOnChanged(std::function<void()> onChanged) { onChanged_ = std::move(onChanged); }
    void clear();
    void setSurface(vtkPolyData* polyData, vtkStaticPointLocator* locator);
    // Ignored with two points or fewer; otherwise snaps, draws and calls the callback.
    void setControlPoints(const std::vector<Point>& points);
    void setLoopCurve(const std::vector<Point>& points);
    void setVisible(bool visible);
    LoopSnapshot snapshot() const;
    // Puts a snapshot of three or more points back, without the callback.
    void restore(const LoopSnapshot& snapshot);

    // Display pixels (VTK, origin bottom left); -1 when no handle is within reach.
    int pickHandle(double x, double y, vtkRenderer* renderer) const;
    void onClick(double x, double y);
    void onDrag(double x, double y);
    void onDragEnd();
    void onInsert(double x, double y);

    const std::vector<Point>& controlPoints() const { return controlPoints_; }
    const std::vector<vtkSmartPointer<vtkActor>>& handleActors() const { return handleActors_; }
    vtkActor* curveActor() const;
    vtkPolyData* curve() const;
    int activeIndex() const { return activeIndex_; }

private:
    void snapToSurface();
    void rebuildHandleActors();
    void addHandleActor(const Point& point);
    void setCurvePolyData(vtkPolyData* polyData);
    void setGrabbed(int index);
    void render();

    RegionToolDeps deps_;
    std::function<void()> onChanged_;
    vtkPolyData* surface_ = nullptr;
    vtkStaticPointLocator* locator_ = nullptr;
    vtkSmartPointer<vtkPolyData> curvePolyData_;
    vtkSmartPointer<vtkActor> curveActor_;
    std::vector<vtkSmartPointer<vtkActor>> handleActors_;
    std::vector<Point> controlPoints_;
    int activeIndex_ = -1;
    double handleRadius_ = 1.0;
};

} // namespace fendral::tools::splint
