/*
 * Holds the block, the shell and the four arrows as VTK actors and moves them into and out of the
 * scene. placeBlock() makes a new anchor and positions its actor, leaving the mesh points alone,
 * while setShell() shows points that are already in place. Both replace what is held without
 * removing the earlier prop from the scene, so clear() has to come before them. The arrows are
 * built once and afterwards only moved, shown or hidden.
 */
#include "tools/limb/anchor/AnchorPreview.h"

#include "core/events/EventBus.h"
#include "mesh/ISceneView.h"
#include "mesh/Mesh.h"
#include "mesh/commands/Anchor.h"
#include "tools/limb/anchor/AnchorExtensionEvents.h"

#include <vtkActor.h>
#include <vtkArrowSource.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>

#include <cmath>

namespace fendral::tools::limb {

AnchorPreview::AnchorPreview(mesh::ISceneView* scene, core::EventBus* bus)
    : scene_(scene)
    , bus_(bus)
{ }

AnchorPreview::~AnchorPreview() = default;

// Null before placeBlock(), after clear(), or when the anchor carries no block mesh.
vtkActor* AnchorPreview::blockActor() const
{
    return anchor_ && anchor_->blockMesh ? anchor_->blockMesh->actor.Get() : nullptr;
}

vtkPolyData* AnchorPreview::blockPolyData() const
{
    return anchor_ && anchor_->blockMesh ? anchor_->blockMesh->polyData.Get() : nullptr;
}

void AnchorPreview::clear()
{
    // Noted before the pointers are dropped, as it decides on the render at the end.
    const bool shown = blockActor() || shellActor_;
    // The actor is reached through anchor_, so it leaves the scene before the anchor is released.
    if (vtkActor* block = blockActor(); block && scene_) {
        scene_->removeProp(block);
    }
    anchor_ = nullptr;
    if (shellActor_ && scene_) {
        scene_->removeProp(shellActor_);
    }
    shellActor_ = nullptr;
    shell_ = nullptr;
    if (shown && scene_) {
        scene_->render();
    }
}

AnchorBounds AnchorPreview::placeBlock(double x, double y, double topZ, double height, double xSize, double ySize)
{
    anchor_ = std::make_shared<mesh::Anchor>(xSize, ySize, height);
    vtkActor* block = blockActor();
    AnchorBounds bounds{};
    // Without an actor the bounds returned are all zero and no size is announced.
    if (!block) {
        return bounds;
    }
    double current[6];
    block->GetBounds(current);
    const double target[3] = {x, y, topZ - height / 2.0};
    const double* position = block->GetPosition();
    // Shifts by the gap between wanted and present centre, so the mesh need not be centred on its
    // own origin: bounds of 2 to 6 and a target of 10 move the actor by 6, to 8 to 12.
    block->SetPosition(position[0] + target[0] - 0.5 * (current[0] + current[1]),
                       position[1] + target[1] - 0.5 * (current[2] + current[3]),
                       position[2] + target[2] - 0.5 * (current[4] + current[5]));
    block->GetProperty()->SetColor(0.2, 0.6, 1.0);
    block->GetProperty()->SetOpacity(0.85);
    if (scene_) {
        scene_->addProp(block);
    }
    // Measured after the move; the size announced is the block's real one, which can differ from
    // the one asked for.
    block->GetBounds(bounds.data());
    if (bus_) {
        bus_->publish(
            AnchorExtensionInitialSizeEvent{std::abs(bounds[1] - bounds[0]), std::abs(bounds[3] - bounds[2])});
    }
    return bounds;
}

void AnchorPreview::setShell(vtkSmartPointer<vtkPolyData> shell)
{
    if (!shell || shell->GetNumberOfCells() == 0) {
        return;
    }
    shell_ = std::move(shell);
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(shell_);
    shellActor_ = vtkSmartPointer<vtkActor>::New();
    shellActor_->SetMapper(mapper);
    // Mouse picks pass through the shell to what lies behind it.
    shellActor_->PickableOff();
    shellActor_->GetProperty()->SetColor(0.95, 0.75, 0.2);
    shellActor_->GetProperty()->SetOpacity(0.7);
    if (scene_) {
        scene_->addProp(shellActor_);
    }
}

AnchorArrowGizmo::AnchorArrowGizmo(mesh::ISceneView* scene)
    : scene_(scene)
{
    auto source = vtkSmartPointer<vtkArrowSource>::New();
    source->SetTipLength(0.35);
    source->SetTipRadius(0.12);
    source->SetShaftRadius(0.05);
    source->SetTipResolution(16);
    source->SetShaftResolution(16);
    source->Update();
    const double red[3] = {1.0, 0.25, 0.25};
    const double green[3] = {0.25, 1.0, 0.25};
    // The arrow source points along +X, so these turns about Z give X+, X-, Y+ and Y- in index
    // order; the first two are red, the others green.
    const double turns[4] = {0.0, 180.0, 90.0, -90.0};
    for (int i = 0; i < 4; ++i) {
        const double* colour = i < 2 ? red : green;
        auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
        mapper->SetInputConnection(source->GetOutputPort());
        auto actor = vtkSmartPointer<vtkActor>::New();
        actor->SetMapper(mapper);
        actor->GetProperty()->SetColor(colour[0], colour[1], colour[2]);
        actor->GetProperty()->SetOpacity(0.9);
        actor->SetScale(8.0);
        actor->SetOrientation(0.0, 0.0, turns[i]);
        actor->VisibilityOff();
        arrows_[i] = actor;
    }
}

// Sets the base of each arrow. With the centre at 0, a half size of 10 and a length of 8, the X+
// arrow reaches from 13 to 21 and the X- arrow from -21 to -29.
void AnchorArrowGizmo::positionArrows(double x, double y, double z, double halfX, double halfY)
{
    arrows_[0]->SetPosition(x + halfX + 3.0, y, z);
    arrows_[1]->SetPosition(x - halfX - 11.0, y, z);
    arrows_[2]->SetPosition(x, y + halfY + 3.0, z);
    arrows_[3]->SetPosition(x, y - halfY - 11.0, z);
}

void AnchorArrowGizmo::showAt(double x, double y, double z, double halfX, double halfY)
{
    positionArrows(x, y, z, halfX, halfY);
    // Repeated calls, as from each rebuild in translate mode, move the arrows without adding them
    // to the scene twice.
    if (!shown_ && scene_) {
        for (const auto& arrow : arrows_) {
            scene_->addProp(arrow);
        }
    }
    for (const auto& arrow : arrows_) {
        arrow->VisibilityOn();
    }
    shown_ = true;
}

void AnchorArrowGizmo::moveTo(double x, double y, double z, double halfX, double halfY)
{
    if (!shown_) {
        return;
    }
    positionArrows(x, y, z, halfX, halfY);
    if (scene_) {
        scene_->render();
    }
}

// Takes the props out but keeps the actors, so showAt() can add the same ones again.
void AnchorArrowGizmo::hide()
{
    if (!shown_) {
        return;
    }
    for (const auto& arrow : arrows_) {
        if (scene_) {
            scene_->removeProp(arrow);
        }
        arrow->VisibilityOff();
    }
    shown_ = false;
}

vtkPolyData* AnchorPreview::shell() const
{
    return shell_;
}

vtkActor* AnchorPreview::shellActor() const
{
    return shellActor_;
}

} // namespace fendral::tools::limb
