#include "app/controllers/MeshEditingController.h"

#include "app/connections/SculptPanelLookup.h"
#include "app/events/SculptEvents.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "geometry/head/HeadToolIds.h"
#include "geometry/limb/LimbToolIds.h"
#include "geometry/sculpt/Brush.h"
#include "geometry/sculpt/SculptApplyJob.h"
#include "geometry/sculpt/SculptToolIds.h"
#include "mesh/IMeshModule.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshIdentityWatcher.h"
#include "mesh/MeshModelStores.h"
#include "mesh/commands/ApplySculptedPolyDataCommand.h"
#include "mesh/commands/PolyDataSnapshot.h"
#include "mesh/commands/RotateMeshCommand.h"
#include "tools/head/AlignmentHandler.h"
#include "tools/sculpt/SculptHandler.h"
#include "ui/UiEvents.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/NavCube.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/ToolContainer.h"
#include "workspace/ToolManager.h"

#include <QColor>
#include <QMetaObject>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <vtkPolyData.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace fendral::app {

namespace {

bool finite(double value)
{
    return std::isfinite(value);
}

// The brush as the apply job uses it: non-finite values replaced, the falloff in its range.
geometry::sculpt::Brush sanitisedCopy(const geometry::sculpt::Brush& brush)
{
    geometry::sculpt::Brush copy = brush;
    if (!finite(copy.strength))
        copy.strength = 0.0;
    if (!finite(copy.x1))
        copy.x1 = 0.0;
    if (!finite(copy.x2))
        copy.x2 = 1.0;
    if (!finite(copy.k))
        copy.k = 1.0;
    copy.x1 = std::clamp(copy.x1, 0.0, 0.99);
    copy.x2 = copy.x2 > 1.0 ? 1.0 : std::max(copy.x2, copy.x1 + 0.01);
    copy.k = std::clamp(copy.k, 0.2, 5.0);
    return copy;
}

} // namespace

MeshEditingController::MeshEditingController(QObject* parent)
    : QObject(parent)
    , applyWatcher_(new QFutureWatcher<vtkSmartPointer<vtkPolyData>>())
{ }

MeshEditingController::~MeshEditingController()
{
    applyWatcher_->disconnect(this);
    applyWatcher_->waitForFinished();
    queueHold_.release();
    delete applyWatcher_;
}

tools::SculptHandler* MeshEditingController::sculptHandler() const
{
    return deps_.toolContainer ? deps_.toolContainer->getTool<tools::SculptHandler>(core::ToolSculpt) : nullptr;
}

ui::SculptTool* MeshEditingController::sculptPanel() const
{
    return sculptPanelOf(deps_.workspace);
}

void MeshEditingController::stopBackgroundWork()
{
    applyRunning_ = false;
    if (tools::SculptHandler* handler = sculptHandler())
        handler->setBusy(false);
    applyWatcher_->disconnect(this);
    applyWatcher_->cancel();
    applyWatcher_->waitForFinished();
}

void MeshEditingController::resetApplyState()
{
    stopBackgroundWork();
    sculptState_ = mesh::LastSculptState{};
    applyRunning_ = false;
    rerunRequested_ = false;
    queueHold_.release();
}

void MeshEditingController::render()
{
    if (deps_.vtkWidget)
        deps_.vtkWidget->requestFrame();
}

void MeshEditingController::updateCursorRadius(double worldRadius)
{
    viewport::CustomInteractorStyle* style = deps_.vtkWidget ? deps_.vtkWidget->interactorStyle() : nullptr;
    if (!style)
        return;
    style->sculptBrush.worldRadius = worldRadius;
    style->sculptBrush.updateRadius();
}

void MeshEditingController::onAddBrushRequested()
{
    tools::SculptHandler* handler = sculptHandler();
    if (!handler)
        return;
    auto& brushes = handler->brushes();
    auto brush = std::make_unique<geometry::sculpt::Brush>(10.0f, 0.0);
    brush->index = static_cast<int>(brushes.size());
    brushes.push_back(std::move(brush));
    const int count = static_cast<int>(brushes.size());
    geometry::sculpt::Brush& added = *brushes.back();
    added.strength = 0.0;
    const int* colour = kBrushPalette[(count - 1) % 8];
    added.r = colour[0];
    added.g = colour[1];
    added.b = colour[2];
    if (ui::SculptTool* panel = sculptPanel())
        panel->addBrushItem(count - 1, QColor(added.r, added.g, added.b));
}

