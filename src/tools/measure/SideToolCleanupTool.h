#pragma once

#include "core/events/BusSubscriptions.h"
#include "core/tools/ITool.h"
#include "geometry/measure/LassoSelection.h"
#include "tools/measure/MeasureToolDeps.h"

#include <vtkSmartPointer.h>

#include <functional>
#include <vector>

class vtkActor2D;
class vtkPolyData;
class vtkPolyDataMapper2D;

namespace fendral::tools {

// The lasso clean-up of the 3D view: a lasso drawn on the screen (a red line) removes every
// triangle of the working mesh that has a corner inside it when the button is released,
// front and back alike, as one undoable step.
class SideToolCleanupTool : public core::ITool {
public:
    explicit SideToolCleanupTool(MeasureToolDeps deps);
    ~SideToolCleanupTool() override;
    SideToolCleanupTool(const SideToolCleanupTool&) = delete;
    SideToolCleanupTool& operator=(const SideToolCleanupTool&) = delete;

    void registerEvents();
    void activate() override;
    void deactivate() override;
    bool isActive() const override { return active_; }

    void onLassoStarted(double x, double y);
    void onLassoUpdated(double x, double y);
    void onLassoFinished();

    // Called after each clean-up, its undo and its redo, after DefaultMeshSurfaceReplacedEvent.
    std::function<void()> onCleanupApplied;
    const std::vector<geometry::measure::DisplayPoint2>& lassoPoints() const { return lassoPoints_; }

private:
    void refreshLine(bool closed);
    void applyCleanup();

    MeasureToolDeps deps_;
    bool active_ = false;
    bool drawing_ = false;
    std::vector<geometry::measure::DisplayPoint2> lassoPoints_;
    vtkSmartPointer<vtkPolyData> lassoPolyData_;
    vtkSmartPointer<vtkActor2D> lassoActor_;
    vtkSmartPointer<vtkPolyDataMapper2D> lassoMapper_;
    core::BusSubscriptions subscriptions_;
};

} // namespace fendral::tools
