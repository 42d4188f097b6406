#pragma once

#include "core/events/BusSubscriptions.h"
#include "core/geometry/Vec3.h"
#include "core/tools/ITool.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <vector>

class vtkActor;
class vtkLookupTable;
class vtkMapper;
class vtkPolyData;
class vtkPolyDataMapper;
class vtkRenderer;

namespace fendral::core {
class CommandManager;
class EventBus;
class ICommand;
class IMainThreadDispatcher;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
class ISceneView;
class Marker;
class MarkerHandler;
class Mesh;
} // namespace fendral::mesh

namespace fendral::tools::crop {
class CropSpline;
} // namespace fendral::tools::crop

namespace fendral::tools::trimlines {
class IMoldTrimLineStrategy;
} // namespace fendral::tools::trimlines

namespace fendral::tools::mold {

// What the mould handler works with: plain pointers that outlive it; any may be null (what
// needs a missing one does nothing).
struct MoldHandlerDeps {
    core::EventBus* bus = nullptr;
    core::CommandManager* commandManager = nullptr;
    mesh::IMeshModule* meshModule = nullptr;
    mesh::ISceneView* sceneView = nullptr;
    core::IMainThreadDispatcher* dispatcher = nullptr;
    // The 3D view's main renderer (null while there is none).
    std::function<vtkRenderer*()> renderer;
    // Tells the view's input which marker is being dragged (-1 none, -100 a landmark).
    std::function<void(std::int32_t)> setGrabbedMarker;
    // One line of the view's information display (empty text removes it).
    std::function<void(const std::string& key, const std::string& html)> setHudInfo;
};

// The mould step (tool 54) of the CNC AFO and lower-extremity flows. The user draws a closed
// loop of markers on the working mesh "default", or has one generated from anatomical landmarks
// picked in order (each pick and move undoable on its own); the loop splits the surface into a
// raised (red) and a kept (blue) region, which the user may swap. Apply raises a snapshot of the
// surface in the background and previews it; the user goes back to the drawing or confirms,
// which installs the raised surface through one undoable command. A result whose request is
// stale, whose mesh changed or whose handler is gone is dropped. The loop's markers live in the
// shared marker handler: markers of other tools found there on activation are set aside and
// given back on deactivation, and only the mould's own history entries are ever removed.
// Driven by bus events; GUI thread only, except the raise itself.
class MoldHandler : public core::ITool {
public:
    static constexpr double kMarkerRadius = 4.0;

    explicit MoldHandler(MoldHandlerDeps deps);
    ~MoldHandler() override;
    MoldHandler(const MoldHandler&) = delete;
    MoldHandler& operator=(const MoldHandler&) = delete;

    void activate() override;
    void deactivate() override;
    void execute() override { }
    bool isActive() const override { return active_; }

    void subscribeEvents();
    void configureForWorkspace(const std::string& name);

    // Loop.
    void onClicked(double x, double y, vtkRenderer* renderer);
    void addLoopPoint(const core::Vec3& point, double radius);
    void updateClosingPreview(double x, double y, vtkRenderer* renderer);
    void onMarkerDrag(std::int32_t id, double x, double y);
    void onMarkerDragEnd(std::int32_t id);
    void clearLoop();
    void clear();
    void setRegionSide(bool otherSide);
    void setParams(double depthMm, double bandMm, int smoothingPasses);
    void recomputeRegions();
    void refreshDepthOverlay(bool reset);
    void paintRegions();

    // Automatic trim lines.
    void setAfoType(int type);
    void generateTrimLine();
    void loadTrimLine(int index);
    void setTrimLineParameters(const std::vector<double>& values);

    // Reference landmarks.
    void startLandmarkPicking();
    // A landmark picked at a surface point, recorded in the history.
    void pickLandmarkAt(const core::Vec3& point);
    void addLandmark(const core::Vec3& p);
    void removeLastLandmark();
    void setLandmarkPosition(int index, const core::Vec3& p);
    std::string landmarkPrompt(int index) const;
    int landmarkAtScreen(double x, double y, vtkRenderer* renderer) const;
    bool tryGrab(double x, double y, vtkRenderer* renderer);
    void undoLandmark();
    void redoLandmark();
    void resetLandmarks();

    // Apply, preview, confirm.
    void applyMold();
    void backToSpline();
    void confirmMold();

