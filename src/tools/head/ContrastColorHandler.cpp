/*
 * Recolours the mesh "default" by editing its VTK property and mapper in place, so the look to
 * return to is held in members. A toggle event reaches onToggleRequested, which checks that the
 * saved look still belongs to the current actor, flips the state and lets applyContrast do the
 * editing. A render request follows a change, and the state event goes out last whether or not
 * there was a mesh.
 */
#include "tools/head/ContrastColorHandler.h"

#include "core/events/EventBus.h"
#include "mesh/HeadAlignmentEvents.h"
#include "mesh/IMeshModule.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/SceneEvents.h"
#include "viewport/ViewportEvents.h"

#include <vtkActor.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>

namespace fendral::tools::headanalysis {

ContrastColorHandler::ContrastColorHandler(core::EventBus& bus, mesh::IMeshModule& meshModule)
    : bus_(bus)
    , meshModule_(meshModule)
{
    subscription_ = bus_.subscribe<viewport::ContrastColorToggleRequestedEvent>(
        [this](viewport::ContrastColorToggleRequestedEvent&) { onToggleRequested(); });
}

ContrastColorHandler::~ContrastColorHandler()
{
    bus_.unsubscribe(subscription_);
}

void ContrastColorHandler::onToggleRequested()
{
    mesh::MeshHandler* handler = meshModule_.meshHandler();
    mesh::Mesh* mesh = handler != nullptr ? handler->getMesh("default") : nullptr;
    if (mesh != nullptr && mesh->actor != nullptr && mesh->mapper != nullptr) {
        // tintedActor_ keeps the old actor alive, so no new actor can take its address and pass
        // for it. If contrast was on, contrastEnabled_ goes from true to false here and back to
        // true at the flip, so one request tints the new mesh.
        if (tintedActor_ != nullptr && tintedActor_ != mesh->actor) {
            // "default" was replaced: the saved colours are the old mesh's, and the new
            // mesh is not tinted.
            appearanceSaved_ = false;
            contrastEnabled_ = false;
            tintedActor_ = nullptr;
        }
        contrastEnabled_ = !contrastEnabled_;
        applyContrast(contrastEnabled_);
        bus_.publish(mesh::RenderRequestedEvent{});
    }
    bus_.publish(mesh::ContrastColorChangedEvent{contrastEnabled_});
}

void ContrastColorHandler::applyContrast(bool on)
{
    mesh::Mesh* mesh = meshModule_.meshHandler()->getMesh("default");
    vtkProperty* property = mesh->actor->GetProperty();
    if (on) {
        if (!appearanceSaved_) {
            property->GetColor(savedColor_.data());
            savedScalarVisibility_ = mesh->mapper->GetScalarVisibility();
            appearanceSaved_ = true;
            tintedActor_ = mesh->actor;
        }
        mesh->mapper->SetScalarVisibility(0);
        property->SetColor(kContrastColor[0], kContrastColor[1], kContrastColor[2]);
        // Copied after the tint, so the inside differs from the outside in colour alone; without a
        // backface property VTK would draw both sides teal.
        auto back = vtkSmartPointer<vtkProperty>::New();
        back->DeepCopy(property);
        back->SetColor(savedColor_[0], savedColor_[1], savedColor_[2]);
        mesh->actor->SetBackfaceProperty(back);
        return;
    }
    if (!appearanceSaved_) {
        return;
    }
    mesh->mapper->SetScalarVisibility(savedScalarVisibility_);
    property->SetColor(savedColor_[0], savedColor_[1], savedColor_[2]);
    mesh->actor->SetBackfaceProperty(nullptr);
    appearanceSaved_ = false;
    tintedActor_ = nullptr;
}

} // namespace fendral::tools::headanalysis