void MeshEditingController::onRemoveBrushRequested(int brushIndex)
{
    tools::SculptHandler* handler = sculptHandler();
    if (!handler)
        return;
    auto& brushes = handler->brushes();
    if (brushes.size() < 2)
        return;
    if (brushIndex >= 0 && brushIndex < static_cast<int>(brushes.size())) {
        brushes.erase(brushes.begin() + brushIndex);
        const int n = static_cast<int>(brushes.size());
        int& active = handler->activeBrush;
        if (active < 0 || active >= n)
            active = n - 1;
        else if (brushIndex == active)
            active = std::max(brushIndex - 1, 0);
    }
    if (ui::SculptTool* panel = sculptPanel()) {
        panel->removeBrushItem(brushIndex);
        if (handler->activeBrush >= 0)
            panel->selectBrushRow(handler->activeBrush);
    }
    handler->updatePaintDisplay();
    render();
}

void MeshEditingController::onActiveBrushChanged(int brushIndex)
{
    tools::SculptHandler* handler = sculptHandler();
    if (!handler)
        return;
    const int count = static_cast<int>(handler->brushes().size());
    const bool valid = brushIndex >= 0 && brushIndex < count;
    handler->activeBrush = count == 0 ? -1 : (valid ? brushIndex : std::clamp(brushIndex, 0, count - 1));
    if (valid)
        updateCursorRadius(handler->brushes()[static_cast<std::size_t>(brushIndex)]->size);
    handler->updatePaintDisplay();
    render();
    sculptState_.lastSculptApplied = false;
    sculptState_.lastSculptSetting = -1;
}

void MeshEditingController::onSculptSizeChanged(int brushIndex, int newSize)
{
    tools::SculptHandler* handler = sculptHandler();
    if (!handler)
        return;
    try {
        handler->brushAt(brushIndex)->size = static_cast<float>(newSize);
    } catch (const std::out_of_range&) {
        return;
    }
    if (brushIndex == handler->activeBrush && deps_.vtkWidget && deps_.vtkWidget->interactorStyle()) {
        updateCursorRadius(newSize);
        render();
    }
}

void MeshEditingController::onSculptStrengthChanged(int brushIndex, double newStrength)
{
    tools::SculptHandler* handler = sculptHandler();
    if (!handler || !finite(newStrength))
        return;
    try {
        // The page offers 0 to 20 mm; beyond that the reshaping and the smoothing brush fold
        // the surface over itself.
        handler->brushAt(brushIndex)->strength = std::clamp(newStrength, 0.0, 20.0);
    } catch (const std::out_of_range&) {
        return;
    }
    reapplyBrush(brushIndex);
}

void MeshEditingController::onSculptTypeChanged(int brushIndex, int type)
{
    tools::SculptHandler* handler = sculptHandler();
    if (!handler)
        return;
    try {
        handler->brushAt(brushIndex)->type = type;
    } catch (const std::out_of_range&) {
        return;
    }
    if (brushIndex == handler->activeBrush) {
        handler->updatePaintDisplay();
        render();
    }
}

void MeshEditingController::onBrushColorChanged(int brushIndex, int r, int g, int b)
{
    tools::SculptHandler* handler = sculptHandler();
    if (!handler)
        return;
    try {
        geometry::sculpt::Brush* brush = handler->brushAt(brushIndex);
        brush->r = r;
        brush->g = g;
        brush->b = b;
    } catch (const std::out_of_range&) {
        return;
    }
    if (brushIndex == handler->activeBrush) {
        handler->updatePaintDisplay();
        render();
    }
}

void MeshEditingController::onTransitionMultiplierChanged(int brushIndex, double multiplier)
{
    if (tools::SculptHandler* handler = sculptHandler()) {
        try {
            handler->brushAt(brushIndex)->transitionMultiplier = static_cast<float>(multiplier);
        } catch (const std::out_of_range&) { }
    }
}

