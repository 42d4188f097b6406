/*
 * Turns a closed loop of markers on the working mesh into a set of cells, and gathers such sets
 * into one selection. Bus events drive it: pointer events go straight to loop_, while confirm, add
 * and clear requests run the methods here. Confirming highlights the region and hands it to the
 * strategy; adding merges it into selection_ and empties the loop for the next one. Both share
 * highlights_, so the later of the two decides what is shown. A selection counts only while the
 * working surface is the one it was made on, which the selection getters check on each call.
 */
#include "tools/region/RegionSelectHandler.h"

#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "geometry/region/RegionCellSelection.h"
#include "geometry/region/RegionCellSurface.h"
#include "mesh/IMeshModule.h"
#include "mesh/Marker.h"
#include "mesh/Mesh.h"
#include "mesh/MeshEvents.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshPickResult.h"
#include "tools/MeshEditEvents.h"
#include "tools/WorkingMeshExchange.h"
#include "tools/region/RegionHighlight.h"
#include "tools/region/RegionLoopCommands.h"
#include "tools/region/RegionMarkerActors.h"
#include "tools/region/RegionMarkerLoop.h"
#include "tools/region/RegionSelectEvents.h"
#include "viewport/InputEvents.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/WorkspaceEvents.h"

#include <vtkActor.h>
#include <vtkCellPicker.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

