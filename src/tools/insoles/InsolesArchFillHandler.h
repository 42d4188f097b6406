#pragma once

#include "core/events/BusSubscriptions.h"
#include "core/geometry/Vec3.h"
#include "core/tools/ITool.h"
#include "geometry/insoles/ArchFillField.h"
#include "ui/panels/InsolesArchFillParams.h"

#include <vtkSmartPointer.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class vtkActor;
class vtkCellLocator;
class vtkLookupTable;
class vtkPolyData;
class vtkRenderer;
class vtkSphereSource;

namespace fendral::core {
class CommandManager;
class EventBus;
class IMainThreadDispatcher;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
class ISceneView;
} // namespace fendral::mesh

namespace fendral::tools::crop {
class CropSpline;
} // namespace fendral::tools::crop

namespace fendral::tools::insoles {

class FootLandmarkStore;

struct InsolesArchFillHandlerDeps {
    core::EventBus* bus = nullptr;
    core::CommandManager* commandManager = nullptr;
    mesh::IMeshModule* meshModule = nullptr;
    mesh::ISceneView* sceneView = nullptr;
    FootLandmarkStore* store = nullptr;
    // The view's main renderer (clicks and handles are projected with it), or null.
    std::function<vtkRenderer*()> mainRenderer;
    // Hands the selected handle to the view's input router, which then reports its drags.
    std::function<void(std::int32_t)> grabHandle;
    // Brings the baseline's prepared normals and adjacency back to the GUI thread; without one
    // they are prepared inline.
    core::IMainThreadDispatcher* dispatcher = nullptr;
};

struct ArchRegionState {
    bool enabled = false;
    ui::InsolesArchFillParams params;
    std::vector<core::Vec3> boundary; // control points in foot-frame coordinates
};

// The handles shown for one region while its boundary is edited; handle id = region × 1000
// + index.
struct ArchHandleSet {
    int region = 0;
    std::vector<core::Vec3> positions;
    std::vector<vtkSmartPointer<vtkSphereSource>> spheres;
};

// The arch fill step (tool 64): keeps a medial and a lateral region boundary (in foot-frame
// coordinates, so they follow the foot), suggests them from the landmarks, draws them over
// the foot, previews the fill as a colour map and applies it as one undoable command. Every
// fill is computed from the baseline, the surface as it was before any fill, recognised by
// its signature: filling twice does not add up, amount 0 puts the baseline back, and any
// other change of the surface makes that surface the new baseline. A refused apply keeps the
// boundaries and the preview and says it was blocked. While the boundaries are edited, a
// click selects the handle under it or inserts a point on a curve, and a drag slides the
// selected point over the surface; the preview is recomputed once, when the drag ends. The
// normals and adjacency of each baseline are prepared once, off the GUI thread on a copy of
// it: the first preview of a baseline is shown when they arrive, and an apply that comes
// first prepares them itself. GUI thread only; the store, module, view, history and
// dispatcher must outlive it (its destructor waits for a preparation still running).
class InsolesArchFillHandler : public core::ITool {
public:
    explicit InsolesArchFillHandler(InsolesArchFillHandlerDeps deps);
    ~InsolesArchFillHandler() override;
    InsolesArchFillHandler(const InsolesArchFillHandler&) = delete;
    InsolesArchFillHandler& operator=(const InsolesArchFillHandler&) = delete;

    void activate() override { }
    void deactivate() override;
    bool isActive() const override { return stepActive_; }

    void subscribeEvents();

    void setStepActive(bool active);
    void setRegionEnabled(int region, bool enabled);
    void setParams(int region, const ui::InsolesArchFillParams& params);
    void setPreviewShown(bool shown);
    void setBoundaryEditing(bool editing);
    void suggestBoundaries(bool onlyEmpty);
    void clearBoundaries();
    void updatePreview();
    void applyFill();
    // Clicks and drags in display coordinates of the 3D view, as its input router reports them.
    void clickAt(double x, double y);
    void dragHandle(int handle, double x, double y);
    void endHandleDrag();