void MeshEditingController::onSmoothingPassesChanged(int brushIndex, int passes)
{
    if (tools::SculptHandler* handler = sculptHandler()) {
        try {
            handler->brushAt(brushIndex)->smoothingPasses = passes;
        } catch (const std::out_of_range&) { }
    }
}

void MeshEditingController::onParametricFalloffChanged(int brushIndex, double x1, double x2, double k)
{
    tools::SculptHandler* handler = sculptHandler();
    if (!handler || !finite(x1) || !finite(x2) || !finite(k))
        return;
    try {
        geometry::sculpt::Brush* brush = handler->brushAt(brushIndex);
        brush->x1 = std::clamp(x1, 0.0, 0.99);
        brush->x2 = std::max(std::clamp(x2, 0.01, 1.0), brush->x1 + 0.01);
        brush->k = std::clamp(k, 0.2, 5.0);
    } catch (const std::out_of_range&) {
        return;
    }
    reapplyBrush(brushIndex);
}

void MeshEditingController::onRequestBrushSettings(int brushIndex)
{
    tools::SculptHandler* handler = sculptHandler();
    ui::SculptTool* panel = sculptPanel();
    if (!handler || !panel)
        return;
    try {
        const geometry::sculpt::Brush* brush = handler->brushAt(brushIndex);
        panel->showBrushSettings(brushIndex, brush->type, static_cast<int>(brush->size), brush->strength,
                                 QColor(brush->r, brush->g, brush->b, 255), brush->transitionMultiplier,
                                 brush->smoothingPasses, brush->x1, brush->x2, brush->k);
    } catch (const std::out_of_range&) { }
}

void MeshEditingController::onSculptToolActivateRequested()
{
    if (!deps_.toolManager)
        return;
    deps_.toolManager->setActiveTool(core::ToolSculpt);
    mesh::Mesh* working = mesh::workingMesh(deps_.meshModule);
    if (!working)
        return;
    tools::SculptHandler* handler = sculptHandler();
    if (handler)
        handler->setTargetMesh(working);
    if (!handler || !deps_.vtkWidget || !deps_.vtkWidget->interactorStyle())
        return;
    const int active = handler->activeBrush;
    if (active >= 0 && active < static_cast<int>(handler->brushes().size()))
        updateCursorRadius(handler->brushes()[static_cast<std::size_t>(active)]->size);
    handler->updatePaintDisplay();
    render();
}

bool MeshEditingController::queueBusyOrHeld() const
{
    return deps_.commandManager && deps_.commandManager->isBusy();
}

void MeshEditingController::onApplySculptRequested()
{
    if (!deps_.toolContainer || !deps_.toolManager || !deps_.meshModule || !deps_.vtkWidget)
        return;
    if (applyRunning_) {
        rerunRequested_ = true;
        return;
    }
    if (queueBusyOrHeld()) {
        scheduleRetry(-1);
        return;
    }
    rerunRequested_ = false;
    tools::SculptHandler* handler = sculptHandler();
    if (!handler)
        return;
    const int active = handler->activeBrush;
    const bool valid = active >= 0 && active < static_cast<int>(handler->brushes().size());
    const geometry::sculpt::Brush brush = sanitisedCopy(valid ? *handler->brushes()[static_cast<std::size_t>(active)]
                                                              : geometry::sculpt::Brush(10.0f, 0.0));
    mesh::Mesh* working = mesh::workingMesh(deps_.meshModule);
    if (brush.regions.empty() || !working || !working->polyData)
        return;
    if (deps_.commandManager)
        queueHold_ = core::CommandManager::AsyncJobHold::tryAcquire(*deps_.commandManager);
    applyRunning_ = true;
    handler->setBusy(true);
    applyWatcher_->disconnect(this);
    connect(applyWatcher_, &QFutureWatcherBase::finished, this, &MeshEditingController::onApplyJobFinished);

    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(working->polyData);
    const int productKind = handler->productKind();
    // The copy is the task's alone: VTK frees a polydata twice when its last two references
    // are released on two threads at once, and its collector may walk one the task is changing.
    applyWatcher_->setFuture(QtConcurrent::run(
        QThreadPool::globalInstance(), [copy = std::move(copy), brush, productKind]() -> vtkSmartPointer<vtkPolyData> {
            try {
                return geometry::sculpt::sculptAndSmooth(copy, brush, productKind);
            } catch (...) {
                // A strategy that fails leaves the mesh as it is: no result, nothing recorded.
                return nullptr;
            }
        }));
}

