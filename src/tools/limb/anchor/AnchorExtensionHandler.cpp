/*
 * Turns panel, workflow and viewport events into a block preview under the working mesh, and wraps
 * placing, sliding and applying in commands that receive this handler. activate() measures the
 * surface and stores the centre and Z levels; rebuildPreview() derives block, shell and arrows
 * from those members, so the measuring has to come first. During an arrow drag translateBy() moves
 * the preview directly, and endArrowDrag() then issues one command for the whole slide. execute()
 * reads the finished preview and hands its geometry on. placed_ decides whether setting and
 * surface events rebuild anything.
 */
#include "tools/limb/anchor/AnchorExtensionHandler.h"

#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "mesh/ISceneView.h"
#include "mesh/Mesh.h"
#include "mesh/MeshEvents.h"
#include "mesh/commands/ApplyAnchorExtensionCommand.h"
#include "mesh/commands/PlaceAnchorExtensionCommand.h"
#include "mesh/commands/PolyDataSnapshot.h"
#include "mesh/commands/TranslateAnchorExtensionCommand.h"
#include "tools/MeshEditEvents.h"
#include "tools/limb/anchor/AnchorExtensionEvents.h"
#include "ui/panels/LimbPageEvents.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/GizmoReadoutStrategies.h"
#include "viewport/InputEvents.h"
#include "viewport/TranslationDistanceOverlay.h"
#include "workspace/WorkspaceEvents.h"

#include <vtkActor.h>
#include <vtkMatrix4x4.h>
#include <vtkPolyData.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <algorithm>
#include <cmath>

