#pragma once

#include "core/events/BusSubscriptions.h"
#include "core/tools/ITool.h"
#include "geometry/brushes/LocalInflateEngine.h"
#include "geometry/brushes/LocalRemeshEngine.h"
#include "geometry/brushes/LocalSmoothEngine.h"
#include "geometry/sculpt/Brush.h"
#include "tools/measure/MeasureToolDeps.h"

#include <vtkSmartPointer.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

class vtkFloatArray;
class vtkPolyData;
class vtkStaticCellLocator;
class vtkStaticPointLocator;

namespace fendral::tools::overlays {
class HeatmapOverlay;
} // namespace fendral::tools::overlays

namespace fendral::tools {

// The stroke frame of the local brushes. A stroke works on a private copy of the working
// surface taken at paint start: each pointer move is picked on the GUI thread, the dab runs
// on one background job at a time against the copy (the newest pointer position waits,
// older ones are dropped), and its result is applied to the displayed surface on the GUI
// thread only while that surface is still the one the stroke started on. Rendering during
// a stroke is throttled; from the first throttled render on, the brush's heat map tints what
// the stroke did (shown until the stroke ends, or fading out after it). The whole stroke is committed as one undo step
// at paint end; when the history refuses it (a background command is running) the surface is put back as it was before
// the stroke.
class LocalBrushStrokeTool : public core::ITool {
public:
    LocalBrushStrokeTool(MeasureToolDeps deps, const char* commandName, float brushSize, double strength);
    ~LocalBrushStrokeTool() override;
    LocalBrushStrokeTool(const LocalBrushStrokeTool&) = delete;
    LocalBrushStrokeTool& operator=(const LocalBrushStrokeTool&) = delete;

    void activate() override;
    void deactivate() override;
    bool isActive() const override { return active_; }

    void onPaintStart();
    void onMouseMove(double x, double y);
    void onPaintEnd();
    // One dab at a surface point, as a pick would give it (tests and scripted strokes).
    void dabAt(const std::array<double, 3>& point);
    void setBrushSize(float size);
    void waitForJob();

    const geometry::sculpt::Brush& brush() const { return brush_; }
    bool painting() const { return painting_; }
    // False once the stroke found the displayed surface changed under it (it then stops).
    bool strokeIntact() const { return strokeIntact_; }
    // The brush's heat map, or null when it has none.
    const overlays::HeatmapOverlay* heatmapOverlay() const { return heatmap(); }

protected:
    // Applies a dab's result to the displayed surface (GUI thread).
    using DabResult = std::function<void(vtkPolyData* displayed)>;

    // Stroke start on the copy and on the displayed surface (GUI thread, no job running).
    virtual void startStroke(vtkPolyData* copy, vtkPolyData* displayed) = 0;
    // One dab on the copy (background job, one at a time).
    virtual DabResult computeDab(vtkPolyData* copy, const std::array<double, 3>& centre) = 0;
    // After the last dab (GUI thread, no job running): a surface to install in place of the
    // displayed one, or null.
    virtual vtkSmartPointer<vtkPolyData> finishStroke(vtkPolyData* displayed) = 0;
    // Deactivation: drop the working arrays of the brush from the displayed surface.
    virtual void releaseSurface(vtkPolyData* displayed) = 0;
    // The brush's heat map and the point array it shows; none by default.
    virtual overlays::HeatmapOverlay* heatmap() const { return nullptr; }
    virtual const char* tintArrayName() const { return ""; }
    // False when a dab rewrites triangles of the displayed surface in place (remeshing).
    virtual bool dabsKeepTriangles() const { return true; }
    // True when the tint fades out after the stroke instead of vanishing at its end.
    virtual bool tintFadesAfterStroke() const { return true; }
    // The value drawn at full colour; by default the largest magnitude in the tint array.
    virtual double tintRangeMax(const vtkFloatArray& values) const;
    void refreshTarget();
    void subscribeCommon(core::EventBus* bus, std::function<void()> onMeshChanged);

    MeasureToolDeps deps_;
    geometry::sculpt::Brush brush_;
    core::BusSubscriptions subscriptions_;

private:
    bool displayedUnchanged() const;
    void tryDispatchWork();
    void dispatch(const std::array<double, 3>& centre);
    void takeResult();
    void applyResult(const DabResult& result);
    void refresh(bool force);
    void commitStroke(vtkSmartPointer<vtkPolyData> finished);
    void updateTint();
    void endTint(bool fade);
    void keepPickLocatorForStroke();
    void releaseStrokePickLocator(vtkPolyData* stroked);

