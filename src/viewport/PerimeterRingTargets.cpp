/*
 * Turns cursor positions into ring events by picking against a list of target actors. setTargets
 * only stores the list and marks it dirty; the next pick brings the locators up to date before it
 * casts its ray. press remembers the ring and part it hit, and move and release publish that pair
 * without picking again. While a drag runs, hover does nothing, so its state and the drag's do not
 * mix.
 */
#include "viewport/PerimeterRingTargets.h"

#include "core/events/EventBus.h"
#include "mesh/ViewCellPicker.h"
#include "viewport/InputEvents.h"

#include <vtkActor.h>
#include <vtkCellPicker.h>
#include <vtkDataSet.h>
#include <vtkMapper.h>
#include <vtkRenderer.h>
#include <vtkStaticCellLocator.h>

namespace fendral::viewport {

namespace {

// VTK takes a picker's tolerance as a fraction of the window's diagonal: 800 x 600 pixels have a
// diagonal of 1000, which gives 4 pixels.
constexpr double kPickTolerance = 0.004;

// These numbers travel as the first field of PerimeterRingPointerEvent, so renumbering them
// changes what its subscribers receive.
enum Phase { Hover = 0, Leave = 1, Press = 2, Drag = 3, Release = 4 };

// The dataset a target's actor draws, null when it has no mapper or no cells to pick.
vtkDataSet* pickableDataSet(vtkActor* actor)
{
    vtkMapper* mapper = actor ? actor->GetMapper() : nullptr;
    vtkDataSet* dataSet = mapper ? mapper->GetInputAsDataSet() : nullptr;
    return dataSet && dataSet->GetNumberOfCells() > 0 ? dataSet : nullptr;
}

} // namespace

PerimeterRingTargets::PerimeterRingTargets() = default;

PerimeterRingTargets::~PerimeterRingTargets() = default;

void PerimeterRingTargets::setTargets(std::vector<Target> targets)
{
    // A drag survives a non-empty replacement list, because its ring and part are copies and not
    // references into the targets.
    targets_ = std::move(targets);
    dirty_ = true;
    if (targets_.empty()) {
        dragging_ = false;
        dragRing_ = -1;
        dragPart_ = 0;
        hovered_ = -1;
    }
}

vtkCellPicker* PerimeterRingTargets::picker()
{
    if (!picker_) {
        picker_ = mesh::newViewCellPicker();
        picker_->SetTolerance(kPickTolerance);
        picker_->PickFromListOn();
    }
    return picker_;
}

// Uses picker_ directly, so picker() must have run before. A cached locator is reused when the
// dataset's modification time is unchanged: cached at 120 and still 120 keeps it, 125 builds a new
// one.
void PerimeterRingTargets::rebuildLocators()
{
    dirty_ = false;
    picker_->RemoveAllLocators();
    std::map<vtkDataSet*, CachedLocator> rebuilt;
    for (const Target& target : targets_) {
        vtkDataSet* dataSet = pickableDataSet(target.actor);
        // Targets that share a dataset share one locator.
        if (!dataSet || rebuilt.count(dataSet) != 0) {
            continue;
        }
        const unsigned long time = dataSet->GetMTime();
        const auto previous = locators_.find(dataSet);
        CachedLocator cached;
        if (previous != locators_.end() && previous->second.dataSetTime == time) {
            cached = previous->second;
        } else {
            cached.locator = vtkSmartPointer<vtkStaticCellLocator>::New();
            cached.locator->SetDataSet(dataSet);
            cached.locator->BuildLocator();
            cached.dataSetTime = time;
        }
        picker_->AddLocator(cached.locator);
        rebuilt.emplace(dataSet, std::move(cached));
    }
    // Replacing the map releases the locators of datasets that no target draws any more.
    locators_ = std::move(rebuilt);
}

std::optional<PerimeterRingTargets::Target> PerimeterRingTargets::pick(int x, int y, vtkRenderer* renderer)
{
    if (targets_.empty() || !renderer) {
        return std::nullopt;
    }
    vtkCellPicker* cellPicker = picker();
    if (dirty_) {
        rebuildLocators();
    }
    // The pick list is refilled on each pick, even when the locators are still current.
    cellPicker->InitializePickList();
    for (const Target& target : targets_) {
        if (target.actor && target.actor->GetMapper()) {
            cellPicker->AddPickList(target.actor);
        }
    }
    if (!cellPicker->Pick(x, y, 0.0, renderer)) {
        return std::nullopt;
    }
    // The picker reports only an actor, so the list is searched for its ring and part; of two
    // targets with the same actor the earlier one wins.
    for (const Target& target : targets_) {
        if (target.actor && cellPicker->GetActor() == target.actor) {
            return target;
        }
    }
    return std::nullopt;
}

bool PerimeterRingTargets::press(int x, int y, core::EventBus& bus, vtkRenderer* renderer)
{
    const std::optional<Target> hit = pick(x, y, renderer);
    if (!hit) {
        return false;
    }
    dragging_ = true;
    dragRing_ = hit->ringId;
    dragPart_ = hit->part;
    bus.publish(PerimeterRingPointerEvent{Press, dragRing_, dragPart_, x, y});
    return true;
}

bool PerimeterRingTargets::move(int x, int y, core::EventBus& bus)
{
    if (!dragging_) {
        return false;
    }
    bus.publish(PerimeterRingPointerEvent{Drag, dragRing_, dragPart_, x, y});
    return true;
}

PerimeterRingTargets::Cursor PerimeterRingTargets::hover(int x, int y, core::EventBus& bus, vtkRenderer* renderer)
{
    if (dragging_) {
        return Cursor::Unchanged;
    }
    // Going straight from ring 3 to ring 5 publishes Hover for 5 and no Leave for 3; Leave is sent
    // only when the cursor is on no target.
    if (const std::optional<Target> hit = pick(x, y, renderer)) {
        hovered_ = hit->ringId;
        bus.publish(PerimeterRingPointerEvent{Hover, hit->ringId, hit->part, x, y});
        return Cursor::Hand;
    }
    if (hovered_ < 0) {
        return Cursor::Unchanged;
    }
    const int left = hovered_;
    // Forgetting the ring here makes Leave a single event: the next miss finds hovered_ at -1 and
    // returns Unchanged.
    hovered_ = -1;
    bus.publish(PerimeterRingPointerEvent{Leave, left, 0, x, y});
    return Cursor::Default;
}

bool PerimeterRingTargets::release(int x, int y, core::EventBus& bus)
{
    if (!dragging_) {
        return false;
    }
    // Only the flag is reset; dragRing_ and dragPart_ keep their values because the Release event
    // still needs them.
    dragging_ = false;
    bus.publish(PerimeterRingPointerEvent{Release, dragRing_, dragPart_, x, y});
    return true;
}

vtkStaticCellLocator* PerimeterRingTargets::locatorFor(vtkDataSet* dataSet) const
{
    const auto found = locators_.find(dataSet);
    return found == locators_.end() ? nullptr : found->second.locator.Get();
}

} // namespace fendral::viewport
