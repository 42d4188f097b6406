#pragma once

#include <vtkSmartPointer.h>

class vtkActor;
class vtkCellLocator;
class vtkKochanekSpline;
class vtkLineSource;
class vtkParametricFunctionSource;
class vtkParametricSpline;
class vtkPoints;
class vtkPolyData;
class vtkPolyDataMapper;

namespace fendral::tools {

// The drawing of a region marker loop: a smooth curve through the marker centres, draped on
// the surface it was drawn on (each of its 400 samples moved to the closest surface point),
// and a faint segment that hints the closing of the loop. Both actors start hidden and are
// never pickable; the owning tool adds them to its renderer. GUI thread only.
class RegionLoopVisual {
public:
    RegionLoopVisual();
    ~RegionLoopVisual();
    RegionLoopVisual(const RegionLoopVisual&) = delete;
    RegionLoopVisual& operator=(const RegionLoopVisual&) = delete;

    // Empties the curve and hides both actors.
    void reset();
    // Each says whether the hint on the screen changed (it appeared, moved or went), so a
    // hover that leaves it as it was need not draw the view again.
    bool hideClosingHint();
    bool showClosingHint(const double last[3], const double first[3]);
    bool closingHintShown() const { return hintShown_; }
    void setClosed(bool closed);
    bool closed() const { return closed_; }
    void setLineWidth(double width);
    // Keeps the surface the curve is draped on; a locator is built when it has cells.
    // Setting the surface already kept does nothing.
    void setSurface(vtkPolyData* surface);
    // Redraws the curve through the points (hidden for fewer than 2).
    void rebuild(vtkPoints* points);

    vtkActor* curveActor() const;
    vtkActor* hintActor() const;

private:
    bool closed_ = false;
    vtkSmartPointer<vtkKochanekSpline> xSpline_;
    vtkSmartPointer<vtkKochanekSpline> ySpline_;
    vtkSmartPointer<vtkKochanekSpline> zSpline_;
    vtkSmartPointer<vtkParametricSpline> spline_;
    vtkSmartPointer<vtkParametricFunctionSource> source_;
    vtkSmartPointer<vtkPolyDataMapper> curveMapper_;
    vtkSmartPointer<vtkActor> curveActor_;
    vtkSmartPointer<vtkLineSource> hintSource_;
    vtkSmartPointer<vtkPolyDataMapper> hintMapper_;
    vtkSmartPointer<vtkActor> hintActor_;
    bool hintShown_ = false;
    vtkSmartPointer<vtkPolyData> surface_;
    vtkSmartPointer<vtkCellLocator> locator_;
    vtkSmartPointer<vtkPolyData> draped_;
};

} // namespace fendral::tools
