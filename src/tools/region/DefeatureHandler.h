#pragma once

#include "core/events/BusSubscriptions.h"
#include "core/geometry/Vec3.h"
#include "core/tools/ITool.h"
#include "geometry/region/DefeatureFill.h"
#include "tools/region/RegionMarkerLoopEditor.h"
#include "tools/region/RegionToolDeps.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <vector>

class vtkPolyData;
class vtkRenderer;

namespace fendral::tools {

using DefeatureHandlerDeps = RegionToolDeps;

// The defeature tool of the 3D view's toolbar: the user draws a loop of sphere markers
// around a feature of the working mesh "default" (an ear, a bump, a scan artefact) and
// applies; the cells inside the loop are cut away and the hole is closed with a faired patch
// (defeatureRegion), recorded as one undoable ApplyDefeatureCommand. Marker edits are
// undoable (category "defeature_marker"); a successful apply and every clear (the Clear
// button, deactivation) take them out of the history, so an undo after an apply gives back
// the surface, not the loop.
//
// The region and the patch are computed on a worker from a copy of the surface and of the
// marker centres; the loop stays editable meanwhile. A second apply waits for the running
// one. A result is applied on the GUI thread only while the handler lives, when it belongs to
// the latest apply (no clear or deactivation since) and the working surface is still the one
// it was computed from; otherwise it is dropped, with a hint when the surface changed. A
// failed computation, an empty region and a refused command keep the markers and the loop and
// say why in a hint; nothing is ever reported as done that was not. Without a dispatcher the
// computation runs inside the request. Destroying the handler waits for a running
// computation and applies nothing.
class DefeatureHandler : public core::ITool {
public:
    static constexpr double kMarkerRadius = 1.5;
    static constexpr int kContinuity = 2;
    static constexpr const char* kCategory = "defeature_marker";

    // What an apply computes from the copy of the surface and the marker centres; by default
    // the cells inside the loop are defeatured. Runs on the worker.
    using Computation = std::function<geometry::region::DefeatureResult(vtkPolyData*, const std::vector<core::Vec3>&)>;

    explicit DefeatureHandler(DefeatureHandlerDeps deps);
    ~DefeatureHandler() override;

    void setComputation(Computation computation) { computation_ = std::move(computation); }

    void activate() override;
    void deactivate() override;
    bool isActive() const override { return active_; }

    // Once; later calls do nothing.
    void subscribeToEvents();

    void handleApply();
    void clear();

    std::vector<core::Vec3> markerCentres() const { return loop_.centres(); }
    bool loopClosed() const { return loop_.closed(); }
    bool computing() const { return computing_; }
    const mesh::MarkerHandler& markers() const { return loop_.markers(); }
    const RegionLoopVisual& loopVisual() const { return loop_.visual(); }
    std::int32_t draggedId() const { return loop_.draggedId(); }

private:
    // What identifies the working surface a computation started from.
    struct SurfaceStamp {
        const void* polyData = nullptr;
        const void* points = nullptr;
        vtkMTimeType pointsTime = 0;
        vtkMTimeType polysTime = 0;
        vtkIdType pointCount = 0;
        vtkIdType cellCount = 0;
        std::uint64_t replacements = 0;
        bool operator==(const SurfaceStamp& o) const;
    };

    vtkRenderer* renderer() const { return regionToolRenderer(deps_); }
    mesh::ISceneView* scene() const { return regionToolScene(deps_); }
    void render() { renderRegionTool(deps_); }
    SurfaceStamp currentStamp() const;
    void onApplyResult(std::uint64_t request, const SurfaceStamp& stamp,
                       const geometry::region::DefeatureResult& result);
    void hint(const char* key);

    DefeatureHandlerDeps deps_;
    bool subscribed_ = false;
    bool active_ = false;
    RegionMarkerLoopEditor loop_;
    bool computing_ = false;
    // Counts applies, clears and deactivations: only the latest apply's result counts.
    std::uint64_t request_ = 0;
    // Counts the announced replacements of the working surface.
    std::uint64_t surfaceReplacements_ = 0;
    Computation computation_;
    std::future<void> applyTask_;
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    core::BusSubscriptions subscriptions_;
};

} // namespace fendral::tools