    const char* commandName_;
    bool active_ = false;
    std::atomic<bool> painting_{false};
    bool strokeIntact_ = true;
    mesh::Mesh* target_ = nullptr;
    vtkSmartPointer<vtkPolyData> displayed_;
    unsigned long displayedTime_ = 0;
    vtkSmartPointer<vtkPolyData> copy_;
    vtkSmartPointer<vtkStaticCellLocator> strokePickLocator_;
    std::shared_ptr<mesh::Mesh> before_;
    std::array<int, 2> lastDispatched_{};
    bool hasLastDispatched_ = false;
    std::array<double, 2> pendingPosition_{};
    bool moveQueued_ = false;
    bool jobBusy_ = false;
    std::future<void> job_;
    std::mutex resultMutex_;
    DabResult readyResult_;
    bool hasReadyResult_ = false;
    std::chrono::steady_clock::time_point lastRefresh_{};
    bool refreshedOnce_ = false;
    bool tintShown_ = false;
    std::shared_ptr<std::atomic<bool>> alive_;
};

// Smooths the surface under the brush (size 10 mm, strength 4 = 8 passes per dab).
class SideToolLocalSmoothTool : public LocalBrushStrokeTool {
public:
    explicit SideToolLocalSmoothTool(MeasureToolDeps deps);
    ~SideToolLocalSmoothTool() override;
    void registerEvents();
    void setStrength(double strength) { brush_.strength = strength; }

private:
    void startStroke(vtkPolyData* copy, vtkPolyData* displayed) override;
    DabResult computeDab(vtkPolyData* copy, const std::array<double, 3>& centre) override;
    vtkSmartPointer<vtkPolyData> finishStroke(vtkPolyData* displayed) override;
    void releaseSurface(vtkPolyData* displayed) override;
    overlays::HeatmapOverlay* heatmap() const override;
    const char* tintArrayName() const override { return "localSmoothDisplacement"; }
    bool tintFadesAfterStroke() const override { return false; }

    geometry::brushes::LocalSmoothState state_;
    std::unique_ptr<overlays::HeatmapOverlay> heatmap_;
};

// Re-triangulates the surface under the brush toward a target edge length.
class SideToolLocalRemeshTool : public LocalBrushStrokeTool {
public:
    explicit SideToolLocalRemeshTool(MeasureToolDeps deps);
    ~SideToolLocalRemeshTool() override;
    void registerEvents();
    void setTargetEdgeLength(double length);
    double targetEdgeLength() const { return targetEdgeLength_; }

private:
    void startStroke(vtkPolyData* copy, vtkPolyData* displayed) override;
    DabResult computeDab(vtkPolyData* copy, const std::array<double, 3>& centre) override;
    vtkSmartPointer<vtkPolyData> finishStroke(vtkPolyData* displayed) override;
    void releaseSurface(vtkPolyData* displayed) override;
    overlays::HeatmapOverlay* heatmap() const override;
    const char* tintArrayName() const override { return "localRemeshCoverage"; }
    bool dabsKeepTriangles() const override { return false; }

    geometry::brushes::LocalRemeshState state_;
    std::unique_ptr<overlays::HeatmapOverlay> heatmap_;
    double targetEdgeLength_ = geometry::brushes::kDefaultTargetEdgeLength;
};

// Raises (or, with a negative amount, lowers) the surface under the brush along its normals.
class SideToolLocalInflateTool : public LocalBrushStrokeTool {
public:
    explicit SideToolLocalInflateTool(MeasureToolDeps deps);
    ~SideToolLocalInflateTool() override;
    void registerEvents();
    void setAmount(double amount) { amount_ = amount; }
    void resetMemory();

private:
    void startStroke(vtkPolyData* copy, vtkPolyData* displayed) override;
    DabResult computeDab(vtkPolyData* copy, const std::array<double, 3>& centre) override;
    vtkSmartPointer<vtkPolyData> finishStroke(vtkPolyData* displayed) override;
    void releaseSurface(vtkPolyData* displayed) override;
    overlays::HeatmapOverlay* heatmap() const override;
    const char* tintArrayName() const override { return "localInflateHeight"; }
    // Full colour at the height the brush aims for, so the tint shows how near each point is.
    double tintRangeMax(const vtkFloatArray&) const override { return std::abs(amount_); }

    geometry::brushes::LocalInflateMemory memory_;
    geometry::brushes::PointCells links_;
    vtkSmartPointer<vtkStaticPointLocator> locator_;
    std::unique_ptr<overlays::HeatmapOverlay> heatmap_;
    double amount_ = 1.5;
};

} // namespace fendral::tools