void MeshEditingController::onApplyJobFinished()
{
    const bool rerun = rerunRequested_;
    rerunRequested_ = false;
    vtkSmartPointer<vtkPolyData> result;
    const QFuture<vtkSmartPointer<vtkPolyData>> future = applyWatcher_->future();
    if (!future.isCanceled() && future.resultCount() > 0)
        result = future.result();
    finishApply(result, rerun);
}

void MeshEditingController::endApply()
{
    applyRunning_ = false;
    if (tools::SculptHandler* handler = sculptHandler())
        handler->setBusy(false);
}

void MeshEditingController::finishApply(vtkSmartPointer<vtkPolyData> result, bool rerun)
{
    tools::SculptHandler* handler = sculptHandler();
    if (handler && handler->indexBuildInFlight()) {
        QTimer::singleShot(kRetryMs, this, [this, result, rerun]() { finishApply(result, rerun); });
        return;
    }
    queueHold_.release();
    if (deps_.meshModule && deps_.vtkWidget && deps_.commandManager && deps_.toolContainer && result &&
        result->GetNumberOfPoints() > 0) {
        const bool recorded = deps_.commandManager->executeCommand(std::make_unique<mesh::ApplySculptedPolyDataCommand>(
            deps_.meshModule, deps_.sceneView, result, &sculptState_, deps_.bus));
        if (recorded) {
            // The after-sculpt smoothing ran inside the job and is part of this one result.
            deps_.meshModule->meshIdentityWatcher()->smoothed = true;
            if (deps_.bus)
                deps_.bus->publish(SculptApplyFinishedEvent{});
            if (handler) {
                sculptState_.lastSculptApplied = true;
                sculptState_.lastSculptSetting = handler->activeBrush;
            }
            onSculptToolActivateRequested();
        }
        endApply();
    } else {
        endApply();
    }
    if (rerun) {
        QMetaObject::invokeMethod(
            this,
            [this]() {
                if (sculptState_.lastSculptApplied && sculptState_.lastSculptSetting >= 0)
                    reapplyBrush(sculptState_.lastSculptSetting);
                else
                    onApplySculptRequested();
            },
            Qt::QueuedConnection);
    }
}

void MeshEditingController::reapplyBrush(int brushIndex)
{
    if (queueBusyOrHeld()) {
        scheduleRetry(brushIndex);
        return;
    }
    if (sculptState_.lastSculptApplied && brushIndex == sculptState_.lastSculptSetting && deps_.commandManager) {
        const auto& undoStack = deps_.commandManager->undoStack();
        if (!undoStack.empty() && dynamic_cast<mesh::ApplySculptedPolyDataCommand*>(undoStack.back().get())) {
            sculptState_.reapplying = true;
            deps_.commandManager->undo();
            sculptState_.reapplying = false;
        }
    }
    sculptState_.lastSculptSetting = -1;
    sculptState_.lastSculptApplied = false;
    onApplySculptRequested();
}

void MeshEditingController::scheduleRetry(int brushIndex)
{
    if (brushIndex >= 0 || retryBrush_ < 0)
        retryBrush_ = brushIndex;
    if (retryPending_)
        return;
    retryPending_ = true;
    QTimer::singleShot(kRetryMs, this, [this]() {
        retryPending_ = false;
        const int brush = retryBrush_;
        retryBrush_ = -1;
        if (brush < 0)
            onApplySculptRequested();
        else
            reapplyBrush(brush);
    });
}

namespace {

tools::headanalysis::AlignmentHandler* alignmentHandlerOf(const ControllerDeps& deps)
{
    return deps.toolContainer ? deps.toolContainer->getTool<tools::headanalysis::AlignmentHandler>(core::ToolAlignment)
                              : nullptr;
}

vtkRenderer* mainRendererOf(const ControllerDeps& deps)
{
    viewport::RenderingHandler* rendering = deps.vtkWidget ? deps.vtkWidget->mainRenderingHandler() : nullptr;
    return rendering ? rendering->renderer() : nullptr;
}

void renderView(const ControllerDeps& deps)
{
    if (deps.vtkWidget)
        deps.vtkWidget->requestFrame();
}

// Apply and Flip act only on the running alignment tool; pressed before it, they say which
// button comes first instead of doing nothing without a word.
void hintAlignmentNotActive(const ControllerDeps& deps)
{
    if (!deps.bus)
        return;
    const QString text = core::Lang::s("tut_ue_msg_align_not_active")
                             .replace(QStringLiteral("%1"), core::Lang::s("activate_align_tool"));
    deps.bus->publish(ui::OverlayHintRequestedEvent{text.toStdString(), 4000});
}

} // namespace

