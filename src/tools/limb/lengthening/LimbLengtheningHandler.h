#pragma once

#include "core/events/BusSubscriptions.h"
#include "core/tools/ITool.h"
#include "geometry/limb/LimbLengthening.h"
#include "mesh/commands/ILimbLengtheningHandler.h"
#include "tools/limb/lengthening/LimbLengtheningVisuals.h"
#include "viewport/MagneticSnap.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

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
class Mesh;
} // namespace fendral::mesh

namespace fendral::viewport {
class CustomInteractorStyle;
class TranslationDistanceOverlay;
} // namespace fendral::viewport

namespace fendral::tools::limb {

// What the limb lengthening handler works with: plain pointers that outlive it; any may be
// null (no view: no arrows and no read-out).
struct LimbLengtheningHandlerDeps {
    core::EventBus* bus = nullptr;
    mesh::IMeshModule* meshModule = nullptr;
    mesh::ISceneView* scene = nullptr;
    core::CommandManager* commandManager = nullptr;
    std::function<vtkRenderer*()> renderer;
    std::function<viewport::CustomInteractorStyle*()> interactorStyle;
    // Where a surface prepared on a worker comes back to; null prepares on the calling thread.
    core::IMainThreadDispatcher* dispatcher = nullptr;
};

// The limb lengthening step ("limb_lengthening", tool 42). While the step is shown it keeps
// a live preview of the working mesh "default" cut at a height and lengthened below it (the
// working mesh is hidden behind it), with the cut plate and two arrows that drag the plate
// in 5 mm snapped steps. Apply commits exactly the previewed surface through one undoable
// ApplyLimbLengtheningCommand; applies add up. The preview belongs to the surface it was
// built from: any change of the working mesh rebuilds it, and an apply that finds the mesh
// changed since rebuilds the preview and commits nothing. The first preview of a surface
// prepares it (triangles, normals, the one-shell check: most of a second on a 1M-triangle
// scan) on a worker of the global thread pool from a copy taken on the GUI thread; meanwhile
// the working mesh stays visible, slider values are only remembered, and an apply is refused
// with a status. The answer is applied on the GUI thread only while the handler lives, the
// request is the latest and the mesh is the one it was copied from; a slider value that came
// meanwhile supersedes the one the worker built for (its preview is never shown). Later steps
// cut and bridge the prepared surface on the GUI thread inside the bus deliveries. Without a
// dispatcher everything runs synchronously.
class LimbLengtheningHandler : public core::ITool, public mesh::ILimbLengtheningHandler {
public:
    explicit LimbLengtheningHandler(LimbLengtheningHandlerDeps deps);
    ~LimbLengtheningHandler() override;
    LimbLengtheningHandler(const LimbLengtheningHandler&) = delete;
    LimbLengtheningHandler& operator=(const LimbLengtheningHandler&) = delete;

    // Registering again replaces the earlier subscriptions.
    void subscribeToEvents();

    void activate() override;
    void deactivate() override;
    void execute() override;
    bool isActive() const override { return active_; }

    void refreshAfterApply() override;

    // State, for tests and the page.
    double zMin() const { return zMin_; }
    double zMax() const { return zMax_; }
    double cutHeight() const { return cutHeight_; }
    double baseCutHeight() const { return baseCutHeight_; }
    double amount() const { return amount_; }
    bool suspended() const { return suspended_; }
    const LimbLengtheningPreview& preview() const { return preview_; }
    const LimbLengtheningArrowGizmo& arrows() const { return arrows_; }
    const viewport::TranslationDistanceOverlay* readout() const { return overlay_.get(); }
    bool preparing() const { return preparing_; }
    // Blocks until no preparation runs on a worker (its answer may still wait for the GUI thread).
    void waitForPreparation() const;

private:
    mesh::Mesh* scan() const;
    void publishRange();
    void setCutHeight(double heightAboveLowest);
    void setAmount(double amount);
    void rebuildPreview();
    void prepareOnWorker(vtkPolyData* surface);
    void adoptPreparation(std::uint64_t request, vtkPolyData* surface, vtkMTimeType revision, double a, double b,
                          vtkSmartPointer<vtkPolyData> prepared, geometry::limb::LengtheningCut cut,
                          vtkSmartPointer<vtkPolyData> preview);
    void showPreparedPreview(vtkPolyData* surface);
    void refreshArrows();
    void setSuspended(bool suspended);
    void beginArrowDrag();
    void dragBy(double deltaMm);
    void endArrowDrag();
    void reset();
    void onWorkingMeshChanged();
    void hideReadout(bool detach);
    void setWorkingMeshVisible(bool visible);
    void setRouterArrows(bool shown);
    void finishApply(bool applied, const std::string& statusKey);
    void render();
    void announceSurfaceReplaced();

    LimbLengtheningHandlerDeps deps_;
    LimbLengtheningPreview preview_;
    LimbLengtheningArrowGizmo arrows_;
    std::unique_ptr<viewport::TranslationDistanceOverlay> overlay_;
    viewport::MagneticSnap snap_{5.0, 0.6, 1.2, 0.5};
    double baseCutHeight_ = 0.0;
    double dragStartOffset_ = 0.0;
    double dragAccumulated_ = 0.0;
    double dragLastOffset_ = 0.0;
    bool dragging_ = false;
    bool suspended_ = false;
    bool active_ = false;
    double zMin_ = 0.0;
    double zMax_ = 0.0;
    double cutHeight_ = 0.0;
    double amount_ = 5.0;
    // The surface the preview was built from and its revision at that time.
    vtkPolyData* previewSource_ = nullptr;
    vtkMTimeType previewRevision_ = 0;
    // The working mesh triangulated with normals, kept while the mesh does not change, so a
    // slider step only cuts and bridges.
    vtkSmartPointer<vtkPolyData> prepared_;
    vtkPolyData* preparedFor_ = nullptr;
    vtkMTimeType preparedRevision_ = 0;
    // The last cut of prepared_, kept so a change of the amount alone only moves and bridges.
    geometry::limb::LengtheningCut cut_;
    // The preparation on a worker: its request number (a later request, or none, drops the
    // answer), whether one runs, how many workers are still busy.
    std::uint64_t preparationRequest_ = 0;
    bool preparing_ = false;
    vtkPolyData* preparingFor_ = nullptr;
    vtkMTimeType preparingRevision_ = 0;
    // Cleared first thing in the destructor: a worker that starts after it skips the work, and
    // an answer that runs after it is dropped.
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    std::shared_ptr<std::atomic<int>> workersRunning_ = std::make_shared<std::atomic<int>>(0);
    core::BusSubscriptions subscriptions_;
};

} // namespace fendral::tools::limb
