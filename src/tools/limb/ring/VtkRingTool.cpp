#include "tools/limb/ring/VtkRingTool.h"

#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "geometry/measure/RingConstriction.h"
#include "mesh/IMeshModule.h"
#include "mesh/ISceneView.h"
#include "mesh/Mesh.h"
#include "mesh/MeshEvents.h"
#include "mesh/MeshHandler.h"
#include "mesh/RingHandler.h"
#include "mesh/SceneEvents.h"
#include "mesh/commands/ConstrictionCommand.h"
#include "mesh/commands/RingSeating.h"
#include "mesh/geom/ConvexEnvelope.h"
#include "tools/MeshEditEvents.h"
#include "tools/limb/ring/RingCommand.h"
#include "tools/limb/ring/RingLabel.h"
#include "ui/UiEvents.h"
#include "ui/panels/RingEvents.h"
#include "viewport/InputEvents.h"

#include <vtkActor.h>
#include <vtkCaptionActor2D.h>
#include <vtkCommand.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <utility>

namespace fendral::tools::limb {

namespace measure = geometry::measure;

namespace {

constexpr double kDragDeadBandMm = 0.3;
constexpr double kDragStepMm = 0.4;
constexpr std::int64_t kDragIntervalNs = 35'000'000;

// A finished drag of a ring: the ring already moved on screen, so execute records only.
class RingMoveCommand : public core::ICommand {
public:
    RingMoveCommand(VtkRingTool* tool, mesh::RingSnapshot before, mesh::RingSnapshot after)
        : tool_(tool)
        , before_(std::move(before))
        , after_(std::move(after))
    { }

