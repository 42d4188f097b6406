#pragma once

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <cstddef>
#include <vector>

class vtkCellPicker;
class vtkPolyData;
class vtkStaticCellLocator;

namespace fendral::mesh {

// What a cell locator was built for: the polydata's address and the modification times
// of its points and of its polygon array (0 without polygons). Moving an actor changes
// none of them; editing the points or the polygons does.
struct LocatorStamp {
    const vtkPolyData* polyData = nullptr;
    vtkMTimeType pointsTime = 0;
    vtkMTimeType polysTime = 0;

    bool operator==(const LocatorStamp& other) const
    {
        return polyData == other.polyData && pointsTime == other.pointsTime && polysTime == other.polysTime;
    }
    bool operator!=(const LocatorStamp& other) const { return !(*this == other); }
};

LocatorStamp locatorStampOf(vtkPolyData* polyData);

// The one cell locator a picker keeps for the mesh it picks on, rebuilt only when the
// stamp changes. Building costs O(cells log cells). GUI thread only.
class StampedPickLocator {
public:
    StampedPickLocator();
    ~StampedPickLocator();

    // Makes the picker use an up-to-date locator for polyData (which must have points).
    // Returns true when a new locator was built.
    bool refresh(vtkCellPicker* picker, vtkPolyData* polyData);
    // Makes the picker use a locator built elsewhere (over polyData or a copy of it with the
    // same geometry) as the one for polyData's current stamp.
    void adopt(vtkCellPicker* picker, vtkPolyData* polyData, vtkSmartPointer<vtkStaticCellLocator> locator);
    // True when the kept locator was made for polyData as it is now.
    bool isCurrentFor(vtkPolyData* polyData) const;
    vtkStaticCellLocator* locator() const;

private:
    vtkSmartPointer<vtkStaticCellLocator> locator_;
    LocatorStamp stamp_;
};

// A cell locator for ray picks on one surface, built over a copy of its geometry (points
// copied, polygons shared) so that edits of the surface's arrays, or of the points the stamp
// is told to overlook, never make VTK rebuild it inside a query (this VTK rebuilds a static
// cell locator during a ray query whenever its dataset was modified: a whole rebuild per
// brush dab). Rebuilt only when the stamp changes. GUI thread only.
class SurfaceRayLocator {
public:
    SurfaceRayLocator();
    ~SurfaceRayLocator();

    // Keeps a locator current for polyData (which must have points); true when one was built.
    bool refresh(vtkPolyData* polyData);
    // Takes a locator built elsewhere, over a copy of polyData with the same geometry, as the
    // one for polyData's current stamp. Nothing for a null locator.
    void adopt(vtkPolyData* polyData, vtkSmartPointer<vtkStaticCellLocator> locator);
    bool isCurrentFor(vtkPolyData* polyData) const;
    vtkStaticCellLocator* locator() const;
    // The first point of the kept surface on the segment from `from` to `to`; false on a miss
    // or without a locator. Costs about the cells in the buckets the segment crosses.
    bool firstHit(const double from[3], const double to[3], double hit[3]) const;

private:
    vtkSmartPointer<vtkStaticCellLocator> locator_;
    LocatorStamp stamp_;
};

// A ray-pick locator (for SurfaceRayLocator::adopt) over a copy of the surface's geometry that
// shares nothing with it, polygons included, so that edits of the surface in place never
// reach it: it keeps answering for the surface as it was. Costs a copy of the points and
// polygons and a locator build, O(cells log cells). Null for a surface without points.
vtkSmartPointer<vtkStaticCellLocator> detachedPickLocator(vtkPolyData* polyData);

// Locators of the shared picker, one per large mesh (kMinimumCells or more), at most
// kCapacity of them, oldest evicted first; an entry whose polydata only its own locator
// still holds is dropped. GUI thread only.
class PickLocatorCache {
public:
    static constexpr vtkIdType kMinimumCells = 4096;
    static constexpr std::size_t kCapacity = 8;

    PickLocatorCache();
    ~PickLocatorCache();

    void refresh(vtkCellPicker* picker, vtkPolyData* polyData);

    std::size_t size() const { return entries_.size(); }
    // The cached locator of polyData, or null.
    vtkStaticCellLocator* locatorFor(const vtkPolyData* polyData) const;

private:
    struct Entry {
        const vtkPolyData* polyData = nullptr;
        vtkSmartPointer<vtkStaticCellLocator> locator;
        vtkMTimeType pointsTime = 0;
        vtkMTimeType polysTime = 0;
    };

    void pruneUnused(vtkCellPicker* picker);

    std::vector<Entry> entries_;
};

} // namespace fendral::mesh
