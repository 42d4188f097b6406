#pragma once

#include "core/geometry/Vec3.h"
#include "geometry/fingers/SegmentSelectionGeometry.h"

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <vector>

class vtkActor;
class vtkActor2D;
class vtkPolyDataMapper2D;
class vtkRenderer;

namespace fendral::tools::fingers {

// The freehand lasso line while the user drags (display coordinates, drawn closed).
// None of the overlays renders by itself. GUI thread only.
class FingerRotationLassoOverlay {
public:
    void begin(vtkRenderer* renderer, double x, double y);
    void addPoint(double x, double y);
    void clear(vtkRenderer* renderer);
    const geometry::fingers::DisplayPolygon& vertices() const { return vertices_; }
    bool active() const { return active_; }
    vtkPolyData* line() const { return line_; }

private:
    void ensureActor(vtkRenderer* renderer);
    void updateLine();

    vtkSmartPointer<vtkPolyData> line_;
    vtkSmartPointer<vtkPolyDataMapper2D> mapper_;
    vtkSmartPointer<vtkActor2D> actor_;
    geometry::fingers::DisplayPolygon vertices_;
    bool active_ = false;
};

// The lasso polygon with round handles (radius 6 px) the user drags before confirming.
class FingerRotationLassoEditOverlay {
public:
    void begin(vtkRenderer* renderer, const geometry::fingers::DisplayPolygon& vertices);
    // The vertex nearest (x, y) within the radius (the later one on ties), -1 when none.
    int handleAt(double x, double y, double radius) const;
    void setHighlightedHandle(int index);
    void moveHandle(int index, double x, double y);
    void clear(vtkRenderer* renderer);
    const geometry::fingers::DisplayPolygon& vertices() const { return vertices_; }
    bool active() const { return active_; }

private:
    void ensureActors(vtkRenderer* renderer);
    void updateOutline();
    void updateHandles();

    vtkSmartPointer<vtkPolyData> outline_;
    vtkSmartPointer<vtkPolyDataMapper2D> outlineMapper_;
    vtkSmartPointer<vtkActor2D> outlineActor_;
    vtkSmartPointer<vtkPolyData> handles_;
    vtkSmartPointer<vtkPolyDataMapper2D> handleMapper_;
    vtkSmartPointer<vtkActor2D> handleActor_;
    geometry::fingers::DisplayPolygon vertices_;
    int highlighted_ = -1;
    bool active_ = false;
};

// Yellow, unpickable spheres at the joint points.
class FingerRotationJointMarkers {
public:
    void addMarker(vtkRenderer* renderer, const core::Vec3& centre, double radius);
    void clear(vtkRenderer* renderer);
    std::size_t size() const { return markers_.size(); }

private:
    std::vector<vtkSmartPointer<vtkActor>> markers_;
};

} // namespace fendral::tools::fingers
