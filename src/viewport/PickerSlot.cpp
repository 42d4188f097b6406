/*
 * Picks with a lazily created cell picker and speeds up later picks by handing it locators for
 * large meshes. A hit in pick passes the mesh to updatePickLocator, which first drops entries of
 * meshes nobody else holds, then keeps, rebuilds or adds the entry for this one. The entries and
 * the picker's own locator list are changed together, so each cached locator is also known to the
 * picker.
 */
#include "viewport/PickerSlot.h"

#include "mesh/ViewCellPicker.h"

#include <vtkCellArray.h>
#include <vtkCellPicker.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>
#include <vtkStaticCellLocator.h>

#include <algorithm>

namespace fendral::viewport {

namespace {

// Points and polygons are timed separately from the mesh as a whole, so a change of scalars alone
// causes no rebuild. A missing array counts as time 0.
unsigned long pointsTime(vtkPolyData* polyData)
{
    return polyData->GetPoints() ? polyData->GetPoints()->GetMTime() : 0;
}

unsigned long polysTime(vtkPolyData* polyData)
{
    return polyData->GetPolys() ? polyData->GetPolys()->GetMTime() : 0;
}

} // namespace

PickerSlot::PickerSlot(double tolerance)
    : tolerance_(tolerance)
{ }

PickerSlot::~PickerSlot() = default;

vtkCellPicker* PickerSlot::picker()
{
    if (!picker_) {
        picker_ = mesh::newViewCellPicker();
        if (tolerance_ >= 0.0) {
            picker_->SetTolerance(tolerance_);
        }
    }
    return picker_;
}

bool PickerSlot::pick(double x, double y, vtkRenderer* renderer)
{
    if (!renderer) {
        return false;
    }
    const bool hit = picker()->Pick(x, y, 0.0, renderer) != 0;
    if (hit) {
        // The locator comes after the hit and so helps from the next pick on. A hit on something
        // other than poly data casts to null and is ignored.
        updatePickLocator(vtkPolyData::SafeDownCast(picker_->GetDataSet()));
    }
    return hit;
}

bool PickerSlot::hasLocatorFor(vtkPolyData* polyData) const
{
    return std::any_of(entries_.begin(), entries_.end(),
                       [polyData](const Entry& entry) { return entry.polyData == polyData; });
}

void PickerSlot::dropOrphans()
{
    // The locator holds the only other reference once the mesh itself is gone.
    for (auto it = entries_.end(); it != entries_.begin();) {
        --it;
        if (it->polyData->GetReferenceCount() <= 1) {
            picker_->RemoveLocator(it->locator);
            it = entries_.erase(it);
        }
    }
}

void PickerSlot::updatePickLocator(vtkPolyData* polyData)
{
    // A mesh of 4095 cells is left without a locator, one of 4096 gets it.
    if (!picker_ || !polyData || polyData->GetNumberOfPoints() == 0 ||
        polyData->GetNumberOfCells() < kLocatorMinCells) {
        return;
    }
    // Orphans go first, so they free their places before a live mesh has to be evicted.
    dropOrphans();
    auto build = [polyData]() {
        auto locator = vtkSmartPointer<vtkStaticCellLocator>::New();
        locator->SetDataSet(polyData);
        locator->BuildLocator();
        return locator;
    };
    auto found = std::find_if(entries_.begin(), entries_.end(),
                              [polyData](const Entry& entry) { return entry.polyData == polyData; });
    if (found != entries_.end()) {
        if (found->pointsTime == pointsTime(polyData) && found->polysTime == polysTime(polyData)) {
            return;
        }
        picker_->RemoveLocator(found->locator);
        found->locator = build();
        picker_->AddLocator(found->locator);
        found->pointsTime = pointsTime(polyData);
        found->polysTime = polysTime(polyData);
        return;
    }
    // The entry added first is evicted, however recently it was hit: a ninth mesh removes the
    // first, leaving 7, and is then appended as the eighth.
    if (entries_.size() >= kMaxLocators) {
        picker_->RemoveLocator(entries_.front().locator);
        entries_.erase(entries_.begin());
    }
    Entry entry{polyData, build(), pointsTime(polyData), polysTime(polyData)};
    picker_->AddLocator(entry.locator);
    entries_.push_back(std::move(entry));
}

} // namespace fendral::viewport
