#include "tools/region/RegionPushHandler.h"

#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "core/threading/IMainThreadDispatcher.h"
#include "geometry/region/RegionCellSelection.h"
#include "mesh/IMeshModule.h"
#include "mesh/Marker.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshPickResult.h"
#include "tools/WorkingMeshExchange.h"
#include "tools/region/ApplyRegionPushCommand.h"
#include "tools/region/RegionHighlight.h"
#include "tools/region/RegionLoopCommands.h"
#include "tools/region/RegionMarkerActors.h"
#include "tools/region/RegionMarkerLoop.h"
#include "tools/region/RegionPushEvents.h"
#include "ui/UiEvents.h"
#include "viewport/InputEvents.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/WorkspaceEvents.h"

#include <vtkActor.h>
#include <vtkCellLocator.h>
#include <vtkCellPicker.h>
#include <vtkGenericCell.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <cmath>
#include <future>
#include <limits>
#include <optional>
#include <utility>

namespace fendral::tools {

namespace region = geometry::region;

namespace {

constexpr int kLoopSet = 0;
constexpr int kLineSet = 1;
constexpr int kPushHintMs = 4500;

// The closest point of `surface` to every centre; no value where the surface has no cell.
// Builds its own locator, so any thread may call it with a surface it alone uses.
std::vector<std::optional<core::Vec3>> closestSurfacePoints(vtkPolyData* surface,
                                                            const std::vector<core::Vec3>& centres)
{
    std::vector<std::optional<core::Vec3>> closest(centres.size());
    if (!surface || surface->GetNumberOfCells() == 0) {
        return closest;
    }
    vtkNew<vtkCellLocator> locator;
    locator->SetDataSet(surface);
    locator->BuildLocator();
    vtkNew<vtkGenericCell> cell;
    for (std::size_t i = 0; i < centres.size(); ++i) {
        double centre[3] = {centres[i][0], centres[i][1], centres[i][2]};
        core::Vec3 point;
        vtkIdType cellId = -1;
        int subId = 0;
        double distance2 = 0.0;
        locator->FindClosestPoint(centre, point.data(), cell, cellId, subId, distance2);
        if (cellId >= 0) {
            closest[i] = point;
        }
    }
    return closest;
}

} // namespace

int findLineInsertIndex(const std::vector<core::Vec3>& centres, const core::Vec3& point)
{
    const int count = static_cast<int>(centres.size());
    if (count < 2) {
        return count;
    }
    int nearest = 0;
    double nearestParameter = 0.0;
    double nearestDistance = std::numeric_limits<double>::infinity();
    for (int i = 0; i + 1 < count; ++i) {
        const core::Vec3& a = centres[i];
        const core::Vec3& b = centres[i + 1];
        const double ab[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double lengthSquared = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
        double s = 0.0;
        if (lengthSquared > 0.0) {
            s = ((point[0] - a[0]) * ab[0] + (point[1] - a[1]) * ab[1] + (point[2] - a[2]) * ab[2]) / lengthSquared;
            s = s < 0.0 ? 0.0 : (s > 1.0 ? 1.0 : s);
        }
        double distance = 0.0;
        for (int k = 0; k < 3; ++k) {
            const double d = point[k] - (a[k] + s * ab[k]);
            distance += d * d;
        }
        if (distance < nearestDistance) {
            nearestDistance = distance;
            nearest = i;
            nearestParameter = s;
        }
    }
    if (nearest == 0 && nearestParameter <= 0.0) {
        return 0;
    }
    if (nearest == count - 2 && nearestParameter >= 1.0) {
        return count;
    }
    return nearest + 1;
}

RegionPushHandler::RegionPushHandler(RegionPushHandlerDeps deps)
    : deps_(std::move(deps))
    , loopMarkers_(deps_.eventBus)
    , lineMarkers_(deps_.eventBus)
{
    loopMarkers_.markerShape = mesh::Marker::kSphere;
    lineMarkers_.markerShape = mesh::Marker::kSphere;
    loopVisual_.setClosed(false);
    lineVisual_.setClosed(false);
}

RegionPushHandler::~RegionPushHandler()
{
    alive_->store(false);
    if (pushTask_.valid()) {
        pushTask_.wait();
    }
}

vtkPolyData* RegionPushHandler::base() const
{
    return base_;
}

vtkPolyData* RegionPushHandler::preview() const
{
    return preview_;
}

void RegionPushHandler::activate()
{
    active_ = true;
    if (vtkRenderer* target = renderer()) {
        target->AddActor(loopVisual_.curveActor());
        target->AddActor(loopVisual_.hintActor());
        target->AddActor(lineVisual_.curveActor());
    }
    attachSurface();
}

void RegionPushHandler::subscribeToEvents()
{
    subscriptions_.clear();
    core::EventBus* bus = deps_.eventBus;
    if (!bus) {
        return;
    }
    subscriptions_.add(bus, bus->subscribe<viewport::RegionPushPressEvent>(
                                [this](viewport::RegionPushPressEvent& e) { onPress(e.x, e.y, e.renderer); }));
    subscriptions_.add(bus, bus->subscribe<viewport::RegionPushDragEvent>(
                                [this](viewport::RegionPushDragEvent& e) { onDrag(e.x, e.y, e.renderer); }));
    subscriptions_.add(bus, bus->subscribe<viewport::RegionPushReleaseEvent>(
                                [this](viewport::RegionPushReleaseEvent&) { onRelease(); }));
    subscriptions_.add(bus, bus->subscribe<viewport::RegionPushHoverEvent>(
                                [this](viewport::RegionPushHoverEvent& e) { onHover(e.x, e.y, e.renderer); }));
    subscriptions_.add(
        bus, bus->subscribe<RegionPushSetModeEvent>([this](RegionPushSetModeEvent& e) { onSetMode(e.mode); }));
    subscriptions_.add(bus, bus->subscribe<RegionPushConfirmRegionEvent>(
                                [this](RegionPushConfirmRegionEvent&) { onConfirmRegion(); }));
    subscriptions_.add(
        bus, bus->subscribe<RegionPushConfirmLineEvent>([this](RegionPushConfirmLineEvent&) { onConfirmLine(); }));
    subscriptions_.add(
        bus, bus->subscribe<RegionPushApplyEvent>([this](RegionPushApplyEvent& e) { onApply(e.depth, e.profile); }));
    subscriptions_.add(bus, bus->subscribe<RegionPushCommitEvent>([this](RegionPushCommitEvent&) { onCommit(); }));
    subscriptions_.add(bus, bus->subscribe<RegionPushClearEvent>([this](RegionPushClearEvent&) { clear(true); }));
    subscriptions_.add(bus, bus->subscribe<workspace::WorkspaceTeardownEvent>(
                                [this](workspace::WorkspaceTeardownEvent&) { clear(true); }));
}

void RegionPushHandler::onSetMode(int mode)
{
    if (mode == 1 && !regionConfirmed_) {
        return;
    }
    mode_ = mode;
    render();
}

bool RegionPushHandler::startDrag(int set, double x, double y, vtkRenderer* target)
{
    const std::int32_t hit = pickRegionMarker(markerPicker_, markersOf(set), x, y, target);
    vtkActor* actor = hit >= 1 ? regionMarkerActor(markersOf(set), hit) : nullptr;
    if (!actor) {
        return false;
    }
    draggedId_ = hit;
    draggedSet_ = set;
    const double* position = actor->GetPosition();
    pressPosition_ = {position[0], position[1], position[2]};
    return true;
}

void RegionPushHandler::insertMarker(int set, int index, const core::Vec3& point)
{
    deps_.commandManager->executeCommand(std::make_unique<RegionSelectInsertMarkerCommand>(
        &markersOf(set), scene(), &visualOf(set), index, point, kMarkerRadius, kCategory));
}

void RegionPushHandler::onPress(double x, double y, vtkRenderer* target)
{
    if (previewActive_) {
        if (!startDrag(kLoopSet, x, y, target)) {
            startDrag(kLineSet, x, y, target);
        }
        return;
    }
    if (startDrag(mode_ == 0 ? kLoopSet : kLineSet, x, y, target)) {
        return;
    }
    core::Vec3 point;
    if (!pickWorkingSurface(deps_, x, y, target, point) || !deps_.commandManager) {
        return;
    }
    if (mode_ != 0) {
        if (!regionConfirmed_) {
            return;
        }
        insertMarker(kLineSet, findLineInsertIndex(loopMarkerCentres(lineMarkers_), point), point);
        render();
        return;
    }
    const LoopPressAction action = loopPressAction(loopMarkerCentres(loopMarkers_), loopClosed_, point);
    if (action.kind == LoopPressAction::Close) {
        deps_.commandManager->executeCommand(std::make_unique<RegionSelectCloseLoopCommand>(
            &loopClosed_, &loopMarkers_, scene(), &loopVisual_, kCategory));
        loopVisual_.hideClosingHint();
    } else {
        insertMarker(kLoopSet, action.index, point);
    }
    render();
}

void RegionPushHandler::onDrag(double x, double y, vtkRenderer* target)
{
    if (draggedId_ < 1) {
        return;
    }
    mesh::MarkerHandler& markers = markersOf(draggedSet_);
    core::Vec3 point;
    if (pickWorkingSurface(deps_, x, y, target, point)) {
        placeRegionMarkerAt(markers, draggedId_, point);
    }
    refreshVisual(markers, visualOf(draggedSet_));
    render();
}

void RegionPushHandler::onRelease()
{
    const std::int32_t id = draggedId_;
    const int set = draggedSet_;
    draggedId_ = -1;
    draggedSet_ = -1;
    vtkActor* actor = id >= 1 ? regionMarkerActor(markersOf(set), id) : nullptr;
    if (!actor) {
        return;
    }
    const double* now = actor->GetPosition();
    const core::Vec3 to{now[0], now[1], now[2]};
    bool moved = false;
    for (int k = 0; k < 3; ++k) {
        moved = moved || std::abs(to[k] - pressPosition_[k]) > 1e-9;
    }
    if (!moved) {
        return;
    }
    if (previewActive_) {
        if (base_) {
            computeRegion();
            if (!regionCells_.empty()) {
                pushFromBase();
            }
        }
        return;
    }
    if (deps_.commandManager) {
        deps_.commandManager->executeCommand(std::make_unique<RegionSelectMoveMarkerCommand>(
            &markersOf(set), scene(), &visualOf(set), id, pressPosition_, to, kCategory));
    }
}

void RegionPushHandler::onHover(double x, double y, vtkRenderer* target)
{
    // Every hover asks for the hint; the view draws again only when it appeared, moved or went.
    bool changed = false;
    if (mode_ != 0 || loopClosed_) {
        changed = loopVisual_.hideClosingHint();
    } else {
        const std::vector<core::Vec3> centres = loopMarkerCentres(loopMarkers_);
        core::Vec3 point;
        const bool hit = centres.size() >= 3 && pickWorkingSurface(deps_, x, y, target, point);
        changed = updateClosingHint(loopVisual_, centres, hit ? std::optional<core::Vec3>(point) : std::nullopt);
    }
    if (changed) {
        render();
    }
}

void RegionPushHandler::onConfirmRegion()
{
    if (mode_ != 0 || loopMarkers_.markers.size() < 3) {
        return;
    }
    if (!loopClosed_) {
        loopClosed_ = true;
        loopVisual_.setClosed(true);
        loopVisual_.hideClosingHint();
        refreshVisual(loopMarkers_, loopVisual_);
    }
    computeRegion();
    if (!regionCells_.empty()) {
        regionConfirmed_ = true;
        mode_ = 1;
    }
    render();
}

void RegionPushHandler::onConfirmLine()
{
    if (regionConfirmed_) {
        render();
    }
}

void RegionPushHandler::computeRegion()
{
    const std::vector<core::Vec3> centres = loopMarkerCentres(loopMarkers_);
    mesh::Mesh* working = findWorkingMesh(deps_.meshModule);
    if (centres.size() < 3 || !working || !working->polyData) {
        return;
    }
    vtkNew<vtkPoints> loop;
    loop->SetDataTypeToDouble();
    fillPoints(loop, centres);
    replaceHighlight(region::selectCellsInsideLoop(working->polyData, loop));
}

void RegionPushHandler::onApply(double depth, double profile)
{
    mesh::Mesh* working = findWorkingMesh(deps_.meshModule);
    if (!regionConfirmed_ || regionCells_.empty() || !working || !working->polyData) {
        return;
    }
    depth_ = depth;
    profile_ = profile;
    if (!previewActive_) {
        base_ = vtkSmartPointer<vtkPolyData>::New();
        base_->DeepCopy(working->polyData);
        baseLocator_ = vtkSmartPointer<vtkCellLocator>::New();
        baseLocator_->SetDataSet(base_);
        baseLocator_->BuildLocator();
        previewActive_ = true;
    }
    pushFromBase();
}

void RegionPushHandler::pushFromBase()
{
    // One push at a time: a request while one is computed only leaves the newest depth and
    // profile for the next one, started when the running one is shown.
    if (pushRunning_) {
        pushPending_ = true;
        return;
    }
    const std::vector<region::PolylinePoint> line = markerCentresOnBase(lineMarkers_);
    if (line.empty()) {
        return;
    }
    const std::vector<region::PolylinePoint> loop = markerCentresOnBase(loopMarkers_);
    std::vector<MarkerOnSurface> markers = markersOnSurface();
    std::vector<core::Vec3> centres;
    centres.reserve(markers.size());
    for (const MarkerOnSurface& marker : markers) {
        centres.push_back(marker.centre);
    }
    core::IMainThreadDispatcher* dispatcher = deps_.dispatcher;
    if (!dispatcher) {
        vtkSmartPointer<vtkPolyData> surface = region::pushRegion(base_, regionCells_, loop, line, depth_, profile_);
        showPush(surface, std::move(markers), closestSurfacePoints(surface, centres));
        return;
    }
    pushRunning_ = true;
    if (pushTask_.valid()) {
        pushTask_.wait();
    }
    const std::uint64_t generation = pushGeneration_;
    pushTask_ = std::async(std::launch::async, [this, dispatcher, alive = alive_, base = base_, cells = regionCells_,
                                                loop, line, depth = depth_, profile = profile_, generation,
                                                markers = std::move(markers), centres = std::move(centres)]() mutable {
        vtkSmartPointer<vtkPolyData> surface;
        std::vector<std::optional<core::Vec3>> snapped;
        try {
            surface = region::pushRegion(base, cells, loop, line, depth, profile);
            snapped = closestSurfacePoints(surface, centres);
        } catch (...) {
            surface = nullptr;
        }
        // The pushed surface is handed over alone: VTK frees a polydata twice when its last two
        // references are released on two threads at once.
        dispatcher->post([this, alive, generation, surface = std::move(surface), markers = std::move(markers),
                          snapped = std::move(snapped)]() mutable {
            if (alive->load()) {
                finishPush(generation, surface, std::move(markers), std::move(snapped));
            }
        });
    });
}

void RegionPushHandler::finishPush(std::uint64_t generation, const vtkSmartPointer<vtkPolyData>& surface,
                                   std::vector<MarkerOnSurface> markers, std::vector<std::optional<core::Vec3>> snapped)
{
    pushRunning_ = false;
    // A push of a preview that was cleared or committed since is not shown.
    if (generation != pushGeneration_ || !previewActive_) {
        return;
    }
    showPush(surface, std::move(markers), std::move(snapped));
    if (pushPending_) {
        pushPending_ = false;
        pushFromBase();
        return;
    }
    if (commitWhenShown_) {
        commitWhenShown_ = false;
        onCommit();
    }
}

void RegionPushHandler::showPush(const vtkSmartPointer<vtkPolyData>& surface, std::vector<MarkerOnSurface> markers,
                                 std::vector<std::optional<core::Vec3>> snapped)
{
    if (!surface) {
        return;
    }
    preview_ = surface;
    showOnWorkingMesh(preview_);
    attachSurface();
    for (std::size_t i = 0; i < markers.size() && i < snapped.size(); ++i) {
        if (snapped[i]) {
            placeRegionMarkerAt(markersOf(markers[i].set), markers[i].id, *snapped[i]);
        }
    }
    refreshVisual(loopMarkers_, loopVisual_);
    refreshVisual(lineMarkers_, lineVisual_);
    render();
}

std::vector<region::PolylinePoint> RegionPushHandler::markerCentresOnBase(const mesh::MarkerHandler& markers) const
{
    std::vector<region::PolylinePoint> centres;
    vtkNew<vtkGenericCell> cell;
    for (const core::Vec3& centre : loopMarkerCentres(markers)) {
        region::PolylinePoint point{centre[0], centre[1], centre[2]};
        if (baseLocator_) {
            region::PolylinePoint closest;
            vtkIdType cellId = -1;
            int subId = 0;
            double distance2 = 0.0;
            baseLocator_->FindClosestPoint(point.data(), closest.data(), cell, cellId, subId, distance2);
            if (cellId >= 0) {
                point = closest;
            }
        }
        centres.push_back(point);
    }
    return centres;
}

void RegionPushHandler::refreshVisual(const mesh::MarkerHandler& markers, RegionLoopVisual& visual)
{
    const std::vector<core::Vec3> centres = loopMarkerCentres(markers);
    if (centres.size() >= 2) {
        vtkNew<vtkPoints> points;
        fillPoints(points, centres);
        visual.rebuild(points);
    }
    if (vtkRenderer* target = renderer()) {
        target->RemoveActor(visual.curveActor());
        target->AddActor(visual.curveActor());
    }
}

void RegionPushHandler::attachSurface()
{
    mesh::Mesh* working = findWorkingMesh(deps_.meshModule);
    if (!working || !working->polyData) {
        return;
    }
    for (RegionLoopVisual* visual : {&loopVisual_, &lineVisual_}) {
        visual->setSurface(working->polyData);
        visual->setLineWidth(kLineWidth);
    }
}

void RegionPushHandler::showOnWorkingMesh(vtkPolyData* surface)
{
    showSurfaceOnWorkingMesh(deps_.meshModule, scene(), deps_.eventBus, surface);
}

std::vector<RegionPushHandler::MarkerOnSurface> RegionPushHandler::markersOnSurface()
{
    std::vector<MarkerOnSurface> found;
    for (int set : {kLoopSet, kLineSet}) {
        mesh::MarkerHandler& markers = markersOf(set);
        for (const auto& entry : markers.markers) {
            vtkActor* actor = regionMarkerActor(markers, entry.first);
            if (!actor) {
                continue;
            }
            double bounds[6];
            actor->GetBounds(bounds);
            found.push_back({set,
                             entry.first,
                             {(bounds[0] + bounds[1]) / 2, (bounds[2] + bounds[3]) / 2, (bounds[4] + bounds[5]) / 2}});
        }
    }
    return found;
}

void RegionPushHandler::onCommit()
{
    // The newest push is still being computed: keep that one, once it is shown.
    if (previewActive_ && (pushRunning_ || pushPending_)) {
        commitWhenShown_ = true;
        return;
    }
    if (!previewActive_ || !preview_ || !deps_.commandManager) {
        return;
    }
    auto after = std::make_shared<vtkSmartPointer<vtkPolyData>>(preview_);
    const bool recorded = deps_.commandManager->executeCommand(
        std::make_unique<ApplyRegionPushCommand>(deps_.meshModule, scene(), deps_.eventBus, base_, after));
    if (!recorded) {
        // Another operation holds the history: keep the preview and the markers for a retry.
        if (deps_.eventBus) {
            deps_.eventBus->publish(
                ui::OverlayHintRequestedEvent{core::Lang::s("history_locked_hint").toStdString(), kPushHintMs});
        }
        return;
    }
    clear(false);
}

void RegionPushHandler::replaceHighlight(const std::vector<vtkIdType>& cells)
{
    regionCells_ = cells;
    mesh::Mesh* working = findWorkingMesh(deps_.meshModule);
    replaceRegionHighlight(highlights_, renderer(), working ? working->polyData : nullptr, cells, kHighlightOpacity);
}

void RegionPushHandler::removeHighlight()
{
    removeRegionHighlight(highlights_, renderer());
    regionCells_.clear();
}

void RegionPushHandler::clear(bool restore)
{
    if (restore && previewActive_ && base_) {
        showOnWorkingMesh(base_);
    }
    if (deps_.commandManager) {
        deps_.commandManager->removeCommandsOfCategory(kCategory);
    }
    vtkRenderer* target = renderer();
    removeRegionMarkers(loopMarkers_, target);
    removeRegionMarkers(lineMarkers_, target);
    if (target) {
        target->RemoveActor(loopVisual_.curveActor());
        target->RemoveActor(loopVisual_.hintActor());
        target->RemoveActor(lineVisual_.curveActor());
    }
    for (RegionLoopVisual* visual : {&loopVisual_, &lineVisual_}) {
        visual->reset();
        visual->setClosed(false);
    }
    removeHighlight();
    mode_ = 0;
    loopClosed_ = false;
    regionConfirmed_ = false;
    draggedId_ = -1;
    draggedSet_ = -1;
    previewActive_ = false;
    ++pushGeneration_;
    pushPending_ = false;
    commitWhenShown_ = false;
    base_ = nullptr;
    baseLocator_ = nullptr;
    preview_ = nullptr;
    depth_ = 0.0;
    profile_ = 1.0;
    if (target) {
        target->AddActor(loopVisual_.curveActor());
        target->AddActor(loopVisual_.hintActor());
        target->AddActor(lineVisual_.curveActor());
    }
    render();
}

} // namespace fendral::tools