namespace fendral::tools {

namespace region = geometry::region;

// loop_ is built from the member deps_, because the parameter has already been moved from by then.
RegionSelectHandler::RegionSelectHandler(RegionSelectHandlerDeps deps)
    : deps_(std::move(deps))
    , loop_(deps_, mesh::Marker::kCube, kMarkerRadius, kCategory)
    , strategy_(region::makeRegionDeformationStrategy(0))
{ }

RegionSelectHandler::~RegionSelectHandler() = default;

void RegionSelectHandler::setStrategy(std::unique_ptr<region::IRegionDeformationStrategy> strategy)
{
    // A null strategy is ignored and the current one kept, since confirmRegion calls through
    // strategy_ without a check.
    if (strategy) {
        strategy_ = std::move(strategy);
    }
}

void RegionSelectHandler::activate()
{
    active_ = true;
    loop_.attachSurface();
    if (vtkRenderer* target = renderer()) {
        target->AddActor(loop_.visual().curveActor());
        target->AddActor(loop_.visual().hintActor());
    }
}

void RegionSelectHandler::subscribeToEvents()
{
    // Dropping the earlier subscriptions first keeps a second call from handling each event twice.
    // Without a bus the handler ends up with none.
    subscriptions_.clear();
    core::EventBus* bus = deps_.eventBus;
    if (!bus) {
        return;
    }
    subscriptions_.add(bus, bus->subscribe<viewport::RegionSelectPressEvent>(
                                [this](viewport::RegionSelectPressEvent& e) { loop_.press(e.x, e.y, e.renderer); }));
    subscriptions_.add(bus, bus->subscribe<viewport::RegionSelectDragEvent>(
                                [this](viewport::RegionSelectDragEvent& e) { loop_.drag(e.x, e.y, e.renderer); }));
    subscriptions_.add(bus, bus->subscribe<viewport::RegionSelectReleaseEvent>(
                                [this](viewport::RegionSelectReleaseEvent&) { loop_.release(); }));
    subscriptions_.add(bus, bus->subscribe<viewport::RegionSelectHoverEvent>(
                                [this](viewport::RegionSelectHoverEvent& e) { loop_.hover(e.x, e.y, e.renderer); }));
    subscriptions_.add(bus, bus->subscribe<RegionSelectConfirmRequestedEvent>(
                                [this](RegionSelectConfirmRequestedEvent&) { confirmRegion(); }));
    subscriptions_.add(bus, bus->subscribe<RegionSelectClearRequestedEvent>(
                                [this](RegionSelectClearRequestedEvent&) { clearLoop(); }));
    subscriptions_.add(bus, bus->subscribe<RegionSelectAddRequestedEvent>(
                                [this](RegionSelectAddRequestedEvent&) { addRegionToSelection(); }));
    subscriptions_.add(bus, bus->subscribe<workspace::WorkspaceTeardownEvent>(
                                [this](workspace::WorkspaceTeardownEvent&) { clearLoop(); }));
    // Markers and regions belong to the scan they were drawn on.
    subscriptions_.add(
        bus, bus->subscribe<mesh::DefaultMeshLoadedEvent>([this](mesh::DefaultMeshLoadedEvent&) { clearLoop(); }));
    subscriptions_.add(bus, bus->subscribe<DefaultMeshSurfaceReplacedEvent>([this](DefaultMeshSurfaceReplacedEvent&) {
        // An event that leaves the selection valid changes nothing. With no regions added, a
        // highlight left by confirmRegion also stays.
        if (selectionRegions_ > 0 && !selectionIsOfWorkingSurface()) {
            removeRegionHighlight(highlights_, renderer());
            dropSelection();
            render();
        }
    }));
}

std::int32_t RegionSelectHandler::pickMarker(double x, double y, vtkRenderer* target)
{
    return loop_.pickMarker(x, y, target);
}

std::vector<core::Vec3> RegionSelectHandler::markerCentres() const
{
    return loop_.centres();
}

void RegionSelectHandler::confirmRegion()
{
    const std::vector<core::Vec3> centres = markerCentres();
    mesh::Mesh* working = findWorkingMesh(deps_.meshModule);
    // An open loop, fewer than three markers or a missing mesh makes the request a no-op, so an
    // earlier highlight remains.
    if (!loop_.closed() || centres.size() < 3 || !working || !working->polyData) {
        return;
    }
    auto loop = vtkSmartPointer<vtkPoints>::New();
    // vtkPoints holds floats by default. The type has to be set before filling, because changing
    // it replaces the data array.
    loop->SetDataTypeToDouble();
    fillPoints(loop, centres);
    const std::vector<vtkIdType> cells = region::selectCellsInsideLoop(working->polyData, loop);
    replaceHighlight(cells);
    // Only confirming runs the strategy; addRegionToSelection collects cells without it.
    strategy_->apply(working->polyData, cells);
    render();
}

void RegionSelectHandler::replaceHighlight(const std::vector<vtkIdType>& cells)
{
    selectedCells_ = cells;
    mesh::Mesh* working = findWorkingMesh(deps_.meshModule);
    replaceRegionHighlight(highlights_, renderer(), working ? working->polyData : nullptr, cells, kHighlightOpacity);
}

void RegionSelectHandler::removeHighlight()
{
    removeRegionHighlight(highlights_, renderer());
    selectedCells_.clear();
}

// Empties the markers but leaves highlights and selection alone, so that addRegionToSelection can
// start a new loop while the added regions stay visible.
void RegionSelectHandler::emptyLoop(vtkRenderer* target)
{
    // The loop's commands would otherwise act on markers that are gone.
    if (deps_.commandManager) {
        deps_.commandManager->removeCommandsOfCategory(kCategory);
    }
    loop_.clear(target);
}

void RegionSelectHandler::clearLoop()
{
    vtkRenderer* target = renderer();
    if (target) {
        target->RemoveActor(loop_.visual().curveActor());
        target->RemoveActor(loop_.visual().hintActor());
    }
    emptyLoop(target);
    removeHighlight();
    // Comes after the highlight is gone, so listeners told of the empty selection do not find its
    // actors still held here.
    dropSelection();
    render();
}

void RegionSelectHandler::addRegionToSelection()
{
    const std::vector<core::Vec3> centres = markerCentres();
    mesh::Mesh* working = findWorkingMesh(deps_.meshModule);
    if (!loop_.closed() || centres.size() < 3 || !working || !working->polyData) {
        return;
    }
    vtkPolyData* surface = working->polyData;
    auto loop = vtkSmartPointer<vtkPoints>::New();
    loop->SetDataTypeToDouble();
    fillPoints(loop, centres);
    const std::vector<vtkIdType> cells = region::selectCellsInsideLoop(surface, loop);
    // A loop that encloses no cells is kept with its markers, and neither the count nor the
    // selection changes.
    if (cells.empty()) {
        return;
    }
    std::vector<vtkIdType> merged;
    if (selectionIsOfWorkingSurface()) {
        // set_union needs both inputs in ascending order and keeps shared ids once: {2, 5, 7} with
        // {5, 9} gives {2, 5, 7, 9}, so overlapping regions do not count cells twice.
        std::set_union(selection_.begin(), selection_.end(), cells.begin(), cells.end(), std::back_inserter(merged));
    } else {
        // Cell ids of another surface mean nothing here, so the old selection is replaced. After
        // three regions on the former surface, the increment below makes the count 1, not 4.
        selectionRegions_ = 0;
        merged = cells;
    }
    selection_ = std::move(merged);
    ++selectionRegions_;
    selectionSurface_ = surface;
    // Stored with the pointer so that a surface changed in place to a different cell count is
    // noticed too.
    selectionSurfaceCells_ = surface->GetNumberOfCells();
    vtkRenderer* target = renderer();
    replaceRegionHighlight(highlights_, target, surface, selection_, kHighlightOpacity);
    emptyLoop(target);
    if (deps_.eventBus) {
        // Published after the selection fields are set, so a listener that calls the getters reads
        // the merged result.
        deps_.eventBus->publish(RegionSelectionChangedEvent{selectionRegions_, selection_.size()});
    }
    render();
}

bool RegionSelectHandler::selectionIsOfWorkingSurface() const
{
    mesh::Mesh* working = findWorkingMesh(deps_.meshModule);
    vtkPolyData* surface = working ? working->polyData.GetPointer() : nullptr;
    return surface && selectionSurface_.GetPointer() == surface &&
           surface->GetNumberOfCells() == selectionSurfaceCells_ && !selection_.empty();
}

void RegionSelectHandler::dropSelection()
{
    // Read before the reset, so that clearing an already empty selection publishes nothing.
    const bool had = selectionRegions_ > 0;
    selection_.clear();
    selectionRegions_ = 0;
    selectionSurface_ = nullptr;
    selectionSurfaceCells_ = 0;
    if (had && deps_.eventBus) {
        deps_.eventBus->publish(RegionSelectionChangedEvent{0, 0});
    }
}

std::vector<vtkIdType> RegionSelectHandler::selectionCells() const
{
    // A selection whose surface no longer matches reads as empty, even before dropSelection has
    // run.
    return selectionIsOfWorkingSurface() ? selection_ : std::vector<vtkIdType>{};
}

int RegionSelectHandler::selectionRegions() const
{
    return selectionIsOfWorkingSurface() ? selectionRegions_ : 0;
}

// Gives null when there is no valid selection, so callers must check the result.
vtkSmartPointer<vtkPolyData> RegionSelectHandler::selectionSurface() const
{
    if (!selectionIsOfWorkingSurface()) {
        return nullptr;
    }
    return region::extractCellSurface(selectionSurface_.GetPointer(), selection_);
}

} // namespace fendral::tools
