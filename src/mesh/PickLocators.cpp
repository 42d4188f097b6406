/*
 * Builds static cell locators for ray picks and rebuilds them only when the geometry stamp of a
 * surface changes. Two of the holders register their locators with a vtkCellPicker and take the
 * old one out when it is replaced; SurfaceRayLocator instead queries its own locator over a copy.
 * Since the locators are told to keep their search structure, a holder has to be refreshed after
 * an edit and before the next pick, or it answers for the old geometry.
 */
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

// The locator takes a reference on polyData, which keeps a temporary copy alive after the caller
// lets go of it and is the one reference pruneUnused counts on.
vtkSmartPointer<vtkStaticCellLocator> buildLocator(vtkPolyData* polyData)
{
    auto locator = vtkSmartPointer<vtkStaticCellLocator>::New();
    locator->SetDataSet(polyData);
    keepSearchStructure(locator);
    locator->BuildLocator();
    return locator;
}

// Points copied (the brushes move the surface's points in place), cells shared: a change of
// the polygons changes the stamp and brings a new copy before the next query.
vtkSmartPointer<vtkPolyData> geometryCopy(vtkPolyData* polyData)
{
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->DeepCopy(polyData->GetPoints());
    copy->SetPoints(points);
    copy->SetPolys(polyData->GetPolys());
    if (polyData->GetNumberOfStrips() > 0) {
        copy->SetStrips(polyData->GetStrips());
    }
    return copy;
}

} // namespace

// Unlike geometryCopy, this copies the cell arrays as well, because a shared array would let
// in-place polygon edits through. Vertex and line cells are left out, so cell ids count from the
// first polygon.
vtkSmartPointer<vtkStaticCellLocator> detachedPickLocator(vtkPolyData* polyData)
{
    if (!polyData || !polyData->GetPoints() || polyData->GetNumberOfPoints() == 0) {
        return nullptr;
    }
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->DeepCopy(polyData->GetPoints());
    copy->SetPoints(points);
    const auto detached = [](vtkCellArray* cells) {
        auto cellsCopy = vtkSmartPointer<vtkCellArray>::New();
        cellsCopy->DeepCopy(cells);
        return cellsCopy;
    };
    copy->SetPolys(detached(polyData->GetPolys()));
    if (polyData->GetNumberOfStrips() > 0) {
        copy->SetStrips(detached(polyData->GetStrips()));
    }
    return buildLocator(copy);
}

// An in-place edit shows up here only once it is marked with Modified(). For example, points at
// time 120 and polygons at 95 give (120, 95); after a marked point edit the points may read 131,
// the stamps differ and the holder rebuilds.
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

// Pass the same picker each time, since the replaced locator is removed from the one given here. A
// locator left behind would keep its surface alive and stay in the picker's list.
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

// The stamp is read now, not when the locator was built, so the caller must make sure polyData has
// not changed in between; otherwise old geometry would be recorded as current.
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

// The null test on polyData matters because a null surface yields the same stamp as a default one.
bool StampedPickLocator::isCurrentFor(vtkPolyData* polyData) const
{
    return locator_ && polyData && stamp_ == locatorStampOf(polyData);
}

SurfaceRayLocator::SurfaceRayLocator() = default;
SurfaceRayLocator::~SurfaceRayLocator() = default;

// The stamp comes from the original surface while the locator is built over the copy, so later
// edits of the original are noticed by comparison and do not disturb the locator until this is
// called again.
bool SurfaceRayLocator::refresh(vtkPolyData* polyData)
{
    const LocatorStamp stamp = locatorStampOf(polyData);
    if (locator_ && stamp == stamp_) {
        return false;
    }
    locator_ = buildLocator(geometryCopy(polyData));
    stamp_ = stamp;
    return true;
}

// Stamping with polyData rather than with the locator's own dataset lets the next refresh of an
// unchanged surface return false without building.
void SurfaceRayLocator::adopt(vtkPolyData* polyData, vtkSmartPointer<vtkStaticCellLocator> locator)
{
    if (!polyData || !locator) {
        return;
    }
    keepSearchStructure(locator);
    locator_ = std::move(locator);
    stamp_ = locatorStampOf(polyData);
}

bool SurfaceRayLocator::isCurrentFor(vtkPolyData* polyData) const
{
    return locator_ && polyData && stamp_ == locatorStampOf(polyData);
}

vtkStaticCellLocator* SurfaceRayLocator::locator() const
{
    return locator_;
}

// The query runs with zero tolerance, and t is the fraction along the segment: from z = 10 to z =
// 0 with the surface at z = 4, t is 0.6 and hit has z = 4. Use hit only when the result is true.
bool SurfaceRayLocator::firstHit(const double from[3], const double to[3], double hit[3]) const
{
    if (!locator_) {
        return false;
    }
    double t = 0.0;
    double pcoords[3];
    int subId = 0;
    vtkIdType cellId = -1;
    return locator_->IntersectWithLine(from, to, 0.0, t, hit, pcoords, subId, cellId) != 0 && cellId >= 0;
}

PickLocatorCache::PickLocatorCache() = default;
PickLocatorCache::~PickLocatorCache() = default;

// Walks backwards so that erasing is harmless to the loop: with A, B, C and B erased, the iterator
// lands on C and the next decrement reaches A.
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

// Meshes under kMinimumCells get no entry. For the others the entry's locator holds a reference on
// the polydata, so its address cannot pass to another mesh while the entry exists, and comparing
// addresses is enough to find it.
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
        // Replaced in place, so the entry keeps its position: age counts from first insertion, not
        // from last use or rebuild.
        picker->RemoveLocator(entry.locator);
        entry.locator = buildLocator(polyData);
        picker->AddLocator(entry.locator);
        entry.pointsTime = stamp.pointsTime;
        entry.polysTime = stamp.polysTime;
        return;
    }
    // Makes room before inserting: with eight entries held, a ninth mesh pushes out the front one
    // and the size stays at eight.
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

// Matches by address without comparing times, so the locator is as current as the last refresh for
// that mesh.
vtkStaticCellLocator* PickLocatorCache::locatorFor(const vtkPolyData* polyData) const
{
    for (const Entry& entry : entries_) {
        if (entry.polyData == polyData) {
            return entry.locator;
        }
    }
    return nullptr;
}

// Null until the first refresh or adopt.
vtkStaticCellLocator* StampedPickLocator::locator() const
{
    return locator_;
}

} // namespace fendral::mesh
