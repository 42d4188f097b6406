#include "mesh/PickLocators.h"

#include <vtkCellArray.h>
#include <vtkCellPicker.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticCellLocator.h>

#include <utility>

namespace fendral::mesh {

namespace {

// The stamp decides when the geometry changed; VTK would otherwise rebuild the locator for
// every change of the polydata, a painted point array included (a whole rebuild per brush dab).
void keepSearchStructure(vtkStaticCellLocator* locator)
{
    locator->UseExistingSearchStructureOn();
}

vtkSmartPointer<vtkStaticCellLocator> buildLocator(vtkPolyData* polyData)
{
    auto locator = vtkSmartPointer<vtkStaticCellLocator>::New();
    locator->SetDataSet(polyData);
    keepSearchStructure(locator);
    locator->BuildLocator();
    return locator;
}

} // namespace

LocatorStamp locatorStampOf(vtkPolyData* polyData)
{
    LocatorStamp stamp;
    if (!polyData) {
        return stamp;
    }
    stamp.polyData = polyData;
    if (vtkPoints* points = polyData->GetPoints()) {
        stamp.pointsTime = points->GetMTime();
    }
    if (polyData->GetNumberOfPolys() > 0) {
        stamp.polysTime = polyData->GetPolys()->GetMTime();
    }
    return stamp;
}

StampedPickLocator::StampedPickLocator() = default;
StampedPickLocator::~StampedPickLocator() = default;

bool StampedPickLocator::refresh(vtkCellPicker* picker, vtkPolyData* polyData)
{
    const LocatorStamp stamp = locatorStampOf(polyData);
    if (locator_ && stamp == stamp_) {
        return false;
    }
    auto fresh = buildLocator(polyData);
    if (locator_) {
        picker->RemoveLocator(locator_);
    }
    picker->AddLocator(fresh);
    locator_ = fresh;
    stamp_ = stamp;
    return true;
}

void StampedPickLocator::adopt(vtkCellPicker* picker, vtkPolyData* polyData,
                               vtkSmartPointer<vtkStaticCellLocator> locator)
{
    if (!picker || !polyData || !locator) {
        return;
    }
    keepSearchStructure(locator);
    if (locator_) {
        picker->RemoveLocator(locator_);
    }
    picker->AddLocator(locator);
    locator_ = std::move(locator);
    stamp_ = locatorStampOf(polyData);
}

bool StampedPickLocator::isCurrentFor(vtkPolyData* polyData) const
{
    return locator_ && polyData && stamp_ == locatorStampOf(polyData);
}

PickLocatorCache::PickLocatorCache() = default;
PickLocatorCache::~PickLocatorCache() = default;

void PickLocatorCache::pruneUnused(vtkCellPicker* picker)
{
    for (auto it = entries_.end(); it != entries_.begin();) {
        --it;
        // The locator itself holds one reference; nobody else uses this polydata any more.
        if (it->locator && it->locator->GetDataSet() && it->locator->GetDataSet()->GetReferenceCount() == 1) {
            picker->RemoveLocator(it->locator);
            it = entries_.erase(it);
        }
    }
}

void PickLocatorCache::refresh(vtkCellPicker* picker, vtkPolyData* polyData)
{
    if (!picker || !polyData || polyData->GetNumberOfPoints() == 0 || polyData->GetNumberOfCells() < kMinimumCells) {
        return;
    }
    pruneUnused(picker);
    const LocatorStamp stamp = locatorStampOf(polyData);
    for (Entry& entry : entries_) {
        if (entry.polyData != polyData) {
            continue;
        }
        if (entry.pointsTime == stamp.pointsTime && entry.polysTime == stamp.polysTime) {
            return;
        }
        picker->RemoveLocator(entry.locator);
        entry.locator = buildLocator(polyData);
        picker->AddLocator(entry.locator);
        entry.pointsTime = stamp.pointsTime;
        entry.polysTime = stamp.polysTime;
        return;
    }
    if (entries_.size() >= kCapacity) {
        picker->RemoveLocator(entries_.front().locator);
        entries_.erase(entries_.begin());
    }
    Entry entry;
    entry.polyData = polyData;
    entry.locator = buildLocator(polyData);
    entry.pointsTime = stamp.pointsTime;
    entry.polysTime = stamp.polysTime;
    picker->AddLocator(entry.locator);
    entries_.push_back(std::move(entry));
}

vtkStaticCellLocator* PickLocatorCache::locatorFor(const vtkPolyData* polyData) const
{
    for (const Entry& entry : entries_) {
        if (entry.polyData == polyData) {
            return entry.locator;
        }
    }
    return nullptr;
}

vtkStaticCellLocator* StampedPickLocator::locator() const
{
    return locator_;
}

} // namespace fendral::mesh
