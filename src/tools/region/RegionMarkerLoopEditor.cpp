#include "tools/region/RegionMarkerLoopEditor.h"

#include "core/commands/CommandManager.h"
#include "mesh/Mesh.h"
#include "tools/WorkingMeshExchange.h"
#include "tools/region/RegionLoopCommands.h"
#include "tools/region/RegionMarkerLoop.h"

#include <vtkCellPicker.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

#include <memory>
#include <optional>
#include <utility>

namespace fendral::tools {

RegionMarkerLoopEditor::RegionMarkerLoopEditor(const RegionToolDeps& deps, int markerShape, double markerRadius,
                                               std::string category)
    : deps_(deps)
    , markerRadius_(markerRadius)
    , category_(std::move(category))
    , markers_(deps.eventBus)
{
    markers_.markerShape = markerShape;
    visual_.setClosed(false);
}

void RegionMarkerLoopEditor::attachSurface()
{
    if (mesh::Mesh* working = findWorkingMesh(deps_.meshModule)) {
        visual_.setSurface(working->polyData);
    }
}

std::int32_t RegionMarkerLoopEditor::pickMarker(double x, double y, vtkRenderer* renderer)
{
    return pickRegionMarker(markerPicker_, markers_, x, y, renderer);
}

std::vector<core::Vec3> RegionMarkerLoopEditor::centres() const
{
    return loopMarkerCentres(markers_);
}

void RegionMarkerLoopEditor::press(double x, double y, vtkRenderer* renderer)
{
    const std::int32_t hit = pickMarker(x, y, renderer);
    // A click on the first marker of an open loop closes it, as the page tells the user to;
    // markers are dragged from the others, and from every marker once the loop is closed.
    if (hit >= 1 && !closed_ && deps_.commandManager && markers_.markers.size() >= 3 &&
        hit == markers_.markers.begin()->first) {
        deps_.commandManager->executeCommand(std::make_unique<RegionSelectCloseLoopCommand>(
            &closed_, &markers_, regionToolScene(deps_), &visual_, category_));
        visual_.hideClosingHint();
        renderRegionTool(deps_);
        return;
    }
    if (hit >= 1) {
        beginPaintedMarkerDrag(markers_, hit, drag_);
        renderRegionTool(deps_);
        return;
    }
    core::Vec3 point;
    if (!pickWorkingSurface(deps_, x, y, renderer, point) || !deps_.commandManager) {
        return;
    }
    if (!closed_) {
        visual_.setClosed(false);
    }
    mesh::ISceneView* scene = regionToolScene(deps_);
    const LoopPressAction action = loopPressAction(centres(), closed_, point);
    if (action.kind == LoopPressAction::Close) {
        deps_.commandManager->executeCommand(
            std::make_unique<RegionSelectCloseLoopCommand>(&closed_, &markers_, scene, &visual_, category_));
        visual_.hideClosingHint();
    } else {
        deps_.commandManager->executeCommand(std::make_unique<RegionSelectInsertMarkerCommand>(
            &markers_, scene, &visual_, action.index, point, markerRadius_, category_));
    }
    renderRegionTool(deps_);
}

void RegionMarkerLoopEditor::drag(double x, double y, vtkRenderer* renderer)
{
    if (drag_.id < 1) {
        return;
    }
    core::Vec3 point;
    if (!pickWorkingSurface(deps_, x, y, renderer, point) || !placeRegionMarkerAt(markers_, drag_.id, point)) {
        return;
    }
    attachSurface();
    const std::vector<core::Vec3> now = centres();
    if (now.size() >= 2) {
        vtkNew<vtkPoints> points;
        fillPoints(points, now);
        visual_.rebuild(points);
    }
    renderRegionTool(deps_);
}

void RegionMarkerLoopEditor::release()
{
    if (drag_.id < 1) {
        return;
    }
    const std::int32_t id = drag_.id;
    const core::Vec3 from = drag_.pressPosition;
    if (const std::optional<core::Vec3> to = endPaintedMarkerDrag(markers_, drag_); to && deps_.commandManager) {
        deps_.commandManager->executeCommand(std::make_unique<RegionSelectMoveMarkerCommand>(
            &markers_, regionToolScene(deps_), &visual_, id, from, *to, category_));
    }
    renderRegionTool(deps_);
}

void RegionMarkerLoopEditor::hover(double x, double y, vtkRenderer* renderer)
{
    // Every hover asks for the hint; the view draws again only when it appeared, moved or went.
    bool changed = false;
    if (closed_) {
        changed = visual_.hideClosingHint();
    } else {
        const std::vector<core::Vec3> now = centres();
        core::Vec3 point;
        const bool hit = now.size() >= 3 && pickWorkingSurface(deps_, x, y, renderer, point);
        changed = updateClosingHint(visual_, now, hit ? std::optional<core::Vec3>(point) : std::nullopt);
    }
    if (changed) {
        renderRegionTool(deps_);
    }
}

void RegionMarkerLoopEditor::clear(vtkRenderer* renderer)
{
    removeRegionMarkers(markers_, renderer);
    visual_.reset();
    visual_.setClosed(false);
    closed_ = false;
    drag_.id = -1;
}

} // namespace fendral::tools