    bool loopClosed() const { return loopClosed_; }
    bool previewing() const { return previewing_; }
    bool busy() const { return busy_.load(); }
    bool pickingLandmarks() const { return pickingLandmarks_; }
    bool raiseSeedSide() const { return raiseSeedSide_; }
    const std::vector<core::Vec3>& landmarks() const { return landmarks_; }
    const std::vector<vtkIdType>& seedSideCells() const { return seedSideCells_; }
    const std::vector<vtkIdType>& otherSideCells() const { return otherSideCells_; }
    vtkPolyData* preview() const;
    vtkActor* previewActor() const;
    trimlines::IMoldTrimLineStrategy* strategy() const { return strategy_.get(); }
    crop::CropSpline* spline() const { return spline_.get(); }
    // Waits for a running raise (tests); its result still arrives through the dispatcher.
    void waitForTask();

private:
    struct MoldTask;
    struct SavedMapperState {
        bool saved = false;
        vtkMapper* mapper = nullptr;
        std::string activeScalarsName;
        int scalarVisibility = 0;
        int scalarMode = 0;
        int colorMode = 0;
        int interpolateScalarsBeforeMapping = 0;
        int useLookupTableScalarRange = 0;
        int arrayAccessMode = 0;
        int arrayId = -1;
        std::string arrayName;
        vtkSmartPointer<vtkLookupTable> lookupTable;
        double scalarRange[2] = {0.0, 1.0};
    };
    // Markers of other tools set aside while the mould is active.
    struct SetAsideMarkers {
        std::vector<std::pair<std::int32_t, std::shared_ptr<mesh::Marker>>> markers;
    };

    static void runMoldTask(std::shared_ptr<MoldTask> task);
    void onMoldComputed(vtkSmartPointer<vtkPolyData> result, std::uint64_t meshStamp, int generation);
    void showPreview();
    void hidePreview();
    void setLoopVisible(bool visible);

    bool execute(std::unique_ptr<core::ICommand> command);
    void forgetOwnHistory();
    void setForeignMarkersAside();
    void giveForeignMarkersBack();
    void removeOwnMarkers();

    mesh::Mesh* workingMesh() const;
    vtkPolyData* workingPolyData() const;
    std::uint64_t meshStamp() const;
    // The mesh and the loop the regions were computed for.
    std::uint64_t regionsStamp() const;
    mesh::MarkerHandler* markers() const;
    std::vector<core::Vec3> markerCentres() const;
    vtkRenderer* renderer() const;
    void colourLikeOverlay(vtkPolyDataMapper* mapper, bool withArrayName);
    void saveMapperState(vtkPolyData* polyData, vtkMapper* mapper);
    void restoreDefaultMeshColouring();
    void updateLegend();
    void removeLegend();
    // Whether the surface under the display position lies in front of landmark index.
    bool landmarkHiddenAt(int index, double x, double y, vtkRenderer* renderer) const;
    void createLandmarkSphere(const core::Vec3& p);
    void removeLandmarkSpheres();
    void highlightLoopMarker(std::int32_t id);
    void publishTrimLineReady(bool ok, const std::string& message);
    void hint(const std::string& text, int durationMs);
    void announceLoop();
    void render();

    MoldHandlerDeps deps_;
    core::BusSubscriptions subscriptions_;
    std::unique_ptr<trimlines::IMoldTrimLineStrategy> strategy_;
    bool hasAutoTrimLine_ = false;
    bool isAfoWorkspace_ = false;
    bool pickingLandmarks_ = false;
    std::vector<core::Vec3> landmarks_;
    std::vector<std::vector<core::Vec3>> generatedLines_;
    int nextLineIndex_ = 0;
    std::vector<vtkSmartPointer<vtkActor>> landmarkSpheres_;
    int draggedLandmark_ = -1;
    core::Vec3 dragStart_{0.0, 0.0, 0.0};
    double landmarkRadius_ = 0.0;
    std::unique_ptr<crop::CropSpline> spline_;
    vtkSmartPointer<vtkLookupTable> depthLut_;
    SavedMapperState savedMapper_;
    bool active_ = false;
    bool loopClosed_ = false;
    bool previewing_ = false;
    vtkSmartPointer<vtkPolyData> preview_;
    vtkSmartPointer<vtkActor> previewActor_;
    std::atomic<bool> busy_{false};
    std::future<void> task_;
    int generation_ = 0;
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    double depthMm_ = 5.0;
    double bandMm_ = 8.0;
    int smoothingPasses_ = 8;
    bool raiseSeedSide_ = false;
    std::vector<vtkIdType> seedSideCells_;
    std::vector<vtkIdType> otherSideCells_;
    std::uint64_t regionsComputedFor_ = 0;
    std::int32_t highlightedMarker_ = -1;
    double savedMarkerColour_[3] = {1.0, 1.0, 1.0};
    double savedMarkerOpacity_ = 1.0;
    // The loop and landmark commands this handler recorded, to remove exactly those.
    std::set<const core::ICommand*> ownCommands_;
    SetAsideMarkers setAside_;
    // Reached by the landmark commands while this lives.
    std::shared_ptr<MoldHandler*> self_ = std::make_shared<MoldHandler*>(this);
};

} // namespace fendral::tools::mold