    const ArchRegionState& region(int index) const { return regions_[static_cast<std::size_t>(index)]; }
    bool previewShown() const { return previewShown_; }
    bool previewVisible() const;
    vtkActor* previewActor() const;
    const std::string& regionMessage() const { return regionMessage_; }
    const std::string& resultMessage() const { return resultMessage_; }
    bool hasAppliedFill();
    vtkPolyData* baselineMesh();
    const std::vector<vtkSmartPointer<vtkActor>>& overlayActors() const { return overlayActors_; }
    const std::vector<ArchHandleSet>& handleSets() const { return handleSets_; }
    int selectedHandle() const { return selectedHandle_; }
    bool boundaryEditing() const { return boundaryEditing_; }

private:
    struct FillInputs {
        geometry::insoles::FootFrame frame;
        vtkPolyData* baseline = nullptr;
        std::vector<geometry::insoles::ArchFillRegionInput> regions;
        std::vector<int> regionIds;
    };
    struct FillRequest {
        geometry::insoles::ArchFillField field;
        std::vector<int> regionIds;
    };

    vtkPolyData* currentMesh() const;
    std::uint64_t currentSignature();
    vtkCellLocator* currentMeshLocator();
    std::vector<core::Vec3> projectedBoundary(int region);
    void syncRegionSpline(int region);
    std::vector<core::Vec3> regionCurvePoints(int region);
    vtkRenderer* renderer() const;
    int pickHandle(double x, double y);
    bool insertBoundaryPoint(double x, double y);
    std::optional<core::Vec3> pickWorkingMeshPoint(double x, double y);
    void addHandles(int region, double radius);
    std::optional<FillInputs> fillInputs();
    FillRequest computeFill(const FillInputs& inputs);
    bool baselineSurfaceReady() const;
    void prepareBaselineSurfaceInBackground(vtkPolyData* baseline);
    void adoptBaselineSurface(std::uint64_t baselineSerial, geometry::insoles::ArchFillSurface surface);
    double amountMm(int region, const std::vector<core::Vec3>& loop, vtkPolyData* baseline, bool cachedOnly);
    void refreshArchHeightFromLandmarks();
    void refreshOverlay();
    void hidePreview();
    void stopBoundaryEditing();
    void publishState();
    void render();

    InsolesArchFillHandlerDeps deps_;
    core::BusSubscriptions subscriptions_;
    std::array<ArchRegionState, 2> regions_;
    bool stepActive_ = false;
    bool boundaryEditing_ = false;
    bool previewShown_ = false;
    bool suppressToolEvent_ = false;
    bool applying_ = false;
    std::string regionMessage_;
    std::string resultMessage_;
    std::array<std::unique_ptr<crop::CropSpline>, 2> curves_;
    std::vector<vtkSmartPointer<vtkActor>> overlayActors_;
    std::vector<ArchHandleSet> handleSets_;
    int selectedHandle_ = -1;
    vtkSmartPointer<vtkActor> previewActor_;
    vtkSmartPointer<vtkLookupTable> previewColours_;
    vtkSmartPointer<vtkPolyData> baseline_;
    // Counts the baselines made; a preparation belongs to the one it was started for.
    std::uint64_t baselineSerial_ = 0;
    std::uint64_t baselineSignature_ = 0;
    std::vector<std::uint64_t> knownSignatures_;
    std::optional<double> medialArchHeight_;

    struct SignatureCache {
        const vtkPolyData* mesh = nullptr;
        unsigned long pointsTime = 0;
        std::uint64_t signature = 0;
    } signatureCache_;
    vtkSmartPointer<vtkCellLocator> baselineLocator_;
    // The baseline's normals and adjacency, kept while it is the same surface.
    geometry::insoles::ArchFillSurface baselineSurface_;
    std::uint64_t baselineSurfaceSerial_ = 0;
    std::uint64_t preparingSerial_ = 0; // the baseline a background preparation runs for, or 0
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::shared_ptr<std::atomic<int>> preparationsRunning_ = std::make_shared<std::atomic<int>>(0);
    vtkSmartPointer<vtkCellLocator> locator_;
    const vtkPolyData* locatorMesh_ = nullptr;
    unsigned long locatorTime_ = 0;
};

} // namespace fendral::tools::insoles
