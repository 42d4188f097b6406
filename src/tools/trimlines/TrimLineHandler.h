#pragma once

#include "core/events/BusSubscriptions.h"
#include "core/geometry/Vec3.h"
#include "core/tools/ITool.h"

#include <vtkSmartPointer.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class vtkActor;
class vtkPolyData;
class vtkRenderer;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
class MeshHandler;
} // namespace fendral::mesh

namespace fendral::geometry::trimlines {
class ITrimLineStrategy;
} // namespace fendral::geometry::trimlines

namespace fendral::tools::trimlines {

class IFootLandmarkStore;

// Plain pointers and hooks that outlive the handler; any may be null or empty.
struct TrimLineHandlerDeps {
    core::EventBus* bus = nullptr;
    mesh::IMeshModule* meshModule = nullptr;
    const IFootLandmarkStore* footLandmarks = nullptr;
    // The 3D view's main renderer at the moment of the call (markers go there).
    std::function<vtkRenderer*()> mainRenderer;
    // Draws the view now; empty when there is no render window.
    std::function<void()> render;
    // The input router's current tool mode; empty when there is no input router.
    std::function<int()> currentToolMode;
};

// Turns the product's generated trim line into an editable crop loop. The crop page's
// requests arrive as bus events; the product's strategy computes a closed line on the crop
// target, which goes to the crop as a loop to inject (and a circle to place, when the
// strategy proposes one). Nothing is cut here. For strategies that need picked reference
// points the handler runs the pick (input mode 56) and shows each point as a marker sphere.
// Once the crop commits a cut along the line, the status says so for as long as the cut
// surface stays as the cut left it: clearing the line (the page does on leaving) keeps it.
// GUI thread only, inside bus callbacks; publications are synchronous, in the order loop,
// circle, ready.
class TrimLineHandler : public core::ITool {
public:
    static constexpr double kMarkerRadius = 4.0;
    // The status once the crop committed a cut along the line, while that cut stands.
    static constexpr const char* kCutStatusKey = "crop_lines_status_cut";

    explicit TrimLineHandler(TrimLineHandlerDeps deps);
    ~TrimLineHandler() override;
    TrimLineHandler(const TrimLineHandler&) = delete;
    TrimLineHandler& operator=(const TrimLineHandler&) = delete;

    void subscribeToEvents();
    void generate();

    void activate() override;
    void deactivate() override { active_ = false; }
    void execute() override { }
    bool isActive() const override { return active_; }

    // State, for tests.
    const geometry::trimlines::ITrimLineStrategy* strategy() const { return strategy_.get(); }
    bool linePresent() const { return linePresent_; }
    const std::vector<core::Vec3>& referencePoints() const { return referencePoints_; }
    int pickSlot() const { return pickSlot_; }
    int previousToolMode() const { return previousToolMode_; }
    const std::vector<vtkSmartPointer<vtkActor>>& referenceMarkers() const { return referenceMarkers_; }

    // The ready text for a line made on mesh: inner shell, target shape or scan.
    static std::string readyStatusKeyForMesh(const mesh::MeshHandler* meshes, const vtkPolyData* mesh);

private:
    void selectKind(int kind);
    void requestPick(int slot);
    void takePickedPoint(const core::Vec3& point);
    void toggle();
    void setParameters(const std::vector<double>& values);
    void clear();
    void resetReferences();
    void removeLine();
    // The crop committed a cut of meshName along the line handed to it.
    void takeCommittedCut(const std::string& meshName);
    // The surface cut along the line is still as the cut left it (not undone, not replaced).
    bool cutStands() const;
    void forgetCut();
    void publishReady(bool ok, const std::string& statusKey, int presence);
    void publishReferenceState();
    void clearReferenceMarkers();
    void showReferenceMarker(int slot, const core::Vec3& point);
    vtkPolyData* workingSurface() const;
    void renderView();

    TrimLineHandlerDeps deps_;
    bool subscribed_ = false;
    bool active_ = false;
    std::unique_ptr<geometry::trimlines::ITrimLineStrategy> strategy_;
    bool linePresent_ = false;
    std::vector<core::Vec3> referencePoints_;
    // The surface the crop cut along the line, and its fingerprint just after the cut (0: none).
    std::string cutMeshName_;
    std::uint64_t cutFingerprint_ = 0;
    int pickSlot_ = -1;
    int previousToolMode_ = 0;
    std::vector<vtkSmartPointer<vtkActor>> referenceMarkers_;
    vtkSmartPointer<vtkRenderer> markerRenderer_;
    core::BusSubscriptions subscriptions_;
};

} // namespace fendral::tools::trimlines
