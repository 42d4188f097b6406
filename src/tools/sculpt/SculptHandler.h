#pragma once

#include "core/events/BusSubscriptions.h"
#include "core/tools/ITool.h"
#include "geometry/sculpt/Brush.h"
#include "tools/sculpt/ISculptBrushOwner.h"
#include "tools/sculpt/SculptMaskPainter.h"
#include "geometry/sculpt/SculptSearchIndex.h"
#include "geometry/sculpt/SculptSmoothingService.h"

#include <vtkSmartPointer.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class vtkDataArray;
class vtkPolyData;
class vtkRenderer;

namespace fendral::core {
class CommandManager;
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
class ISceneView;
class Mesh;
} // namespace fendral::mesh

namespace fendral::viewport {
class VtkWidget;
} // namespace fendral::viewport

namespace fendral::geometry::sculpt {
class ISculptingStrategy;
} // namespace fendral::geometry::sculpt

namespace fendral::tools {

// What the sculpt handler works with: plain pointers that outlive it, any may be null (the
// operations that need a missing one do nothing).
struct SculptHandlerDeps {
    viewport::VtkWidget* view = nullptr;
    mesh::ISceneView* sceneView = nullptr;
    mesh::IMeshModule* meshModule = nullptr;
    core::CommandManager* commandManager = nullptr;
    core::EventBus* eventBus = nullptr;
    // The renderer the brush picks on and renders; empty: the view's main renderer.
    std::function<vtkRenderer*()> renderer;
    // Builds the search index on a worker; empty: buildSculptSearchIndex.
    std::function<SculptSearchIndex(vtkPolyData* snapshot, vtkIdType n)> buildIndex;
};

// The sculpt tool: owns the brushes of the sculpt page, paints (Raise, Carve) or smooths
// (Smooth) the working mesh "default" under the mouse while the user drags, and reshapes the
// painted areas in place with the product's strategy when executed.
//
// Each stroke is one SculptPaintCommand (the undo snapshot is taken at stroke start). A stroke
// that starts while the command history is busy or held is refused as a whole: it changes
// nothing and the user is told why. The search structures of the brushes are built once per
// surface on the global thread pool over a snapshot of the points and triangles, debounced by
// 600 ms, with the busy indicator shown meanwhile; a result whose surface changed meanwhile is
// dropped. GUI thread only (except the index build job).
class SculptHandler : public core::ITool, public ISculptBrushOwner {
public:
    // Shared with the index build job and the debounce timers, so it outlives the handler.
    struct Sentinel {
        std::atomic<bool> alive{true};
        std::atomic<std::int64_t> generation{0};
    };

    static constexpr int kDebounceMs = 600;
    // Moves closer than this (Manhattan distance, pixels) to the last processed one are dropped.
    static constexpr int kMinimumMovePixels = 3;

    explicit SculptHandler(SculptHandlerDeps deps);
    ~SculptHandler() override;
    SculptHandler(const SculptHandler&) = delete;
    SculptHandler& operator=(const SculptHandler&) = delete;

    void subscribeToEvents();
    // Product kind (1 insoles, 2 splint, 0 any other) and its sculpting strategy.
    void setProduct(const std::string& productName);
    // Set while the mesh editing controller applies a brush in the background; the end of a
    // busy period rebuilds the index when the tool is active.
    void setBusy(bool busy);
    bool busy() const { return busy_; }

    void refreshMesh();
    void setTargetMesh(mesh::Mesh* mesh) { mesh_ = mesh; }
    mesh::Mesh* targetMesh() const { return mesh_; }
    void updatePaintDisplay();
    void scheduleIndexRebuild();
    void rebuildIndexIfNeeded();
    bool indexBuildInFlight() const { return indexInFlight_; }
    // Whether every search structure is made for this surface as it is now.
    bool indexReadyFor(vtkPolyData* polyData) const;

    // The brush list (owned here) and the active brush's index; the controller edits them.
    std::vector<std::unique_ptr<geometry::sculpt::Brush>>& brushes() { return brushes_; }
    const std::vector<std::unique_ptr<geometry::sculpt::Brush>>& brushes() const { return brushes_; }
    // Throws std::out_of_range("Brush index out of range") for an index outside the list.
    geometry::sculpt::Brush* brushAt(int index) const;
    int activeBrush = 0;
    int productKind() const { return productKind_; }
    const geometry::sculpt::ISculptingStrategy* strategy() const { return strategy_.get(); }

    bool ownsBrush(const geometry::sculpt::Brush* brush) const override;

    void activate() override;
    void deactivate() override;
    void execute() override;
    bool isActive() const override { return active_; }

    // Stroke input, as the viewport publishes it (display pixels).
    void onStrokeStart(bool altHeld);
    void onMouseMove(double x, double y);
    void onStrokeEnd();
    // Lets the stroke's undo entry keep only the points the stroke changed.
    void endStrokeRecord();

private:
    void initDefaultBrushes();
    geometry::sculpt::Brush* activeBrushOrNull() const;
    vtkRenderer* renderer() const;
    void requestFrame();
    void onNewMeshLoaded();
    void onTargetMeshChanged();
    void installIndex(std::int64_t generation, const SculptSearchIndex& index);
    void finishIndexBuild(bool succeeded);
    bool indexFits() const;
    void refuseStroke(const char* reasonKey);

    SculptHandlerDeps deps_;
    std::shared_ptr<Sentinel> sentinel_ = std::make_shared<Sentinel>();
    std::vector<std::unique_ptr<geometry::sculpt::Brush>> brushes_;
    std::unique_ptr<geometry::sculpt::ISculptingStrategy> strategy_;
    SculptMaskPainter painter_;
    SculptSmoothingService smoothing_;
    core::BusSubscriptions subscriptions_;
    mesh::Mesh* mesh_ = nullptr;
    int productKind_ = 0;
    bool active_ = false;
    bool busy_ = false;

    // Stroke state.
    bool strokeOpen_ = false;
    bool moved_ = false;
    bool altStroke_ = false;
    int lastX_ = 0;
    int lastY_ = 0;

    // Index build state: what the running build was taken from.
    bool indexInFlight_ = false;
    std::int64_t debounceCounter_ = 0;
    vtkPolyData* indexSurface_ = nullptr;
    vtkDataArray* indexPointsData_ = nullptr;
    std::uint64_t indexPointsTime_ = 0;
    std::uint64_t indexPolysTime_ = 0;
    vtkIdType indexPointCount_ = 0;
};

} // namespace fendral::tools
