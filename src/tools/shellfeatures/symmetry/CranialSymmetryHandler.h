#pragma once

// The sagittal symmetry editing of the helmet design's cranial step. Switching symmetry on
// captures the mid-sagittal plane of the working mesh "default", keeps the per-vertex
// "cranialSymmetry" array of the head up to date and, while the map is on, draws the head in its
// colours (blue flatter than the mirror image, white even, red fuller, saturating at 5 mm
// either way; the head's own colour is back when the map is off or the step is left), builds the
// reference field (the mirrored start shape, the predicted symmetric head and the start
// shape) that the sand brush and the auto-fill push flattened areas out to. Strokes change
// the mesh in place and enter the history only on commit (one CranialSandStrokeCommand per
// commit); a reset throws uncommitted strokes away. A commit the history refuses keeps the
// strokes uncommitted and says why (HsdSymmetryCommitRefusedEvent).
// Everything runs on the GUI thread inside bus handlers, except the whole-head deviation when
// the handler has a dispatcher: that is computed on a worker from a copy of the mesh and the
// state (announced as a cancellable background task with its progress) and applied only if it
// is the latest request, was not cancelled and the mesh did not change meanwhile; a changed
// mesh is computed again. Until a first deviation arrives the sand brush does nothing.
// Without a dispatcher the deviation runs in the request under a wait cursor (seconds on a
// million-triangle head).

#include "core/events/BusSubscriptions.h"
#include "core/geometry/Vec3.h"
#include "geometry/shellfeatures/CranialSandBrush.h"
#include "geometry/shellfeatures/SymmetryDeviation.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>
#include <vtkWeakPointer.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <vector>

class vtkPolyData;
class vtkRenderer;

namespace fendral::core {
class CommandManager;
class EventBus;
class IMainThreadDispatcher;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
class ISceneView;
} // namespace fendral::mesh

namespace fendral::tools::shellfeatures {

// Plain pointers that outlive the handler, and the 3D view read at the time of use. Without
// the bus nothing is heard or published; without a renderer nothing is picked or rendered;
// without the command manager a commit is refused.
struct CranialSymmetryHandlerDeps {
    core::EventBus* bus = nullptr;
    mesh::IMeshModule* meshModule = nullptr;
    std::function<vtkRenderer*()> mainRenderer;
    std::function<void(int toolId)> setToolMode;
    std::function<mesh::ISceneView*()> sceneView;
    core::CommandManager* commands = nullptr;
    // Brings the whole-head deviation back from its worker; null: computed on the GUI thread.
    core::IMainThreadDispatcher* dispatcher = nullptr;
};

class CranialSymmetryHandler {
public:
    explicit CranialSymmetryHandler(CranialSymmetryHandlerDeps deps);
    // Waits for a deviation still being computed; its result is dropped.
    ~CranialSymmetryHandler();
    CranialSymmetryHandler(const CranialSymmetryHandler&) = delete;
    CranialSymmetryHandler& operator=(const CranialSymmetryHandler&) = delete;

    // Subscribes once for the workspace; later calls do nothing.
    void subscribeToEvents();

    void setEnabled(bool on);
    void setStepActive(bool active);
    void setShapeParams(double sym, double ratio, double local);
    void onLayersChanged();
    void onActiveToolChanged(int toolId);

    void enterSymmetryView();
    void refreshDeviation();
    void captureBaseline();
    // Records every vertex moved since the baseline as one history entry. Returns false when
    // the history refused it; the moves then stay uncommitted over the old baseline.
    bool commitStrokes();
    void resetToBaseline();
    void setSandInteraction(bool on);

    void onPaintStart();
    void onPaintMove(double x, double y);
    void onPaintEnd();
    void autoFill();
    void rebuildBrushCaches();

    bool enabled() const { return sand_.enabled; }
    bool stepActive() const { return sand_.stepActive; }
    bool viewActive() const { return viewActive_; }
    bool uncommitted() const { return sand_.uncommitted; }
    bool painting() const { return sand_.painting; }
    bool deviationRunning() const { return deviationRunning_; }
    const geometry::shellfeatures::SymmetryDeviationState& symmetry() const { return symmetry_; }
    const std::vector<core::Vec3>& baselinePoints() const { return baselinePoints_; }

private:
    vtkPolyData* workingMesh() const;
    vtkRenderer* renderer() const;
    void render();
    void showDeviationColours();
    void announceLayersChanged();
    void computeDeviation(vtkPolyData* mesh);
    void startDeviation();
    void finishDeviation(std::uint64_t generation, bool complete,
                         const std::shared_ptr<geometry::shellfeatures::SymmetryDeviationState>& job,
                         const vtkSmartPointer<vtkPolyData>& snapshot);
    void cancelDeviation();
    geometry::shellfeatures::CranialSandHooks hooks();

    CranialSymmetryHandlerDeps deps_;
    geometry::shellfeatures::SymmetryDeviationState symmetry_;
    geometry::shellfeatures::CranialSandState sand_;
    bool subscribed_ = false;
    bool viewActive_ = false;
    // Set while this handler announces a layer change right after computing the deviation
    // itself, so its own notice does not compute it a second time.
    bool announcingFreshDeviation_ = false;
    std::vector<core::Vec3> baselinePoints_;
    // The deviation on its worker: one at a time; a request meanwhile makes the running one
    // stale and is computed next. The mesh it was copied from, with its modification time.
    bool deviationRunning_ = false;
    bool deviationPending_ = false;
    std::uint64_t deviationGeneration_ = 0;
    vtkWeakPointer<vtkPolyData> deviationMesh_;
    vtkMTimeType deviationMeshTime_ = 0;
    std::shared_ptr<std::atomic<bool>> deviationCancel_ = std::make_shared<std::atomic<bool>>(false);
    std::future<void> deviationTask_;
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    core::BusSubscriptions subscriptions_;
};

} // namespace fendral::tools::shellfeatures
