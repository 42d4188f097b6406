#pragma once

#include "core/events/BusSubscriptions.h"
#include "mesh/Attachment.h"

#include <vtkSmartPointer.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class vtkCaptionActor2D;
class vtkViewport;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::tools::limb {

// The floating caption of a constriction ring, hung on the ring's tube. It asks the 3D view
// to show its caption when made and to remove it when destroyed, and follows the colour and
// text requests addressed to its name (compared whole, so "RingLabel_1" never answers for
// "RingLabel_10"). Without a bus nothing is shown or heard. The bus must outlive the label.
// GUI thread only.
class Label : public mesh::Attachment {
public:
    Label(const std::string& text, const std::string& name, core::EventBus* bus);
    ~Label() override;
    Label(const Label&) = delete;
    Label& operator=(const Label&) = delete;

    void subscribeEvents() override;
    vtkSmartPointer<vtkProp> prop() const override;

    vtkCaptionActor2D* caption() const;
    const std::string& text() const { return text_; }

private:
    void setText(const std::string& text);

    vtkSmartPointer<vtkCaptionActor2D> caption_;
    std::string text_;
    core::EventBus* bus_ = nullptr;
    bool subscribed_ = false;
    core::BusSubscriptions subscriptions_;
};

// Builds ring `ringId`'s label with the text at the world point and hands it to the ring
// store through RingAttachmentRequestedEvent (dropped there when no such ring is stored).
std::shared_ptr<Label> attachRingLabel(core::EventBus* bus, std::int32_t ringId, const std::string& text,
                                       const double attachmentPoint[3]);

// Keeps the visible captions of `viewport` apart on screen: taken from the highest
// attachment point down, each stays just above its point unless its text box would touch a
// box already placed or the tube of another ring (a band across the view through that ring's
// point), and then moves down just below it, with a thin leader back to its point.
// Hidden captions and those of other viewports are left alone. Cheap (quadratic in the
// captions, a few per ring set): meant to run before each render.
void layOutRingLabels(vtkViewport* viewport, const std::vector<vtkCaptionActor2D*>& captions);

} // namespace fendral::tools::limb
