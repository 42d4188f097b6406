#include "tools/limb/ring/RingLabel.h"

#include "core/events/EventBus.h"
#include "mesh/MeshEvents.h"
#include "mesh/NeighbourEvents.h"
#include "mesh/Ring.h"
#include "mesh/SceneEvents.h"

#include <vtkCaptionActor2D.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>

namespace fendral::tools::limb {

Label::Label(const std::string& text, const std::string& name, core::EventBus* bus)
    : caption_(vtkSmartPointer<vtkCaptionActor2D>::New())
    , text_(text)
    , bus_(bus)
{
    attachmentName = name;
    caption_->SetCaption(text_.c_str());
    caption_->BorderOff();
    caption_->LeaderOff();
    caption_->SetPadding(0);
    caption_->GetTextActor()->SetTextScaleModeToNone();
    vtkTextProperty* style = caption_->GetCaptionTextProperty();
    style->SetFontSize(15);
    style->SetColor(0.1, 0.4, 1.0);
    style->BoldOn();
    style->ShadowOn();
    style->SetJustificationToCentered();
    if (bus_) {
        bus_->publish(mesh::PropAddRequestedEvent{caption_});
    }
}

Label::~Label()
{
    subscriptions_.clear();
    if (bus_) {
        bus_->publish(mesh::PropRemoveRequestedEvent{caption_});
    }
}

void Label::subscribeEvents()
{
    if (subscribed_ || !bus_) {
        return;
    }
    subscribed_ = true;
    subscriptions_.add(bus_, bus_->subscribe<mesh::LabelColorChangeRequestedEvent>(
                                 [this](mesh::LabelColorChangeRequestedEvent& event) {
                                     if (event.labelName == attachmentName) {
                                         caption_->GetCaptionTextProperty()->SetColor(event.r, event.g, event.b);
                                     }
                                 },
                                 core::SubscriptionLifetime::Workspace));
    subscriptions_.add(bus_, bus_->subscribe<mesh::LabelTextChangeRequestedEvent>(
                                 [this](mesh::LabelTextChangeRequestedEvent& event) {
                                     if (event.labelName == attachmentName) {
                                         setText(event.text);
                                     }
                                 },
                                 core::SubscriptionLifetime::Workspace));
}

vtkCaptionActor2D* Label::caption() const
{
    return caption_;
}

vtkSmartPointer<vtkProp> Label::prop() const
{
    return caption_;
}

void Label::setText(const std::string& text)
{
    text_ = text;
    caption_->SetCaption(text_.c_str());
}

std::shared_ptr<Label> attachRingLabel(core::EventBus* bus, std::int32_t ringId, const std::string& text,
                                       const double attachmentPoint[3])
{
    auto label = std::make_shared<Label>(text, mesh::ringLabelName(ringId), bus);
    label->caption()->SetAttachmentPoint(attachmentPoint[0], attachmentPoint[1], attachmentPoint[2]);
    if (bus) {
        bus->publish(mesh::RingAttachmentRequestedEvent{ringId, ringId, label});
    }
    return label;
}

} // namespace fendral::tools::limb
