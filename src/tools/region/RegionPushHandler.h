#pragma once

#include "core/events/BusSubscriptions.h"
#include "core/geometry/Vec3.h"
#include "core/tools/ITool.h"
#include "geometry/region/RegionPush.h"
#include "mesh/MarkerHandler.h"
#include "tools/region/RegionLoopVisual.h"
#include "tools/region/RegionToolDeps.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <vector>

class vtkActor;
class vtkCellLocator;
class vtkCellPicker;
class vtkPolyData;
class vtkRenderer;

namespace fendral::tools {

using RegionPushHandlerDeps = RegionToolDeps;

// The insertion index of a new marker at `point` into the open polyline through `centres`:
// before the first when it projects before the nearest (first) segment, after the last when
// beyond the last segment, else between the two ends of the nearest segment (first on ties).
int findLineInsertIndex(const std::vector<core::Vec3>& centres, const core::Vec3& point);

// Presses a dent into the working mesh "default", or pulls a bulge out of it, in three stages:
// a closed loop of sphere markers outlines the region (mode 0), an open line of markers inside
// it gives the ridge (mode 1), and applies preview the push with a depth and a profile on the
// working mesh itself, always from the surface the preview started on. Commit records the
// preview as one undoable ApplyRegionPushCommand; clear puts the unpushed surface back. Marker
// edits are undoable (category "regionpush_marker") and are dropped from the history on
// commit and clear. While a preview is shown, markers can only be dragged, and each moved
// release recomputes region and preview. Requests in the wrong state are ignored. When the
// command manager refuses the commit, the preview and the markers stay for another try and a
// hint says why.
//
// With a dispatcher in its dependencies the push is computed on a worker from the preview's
// starting surface (never the displayed one) and shown on the GUI thread: one push at a time,
// requests arriving meanwhile leave only their newest depth and profile, computed next; a
// commit asked for meanwhile keeps the newest push once it is shown; a clear drops the push
// being computed. Without a dispatcher the push runs inside the request. Everything else runs
// on the GUI thread inside the bus deliveries; destroying the handler waits for a running push.
class RegionPushHandler : public core::ITool {
public:
    static constexpr double kMarkerRadius = 3.0;
    static constexpr double kHighlightOpacity = 0.4;
    static constexpr double kLineWidth = 6.0;
    static constexpr const char* kCategory = "regionpush_marker";

    explicit RegionPushHandler(RegionPushHandlerDeps deps);
    ~RegionPushHandler() override;

    void activate() override;
    void deactivate() override { active_ = false; }
    bool isActive() const override { return active_; }

    void subscribeToEvents();

    // Display position (VTK pixels, origin bottom left) in `renderer`.
    void onPress(double x, double y, vtkRenderer* renderer);
    void onDrag(double x, double y, vtkRenderer* renderer);
    void onRelease();
    void onHover(double x, double y, vtkRenderer* renderer);
    void onSetMode(int mode);
    void onConfirmRegion();
    void onConfirmLine();
    void onApply(double depth, double profile);
    void onCommit();
    void clear(bool restore);

    int mode() const { return mode_; }
    bool loopClosed() const { return loopClosed_; }
    bool regionConfirmed() const { return regionConfirmed_; }
    bool previewActive() const { return previewActive_; }
    bool pushRunning() const { return pushRunning_; }
    const std::vector<vtkIdType>& regionCells() const { return regionCells_; }
    const mesh::MarkerHandler& loopMarkers() const { return loopMarkers_; }
    const mesh::MarkerHandler& lineMarkers() const { return lineMarkers_; }
    const RegionLoopVisual& loopVisual() const { return loopVisual_; }
    const RegionLoopVisual& lineVisual() const { return lineVisual_; }
    const std::vector<vtkSmartPointer<vtkActor>>& highlightActors() const { return highlights_; }
    vtkPolyData* base() const;
    vtkPolyData* preview() const;
    double depth() const { return depth_; }
    double profile() const { return profile_; }

private:
    vtkRenderer* renderer() const { return regionToolRenderer(deps_); }
    mesh::ISceneView* scene() const { return regionToolScene(deps_); }
    void render() { renderRegionTool(deps_); }
    mesh::MarkerHandler& markersOf(int set) { return set == 0 ? loopMarkers_ : lineMarkers_; }
    RegionLoopVisual& visualOf(int set) { return set == 0 ? loopVisual_ : lineVisual_; }
    bool startDrag(int set, double x, double y, vtkRenderer* renderer);
    void insertMarker(int set, int index, const core::Vec3& point);
    void computeRegion();
    std::vector<geometry::region::PolylinePoint> markerCentresOnBase(const mesh::MarkerHandler& markers) const;
    void refreshVisual(const mesh::MarkerHandler& markers, RegionLoopVisual& visual);
    void attachSurface();
    void showOnWorkingMesh(vtkPolyData* surface);
    struct MarkerOnSurface {
        int set = 0;
        std::int32_t id = 0;
        core::Vec3 centre{};
    };
    std::vector<MarkerOnSurface> markersOnSurface();
    void pushFromBase();
    void finishPush(std::uint64_t generation, const vtkSmartPointer<vtkPolyData>& surface,
                    std::vector<MarkerOnSurface> markers, std::vector<std::optional<core::Vec3>> snapped);
    void showPush(const vtkSmartPointer<vtkPolyData>& surface, std::vector<MarkerOnSurface> markers,
                  std::vector<std::optional<core::Vec3>> snapped);
    void replaceHighlight(const std::vector<vtkIdType>& cells);
    void removeHighlight();

    RegionPushHandlerDeps deps_;
    bool active_ = false;
    int mode_ = 0;
    bool loopClosed_ = false;
    bool regionConfirmed_ = false;
    std::vector<vtkIdType> regionCells_;
    mesh::MarkerHandler loopMarkers_;
    mesh::MarkerHandler lineMarkers_;
    RegionLoopVisual loopVisual_;
    RegionLoopVisual lineVisual_;
    std::int32_t draggedId_ = -1;
    int draggedSet_ = -1;
    core::Vec3 pressPosition_{0.0, 0.0, 0.0};
    bool previewActive_ = false;
    double depth_ = 0.0;
    double profile_ = 1.0;
    vtkSmartPointer<vtkPolyData> base_;
    vtkSmartPointer<vtkCellLocator> baseLocator_;
    vtkSmartPointer<vtkPolyData> preview_;
    std::vector<vtkSmartPointer<vtkActor>> highlights_;
    vtkSmartPointer<vtkCellPicker> markerPicker_;
    bool pushRunning_ = false;
    bool pushPending_ = false;
    bool commitWhenShown_ = false;
    std::uint64_t pushGeneration_ = 0;
    std::future<void> pushTask_;
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    core::BusSubscriptions subscriptions_;
};

} // namespace fendral::tools
