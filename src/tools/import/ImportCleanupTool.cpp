#include "tools/import/ImportCleanupTool.h"

#include "core/commands/CommandManager.h"
#include "core/commands/ICommand.h"
#include "core/events/EventBus.h"
#include "mesh/IMeshModule.h"
#include "mesh/ISceneView.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/commands/CleanupCommand.h"
#include "tools/MeshEditEvents.h"
#include "tools/WorkingMeshExchange.h"
#include "viewport/InputEvents.h"
#include "viewport/RenderingHandler.h"
#include "viewport/ViewportEvents.h"
#include "viewport/VtkWidget.h"

#include <vtkCamera.h>
#include <vtkFloatArray.h>
#include <vtkLookupTable.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderer.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <map>

namespace fendral::tools {

namespace {

vtkPolyData* workingSurface(mesh::IMeshModule* module)
{
    mesh::Mesh* mesh = tools::findWorkingMesh(module);
    return mesh ? mesh->polyData.Get() : nullptr;
}

// One brush stroke on the clean-up mask, kept for undo.
class CleanupMaskStrokeCommand : public core::ICommand {
public:
    CleanupMaskStrokeCommand(mesh::IMeshModule* module, mesh::ISceneView* scene,
                             std::vector<mesh::import_analysis::MaskChange> changes)
        : module_(module)
        , scene_(scene)
        , changes_(std::move(changes))
    { }

    void execute() override { apply(false); }
    void undo() override { apply(true); }
    std::string name() const override { return "CLEANUP_MASK_STROKE"; }

private:
    void apply(bool undo)
    {
        if (vtkPolyData* surface = workingSurface(module_)) {
            mesh::import_analysis::applyMaskChanges(surface, changes_, undo);
            surface->Modified();
        }
        if (scene_) {
            scene_->render();
        }
    }