namespace fendral::tools::limb {

namespace limb = geometry::limb;

namespace {

// Compared with the key of the step being entered: any other key takes a placed preview down.
constexpr const char* kStepKey = "anchor_extension";

} // namespace

// preview_ and arrows_ are built from deps_, not from the moved-from parameter, which works
// because deps_ is declared before them in the class.
AnchorExtensionHandler::AnchorExtensionHandler(AnchorExtensionHandlerDeps deps)
    : deps_(std::move(deps))
    , preview_(deps_.scene, deps_.bus)
    , arrows_(deps_.scene)
{ }

AnchorExtensionHandler::~AnchorExtensionHandler()
{
    // The subscribed lambdas capture this, so they go before the rest is torn down.
    subscriptions_.clear();
    if (viewport::CustomInteractorStyle* style = deps_.interactorStyle ? deps_.interactorStyle() : nullptr) {
        // The style may by now hold the arrows of another handler; the slot is emptied only when
        // its first arrow is this one's.
        if (style->anchorArrowDrag.arrows[0] == arrows_.arrows()[0]) {
            style->anchorArrowDrag.arrows = {};
        }
    }
}

void AnchorExtensionHandler::subscribeToEvents()
{
    subscriptions_.clear();
    core::EventBus* bus = deps_.bus;
    if (!bus) {
        return;
    }
    const auto lifetime = core::SubscriptionLifetime::Workspace;
    subscriptions_.add(bus, bus->subscribe<ui::AnchorExtensionActivateRequestedEvent>(
                                [this](ui::AnchorExtensionActivateRequestedEvent&) { activate(); }, lifetime));
    subscriptions_.add(
        bus, bus->subscribe<ui::TranslateAnchorExtensionRequestedEvent>(
                 [this](ui::TranslateAnchorExtensionRequestedEvent& e) { setTranslateMode(e.enabled); }, lifetime));
    subscriptions_.add(bus, bus->subscribe<ui::ApplyAnchorExtensionRequestedEvent>(
                                [this](ui::ApplyAnchorExtensionRequestedEvent&) { execute(); }, lifetime));
    subscriptions_.add(bus, bus->subscribe<ui::AnchorExtensionXSizeChangedEvent>(
                                [this](ui::AnchorExtensionXSizeChangedEvent& e) {
                                    // Kept even when nothing is placed yet, so that the next
                                    // placement starts from it.
                                    xSize_ = e.value;
                                    if (placed_) {
                                        rebuildPreview();
                                    }
                                },
                                lifetime));
    subscriptions_.add(bus, bus->subscribe<ui::AnchorExtensionYSizeChangedEvent>(
                                [this](ui::AnchorExtensionYSizeChangedEvent& e) {
                                    ySize_ = e.value;
                                    if (placed_) {
                                        rebuildPreview();
                                    }
                                },
                                lifetime));
    subscriptions_.add(bus, bus->subscribe<ui::AnchorExtensionOffsetZChangedEvent>(
                                [this](ui::AnchorExtensionOffsetZChangedEvent& e) {
                                    // The panel counts the offset downwards, Z counts upwards: a
                                    // value of 2 under a model bottom of 10 puts the block's
                                    // bottom at 8.
                                    zOffset_ = -e.value;
                                    if (placed_) {
                                        rebuildPreview();
                                    }
                                },
                                lifetime));
    subscriptions_.add(
        bus, bus->subscribe<viewport::AnchorExtensionArrowDragStartedEvent>(
                 [this](viewport::AnchorExtensionArrowDragStartedEvent& e) { beginArrowDrag(e.arrow); }, lifetime));
    subscriptions_.add(bus,
                       bus->subscribe<viewport::AnchorExtensionArrowDragEvent>(
                           [this](viewport::AnchorExtensionArrowDragEvent& e) { dragStep(e.dx, e.dy); }, lifetime));
    subscriptions_.add(bus, bus->subscribe<viewport::AnchorExtensionArrowDragStoppedEvent>(
                                [this](viewport::AnchorExtensionArrowDragStoppedEvent& e) {
                                    endArrowDrag(e.pressX, e.pressY, e.anchorX, e.anchorY);
                                },
                                lifetime));
    // Leaving the step takes the preview away; the settings stay for a return.
    subscriptions_.add(bus, bus->subscribe<workspace::WorkflowStepEnteredEvent>(
                                [this](workspace::WorkflowStepEnteredEvent& e) {
                                    if (e.stepKey != kStepKey && placed_) {
                                        deactivate();
                                    }
                                },
                                lifetime));
    // A preview built on an earlier surface follows the surface as it is now.
    const auto onSurfaceChanged = [this]() {
        if (placed_) {
            rebuildPreview();
        }
    };
    subscriptions_.add(bus,
                       bus->subscribe<DefaultMeshSurfaceReplacedEvent>(
                           [onSurfaceChanged](DefaultMeshSurfaceReplacedEvent&) { onSurfaceChanged(); }, lifetime));
    subscriptions_.add(bus, bus->subscribe<mesh::DefaultMeshLoadedEvent>(
                                [onSurfaceChanged](mesh::DefaultMeshLoadedEvent&) { onSurfaceChanged(); }, lifetime));
}

vtkPolyData* AnchorExtensionHandler::workingSurface() const
{
    mesh::Mesh* working = mesh::workingMesh(deps_.meshModule);
    return working ? working->polyData.Get() : nullptr;
}

// Half the X size, at least 0.5, so the unset size of -1 still gives a usable extent: 20 gives 10,
// -1 gives 0.5.
double AnchorExtensionHandler::halfX() const
{
    return std::max(xSize_ / 2.0, 0.5);
}

double AnchorExtensionHandler::halfY() const
{
    return std::max(ySize_ / 2.0, 0.5);
}

void AnchorExtensionHandler::render()
{
    if (deps_.scene) {
        deps_.scene->render();
    }
}

void AnchorExtensionHandler::publishStatus(const std::string& state, const std::string& key)
{
    if (deps_.bus) {
        deps_.bus->publish(AnchorExtensionStatusEvent{state, key});
    }
}

// Measures the working surface and leaves the placing to the command; without a command manager
// the levels are stored but no block appears.
void AnchorExtensionHandler::activate()
{
    vtkPolyData* surface = workingSurface();
    if (!surface) {
        publishStatus("blocked", "anchor_status_no_scan");
        return;
    }
    double b[6];
    surface->GetBounds(b);
    centreX_ = 0.5 * (b[0] + b[1]);
    centreY_ = 0.5 * (b[2] + b[3]);
    modelBottomZ_ = b[4];
    // The rim level lies a fifth of the model's height above its bottom, but at least 1 above it:
    // Z from 0 to 100 gives 20, Z from 0 to 3 gives 1 and not 0.6.
    rimLevelZ_ = b[4] + std::max(0.2 * (b[5] - b[4]), 1.0);
    blockBottomZ_ = b[4] + zOffset_;
    blockTopZ_ = blockBottomZ_ + blockHeight_;
    if (deps_.commandManager) {
        deps_.commandManager->executeCommand(std::make_unique<mesh::PlaceAnchorExtensionCommand>(this));
    }
}

// Lofts the shell for the current centre, sizes and block top, and hands it to the preview. Both
// callers clear the preview and place the block first. Fewer than three rim points or an empty
// ring pair leave the preview without a shell, which rebuildPreview() reports and execute() asks
// about.
void AnchorExtensionHandler::buildShell(vtkPolyData* surface)
{
    const std::vector<limb::AnchorPoint> rim = limb::extractRimPoints(surface, rimLevelZ_, blockTopZ_, &modelCache_);
    if (rim.size() < 3) {
        return;
    }
    const limb::AnchorRingPair pair = limb::sampleRingPair(rim, centreX_, centreY_, halfX(), halfY(), blockTopZ_);
    if (!pair.empty()) {
        preview_.setShell(
            limb::buildConnectionShell(surface, pair, centreX_, centreY_, halfX(), halfY(), &modelCache_));
    }
}

void AnchorExtensionHandler::rebuildPreview()
{
    vtkPolyData* surface = workingSurface();
    if (!surface) {
        return;
    }
    preview_.clear();
    blockBottomZ_ = modelBottomZ_ + zOffset_;
    blockTopZ_ = blockBottomZ_ + blockHeight_;
    // Read before the sizes are overwritten from the bounds below; afterwards the unset state
    // could no longer be told.
    const bool sizeUnset = xSize_ <= 0.0 || ySize_ <= 0.0;
    const AnchorBounds bounds = preview_.placeBlock(centreX_, centreY_, blockTopZ_, blockHeight_, xSize_, ySize_);
    // From here on the sizes are those the block really has, so shell, arrows and readout fit what
    // is on screen.
    xSize_ = bounds[1] - bounds[0];
    ySize_ = bounds[3] - bounds[2];
    const double h = bounds[5] - bounds[4];
    // placeBlock() centred the block for the height it was given. If an unsized block comes out
    // with another height, it is moved so that its bottom sits on blockBottomZ_: with bottom 0,
    // height 3 and a real height of 5 it spans -1 to 4, and the shift of 2.5 - 1.5 = 1 brings it
    // to 0 to 5.
    if (sizeUnset && std::abs(h - blockHeight_) > 0.0001) {
        if (vtkActor* block = preview_.blockActor()) {
            const double* position = block->GetPosition();
            block->SetPosition(position[0], position[1],
                               position[2] + (blockBottomZ_ + h / 2.0) - 0.5 * (bounds[4] + bounds[5]));
        }
    }
    blockHeight_ = h;
    blockTopZ_ = blockBottomZ_ + h;
    buildShell(surface);
    // The first centre after activation is the zero point of the drag readout. Later rebuilds keep
    // it, so moved distances stay measured from there until deactivate().
    if (!originRecorded_) {
        originX_ = centreX_;
        originY_ = centreY_;
        originRecorded_ = true;
    }
    if (translateMode_) {
        arrows_.showAt(centreX_, centreY_, blockTopZ_, halfX(), halfY());
        registerArrowsWithInputRouter();
    } else {
        arrows_.hide();
    }
    render();
    placed_ = true;
    const bool hasShell = preview_.shell() && preview_.shell()->GetNumberOfCells() > 0;
    publishStatus("placed", hasShell ? std::string() : std::string("anchor_status_no_shell"));
}

// Sets an absolute centre and rebuilds everything, whether or not translate mode is on, unlike
// translateBy(), which adds a step and needs that mode.
void AnchorExtensionHandler::setTranslation(double x, double y)
{
    centreX_ = x;
    centreY_ = y;
    rebuildPreview();
}

// The short way for drag steps: heights and sizes are reused as rebuildPreview() left them, and
// neither the origin nor the status is touched.
void AnchorExtensionHandler::translateBy(double dx, double dy)
{
    if (!translateMode_) {
        return;
    }
    centreX_ += dx;
    centreY_ += dy;
    vtkPolyData* surface = workingSurface();
    if (!surface) {
        return;
    }
    preview_.clear();
    preview_.placeBlock(centreX_, centreY_, blockTopZ_, blockHeight_, xSize_, ySize_);
    buildShell(surface);
    arrows_.moveTo(centreX_, centreY_, blockTopZ_, halfX(), halfY());
    writeRouterAnchor();
    render();
}

// Before a block is placed only the flag is kept; rebuildPreview() then shows the arrows.
// Switching off also ends a running axis drag and detaches the readout.
void AnchorExtensionHandler::setTranslateMode(bool on)
{
    translateMode_ = on;
    if (!placed_) {
        return;
    }
    if (on) {
        arrows_.showAt(centreX_, centreY_, blockTopZ_, halfX(), halfY());
        registerArrowsWithInputRouter();
    } else {
        arrows_.hide();
        activeAxis_ = -1;
        hideReadout(true);
    }
    render();
}

void AnchorExtensionHandler::registerArrowsWithInputRouter()
{
    // The style is asked for at each use rather than stored, and may be null.
    viewport::CustomInteractorStyle* style = deps_.interactorStyle ? deps_.interactorStyle() : nullptr;
    if (!style) {
        return;
    }
    style->anchorArrowDrag.arrows = arrows_.arrows();
    writeRouterAnchor();
}

void AnchorExtensionHandler::writeRouterAnchor()
{
    if (viewport::CustomInteractorStyle* style = deps_.interactorStyle ? deps_.interactorStyle() : nullptr) {
        style->anchorArrowDrag.anchor = {centreX_, centreY_, blockTopZ_};
    }
}

// Ending a drag only hides the overlay; leaving the mode or the step also detaches it from the
// renderer.
void AnchorExtensionHandler::hideReadout(bool detach)
{
    if (!readout_) {
        return;
    }
    readout_->hide();
    if (detach) {
        readout_->detach();
    }
}

void AnchorExtensionHandler::beginArrowDrag(int axis)
{
    // The cast turns a negative axis into a huge number, so one comparison admits just 0 (X) and 1
    // (Y).
    if (!translateMode_ || static_cast<unsigned>(axis) >= 2u) {
        return;
    }
    vtkRenderer* renderer = deps_.renderer ? deps_.renderer() : nullptr;
    if (!renderer) {
        return;
    }
    if (!readout_) {
        readout_ = std::make_unique<viewport::TranslationDistanceOverlay>(
            std::make_unique<viewport::TransientTranslationDistanceStrategy>());
    }
    readout_->attachToRenderer(renderer);
    activeAxis_ = axis;
    double point[3] = {centreX_, centreY_, blockTopZ_};
    // The readout starts at the origin along the dragged axis and at the current centre across it:
    // origin (0, 0), centre (5, 7) and axis 0 give (0, 7).
    point[axis] = axis == 0 ? originX_ : originY_;
    double direction[3] = {0.0, 0.0, 0.0};
    direction[axis] = 1.0;
    readout_->setAnchor(point, direction, std::max(std::min(halfX(), halfY()), 4.0));
    // A drag starts from the distance already moved, so snapping and readout count from the origin
    // and not from where the mouse was pressed.
    dragStartValue_ = axis == 0 ? centreX_ - originX_ : centreY_ - originY_;
    dragRawSum_ = 0.0;
    dragLastValue_ = dragStartValue_;
    snap_.reset(dragStartValue_);
    readout_->showValue(axis);
    readout_->addDelta(axis, dragStartValue_);
}

// Without an active axis, as when beginArrowDrag() found no renderer, the motion is passed on
// unsnapped.
void AnchorExtensionHandler::dragStep(double dx, double dy)
{
    if (activeAxis_ < 0) {
        translateBy(dx, dy);
        return;
    }
    // The raw motion is summed apart from the snapped value. If the snap holds 5 while the raw
    // value goes from 4.8 to 5.1, the step is 0 and the block rests, yet the 0.3 still counts
    // towards leaving that position.
    dragRawSum_ += activeAxis_ == 0 ? dx : dy;
    const double snapped = snap_.apply(dragRawSum_ + dragStartValue_);
    const double step = snapped - dragLastValue_;
    // Nothing moved, so the costly shell rebuild is skipped.
    if (std::abs(step) < 1e-9) {
        return;
    }
    dragLastValue_ = snapped;
    if (readout_) {
        readout_->addDelta(activeAxis_, step);
    }
    translateBy(activeAxis_ == 0 ? step : 0.0, activeAxis_ == 1 ? step : 0.0);
}

// The preview has already followed the mouse; the command gets the start and end centres of the
// whole slide.
void AnchorExtensionHandler::endArrowDrag(double x0, double y0, double x1, double y1)
{
    activeAxis_ = -1;
    hideReadout(false);
    // A click that moves less than 0.001 in both X and Y leaves no command behind.
    if (!translateMode_ || (std::abs(x1 - x0) < 0.001 && std::abs(y1 - y0) < 0.001)) {
        return;
    }
    if (deps_.commandManager) {
        deps_.commandManager->executeCommand(
            std::make_unique<mesh::TranslateAnchorExtensionCommand>(this, x0, y0, x1, y1));
    }
}

void AnchorExtensionHandler::execute()
{
    vtkPolyData* blockSurface = preview_.blockPolyData();
    if (!blockSurface) {
        publishStatus("blocked", "anchor_status_not_placed");
        return;
    }
    // A block without a shell would sit detached below the model: only on the user's word.
    const bool hasShell = preview_.shell() && preview_.shell()->GetNumberOfCells() > 0;
    // A missing confirmation callback counts as a refusal; with a shell the user is not asked.
    if (!hasShell && !(deps_.confirmDetachedBlock && deps_.confirmDetachedBlock())) {
        publishStatus("blocked", "anchor_status_apply_cancelled");
        return;
    }
    // The block's points are in the actor's own coordinates and its placement lies in the actor's
    // matrix, so it is baked in here. The shell's actor is never moved, so its points are used as
    // they are.
    auto transform = vtkSmartPointer<vtkTransform>::New();
    transform->Identity();
    transform->Concatenate(preview_.blockActor()->GetMatrix());
    auto world = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    world->SetInputData(blockSurface);
    world->SetTransform(transform);
    world->Update();
    auto block = vtkSmartPointer<vtkPolyData>::New();
    block->DeepCopy(world->GetOutput());
    vtkSmartPointer<vtkPolyData> shell = hasShell ? vtkSmartPointer<vtkPolyData>(preview_.shell()) : nullptr;
    auto command =
        std::make_unique<mesh::ApplyAnchorExtensionCommand>(this, deps_.meshModule, deps_.scene, block, shell);
    core::EventBus* bus = deps_.bus;
    // Captures the bus pointer by value, since the callback can run after this method has
    // returned. This handler listens to the same event, so a preview still placed is rebuilt on
    // it.
    command->setSurfaceReplaced([bus]() {
        if (bus) {
            bus->publish(DefaultMeshSurfaceReplacedEvent{});
        }
    });
    if (deps_.commandManager && deps_.commandManager->executeCommand(std::move(command))) {
        publishStatus("applied", "");
    }
}

// Sizes, Z offset and block height survive for the next activation, while the origin is forgotten
// and will be recorded anew.
void AnchorExtensionHandler::deactivate()
{
    translateMode_ = false;
    activeAxis_ = -1;
    hideReadout(true);
    originRecorded_ = false;
    arrows_.hide();
    if (viewport::CustomInteractorStyle* style = deps_.interactorStyle ? deps_.interactorStyle() : nullptr) {
        style->anchorArrowDrag.arrows = {};
    }
    preview_.clear();
    placed_ = false;
}

} // namespace fendral::tools::limb