void MeshEditingController::onAlignToolActivateRequested()
{
    if (deps_.toolManager)
        deps_.toolManager->setActiveTool(core::ToolAlignment);
    auto* handler = alignmentHandlerOf(deps_);
    mesh::MeshHandler* meshes = deps_.meshModule ? deps_.meshModule->meshHandler() : nullptr;
    mesh::Mesh* working = meshes ? meshes->getMesh("default") : nullptr;
    vtkRenderer* renderer = mainRendererOf(deps_);
    vtkRenderWindow* window = renderer ? renderer->GetRenderWindow() : nullptr;
    if (handler && working && window) {
        handler->setTargetActor(working->actor);
        handler->setHeadMarkerHandler(deps_.meshModule->headMarkerHandler());
        handler->createRotationRings(window->GetInteractor(), renderer);
        if (viewport::CustomInteractorStyle* style = deps_.vtkWidget->interactorStyle())
            style->headMarkerHandler = deps_.meshModule->headMarkerHandler();
    }
    renderView(deps_);
}

void MeshEditingController::onApplyAlignRequested()
{
    auto* handler = alignmentHandlerOf(deps_);
    if (!deps_.toolContainer || !deps_.toolManager || !deps_.meshModule || !deps_.commandManager || !handler)
        return;
    const bool wasActive = handler->isActive();
    if (!wasActive)
        hintAlignmentNotActive(deps_);
    handler->removeRotationRings();
    if (mesh::AlignRingHandler* rings = deps_.meshModule->alignRingHandler()) {
        vtkRenderer* renderer = mainRendererOf(deps_);
        for (std::shared_ptr<mesh::Mesh>& ring : rings->rings) {
            if (ring && ring->actor && renderer)
                renderer->RemoveActor(ring->actor);
            ring.reset();
        }
    }
    renderView(deps_);
    deps_.toolManager->deactivateActiveTool();
    if (deps_.vtkWidget && deps_.vtkWidget->navCube())
        deps_.vtkWidget->navCube()->animateToRegion(0);
    if (wasActive && deps_.bus)
        deps_.bus->publish(AlignApplyFinishedEvent{});
}

void MeshEditingController::onAlignFlipRequested()
{
    auto* handler = alignmentHandlerOf(deps_);
    if (!handler)
        return;
    if (!handler->isActive()) {
        hintAlignmentNotActive(deps_);
        return;
    }
    mesh::MeshHandler* meshes = deps_.meshModule ? deps_.meshModule->meshHandler() : nullptr;
    mesh::Mesh* working = meshes ? meshes->getMesh("default") : nullptr;
    if (!deps_.commandManager || !working || !working->polyData) {
        handler->flip180();
        renderView(deps_);
        return;
    }
    // One undo step: the whole surface before and after the half turn.
    double bounds[6];
    working->polyData->GetBounds(bounds);
    deps_.commandManager->executeCommand(std::make_unique<mesh::RotateMeshCommand>(
        deps_.meshModule, deps_.sceneView, deps_.vtkWidget ? &deps_.vtkWidget->bodyPreview() : nullptr,
        handler->flipAxis(), 180.0, 0.5 * (bounds[0] + bounds[1]), 0.5 * (bounds[2] + bounds[3]),
        0.5 * (bounds[4] + bounds[5])));
    renderView(deps_);
}

void MeshEditingController::onRingToolActivateRequested()
{
    if (deps_.toolManager)
        deps_.toolManager->setActiveTool(core::ToolRing);
}

void MeshEditingController::onRingToolDeactivateRequested()
{
    if (deps_.toolManager)
        deps_.toolManager->setActiveTool(core::ToolNone);
}

} // namespace fendral::app
