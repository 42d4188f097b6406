#pragma once

#include "core/events/BusSubscriptions.h"
#include "core/geometry/Vec3.h"
#include "core/tools/ITool.h"
#include "geometry/crop/CropGeometry.h"

#include <QString>

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

class vtkActor;
class vtkLookupTable;
class vtkPolyData;
class vtkPolyDataMapper;
class vtkRenderer;
class vtkStaticCellLocator;

namespace fendral::core {
class ApplyJobGate;
class CommandManager;
class EventBus;
class IMainThreadDispatcher;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
class ISceneView;
class MarkerHandler;
class Mesh;
} // namespace fendral::mesh

namespace fendral::geometry::crop {
class OpenBandPreviewSession;
} // namespace fendral::geometry::crop

namespace fendral::tools {

namespace crop {

class CropSpline;
class ICropCutStrategy;

// What the crop handler works with: plain pointers that outlive it; any may be null (the
// operations needing a missing one do nothing).
struct CropHandlerDeps {
    mesh::IMeshModule* meshModule = nullptr;
    core::EventBus* bus = nullptr;
    mesh::ISceneView* view = nullptr;
    core::CommandManager* commandManager = nullptr;
    core::IMainThreadDispatcher* dispatcher = nullptr;
    core::ApplyJobGate* gate = nullptr;
    // The 3D view's main renderer, for turning pointer positions into rays (circle drags).
    vtkRenderer* renderer = nullptr;
    // Hands the circle's tube (or null) to the view's input, so a press on it drags the circle.
    std::function<void(vtkActor*)> setCircleHandle;
};

// The crop tool. The user draws a line of markers on the scan (closed into a loop or left
// open), presses Apply; the handler cuts a copy of the crop target along the line in the
// background and shows the pieces; the user picks the piece to keep and confirms, and the
// target's surface becomes that piece through one undoable command. A band cut removes a
// strip of a given width along a two-point line and commits at once. Marker edits, loop
// closing, curve drags and injected loops are undoable marker commands. Driven only by bus
// events; answers on the same bus. Background tasks work on deep copies and report through
// the dispatcher while the handler is alive; a result whose mesh changed meanwhile is
// dropped. Commits go through the workspace's apply gate. GUI thread only.
class CropHandler : public core::ITool {
public:
    static constexpr double kMarkerRadius = 4.0;
    static constexpr const char* kGateLabel = "crop_op";

    explicit CropHandler(CropHandlerDeps deps);
    ~CropHandler() override;
    CropHandler(const CropHandler&) = delete;
    CropHandler& operator=(const CropHandler&) = delete;

    void setSpline(CropSpline* spline) { spline_ = spline; }
    void subscribeToEvents();
    void configureForWorkspace(const std::string& workspaceName);

    void handleApply();
    void handleCancel();
    void toggleSelection();
    void handleConfirm();
    void handleBackToSpline();
    void handleNewCrop();
    void activateFromPanel();

    void insertMarkerOnSpline(const core::Vec3& point, double radius);
    void closeLoop();
    void updateClosingPreview(double x, double y, vtkRenderer* renderer);
    void beginSegmentDrag(double x, double y, vtkRenderer* renderer);
    // True when the surface under the display position lies clearly in front of the line
    // point there (the line runs round the far side of the scan).
    bool lineHiddenAt(double x, double y, vtkRenderer* renderer, const core::Vec3& linePoint) const;
    void moveSegmentDrag(double x, double y);
    void endSegmentDrag(bool cancelled);
    void stopSegmentDrag();
    void injectLoop(const std::vector<core::Vec3>& loop);
    void highlightSelectedMarker(std::int32_t markerId);
    // A press and release on the first marker of an open line of three or more, without
    // moving it, closes the loop as a click next to it does: the press grabs the marker,
    // so the click never reaches the insertion.
    void onMarkerDragEnded(std::int32_t markerId);

    void activateBandCut();
    void leaveBandCut();
    void cancelBandCut();
    void setBandWidth(double width);
    void handleBandCutConfirm();
    void onBandMarkersChanged();

    // The circle loop: a planar section of the working mesh ("default") that Apply cuts first,
    // keeping the material on the side opposite the plane's normal.
    void placeCircle(const core::Vec3& centre, const core::Vec3& normal);
    void setCircleAutoEnabled(bool enabled);
    void orientCircle(const core::Vec3& normal);
    void setCircleHeightOffset(double offset);
    void slideCircle(double amount);
    void beginCircleDrag(double x, double y);
    void dragCircle(double x, double y);
    void endCircleDrag();
    void clearCircle();

    bool isLineAlreadyApplied() const;
    void refreshLineConsumed();

    // State, for the page and tests.
    bool applyRunning() const { return applyRunning_.load(); }
    bool selectionActive() const { return selectionActive_; }
    int selectedIndex() const { return selectedIndex_; }
    int pieceCount() const { return static_cast<int>(pieceActors_.size()); }
    vtkPolyData* piece(int index) const;
    bool loopClosed() const { return loopClosed_; }
    bool bandActive() const { return bandActive_; }
    bool bandPreviewShown() const { return bandPreviewShown_; }
    double bandWidth() const { return bandWidth_; }
    bool segmentDragging() const { return segmentDragging_; }
    bool circleActive() const { return circleActive_; }
    const std::vector<core::Vec3>& circlePoints() const { return circlePoints_; }
    double circleOffset() const { return circleOffset_; }
    const core::Vec3& circlePlanePoint() const { return circlePlanePoint_; }
    const core::Vec3& circlePlaneNormal() const { return circlePlaneNormal_; }
    const std::string& meshName() const { return meshName_; }
    const ICropCutStrategy* strategy() const { return strategy_.get(); }
    // Waits for the running background tasks (tests).
    void waitForBackgroundTasks();

