#pragma once

#include "core/events/BusSubscriptions.h"
#include "core/geometry/Vec3.h"
#include "core/tools/ITool.h"
#include "geometry/region/RegionDeformationStrategy.h"
#include "tools/region/RegionLoopVisual.h"
#include "tools/region/RegionMarkerLoopEditor.h"
#include "tools/region/RegionToolDeps.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>
#include <vtkWeakPointer.h>

#include <cstdint>
#include <memory>
#include <vector>

class vtkActor;
class vtkPolyData;
class vtkRenderer;

namespace fendral::tools {

using RegionSelectHandlerDeps = RegionToolDeps;

// The region selection of the sculpt page: the user outlines an area of the working mesh
// "default" with a loop of cube markers clicked onto it (undoable, category
// "regionselect_marker"), closes the loop by pressing near its first marker, and confirms:
// the cells inside are highlighted and handed to the region deformation strategy (the no-op
// one, so the surface itself never changes here). Markers can be dragged along the surface.
// Nothing is reported to the user; a press that hits neither a marker nor the surface, or a
// confirm without a closed loop of 3 markers, does nothing. Clearing takes the loop's
// commands out of the history with the markers. GUI thread only.
//
// The selection product's region step gathers several regions instead: adding a closed loop's
// region merges its cells into the selected regions, shows them as one highlight, announces
// them (RegionSelectionChangedEvent) and empties the loop for the next one; the export writes
// the selected regions alone. A clear or a new scan drops the loop and the selection.
class RegionSelectHandler : public core::ITool {
public:
    static constexpr double kMarkerRadius = 3.0;
    static constexpr double kHighlightOpacity = 0.55;
    static constexpr const char* kCategory = "regionselect_marker";

    explicit RegionSelectHandler(RegionSelectHandlerDeps deps);
    ~RegionSelectHandler() override;

    void activate() override;
    void deactivate() override { active_ = false; }
    bool isActive() const override { return active_; }

    void subscribeToEvents();

    // Display position (VTK pixels, origin bottom left) in `renderer`.
    void onPress(double x, double y, vtkRenderer* renderer) { loop_.press(x, y, renderer); }
    void onDrag(double x, double y, vtkRenderer* renderer) { loop_.drag(x, y, renderer); }
    void onRelease() { loop_.release(); }
    void onHover(double x, double y, vtkRenderer* renderer) { loop_.hover(x, y, renderer); }
    void confirmRegion();
    void clearLoop();
    // Nothing happens unless the loop is closed with 3 markers and encloses cells.
    void addRegionToSelection();

    // Id of the marker under the display position, or -1.
    std::int32_t pickMarker(double x, double y, vtkRenderer* renderer);
    std::vector<core::Vec3> markerCentres() const;

    bool loopClosed() const { return loop_.closed(); }
    const mesh::MarkerHandler& markers() const { return loop_.markers(); }
    const RegionLoopVisual& visual() const { return loop_.visual(); }
    const std::vector<vtkSmartPointer<vtkActor>>& highlightActors() const { return highlights_; }
    // The cells of the last confirm (empty before one and after a clear).
    const std::vector<vtkIdType>& selectedCells() const { return selectedCells_; }
    std::int32_t draggedId() const { return loop_.draggedId(); }
    // The selected regions: their cells of the working surface (ascending, each once) and how
    // many regions were added. Empty when the working surface is not the one they were
    // selected on.
    std::vector<vtkIdType> selectionCells() const;
    int selectionRegions() const;
    // The selected regions as a surface of their own; null without a selection.
    vtkSmartPointer<vtkPolyData> selectionSurface() const;
    geometry::region::IRegionDeformationStrategy& strategy() { return *strategy_; }
    void setStrategy(std::unique_ptr<geometry::region::IRegionDeformationStrategy> strategy);

private:
    vtkRenderer* renderer() const { return regionToolRenderer(deps_); }
    mesh::ISceneView* scene() const { return regionToolScene(deps_); }
    void render() { renderRegionTool(deps_); }
    void replaceHighlight(const std::vector<vtkIdType>& cells);
    void removeHighlight();
    // Takes the loop's markers and its commands out; the curve stays for the next loop.
    void emptyLoop(vtkRenderer* target);
    bool selectionIsOfWorkingSurface() const;
    void dropSelection();

    RegionSelectHandlerDeps deps_;
    bool active_ = false;
    RegionMarkerLoopEditor loop_;
    std::unique_ptr<geometry::region::IRegionDeformationStrategy> strategy_;
    std::vector<vtkSmartPointer<vtkActor>> highlights_;
    std::vector<vtkIdType> selectedCells_;
    std::vector<vtkIdType> selection_;
    int selectionRegions_ = 0;
    // The surface the selection was made on, and its cell count then.
    vtkWeakPointer<vtkPolyData> selectionSurface_;
    vtkIdType selectionSurfaceCells_ = 0;
    core::BusSubscriptions subscriptions_;
};

} // namespace fendral::tools
