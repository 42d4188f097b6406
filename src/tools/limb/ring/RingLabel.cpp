#include "tools/limb/ring/RingLabel.h"

#include "core/events/EventBus.h"
#include "mesh/MeshEvents.h"
#include "mesh/NeighbourEvents.h"
#include "mesh/Ring.h"
#include "mesh/SceneEvents.h"

#include <vtkCaptionActor2D.h>
#include <vtkCoordinate.h>
#include <vtkProperty2D.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>
#include <vtkTextRenderer.h>
#include <vtkViewport.h>
#include <vtkWindow.h>

#include <algorithm>
#include <cmath>

namespace fendral::tools::limb {

namespace {

// Where a caption sits beside its point when nothing is in the way (display pixels): its
// text centred 10 px right of the point and its foot 10 px above it.
constexpr double kRestOffsetX = 10.0;
constexpr double kRestOffsetY = 10.0;
// The free space kept between two stacked captions, and between a caption and a ring.
constexpr double kLabelGapPx = 4.0;
// How far up and down from its attachment point a ring's tube covers the screen, at most.
constexpr double kRingBandPx = 4.0;

void setCaptionColour(vtkCaptionActor2D* caption, double r, double g, double b)
{
    caption->GetCaptionTextProperty()->SetColor(r, g, b);
    caption->GetProperty()->SetColor(r, g, b); // the leader
}

struct PlacedBox {
    double left, right, bottom, top;
    bool touches(const PlacedBox& other) const
    {
        return left < other.right + kLabelGapPx && other.left < right + kLabelGapPx &&
               bottom < other.top + kLabelGapPx && other.bottom < top + kLabelGapPx;
    }
};

} // namespace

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
    // A moved caption's leader: a thin line in the text's colour, drawn flat on the screen.
    caption_->ThreeDimensionalLeaderOff();
    caption_->GetProperty()->SetLineWidth(1.0);
    // The frame (Position to Position2) is the text box itself, so the leader ends on the
    // text: layOutRingLabels sizes it.
    caption_->GetPosition2Coordinate()->SetCoordinateSystemToDisplay();
    caption_->GetTextActor()->SetTextScaleModeToNone();
    vtkTextProperty* style = caption_->GetCaptionTextProperty();
    style->SetFontSize(15);
    style->BoldOn();
    style->ShadowOn();
    style->SetJustificationToLeft();
    style->SetVerticalJustificationToBottom();
    setCaptionColour(caption_, 0.1, 0.4, 1.0);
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
                                         setCaptionColour(caption_, event.r, event.g, event.b);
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

void layOutRingLabels(vtkViewport* viewport, const std::vector<vtkCaptionActor2D*>& captions)
{
    if (!viewport) {
        return;
    }
    struct Entry {
        vtkCaptionActor2D* caption;
        double x, y; // the attachment point on screen
        double width, height; // the text box
    };
    vtkWindow* window = viewport->GetVTKWindow();
    const int dpi = window ? window->GetDPI() : 72;
    vtkTextRenderer* text = vtkTextRenderer::GetInstance();
    std::vector<Entry> entries;
    for (vtkCaptionActor2D* caption : captions) {
        if (!caption || !caption->GetVisibility() || !viewport->HasViewProp(caption) || !caption->GetCaption()) {
            continue;
        }
        int box[4] = {0, 0, 0, 0};
        if (!text || !text->GetBoundingBox(caption->GetCaptionTextProperty(), caption->GetCaption(), box, dpi)) {
            continue;
        }
        const double* at = caption->GetAttachmentPointCoordinate()->GetComputedDoubleDisplayValue(viewport);
        entries.push_back({caption, at[0], at[1], double(box[1] - box[0] + 1), double(box[3] - box[2] + 1)});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.y != b.y ? a.y > b.y : a.x < b.x; });
    // The rings are in the way as well: a caption must not cover another ring's tube, which
    // runs across the limb through its attachment point.
    std::vector<PlacedBox> placed;
    placed.reserve(2 * entries.size());
    constexpr double kAcross = 1e9;
    for (const Entry& entry : entries) {
        placed.push_back({-kAcross, kAcross, entry.y - kRingBandPx, entry.y + kRingBandPx});
    }
    for (const Entry& entry : entries) {
        const double offsetX = kRestOffsetX - std::round(entry.width / 2.0);
        PlacedBox box{entry.x + offsetX, entry.x + offsetX + entry.width, entry.y + kRestOffsetY,
                      entry.y + kRestOffsetY + entry.height};
        // Only ever downwards, below the bottom of whatever is in the way: one pass per box at most.
        for (std::size_t pass = 0; pass <= placed.size(); ++pass) {
            const auto blocking =
                std::find_if(placed.begin(), placed.end(), [&box](const PlacedBox& p) { return box.touches(p); });
            if (blocking == placed.end()) {
                break;
            }
            const double drop = box.top - (blocking->bottom - kLabelGapPx);
            box.bottom -= drop;
            box.top -= drop;
        }
        placed.push_back(box);
        const double offsetY = box.bottom - entry.y;
        entry.caption->SetPosition(offsetX, offsetY);
        entry.caption->SetPosition2(entry.width, entry.height);
        entry.caption->SetLeader(offsetY != kRestOffsetY);
    }
}

} // namespace fendral::tools::limb