    void activate() override { active_ = true; }
    void deactivate() override { active_ = false; }
    void execute() override { }
    bool isActive() const override { return active_; }

private:
    using Pieces = std::vector<vtkSmartPointer<vtkPolyData>>;

    mesh::MarkerHandler* markers() const;
    mesh::Mesh* meshNamed(const std::string& name) const;
    std::string cropTargetName() const;
    vtkPolyData* workingPolyData() const;
    geometry::crop::CropLineSignature computeLineSignature(const std::string& name) const;
    void onApplyCompleted(const Pieces& pieces, vtkMTimeType meshTime);
    void onBandCutCompleted(vtkSmartPointer<vtkPolyData> result, vtkMTimeType meshTime);
    // Progress of a background task, posted to the GUI thread unless cancelled.
    std::function<void(int)> progressSink();
    // Runs the surface replacement through the history; false when it was refused or did nothing.
    bool commitSurface(vtkSmartPointer<vtkPolyData> surface, const std::string& name);
    void reportProgress(int percent);
    void showPieces(const Pieces& pieces);
    double keptShare(int index) const;
    void styleKept(vtkActor* actor);
    void styleRemoved(vtkActor* actor);
    void clearPieceActors();
    void setTargetVisible(bool visible);
    void scheduleBandPreviewBuild();
    void showBandPreview(vtkSmartPointer<vtkPolyData> band, double halfWidth, bool ok);
    void removeBandPreview();
    void publishLineState();
    void rebuildCircleFromPlane();
    void updateCircleActor();
    double circleOffsetLimit(const double bounds[6], const core::Vec3& unitNormal) const;
    vtkStaticCellLocator* updateCellLocator();
    // Moves every circle point to its closest surface point (nothing without a locator).
    void snapCircleToSurface();
    void announceLoopClosed(bool closed);
    void leaveStep();
    void teardown();
    void render();
    void hint(const char* key, int durationMs);

    CropHandlerDeps deps_;
    CropSpline* spline_ = nullptr;
    bool active_ = false;
    std::unique_ptr<ICropCutStrategy> strategy_;
    core::BusSubscriptions subscriptions_;

    std::atomic<bool> applyRunning_{false};
    std::shared_ptr<std::atomic<bool>> cancelRequested_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    std::future<void> applyFuture_;
    std::string meshName_ = "default";
    // The solids around the target that the pieces' preview hid, to be shown again with it.
    std::vector<std::string> hiddenEnclosing_;
    std::vector<vtkSmartPointer<vtkActor>> pieceActors_;
    std::vector<double> pieceAreas_; // each piece's share of the cut surface's area
    int selectedIndex_ = 0;
    bool selectionActive_ = false;
    bool blockedReported_ = false;
    bool loopClosed_ = false;

    bool signatureValid_ = false;
    std::string signatureMeshName_;
    geometry::crop::CropLineSignature signature_;
    bool lineConsumed_ = false;

    bool segmentDragging_ = false;
    bool segmentMoved_ = false;
    double pressDisplay_[2] = {0.0, 0.0};
    core::Vec3 pressWorld_{};
    double pressDepth_ = 0.0;
    vtkSmartPointer<vtkRenderer> dragRenderer_;
    std::int32_t highlightedMarkerId_ = -1;
    core::Vec3 grabbedMarkerCentre_{};
    double savedMarkerColor_[3] = {1.0, 1.0, 1.0};
    double savedMarkerOpacity_ = 1.0;

    vtkSmartPointer<vtkActor> circleActor_;
    std::vector<core::Vec3> circlePoints_;
    core::Vec3 circleNormal_{};
    double circleOffset_ = 0.0;
    double circleBaseOffset_ = 0.0;
    bool circleActive_ = false;
    bool circleAutoEnabled_ = true;
    bool circlePlacePending_ = false;
    core::Vec3 pendingPlaceCentre_{};
    core::Vec3 pendingPlaceNormal_{};
    std::vector<core::Vec3> circleDragSnapshot_;
    core::Vec3 circlePlanePoint_{};
    core::Vec3 circlePlaneNormal_{};
    int circleDragIndex_ = -1;
    bool circleEdited_ = false;
    vtkSmartPointer<vtkStaticCellLocator> cellLocator_;
    vtkPolyData* locatorPolyData_ = nullptr;
    const void* locatorPoints_ = nullptr;
    const void* locatorPolys_ = nullptr;

    bool bandActive_ = false;
    double bandWidth_ = 2.0;
    std::shared_ptr<geometry::crop::OpenBandPreviewSession> bandCache_;
    vtkSmartPointer<vtkActor> bandPreviewActor_;
    vtkSmartPointer<vtkPolyDataMapper> bandPreviewMapper_;
    vtkSmartPointer<vtkLookupTable> bandLookupTable_;
    bool bandPreviewShown_ = false;
    bool bandPreviewBuilding_ = false;
    std::uint64_t bandRequestCounter_ = 0;
    bool bandRebuildPending_ = false;
    std::future<void> previewFuture_;
};

} // namespace crop

} // namespace fendral::tools
