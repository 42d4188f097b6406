/*
 * Draws the loop as a spline curve laid on a surface, plus a faint straight segment for the
 * closing hint. Points given to rebuild() run through the spline and the sampling source, are
 * mapped to the closest surface points, and end in the curve's mapper. setSurface() and
 * setClosed() only prepare state that the next rebuild() uses, so call them before it. The hint
 * has its own source and actor and does not depend on the curve.
 */
#include "tools/region/RegionLoopVisual.h"

#include "geometry/crop/LoopCutField.h"

#include <vtkActor.h>
#include <vtkCellLocator.h>
#include <vtkKochanekSpline.h>
#include <vtkLineSource.h>
#include <vtkMapper.h>
#include <vtkParametricFunctionSource.h>
#include <vtkParametricSpline.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>

namespace fendral::tools {

namespace {

constexpr double kLoopGreen[3] = {0.13, 0.77, 0.37};

} // namespace

RegionLoopVisual::RegionLoopVisual()
    : xSpline_(vtkSmartPointer<vtkKochanekSpline>::New())
    , ySpline_(vtkSmartPointer<vtkKochanekSpline>::New())
    , zSpline_(vtkSmartPointer<vtkKochanekSpline>::New())
    , spline_(vtkSmartPointer<vtkParametricSpline>::New())
    , source_(vtkSmartPointer<vtkParametricFunctionSource>::New())
    , curveMapper_(vtkSmartPointer<vtkPolyDataMapper>::New())
    , curveActor_(vtkSmartPointer<vtkActor>::New())
    , hintSource_(vtkSmartPointer<vtkLineSource>::New())
    , hintMapper_(vtkSmartPointer<vtkPolyDataMapper>::New())
    , hintActor_(vtkSmartPointer<vtkActor>::New())
{
    // A parametric spline interpolates each coordinate with a one-dimensional spline of its own,
    // so the three must be separate objects.
    spline_->SetXSpline(xSpline_);
    spline_->SetYSpline(ySpline_);
    spline_->SetZSpline(zSpline_);
    source_->SetParametricFunction(spline_);
    source_->SetUResolution(400);

    // The curve lies on the surface; the offset draws it in front of the triangles it touches.
    vtkMapper::SetResolveCoincidentTopology(1);
    // The call above is static: it switches the setting for all mappers in the process, not just
    // this one.
    curveMapper_->SetRelativeCoincidentTopologyLineOffsetParameters(0.0, -66000.0);
    curveActor_->SetMapper(curveMapper_);
    curveActor_->GetProperty()->SetColor(kLoopGreen[0], kLoopGreen[1], kLoopGreen[2]);
    curveActor_->GetProperty()->SetLineWidth(3.5);
    curveActor_->SetVisibility(false);
    curveActor_->SetPickable(false);

    hintMapper_->SetInputConnection(hintSource_->GetOutputPort());
    hintActor_->SetMapper(hintMapper_);
    hintActor_->GetProperty()->SetColor(kLoopGreen[0], kLoopGreen[1], kLoopGreen[2]);
    hintActor_->GetProperty()->SetLineWidth(2.5);
    hintActor_->GetProperty()->SetOpacity(0.35);
    hintActor_->SetVisibility(false);
    hintActor_->SetPickable(false);
}

RegionLoopVisual::~RegionLoopVisual() = default;

void RegionLoopVisual::reset()
{
    // The closed flag and the surface survive a reset, so a new open loop also needs
    // setClosed(false).
    spline_->SetPoints(vtkSmartPointer<vtkPoints>::New());
    draped_ = nullptr;
    curveActor_->SetVisibility(false);
    hideClosingHint();
}

bool RegionLoopVisual::hideClosingHint()
{
    if (!hintShown_) {
        return false;
    }
    hintActor_->SetVisibility(false);
    hintShown_ = false;
    return true;
}

bool RegionLoopVisual::showClosingHint(const double last[3], const double first[3])
{
    // The line source's modification time moves only when an end point really changes, so
    // comparing it before and after the setters tells whether the segment moved.
    const vtkMTimeType drawn = hintSource_->GetMTime();
    hintSource_->SetPoint1(last[0], last[1], last[2]);
    hintSource_->SetPoint2(first[0], first[1], first[2]);
    // The shown flag is tested too: a hidden hint with unchanged ends still has to appear.
    if (hintShown_ && hintSource_->GetMTime() == drawn) {
        return false;
    }
    hintSource_->Update();
    hintActor_->SetVisibility(true);
    hintShown_ = true;
    return true;
}

void RegionLoopVisual::setClosed(bool closed)
{
    closed_ = closed;
    // A draped curve is a finished copy, so it keeps its old shape on the screen until rebuild()
    // runs.
    spline_->SetClosed(closed ? 1 : 0);
}

void RegionLoopVisual::setLineWidth(double width)
{
    curveActor_->GetProperty()->SetLineWidth(width);
}

void RegionLoopVisual::setSurface(vtkPolyData* surface)
{
    // Compared by pointer, which spares building the locator again; points changed inside the same
    // object are not noticed here.
    if (surface == surface_.GetPointer()) {
        return;
    }
    surface_ = surface;
    if (surface && surface->GetNumberOfCells() > 0) {
        locator_ = vtkSmartPointer<vtkCellLocator>::New();
        locator_->SetDataSet(surface);
        locator_->BuildLocator();
    } else {
        // Without a locator, rebuild() shows the plain spline, which may leave the surface between
        // markers.
        locator_ = nullptr;
    }
}

void RegionLoopVisual::rebuild(vtkPoints* points)
{
    if (!points || points->GetNumberOfPoints() < 2) {
        curveActor_->SetVisibility(false);
        return;
    }
    spline_->SetPoints(points);
    spline_->SetClosed(closed_ ? 1 : 0);
    source_->SetParametricFunction(spline_);
    source_->Update();
    vtkPolyData* samples = source_->GetOutput();

    draped_ = nullptr;
    if (locator_ && samples && samples->GetNumberOfPoints() > 2) {
        draped_ = geometry::crop::surface::closestSurfaceMap(locator_, samples).polyline;
    }
    // Fewer than two draped points make no line, so the mapper then goes back to the spline
    // samples. Either call replaces the mapper's previous input.
    if (draped_ && draped_->GetNumberOfPoints() >= 2) {
        curveMapper_->SetInputData(draped_);
    } else {
        draped_ = nullptr;
        curveMapper_->SetInputConnection(source_->GetOutputPort());
    }
    curveActor_->SetVisibility(true);
}

vtkActor* RegionLoopVisual::curveActor() const
{
    return curveActor_;
}

vtkActor* RegionLoopVisual::hintActor() const
{
    return hintActor_;
}

} // namespace fendral::tools
