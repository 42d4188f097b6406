#pragma once

#include "core/events/BusSubscriptions.h"
#include "core/tools/ITool.h"
#include "geometry/splint/GeometryStamp.h"
#include "geometry/splint/PalmarAxis.h"
#include "tools/splint/PalmarMaskOverlay.h"
#include "tools/splint/PalmarSplineHandles.h"
#include "tools/splint/SplintGrowHandler.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <vector>

class vtkActor;
class vtkPolyData;
class vtkStaticPointLocator;

namespace fendral::mesh {
class Mesh;
} // namespace fendral::mesh

namespace fendral::tools::splint {

// The palmar cut of a hand-splint shell: finds the palm side of the working mesh ("default"),
// colours what a band up to the depth keeps, puts handles on the cut boundary for the user to
// drag, previews the cut and commits it as one undoable command.
//
// Three kinds of worker, at most one of each: the palmar distance field (on activation and on
// a flip), the keep field of the handle loop (after every handle edit) and the cut (Preview
// Cut). Each works on a deep copy; its result comes back through the dispatcher and is used
// only while the handler lives, the request is the latest and the mesh's geometry is the one
// it was computed from (colouring the mesh does not count as a change). Edits while a loop
// job runs are served with the newest handles when it returns, also across a loop reset. A
// refused confirm keeps the preview and says why. Depths are millimetres, which is what
// import makes the model's units. The destructor waits for every worker. Without a
// dispatcher the workers run inside the request. GUI thread only.
class PalmarCutHandler : public core::ITool {
public:
    static constexpr double kPalmAngleDeg = 60.0;

    explicit PalmarCutHandler(SplintToolDeps deps);
    ~PalmarCutHandler() override;

    void activate() override;
    void deactivate() override;
    bool isActive() const override { return active_; }

    void subscribeEvents();
    void onDepthPreview(double depthMm, bool flip);
    void applyCut(double depthMm, bool flip);
    void applyDepth(double depthMm);
    void confirmCut();
    void backToSelection();
    bool isDepthFeasible(double depthMm);
    double nearestFeasibleDepth(double depthMm);

    bool fieldReady() const { return fieldReady_; }
    bool previewActive() const { return previewActive_; }
    bool cutBusy() const { return cutBusy_.load(); }
    bool loopTaskRunning() const { return loopTaskRunning_; }
    double depthMm() const { return depthMm_; }
    const std::vector<double>& distanceField() const { return distanceField_; }
    const std::vector<double>& offsetField() const { return offsetField_; }
    const std::vector<double>& keepField() const { return keepField_; }
    const geometry::splint::PalmarAxisEstimate& axis() const { return axis_; }
    PalmarSplineHandles& handles() { return handles_; }
    const PalmarMaskOverlay& maskOverlay() const { return maskOverlay_; }
    vtkPolyData* previewPolyData() const;

private:
    mesh::Mesh* defaultMesh() const;
    vtkPolyData* defaultPolyData() const;
    void startPalmarCut();
    void computeFieldAsync();
    void onFieldComputed(std::vector<double> field, const geometry::splint::GeometryStamp& stamp, int generation);
    void updateMaskPreview(double depthMm);
    void rebuildHandlesFromCutLine();
    void resetLoop();
    void updateLoopKeepField();
    void onLoopKeepFieldComputed(std::vector<double> field, int generation);
    void onCutFinished(vtkSmartPointer<vtkPolyData> result, const geometry::splint::GeometryStamp& stamp);
    void showPreview();
    void clearPreview();
    void ensurePointLocator(vtkPolyData* polyData);
    void releaseField();
    double boundsDiagonal() const;
    void render();
    void publishStatus(bool ok, const std::string& message);
    void publishFinished(bool success, const std::string& message);
    void publishReady(bool ready);
    void publishStarted();
    template <typename Work> void startWorker(std::future<void>& task, Work work);

    SplintToolDeps deps_;
    bool active_ = false;
    geometry::splint::PalmarAxisEstimate axis_;
    bool flip_ = false;
    double depthMm_ = 12.0;
    std::vector<double> distanceField_;
    bool fieldReady_ = false;
    geometry::splint::GeometryStamp fieldStamp_;
    std::vector<double> offsetField_;
    double cutLineDepth_ = -1.0;
    vtkSmartPointer<vtkStaticPointLocator> locator_;
    vtkPolyData* locatorPolyData_ = nullptr;
    vtkMTimeType locatorPointsTime_ = 0;
    PalmarSplineHandles handles_;
    std::vector<double> keepField_;
    PalmarSplineHandles::LoopSnapshot lastGoodLoop_;
    std::vector<double> lastGoodKeepField_;
    std::future<void> loopTask_;
    bool loopTaskRunning_ = false;
    bool loopRecomputePending_ = false;
    int loopGeneration_ = 0;
    bool previewActive_ = false;
    vtkSmartPointer<vtkPolyData> previewPolyData_;
    vtkSmartPointer<vtkActor> previewActor_;
    PalmarMaskOverlay maskOverlay_;
    std::future<void> fieldTask_;
    int fieldGeneration_ = 0;
    bool fieldTaskRunning_ = false;
    bool fieldRecomputePending_ = false;
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    std::atomic<bool> cutBusy_{false};
    std::atomic<bool> cutCancelled_{false};
    std::future<void> cutTask_;
    std::string pendingStatusText_;
    core::BusSubscriptions subscriptions_;
};

} // namespace fendral::tools::splint
