/*
 * Turns each strap slot into four VTK actors laid out in the slot's own frame, and maps a picked
 * actor back to its slot. The free functions make the geometry, build() puts it into a Record, and
 * addSlot() hands the actors to the renderer chosen by target(). refresh() derives visibility and
 * pickability from editMode_ and activeIndex_, so it runs after a change to either or to the list.
 * A slot's index is its position in records_ and shifts when an earlier slot is removed.
 */
#include "tools/splint/StrapSlotOverlay.h"

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkTubeFilter.h>

#include <algorithm>
#include <cmath>

namespace fendral::tools::splint {

namespace {

constexpr double kOverlayDegree = 3.14159265358979323846 / 180.0;

// centre + u U + v V + lift N
struct FramePoint {
    const StrapSlot& slot;
    SlotFrame frame;
    double operator()(int axis, double u, double v, double lift) const
    {
        return slot.center[axis] + u * frame.u[axis] + v * frame.v[axis] + lift * frame.n[axis];
    }
    void insert(vtkPoints* points, double u, double v, double lift) const
    {
        points->InsertNextPoint((*this)(0, u, v, lift), (*this)(1, u, v, lift), (*this)(2, u, v, lift));
    }
};

// The outline is two half circles of 11 points each, 0 to 10 round the +u end and 11 to 21 round
// the -u end. A slot 30 long and 10 wide gives r = 5 and h = 10, so the disc runs from u = -15 to
// 15. For a slot shorter than it is wide, h is clamped to 0 and the disc is a circle.
vtkSmartPointer<vtkPolyData> stadiumDisc(const StrapSlot& slot)
{
    const FramePoint at{slot, slotFrame(slot)};
    const double r = slot.widthMm / 2.0;
    const double h = std::max((slot.lengthMm - slot.widthMm) / 2.0, 0.0);
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (int i = 0; i <= 10; ++i) {
        const double a = (-90.0 + 18.0 * i) * kOverlayDegree;
        at.insert(points, h + r * std::cos(a), r * std::sin(a), 0.5);
    }
    for (int i = 0; i <= 10; ++i) {
        const double a = (90.0 + 18.0 * i) * kOverlayDegree;
        at.insert(points, -h + r * std::cos(a), r * std::sin(a), 0.5);
    }
    at.insert(points, 0.0, 0.0, 0.5);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (vtkIdType i = 0; i < 22; ++i) {
        // Fan round the centre, which was inserted last and so has index 22; the modulo joins
        // point 21 back to point 0.
        const vtkIdType triangle[3] = {22, i, (i + 1) % 22};
        polys->InsertNextCell(3, triangle);
    }
    auto disc = vtkSmartPointer<vtkPolyData>::New();
    disc->SetPoints(points);
    disc->SetPolys(polys);
    return disc;
}

// Half the slot's length plus a margin of 3: 30 by 10 gives 10 + 5 + 3 = 18. The arc and the
// arrows share it, which keeps the arrows on the arc's ends.
double arcRadius(const StrapSlot& slot)
{
    return std::max((slot.lengthMm - slot.widthMm) / 2.0, 0.0) + slot.widthMm / 2.0 + 3.0;
}

vtkSmartPointer<vtkPolyData> rotationArc(const StrapSlot& slot)
{
    const FramePoint at{slot, slotFrame(slot)};
    const double m = arcRadius(slot);
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    for (int i = 0; i <= 32; ++i) {
        const double a = i * 180.0 / 32.0 * kOverlayDegree;
        // Half an ellipse from +u through -v to -u: with m = 18 it reaches v = -14.4 at 90
        // degrees. The lift of 1.0 keeps its centre line above the disc, which lies at 0.5.
        at.insert(points, m * std::cos(a), -0.8 * m * std::sin(a), 1.0);
        if (i > 0) {
            const vtkIdType segment[2] = {i - 1, i};
            lines->InsertNextCell(2, segment);
        }
    }
    auto line = vtkSmartPointer<vtkPolyData>::New();
    line->SetPoints(points);
    line->SetLines(lines);
    auto tube = vtkSmartPointer<vtkTubeFilter>::New();
    tube->SetInputData(line);
    tube->SetRadius(0.6);
    tube->SetNumberOfSides(8);
    tube->Update();
    vtkSmartPointer<vtkPolyData> out = tube->GetOutput();
    return out;
}

vtkSmartPointer<vtkPolyData> arrowHandle(const StrapSlot& slot, double degrees)
{
    const FramePoint at{slot, slotFrame(slot)};
    const double m = arcRadius(slot);
    const double a = degrees * kOverlayDegree;
    const double eu = m * std::cos(a);
    const double ev = -0.8 * m * std::sin(a);
    // Derivative of the arc's point by the angle. At 180 degrees it points to +v, away from the
    // arc; at 0 it points into the arc and is reversed below, so both arrows point to +v.
    double du = -std::sin(a) * m;
    double dv = -std::cos(a) * 0.8 * m;
    if (degrees == 0.0) {
        du = -du;
        dv = -dv;
    }
    const double length = std::hypot(du, dv);
    if (length > 1e-9) {
        du /= length;
        dv /= length;
    }
    auto points = vtkSmartPointer<vtkPoints>::New();
    at.insert(points, eu + 2.5 * du, ev + 2.5 * dv, 1.0);
    at.insert(points, eu + 1.5 * -dv, ev + 1.5 * du, 1.0);
    at.insert(points, eu - 1.5 * -dv, ev - 1.5 * du, 1.0);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType triangle[3] = {0, 1, 2};
    polys->InsertNextCell(3, triangle);
    auto handle = vtkSmartPointer<vtkPolyData>::New();
    handle->SetPoints(points);
    handle->SetPolys(polys);
    return handle;
}

// An update swaps the mapper's input and keeps the actor, so the renderer and hitTest() go on
// seeing the one they know, and its visibility and pickability survive.
void setActorInput(vtkSmartPointer<vtkActor>& actor, vtkPolyData* input, double r, double g, double b)
{
    if (!actor) {
        actor = vtkSmartPointer<vtkActor>::New();
        actor->SetMapper(vtkSmartPointer<vtkPolyDataMapper>::New());
        actor->GetProperty()->SetColor(r, g, b);
        actor->GetProperty()->LightingOff();
    }
    vtkPolyDataMapper::SafeDownCast(actor->GetMapper())->SetInputData(input);
}

} // namespace

vtkRenderer* StrapSlotOverlay::renderer() const { return layer_; }

StrapSlotOverlay::~StrapSlotOverlay()
{
    // The actors go first, while layer_ is still there for target() to return.
    clear();
    if (layer_ && layer_->GetRenderWindow()) {
        layer_->GetRenderWindow()->RemoveRenderer(layer_);
    }
}

vtkRenderer* StrapSlotOverlay::target() const
{
    return layer_ ? layer_.Get() : mainRenderer_;
}

void StrapSlotOverlay::build(Record& record, const StrapSlot& slot)
{
    vtkSmartPointer<vtkPolyData> part = slot.addMode ? makeStrapSlotShape(slot) : nullptr;
    vtkSmartPointer<vtkPolyData> body = part && part->GetNumberOfCells() > 0 ? part : stadiumDisc(slot);
    // Must be read before setActorInput() fills the pointer; otherwise a new record would look
    // like an updated one and its arc and handles would not start hidden.
    const bool created = !record.body;
    setActorInput(record.body, body, 1.0, 0.55, 0.1);
    setActorInput(record.arc, rotationArc(slot), 0.2, 0.5, 0.95);
    setActorInput(record.handleStart, arrowHandle(slot, 180.0), 0.15, 0.4, 0.9);
    setActorInput(record.handleEnd, arrowHandle(slot, 0.0), 0.15, 0.4, 0.9);
    if (created) {
        record.body->GetProperty()->SetOpacity(0.65);
        record.body->PickableOn();
        for (vtkActor* actor : {record.arc.Get(), record.handleStart.Get(), record.handleEnd.Get()}) {
            actor->VisibilityOff();
        }
    }
    record.center = slot.center;
}

void StrapSlotOverlay::addSlot(const StrapSlot& slot, vtkRenderer* mainRenderer)
{
    if (mainRenderer) {
        mainRenderer_ = mainRenderer;
    }
    if (!layer_ && mainRenderer && mainRenderer->GetRenderWindow()) {
        vtkRenderWindow* window = mainRenderer->GetRenderWindow();
        // Layer 1 needs a window with at least two layers; max() keeps a higher count already set.
        window->SetNumberOfLayers(std::max(window->GetNumberOfLayers(), 2));
        layer_ = vtkSmartPointer<vtkRenderer>::New();
        layer_->InteractiveOff();
        layer_->SetLayer(1);
        // The layer starts from a cleared depth buffer, so the scene in front of a slot does not
        // hide it.
        layer_->PreserveDepthBufferOff();
        layer_->SetActiveCamera(mainRenderer->GetActiveCamera());
        window->AddRenderer(layer_);
    }
    Record record;
    build(record, slot);
    if (vtkRenderer* renderer = target()) {
        for (vtkActor* actor :
             {record.body.Get(), record.arc.Get(), record.handleStart.Get(), record.handleEnd.Get()}) {
            renderer->AddActor(actor);
        }
    }
    records_.push_back(record);
    refresh();
}

void StrapSlotOverlay::updateSlot(int index, const StrapSlot& slot)
{
    if (index >= 0 && index < slotCount()) {
        build(records_[static_cast<std::size_t>(index)], slot);
    }
}

void StrapSlotOverlay::removeSlot(int index)
{
    if (index < 0 || index >= slotCount()) {
        return;
    }
    Record& record = records_[static_cast<std::size_t>(index)];
    if (vtkRenderer* renderer = target()) {
        for (vtkActor* actor :
             {record.body.Get(), record.arc.Get(), record.handleStart.Get(), record.handleEnd.Get()}) {
            renderer->RemoveActor(actor);
        }
    }
    // Erasing invalidates `record`, so its actors must leave the renderer first; the renderer
    // holds its own references and would go on drawing them.
    records_.erase(records_.begin() + index);
    if (activeIndex_ == index) {
        activeIndex_ = -1;
    } else if (activeIndex_ > index) {
        --activeIndex_;
    }
    refresh();
}

void StrapSlotOverlay::clear()
{
    while (!records_.empty()) {
        removeSlot(slotCount() - 1);
    }
}

void StrapSlotOverlay::setActiveSlot(int index)
{
    // Not checked against the range: -1 or an index past the end matches no record in refresh(),
    // so no arc is shown.
    activeIndex_ = index;
    refresh();
}

void StrapSlotOverlay::setEditMode(bool enabled)
{
    editMode_ = enabled;
    refresh();
}

void StrapSlotOverlay::refresh()
{
    for (int i = 0; i < slotCount(); ++i) {
        Record& record = records_[static_cast<std::size_t>(i)];
        const bool shown = editMode_ && i == activeIndex_;
        for (vtkActor* actor : {record.arc.Get(), record.handleStart.Get(), record.handleEnd.Get()}) {
            actor->SetVisibility(shown);
            actor->SetPickable(shown);
        }
        record.body->SetPickable(shown);
    }
}

void StrapSlotOverlay::hitTest(vtkProp* prop, int& index, int& part) const
{
    index = -1;
    part = 0;
    if (!prop) {
        return;
    }
    for (int i = 0; i < slotCount(); ++i) {
        const Record& r = records_[static_cast<std::size_t>(i)];
        // The position in this array is the part code hitTest() returns, so the order is fixed;
        // partOf() relies on the body being 0.
        const vtkProp* parts[4] = {r.body, r.handleStart, r.handleEnd, r.arc};
        for (int p = 0; p < 4; ++p) {
            if (parts[p] == prop) {
                index = i;
                part = p;
                return;
            }
        }
    }
}

viewport::IStrapSlotOverlay::Part StrapSlotOverlay::partOf(vtkProp* prop) const
{
    int index = -1;
    int part = 0;
    hitTest(prop, index, part);
    // A miss gives index -1 and false; the handles and the arc give true.
    return {index, part != 0};
}

std::array<double, 3> StrapSlotOverlay::slotCentre(int slot) const
{
    if (slot < 0 || slot >= slotCount()) {
        return {0.0, 0.0, 0.0};
    }
    return records_[static_cast<std::size_t>(slot)].center;
}

void StrapSlotOverlay::setSlotPickable(int slot, bool pickable)
{
    if (slot < 0 || slot >= slotCount()) {
        return;
    }
    const Record& r = records_[static_cast<std::size_t>(slot)];
    for (vtkActor* actor : {r.body.Get(), r.arc.Get(), r.handleStart.Get(), r.handleEnd.Get()}) {
        // Holds until the next refresh(), which recomputes the flag; updateSlot() leaves it alone.
        actor->SetPickable(pickable);
    }
}

vtkActor* StrapSlotOverlay::body(int index) const
{
    return index >= 0 && index < slotCount() ? records_[static_cast<std::size_t>(index)].body.Get() : nullptr;
}

vtkActor* StrapSlotOverlay::arc(int index) const
{
    return index >= 0 && index < slotCount() ? records_[static_cast<std::size_t>(index)].arc.Get() : nullptr;
}

} // namespace fendral::tools::splint