    void execute() override { }
    void undo() override
    {
        if (tool_) {
            tool_->applyRingSnapshot(before_);
        }
    }
    void redo() override
    {
        if (tool_) {
            tool_->applyRingSnapshot(after_);
        }
    }
    std::string name() const override { return "MOVE_RING"; }

private:
    VtkRingTool* tool_;
    mesh::RingSnapshot before_;
    mesh::RingSnapshot after_;
};

std::string fixed4(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", value);
    return text;
}

struct Colour {
    double r, g, b;
};

constexpr Colour kSelectedColour{0.1, 1.0, 0.4};
constexpr Colour kConstrictedColour{1.0, 0.4, 0.1};
constexpr Colour kPlainColour{0.1, 0.4, 1.0};

} // namespace

VtkRingTool::VtkRingTool(RingToolDeps deps)
    : deps_(std::move(deps))
{ }

VtkRingTool::~VtkRingTool()
{
    if (labelRenderer_) {
        labelRenderer_->RemoveObserver(labelLayoutTag_);
    }
}

void VtkRingTool::watchLabelLayout()
{
    vtkRenderer* wanted = deps_.labelRenderer ? deps_.labelRenderer() : nullptr;
    if (wanted == labelRenderer_.GetPointer()) {
        return;
    }
    if (labelRenderer_) {
        labelRenderer_->RemoveObserver(labelLayoutTag_);
    }
    labelRenderer_ = wanted;
    labelLayoutTag_ = wanted ? wanted->AddObserver(vtkCommand::StartEvent, this, &VtkRingTool::layOutLabels) : 0;
}

void VtkRingTool::layOutLabels()
{
    const mesh::RingHandler* rings = store();
    if (!rings || !labelRenderer_) {
        return;
    }
    std::vector<vtkCaptionActor2D*> captions;
    for (const auto& [id, ring] : rings->rings) {
        if (!ring || !ring->tube) {
            continue;
        }
        for (const auto& attachment : ring->tube->attachments) {
            if (const auto* label = dynamic_cast<const Label*>(attachment.get())) {
                captions.push_back(label->caption());
            }
        }
    }
    layOutRingLabels(labelRenderer_, captions);
}

mesh::RingHandler* VtkRingTool::store() const
{
    return deps_.meshModule ? deps_.meshModule->ringHandler() : nullptr;
}

vtkRenderer* VtkRingTool::renderer() const
{
    return deps_.renderer ? deps_.renderer() : nullptr;
}

void VtkRingTool::render()
{
    if (deps_.sceneView) {
        deps_.sceneView->render();
    }
}

void VtkRingTool::setToolMode(int mode)
{
    if (deps_.setToolMode) {
        deps_.setToolMode(mode);
    }
}

std::int64_t VtkRingTool::nowNs() const
{
    if (deps_.nowNs) {
        return deps_.nowNs();
    }
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

template <typename Event, typename Handler> void VtkRingTool::listen(Handler handler)
{
    subscriptions_.add(deps_.bus, deps_.bus->subscribe<Event>(handler, core::SubscriptionLifetime::Workspace));
}

void VtkRingTool::subscribeToEvents()
{
    core::EventBus* bus = deps_.bus;
    if (!bus) {
        return;
    }
    subscriptions_.clear();
    watchLabelLayout();
    listen<ui::RingEntryTransitionDistanceChangedEvent>(
        [this](ui::RingEntryTransitionDistanceChangedEvent& e) { entryTransitionDistance_ = e.value; });
    listen<ui::RingSmoothingIterationsChangedEvent>(
        [this](ui::RingSmoothingIterationsChangedEvent& e) { smoothingIterations_ = e.value; });
    listen<ui::RingFalloffTypeChangedEvent>([this](ui::RingFalloffTypeChangedEvent& e) { falloffType_ = e.index; });
    listen<ui::RingFalloffSoftnessChangedEvent>(
        [this](ui::RingFalloffSoftnessChangedEvent& e) { falloffSoftness_ = e.value / 100.0; });
    listen<ui::ApplyConstrictionRequestedEvent>([this](ui::ApplyConstrictionRequestedEvent&) { applyConstriction(); });
    listen<ui::RingToolActivateRequestedEvent>(
        [this](ui::RingToolActivateRequestedEvent&) { setToolMode(kPlaceMode); });
    listen<ui::RingSingleAddRequestedEvent>([this](ui::RingSingleAddRequestedEvent&) {
        singleAddArmed_ = true;
        setToolMode(kPlaceMode);
    });
    listen<ui::RingDeleteRequestedEvent>([this](ui::RingDeleteRequestedEvent& e) {
        std::int32_t id = e.ringId;
        if (id < 0) {
            const mesh::RingHandler* rings = store();
            if (!rings || rings->currentRingId < 0) {
                return;
            }
            id = rings->currentRingId;
        }
        deleteRing(id);
    });
    listen<ui::RingSelectRequestedEvent>([this](ui::RingSelectRequestedEvent& e) {
        if (e.ringId >= 0) {
            selectRing(e.ringId);
        }
    });
    listen<viewport::RingConstrainedMoveEvent>([this](viewport::RingConstrainedMoveEvent& e) {
        if (moveSelectedRing(e.x, e.y)) {
            dragMoved_ = true;
        }
    });
    listen<viewport::RingConstrainedMoveBeginEvent>([this](viewport::RingConstrainedMoveBeginEvent&) { beginDrag(); });
    listen<viewport::RingConstrainedMoveEndEvent>([this](viewport::RingConstrainedMoveEndEvent&) { endDrag(); });
    listen<ui::RingUiStateRequestedEvent>([this](ui::RingUiStateRequestedEvent&) { publishUiState(); });
    listen<ui::RingConstrictionValueChangedEvent>([this](ui::RingConstrictionValueChangedEvent&) { publishUiState(); });
    listen<viewport::ClickedOnObjectForRingEvent>(
        [this](viewport::ClickedOnObjectForRingEvent& e) { placeRingsAt(e.x, e.y); });
    listen<viewport::ClickedOnObjectForConstrictionEvent>(
        [this](viewport::ClickedOnObjectForConstrictionEvent& e) { onConstrictionClick(e.x, e.y); });
}

void VtkRingTool::publishUiState()
{
    const mesh::RingHandler* rings = store();
    if (!deps_.bus) {
        return;
    }
    ui::RingUiStateChangedEvent state;
    if (rings) {
        for (const auto& [id, ring] : rings->rings) {
            if (!ring) {
                continue;
            }
            ui::RingUiRow row;
            row.ringId = id;
            row.finalPerimeterMm = mesh::geom::tapeCircumference(ring->shapedPoints);
            row.initialPerimeterMm = ring->initialPerimeter > 0.0 ? ring->initialPerimeter : row.finalPerimeterMm;
            row.constrictionPercent = ring->constrictionPercent;
            row.selected = id == rings->currentRingId;
            state.rows.push_back(row);
        }
    }
    deps_.bus->publish(state);
}

void VtkRingTool::highlightRing(mesh::Ring& ring, bool selected)
{
    const Colour colour = selected                         ? kSelectedColour
                          : ring.constrictionPercent > 0.0 ? kConstrictedColour
                                                           : kPlainColour;
    if (!ring.tube) {
        return;
    }
    if (ring.tube->actor) {
        ring.tube->actor->GetProperty()->SetColor(colour.r, colour.g, colour.b);
    }
    if (!deps_.bus) {
        return;
    }
    for (const auto& attachment : ring.tube->attachments) {
        if (attachment && attachment->name().find("RingLabel_") != std::string::npos) {
            deps_.bus->publish(mesh::LabelColorChangeRequestedEvent{attachment->name(), colour.r, colour.g, colour.b});
        }
    }
}

void VtkRingTool::refreshRingLabels()
{
    watchLabelLayout();
    mesh::RingHandler* rings = store();
    if (!rings) {
        return;
    }
    const std::int32_t selected = rings->currentRingId;
    const mesh::RingHandler::RingMap current = rings->rings;
    for (const auto& [id, ring] : current) {
        if (!ring || !ring->tube) {
            continue;
        }
        ring->tube->attachments.clear();
        const double shownPercent = ring->constrictionApplied ? ring->constrictionPercent : 0.0;
        const mesh::Ring::Point at = tubeCentre(*ring);
        attachRingLabel(rings->eventBus(), id,
                        mesh::ringLabelText(id, mesh::geom::tapeCircumference(ring->shapedPoints), shownPercent),
                        at.data());
        highlightRing(*ring, id == selected);
    }
}

void VtkRingTool::publishSelectedPercent()
{
    const mesh::RingHandler* rings = store();
    double percent = 0.0;
    if (rings) {
        const auto it = rings->rings.find(rings->currentRingId);
        if (it != rings->rings.end() && it->second) {
            percent = it->second->constrictionPercent;
        }
    }
    if (deps_.bus) {
        deps_.bus->publish(ui::LoadRingConstrictionPercentageEvent{percent});
    }
}

void VtkRingTool::selectRing(std::int32_t id)
{
    mesh::RingHandler* rings = store();
    if (!rings) {
        return;
    }
    rings->currentRingId = id;
    for (const auto& [ringId, ring] : rings->rings) {
        if (ring) {
            highlightRing(*ring, ringId == id);
        }
    }
    publishSelectedPercent();
    publishUiState();
    render();
}

void VtkRingTool::clearSelection()
{
    mesh::RingHandler* rings = store();
    rings->currentRingId = -1;
    for (const auto& [ringId, ring] : rings->rings) {
        if (ring) {
            highlightRing(*ring, false);
        }
    }
    if (deps_.bus) {
        deps_.bus->publish(ui::LoadRingConstrictionPercentageEvent{0.0});
    }
    publishUiState();
    render();
}

void VtkRingTool::placeRingsAt(double x, double y)
{
    mesh::MeshHandler* meshes = deps_.meshModule ? deps_.meshModule->meshHandler() : nullptr;
    mesh::Mesh* working = meshes ? meshes->getMesh("default") : nullptr;
    if (!working) {
        return;
    }
    const mesh::RingHandler* rings = store();
    const std::size_t ringsBefore = rings ? rings->rings.size() : 0;
    if (!singleAddArmed_ && ringsBefore > 0) {
        return;
    }
    const mesh::MeshPickResult picked = meshes->pickPoint(working, x, y, renderer());
    if (!picked.hit) {
        return;
    }
    if (deps_.bus) {
        deps_.bus->publish(mesh::MeshInteractionEvent{picked.position[0], picked.position[1], picked.position[2],
                                                      "ring_tool", "placment_click"});
    }
    if (deps_.commandManager) {
        const mesh::Ring::Point point{picked.position[0], picked.position[1], picked.position[2]};
        deps_.commandManager->executeCommand(std::make_unique<RingCommand>(
            deps_.sceneView, deps_.meshModule, point, true, RingCommand::kDefaultTubeRadius, !singleAddArmed_,
            RingCommand::defaultGroupOffsets()));
    }
    if (ringsBefore == 0) {
        resetBaseMeshCopy();
    }
    singleAddArmed_ = false;
    if (mesh::RingHandler* stored = store()) {
        mesh::reorderRingsByHeight(*stored);
    }
    refreshRingLabels();
    lastAppliedSettingsKey_.clear();
    publishUiState();
    activate();
    setToolMode(kSelectMode);
}

void VtkRingTool::onConstrictionClick(double x, double y)
{
    mesh::RingHandler* rings = store();
    if (!rings || rings->rings.empty() || !deps_.meshModule) {
        return;
    }
    const mesh::IndexedPickResult picked = deps_.meshModule->pickMarker(x, y, renderer());
    try {
        if (picked.hit) {
            selectRing(picked.index);
        } else {
            clearSelection();
        }
    } catch (const std::exception&) {
        // A failed recolouring leaves the selection as it was; the click is dropped.
    }
}

void VtkRingTool::deleteRing(std::int32_t id)
{
    mesh::RingHandler* rings = store();
    if (!rings) {
        return;
    }
    const std::int32_t selectedBefore = rings->currentRingId;
    rings->removeRing(id);
    mesh::reorderRingsByHeight(*rings);
    if (rings->rings.empty()) {
        resetBaseMeshCopy();
    }
    if (selectedBefore >= 0 && rings->currentRingId < 0 && deps_.bus) {
        deps_.bus->publish(ui::LoadRingConstrictionPercentageEvent{0.0});
    }
    refreshRingLabels();
    lastAppliedSettingsKey_.clear();
    publishUiState();
    render();
}

bool VtkRingTool::moveSelectedRing(double x, double y)
{
    mesh::RingHandler* rings = store();
    mesh::MeshHandler* meshes = deps_.meshModule ? deps_.meshModule->meshHandler() : nullptr;
    vtkRenderer* view = renderer();
    if (!rings || !meshes || !view || rings->currentRingId < 0) {
        return false;
    }
    const auto found = rings->rings.find(rings->currentRingId);
    mesh::Mesh* working = meshes->getMesh("default");
    if (found == rings->rings.end() || !found->second || !working) {
        return false;
    }
    // The ring's own tube lies in front of the limb under the pointer: the drag looks
    // through every other prop at the limb itself.
    const mesh::MeshPickResult picked = meshes->pickPointOnMesh(working, x, y, view);
    if (!picked.hit) {
        return false;
    }
    const double height = picked.position[2];
    const mesh::Ring::Point centre = tubeCentre(*found->second);
    if (std::abs(height - centre[2]) < kDragDeadBandMm) {
        return false;
    }
    const std::int64_t now = nowNs();
    const bool farEnough = std::isnan(lastDragHeight_) || std::abs(height - lastDragHeight_) >= kDragStepMm;
    const bool waitedEnough =
        lastDragTimeNs_ == std::numeric_limits<std::int64_t>::min() || now - lastDragTimeNs_ >= kDragIntervalNs;
    if (!farEnough && !waitedEnough) {
        return false;
    }
    lastDragHeight_ = height;
    lastDragTimeNs_ = now;

    const std::int32_t id = found->first;
    const double percent = found->second->constrictionPercent;
    const bool applied = found->second->constrictionApplied;
    const double tubeRadius = found->second->tubeRadius;
    rings->removeRing(id);
    const double seat[3] = {centre[0], centre[1], height};
    mesh::Ring* moved = mesh::addRingOnSurface(*rings, id, seat, tubeRadius, working->polyData);
    mesh::reorderRingsByHeight(*rings);
    std::int32_t newId = -1;
    for (const auto& [ringId, ring] : rings->rings) {
        if (ring.get() == moved) {
            newId = ringId;
            ring->constrictionPercent = percent;
            ring->constrictionApplied = applied;
            if (ring->tube && ring->tube->actor && deps_.sceneView) {
                deps_.sceneView->addProp(ring->tube->actor);
            }
        }
    }
    rings->currentRingId = newId;
    refreshRingLabels();
    lastAppliedSettingsKey_.clear();
    publishUiState();
    render();
    return true;
}

void VtkRingTool::beginDrag()
{
    dragging_ = true;
    dragMoved_ = false;
    lastDragHeight_ = std::numeric_limits<double>::quiet_NaN();
    lastDragTimeNs_ = std::numeric_limits<std::int64_t>::min();
    dragStartSnapshot_ = takeRingSnapshot();
}

void VtkRingTool::endDrag()
{
    if (!dragging_) {
        return;
    }
    dragging_ = false;
    if (dragMoved_ && !dragStartSnapshot_.entries.empty() && deps_.commandManager) {
        deps_.commandManager->executeCommand(
            std::make_unique<RingMoveCommand>(this, std::move(dragStartSnapshot_), takeRingSnapshot()));
    }
    dragStartSnapshot_ = {};
    dragMoved_ = false;
}

mesh::RingSnapshot VtkRingTool::takeRingSnapshot() const
{
    return snapshotOfRings(store());
}

void VtkRingTool::applyRingSnapshot(const mesh::RingSnapshot& snapshot)
{
    mesh::RingHandler* rings = store();
    if (!rings || !deps_.sceneView) {
        return;
    }
    putBackRings(*rings, *deps_.sceneView, snapshot);
    refreshRingLabels();
    // The surface or the rings went back or forth in the history: the next apply must run.
    lastAppliedSettingsKey_.clear();
    publishUiState();
    publishSelectedPercent();
    render();
}

std::string VtkRingTool::settingsKey() const
{
    std::string key = "entry=" + fixed4(entryTransitionDistance_) + "|smooth=" + std::to_string(smoothingIterations_) +
                      "|falloff=" + std::to_string(falloffType_) + "|soft=" + fixed4(falloffSoftness_);
    if (const mesh::RingHandler* rings = store()) {
        for (const auto& [id, ring] : rings->rings) {
            if (ring && ring->tube && ring->tube->actor) {
                key += "|r" + std::to_string(id) + ":c=" + fixed4(ring->constrictionPercent);
            }
        }
    }
    return key;
}

void VtkRingTool::refuseApply(int ringCount, const char* statusKey, const char* hintKey)
{
    if (!deps_.bus) {
        return;
    }
    deps_.bus->publish(ui::ConstrictionCompletedEvent{false, ringCount, statusKey});
    deps_.bus->publish(ui::OverlayHintRequestedEvent{core::Lang::s(hintKey).toStdString(), kHintMs});
}

void VtkRingTool::applyConstriction()
{
    mesh::RingHandler* rings = store();
    const int ringCount = rings ? static_cast<int>(rings->rings.size()) : 0;
    if (ringCount == 0) {
        refuseApply(0, "ring_status_no_rings", "tut_ue_msg_ring_none");
        return;
    }
    const std::string key = settingsKey();
    if (key == lastAppliedSettingsKey_) {
        refuseApply(ringCount, "ring_status_unchanged", "tut_ue_msg_ring_unchanged");
        return;
    }
    mesh::MeshHandler* meshes = deps_.meshModule->meshHandler();
    if (!meshes || !meshes->getMesh("default") || !deps_.sceneView || !deps_.commandManager) {
        refuseApply(ringCount, "ring_status_no_surface", "ring_status_no_surface");
        return;
    }
    core::EventBus* bus = deps_.bus;
    const auto surfaceReplaced = [bus]() {
        if (bus) {
            bus->publish(tools::DefaultMeshSurfaceReplacedEvent{});
        }
    };
    const bool ran = deps_.commandManager->executeCommand(std::make_unique<mesh::ConstrictionCommand>(
        rings, deps_.meshModule, deps_.sceneView, mesh::RingToolHandle(self_), surfaceReplaced));
    if (!ran) {
        return;
    }
    lastAppliedSettingsKey_ = key;
    refreshRingLabels();
    publishUiState();
    if (deps_.bus) {
        deps_.bus->publish(ui::ConstrictionCompletedEvent{true, static_cast<int>(store()->rings.size()), {}});
    }
}

VtkRingTool::SurfacePrint VtkRingTool::printOf(vtkPolyData* surface)
{
    SurfacePrint print;
    if (!surface) {
        return print;
    }
    print.points = surface->GetNumberOfPoints();
    print.cells = surface->GetNumberOfCells();
    std::uint64_t hash = 1469598103934665603ull;
    for (vtkIdType id = 0; id < print.points; ++id) {
        double p[3];
        surface->GetPoint(id, p);
        std::uint64_t bits[3];
        std::memcpy(bits, p, sizeof bits);
        for (std::uint64_t word : bits) {
            hash = (hash ^ word) * 1099511628211ull;
        }
    }
    print.hash = hash;
    return print;
}

bool VtkRingTool::ensureBaseMeshCopy()
{
    vtkPolyData* working = state_.mesh;
    if (!working) {
        return false;
    }
    if (baseMeshCopy_) {
        const SurfacePrint now = printOf(working);
        if (now == basePrint_ || std::find(resultPrints_.begin(), resultPrints_.end(), now) != resultPrints_.end()) {
            return true;
        }
        // Another tool changed the surface since: its work is the new starting point.
    }
    baseMeshCopy_ = vtkSmartPointer<vtkPolyData>::New();
    baseMeshCopy_->DeepCopy(working);
    basePrint_ = printOf(baseMeshCopy_);
    resultPrints_.clear();
    return true;
}

vtkPolyData* VtkRingTool::baseMeshCopy() const
{
    return baseMeshCopy_;
}

void VtkRingTool::resetBaseMeshCopy()
{
    baseMeshCopy_ = nullptr;
    basePrint_ = {};
    resultPrints_.clear();
}

std::array<double, 2> VtkRingTool::constrictionAxis() const
{
    // A ring that found no section of the limb (a circle drawn where the click's offset left
    // the scan) says nothing about where the limb's axis runs; the others decide it.
    std::map<std::int32_t, bool> sectioned;
    for (std::size_t i = 0; i < state_.rings.size() && i < state_.ringIds.size(); ++i) {
        sectioned[state_.ringIds[i]] = state_.rings[i] && state_.rings[i]->initialPerimeter > 0.0;
    }
    double sum[2] = {0.0, 0.0};
    int count = 0;
    for (bool sectionsOnly : {true, false}) {
        for (const mesh::ConstrictionTarget& target : state_.targets) {
            const auto it = sectioned.find(target.ringId);
            if (sectionsOnly && (it == sectioned.end() || !it->second)) {
                continue;
            }
            sum[0] += target.centre[0];
            sum[1] += target.centre[1];
            ++count;
        }
        if (count > 0) {
            break;
        }
    }
    return {sum[0] / count, sum[1] / count};
}

void VtkRingTool::execute()
{
    if (!active_ || !state_.mesh || state_.targets.empty() || !ensureBaseMeshCopy()) {
        return;
    }
    measure::RingConstrictionInput input;
    input.active = true;
    input.targetSurface = state_.mesh;
    input.baseCopy = baseMeshCopy_;
    input.entryTransitionDistance = entryTransitionDistance_;
    input.smoothingIterations = smoothingIterations_;
    input.falloffType = falloffType_;
    input.falloffSoftness = falloffSoftness_;
    for (const mesh::ConstrictionTarget& target : state_.targets) {
        input.constrictionProfile.push_back({target.centre[0], target.centre[1], target.height, target.fraction});
    }
    const std::array<double, 2> axis = constrictionAxis();
    state_.constrictionCentre[0] = axis[0];
    state_.constrictionCentre[1] = axis[1];
    input.axisGiven = true;
    input.axisX = axis[0];
    input.axisY = axis[1];
    measure::applyRingConstriction(input);
    state_.mesh->Modified();
    resultPrints_.push_back(printOf(state_.mesh));
}

} // namespace fendral::tools::limb
