#pragma once

#include "core/events/BusSubscriptions.h"
#include "core/tools/ITool.h"
#include "geometry/insoles/FootAlignment.h"
#include "geometry/insoles/FootGeometry.h"
#include "tools/insoles/FootToolDeps.h"

#include <vtkSmartPointer.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class vtkActor;
class vtkPolyData;
class vtkRenderer;
class vtkTransform;

namespace fendral::core {
class CommandManager;
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
class ISceneView;
struct BodyPreview;
} // namespace fendral::mesh

namespace fendral::tools::insoles {

class FootLandmarkStore;

struct InsolesLandmarkHandlerDeps : FootToolDeps {
    FootLandmarkStore* store = nullptr;
};

// The logic behind the insole alignment and measurement steps (tool 63): arms a landmark
// for the next surface pick, places it in the store, advances to the next required one,
// aligns the foot onto the plantar plane, flips it, turns it by a rearfoot angle (with a
// live preview), draws the landmark spheres and, in the measurement step, the measurement
// lines and ankle sections over the foot, and publishes the foot measurements. Mesh changes
// go through one undoable command each; a command the history refuses keeps the store and
// the markers as they were and says so. The sections of one mesh version and frame are
// computed once and shared by the measurements and the overlay.
// GUI thread only; the store, module, view and history must outlive it.
class InsolesLandmarkHandler : public core::ITool {
public:
    explicit InsolesLandmarkHandler(InsolesLandmarkHandlerDeps deps);
    ~InsolesLandmarkHandler() override;
    InsolesLandmarkHandler(const InsolesLandmarkHandler&) = delete;
    InsolesLandmarkHandler& operator=(const InsolesLandmarkHandler&) = delete;

    void activate() override { active_ = true; }
    void deactivate() override { active_ = false; }
    bool isActive() const override { return active_; }

    void subscribeEvents();

    void requestPick(int landmark, bool switchMode);
    void onPointPicked(const core::Vec3& position, std::int64_t cellId);
    void clearLandmarks();
    void onStepActive(bool alignActive, bool measureActive);
    void alignFoot();
    void flipFoot();
    void applyRearfootAngle(double degrees);
    void previewRearfootAngle(double degrees);
    void publishMeasurements();
    void refreshOverlay();

    int pendingLandmark() const { return pendingLandmark_; }
    const std::vector<vtkSmartPointer<vtkActor>>& markerActors() const { return markerActors_; }
    const std::vector<vtkSmartPointer<vtkActor>>& overlayActors() const { return overlayActors_; }
    bool previewShown() const { return previewTransform_ != nullptr; }

private:
    void onLandmarksChanged();
    void publishState(const std::string& text);
    void applyPreviewTransform();
    void clearPreview();
    void render();
    vtkRenderer* renderer() const;
    vtkPolyData* workingPolyData() const;
    // Runs the pose change; false (store, markers and status kept, refusal said) when the
    // history did not record it.
    bool commitPose(const geometry::insoles::Matrix4& motion, double newAngle, const std::string& commandName);
    // The store's frame once the foot is aligned; otherwise says why not and gives none.
    std::optional<geometry::insoles::FootFrame> alignedFrame();
    void resetCameraAndRender();
    const geometry::insoles::FootSlicer& slicerFor(vtkPolyData* mesh, const geometry::insoles::FootFrame& frame);
    // The measurements of these landmarks on the current slicer, computed once for the
    // publication and the overlay of one change.
    geometry::insoles::FootMeasurements measurementsFor(const geometry::insoles::FootLandmarkSet& landmarks,
                                                        const geometry::insoles::FootFrame& frame, vtkPolyData* mesh);

    InsolesLandmarkHandlerDeps deps_;
    core::BusSubscriptions subscriptions_;
    bool active_ = false;
    int pendingLandmark_ = -1;
    bool alignStepActive_ = false;
    bool measureStepActive_ = false;
    bool overlayVisible_ = false;
    bool optionalLandmarksEnabled_ = false;
    vtkSmartPointer<vtkTransform> previewTransform_;
    std::string statusText_;
    std::vector<vtkSmartPointer<vtkActor>> markerActors_;
    std::vector<vtkSmartPointer<vtkActor>> overlayActors_;
    vtkSmartPointer<vtkRenderer> overlayRenderer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    struct SlicerCache {
        const vtkPolyData* mesh = nullptr;
        unsigned long pointsTime = 0;
        geometry::insoles::FootFrame frame;
        std::unique_ptr<geometry::insoles::FootSlicer> slicer;
        std::uint64_t build = 0;
    } slicerCache_;
    struct MeasurementCache {
        bool valid = false;
        const geometry::insoles::FootSlicer* slicer = nullptr;
        std::uint64_t slicerBuild = 0;
        geometry::insoles::FootLandmarkSet landmarks{};
        geometry::insoles::FootMeasurements measurements;
    } measurementCache_;
};

} // namespace fendral::tools::insoles