    mesh::IMeshModule* module_;
    mesh::ISceneView* scene_;
    std::vector<mesh::import_analysis::MaskChange> changes_;
};

} // namespace

ImportCleanupTool::ImportCleanupTool(ImportCleanupDeps deps)
    : deps_(deps)
{ }

ImportCleanupTool::~ImportCleanupTool() = default;

void ImportCleanupTool::registerEvents()
{
    subscriptions_.clear();
    core::EventBus* bus = deps_.eventBus;
    if (!bus) {
        return;
    }
    subscriptions_.add(
        bus, bus->subscribe<viewport::ImportCleanupStartedEvent>(
                 [this](viewport::ImportCleanupStartedEvent& e) { onStrokeStarted(e.x, e.y, e.rightButton); }));
    subscriptions_.add(
        bus, bus->subscribe<viewport::ImportCleanupUpdatedEvent>([this](viewport::ImportCleanupUpdatedEvent& e) {
            if (active_ && painting_) {
                paintAt(e.x, e.y);
            }
        }));
    subscriptions_.add(bus, bus->subscribe<viewport::ImportCleanupFinishedEvent>(
                                [this](viewport::ImportCleanupFinishedEvent&) { onStrokeFinished(); }));
    subscriptions_.add(bus, bus->subscribe<viewport::ImportCleanupBrushSizeChangedEvent>(
                                [this](viewport::ImportCleanupBrushSizeChangedEvent& e) { setBrushRadius(e.size); }));
    subscriptions_.add(bus,
                       bus->subscribe<viewport::ImportCleanupSmoothModeChangedEvent>(
                           [this](viewport::ImportCleanupSmoothModeChangedEvent& e) { setSmoothMode(e.smoothMode); }));
    subscriptions_.add(bus, bus->subscribe<viewport::ImportCleanupApplyRequestedEvent>(
                                [this](viewport::ImportCleanupApplyRequestedEvent&) { applyCleanup(); }));
    subscriptions_.add(bus, bus->subscribe<viewport::ImportCleanupResetRequestedEvent>(
                                [this](viewport::ImportCleanupResetRequestedEvent&) { resetMask(); }));
}

void ImportCleanupTool::activate()
{
    active_ = true;
    if (vtkPolyData* surface = workingSurface(deps_.meshModule)) {
        mesh::import_analysis::ensureCleanupMask(surface);
        showMask(true);
    }
}

void ImportCleanupTool::deactivate()
{
    active_ = false;
    painting_ = false;
    showMask(false);
    // The mask is a working aid of the brush: it must not travel with the scan into exports.
    if (vtkPolyData* surface = workingSurface(deps_.meshModule)) {
        surface->GetPointData()->RemoveArray(mesh::import_analysis::kCleanupMaskArray);
        surface->Modified();
    }
    render();
}

void ImportCleanupTool::setBrushRadius(double radius)
{
    if (radius > 0.0) {
        brushRadius_ = radius;
    }
}

vtkStaticPointLocator* ImportCleanupTool::locatorFor(vtkPolyData* surface, bool rebuild)
{
    if (!surface) {
        return nullptr;
    }
    if (rebuild || !locator_ || locator_->GetDataSet() != surface) {
        locator_ = vtkSmartPointer<vtkStaticPointLocator>::New();
        locator_->SetDataSet(surface);
        locator_->BuildLocator();
    }
    return locator_;
}

void ImportCleanupTool::onStrokeStarted(double x, double y, bool erase)
{
    vtkPolyData* surface = workingSurface(deps_.meshModule);
    if (!active_ || !surface) {
        return;
    }
    // The surface may have been replaced or its points moved since the last stroke.
    locatorFor(surface, true);
    painting_ = true;
    erase_ = erase;
    stroke_.clear();
    showMask(true);
    paintAt(x, y);
}

void ImportCleanupTool::paintAt(double x, double y)
{
    mesh::Mesh* mesh = tools::findWorkingMesh(deps_.meshModule);
    viewport::RenderingHandler* rendering = deps_.view ? deps_.view->mainRenderingHandler() : nullptr;
    vtkRenderer* renderer = rendering ? rendering->renderer() : nullptr;
    if (!mesh || !renderer || !deps_.meshModule->meshHandler()) {
        return;
    }
    const mesh::MeshPickResult pick = deps_.meshModule->meshHandler()->pickPointOnMesh(mesh, x, y, renderer);
    if (pick.hit) {
        paintAtWorld(pick.position);
    }
}

void ImportCleanupTool::paintAtWorld(const double position[3])
{
    vtkPolyData* surface = workingSurface(deps_.meshModule);
    if (!surface) {
        return;
    }
    double camera[3];
    const double* viewFrom = nullptr;
    viewport::RenderingHandler* rendering = deps_.view ? deps_.view->mainRenderingHandler() : nullptr;
    if (vtkRenderer* renderer = rendering ? rendering->renderer() : nullptr; renderer && renderer->GetActiveCamera()) {
        renderer->GetActiveCamera()->GetPosition(camera);
        viewFrom = camera;
    }
    const std::vector<vtkIdType> ids =
        mesh::import_analysis::pointsWithinBrush(locatorFor(surface, false), position, brushRadius_);
    std::vector<mesh::import_analysis::MaskChange> changes;
    if (erase_) {
        changes = mesh::import_analysis::paintCleanupMask(surface, ids, 0.0f, nullptr);
    } else if (smoothMode_) {
        changes = mesh::import_analysis::smoothCleanupMask(surface, ids);
    } else {
        changes = mesh::import_analysis::paintCleanupMask(surface, ids, 1.0f, viewFrom);
    }
    stroke_.insert(stroke_.end(), changes.begin(), changes.end());
    if (!changes.empty()) {
        surface->Modified();
        render();
    }
}

void ImportCleanupTool::onStrokeFinished()
{
    if (!painting_) {
        return;
    }
    painting_ = false;
    if (stroke_.empty() || !deps_.commandManager) {
        stroke_.clear();
        return;
    }
    // One record per point: its value before the stroke and after it.
    std::map<std::int64_t, mesh::import_analysis::MaskChange> merged;
    for (const auto& change : stroke_) {
        auto [it, inserted] = merged.emplace(change.pointId, change);
        if (!inserted) {
            it->second.after = change.after;
        }
    }
    std::vector<mesh::import_analysis::MaskChange> changes;
    for (const auto& entry : merged) {
        changes.push_back(entry.second);
    }
    stroke_.clear();
    deps_.commandManager->pushCommand(
        std::make_unique<CleanupMaskStrokeCommand>(deps_.meshModule, deps_.sceneView, std::move(changes)));
}

bool ImportCleanupTool::applyCleanup()
{
    vtkPolyData* surface = workingSurface(deps_.meshModule);
    vtkSmartPointer<vtkPolyData> cleaned = mesh::import_analysis::removePaintedCells(surface);
    if (!cleaned || !deps_.commandManager) {
        return false;
    }
    mesh::ISceneView* scene = deps_.sceneView;
    // Every change of the surface (also by undo and redo) refreshes the statistics line.
    core::EventBus* bus = deps_.eventBus;
    auto command = std::make_unique<mesh::CleanupCommand>(deps_.meshModule, scene, cleaned, [bus]() {
        if (bus) {
            bus->publish(DefaultMeshSurfaceReplacedEvent{});
        }
    });
    const core::ICommand* raw = command.get();
    deps_.commandManager->executeCommand(std::move(command));
    const bool accepted =
        !deps_.commandManager->undoStack().empty() && deps_.commandManager->undoStack().back().get() == raw;
    if (!accepted) {
        return false; // refused (e.g. a background job runs): the painted mask stays for another try
    }
    showMask(active_);
    render();
    return true;
}

void ImportCleanupTool::resetMask()
{
    if (vtkPolyData* surface = workingSurface(deps_.meshModule)) {
        if (vtkFloatArray* mask = mesh::import_analysis::ensureCleanupMask(surface)) {
            mask->FillValue(0.0f);
            mask->Modified();
            surface->Modified();
        }
    }
    render();
}

void ImportCleanupTool::showMask(bool on)
{
    mesh::Mesh* mesh = tools::findWorkingMesh(deps_.meshModule);
    auto* mapper = mesh ? vtkPolyDataMapper::SafeDownCast(mesh->mapper) : nullptr;
    if (!mapper) {
        return;
    }
    if (!on) {
        mapper->ScalarVisibilityOff();
        return;
    }
    mesh::import_analysis::ensureCleanupMask(mesh->polyData);
    auto table = vtkSmartPointer<vtkLookupTable>::New();
    table->SetNumberOfTableValues(2);
    table->SetTableValue(0, 0.93, 0.91, 0.88, 1.0);
    table->SetTableValue(1, 0.86, 0.15, 0.15, 1.0);
    table->SetTableRange(0.0, 1.0);
    table->Build();
    mapper->SetLookupTable(table);
    mapper->SetScalarModeToUsePointFieldData();
    mapper->SelectColorArray(mesh::import_analysis::kCleanupMaskArray);
    mapper->SetScalarRange(0.0, 1.0);
    mapper->ScalarVisibilityOn();
}

void ImportCleanupTool::render()
{
    if (mesh::ISceneView* scene = deps_.sceneView) {
        scene->render();
    }
}

} // namespace fendral::tools
