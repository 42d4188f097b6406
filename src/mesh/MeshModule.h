#pragma once

#include "core/events/BusSubscriptions.h"
#include "core/tools/ToolId.h"
#include "mesh/IMeshModule.h"
#include "mesh/MeshIdentityWatcher.h"
#include "mesh/PickLocators.h"

#include <vtkSmartPointer.h>

#include <memory>

class vtkCellPicker;

namespace fendral::mesh {

// The mesh model of one workspace: creates and owns every handler, answers the picking
// questions of the input router and the viewport tools, places markers on clicks and
// clears the step's markers and rings when the workspace moves to another step.
// The shared picker caches cell locators of large meshes (see PickLocatorCache), so a
// pick costs a ray walk, not a locator build. GUI thread only.
class MeshModule : public IMeshModule {
public:
    // The bus (not owned, may be null: then nothing is published or heard) must outlive
    // the model.
    explicit MeshModule(core::EventBus* bus = nullptr);
    ~MeshModule() override;
    MeshModule(const MeshModule&) = delete;
    MeshModule& operator=(const MeshModule&) = delete;

    MeshHandler* meshHandler() const override { return meshHandler_.get(); }
    MarkerHandler* markerHandler() const override { return markerHandler_.get(); }
    LineHandler* lineHandler() const override { return lineHandler_.get(); }
    PlaneHandler* planeHandler() const override { return planeHandler_.get(); }
    RingHandler* ringHandler() const override { return ringHandler_.get(); }
    AlignRingHandler* alignRingHandler() const override { return alignRingHandler_.get(); }
    HeadMarkerHandler* headMarkerHandler() const override { return headMarkerHandler_.get(); }
    AxesHandler* axesHandler() const override { return axesHandler_.get(); }
    HeadLayerHandler* headLayerHandler() const override { return headLayerHandler_.get(); }
    SideToolAngleToolMarkerHandler* sideToolAngleToolMarkerHandler() const override
    {
        return sideToolAngleToolMarkerHandler_.get();
    }
    SideToolAngleToolLineHandler* sideToolAngleToolLineHandler() const override
    {
        return sideToolAngleToolLineHandler_.get();
    }
    AngleResultVisualizationHandler* angleResultVisualizationHandler() const override
    {
        return angleResultVisualizationHandler_.get();
    }
    MarkerHandler* secondMarkerHandler() const override { return secondMarkerHandler_.get(); }
    SplineMarkerHandler* splineMarkerHandler() const override { return splineMarkerHandler_.get(); }
    AnchorHandler* anchorHandler() const override { return anchorHandler_.get(); }
    MeshIdentityWatcher* meshIdentityWatcher() override { return &identityWatcher_; }

    void createHandlers() override;

    MeshPickResult pickOnMesh(const Mesh* mesh, double x, double y, vtkRenderer* renderer) override;
    MeshPickResult pickMesh(double x, double y, vtkRenderer* renderer) override;
    IndexedPickResult pickMarker(double x, double y, vtkRenderer* renderer) override;
    IndexedPickResult pickAlignRing(double x, double y, vtkRenderer* renderer) override;

    void subscribeToEvents() override;

    // Grabs the spline marker (in "splint_pattern", within 18 pixels) or the marker or
    // ring under the position and announces it; false when nothing was grabbed.
    bool probeMarkerGrab(double x, double y, vtkRenderer* renderer);
    core::ToolId activeTool() const { return activeTool_; }
    const PickLocatorCache& locatorCache() const { return locatorCache_; }

private:
    void onMarkerClick(double x, double y, vtkRenderer* renderer);
    void onInsolesRegionClick(double x, double y, vtkRenderer* renderer);
    void clearStepObjects();
    // Refreshes the locators of every named mesh and picks; false without a renderer.
    bool pickWithSharedPicker(double x, double y, vtkRenderer* renderer);

    core::EventBus* bus_ = nullptr;
    std::shared_ptr<MeshHandler> meshHandler_;
    std::shared_ptr<MarkerHandler> markerHandler_;
    std::shared_ptr<LineHandler> lineHandler_;
    std::shared_ptr<PlaneHandler> planeHandler_;
    std::shared_ptr<RingHandler> ringHandler_;
    std::shared_ptr<HeadMarkerHandler> headMarkerHandler_;
    std::shared_ptr<AxesHandler> axesHandler_;
    std::shared_ptr<HeadLayerHandler> headLayerHandler_;
    std::shared_ptr<AlignRingHandler> alignRingHandler_;
    std::shared_ptr<SideToolAngleToolMarkerHandler> sideToolAngleToolMarkerHandler_;
    std::shared_ptr<SideToolAngleToolLineHandler> sideToolAngleToolLineHandler_;
    std::shared_ptr<AngleResultVisualizationHandler> angleResultVisualizationHandler_;
    std::shared_ptr<MarkerHandler> secondMarkerHandler_;
    std::shared_ptr<SplineMarkerHandler> splineMarkerHandler_;
    std::shared_ptr<AnchorHandler> anchorHandler_;
    core::ToolId activeTool_ = core::ToolNone;
    MeshIdentityWatcher identityWatcher_;
    vtkSmartPointer<vtkCellPicker> sharedPicker_;
    PickLocatorCache locatorCache_;
    core::BusSubscriptions subscriptions_;
};

} // namespace fendral::mesh
