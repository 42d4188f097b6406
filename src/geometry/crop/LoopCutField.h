#pragma once

#include "geometry/crop/CutBandService.h"

#include <vtkAbstractCellLocator.h>

#include <functional>
#include <memory>
#include <utility>

// Turns a loop drawn on a surface into what the cut needs: the loop projected onto the mesh
// (with the cells it passes through), a thin ribbon along the surface normal on both sides of
// it, and the signed distance of every mesh point to that ribbon; plus the kerf cut that
// removes a slot around an open line. Pure functions: inputs are never changed.
//
// Cost on an n-triangle mesh: O(n) for the adjacency and the field, the field evaluated in
// parallel (vtkSMPTools) with a bounding-volume tree over the ribbon, so a million-triangle
// scan is prepared in well under a second on a few cores. Thread-safe on inputs that no
// other thread writes.

class vtkStaticPointLocator;

namespace fendral::geometry::crop {

namespace surface {

// The closest point of a polygon surface to a query and the polygon holding it, found among
// the polygons around the query's nearest mesh points (a point locator, cheap to build on a
// million points). Read-only after construction; queries from one thread at a time.
class NearestSurfacePoint {
public:
    NearestSurfacePoint(std::shared_ptr<const PolygonAdjacency> adjacency, vtkPoints* points);
    ~NearestSurfacePoint();

    // The polygon holding the closest point (written to `closest`); -1 on an empty surface.
    vtkIdType operator()(const double x[3], double closest[3]) const;

private:
    std::shared_ptr<const PolygonAdjacency> adjacency_;
    vtkSmartPointer<vtkPoints> points_;
    vtkSmartPointer<vtkStaticPointLocator> locator_;
};

} // namespace surface

struct LoopCutResult {
    vtkSmartPointer<vtkPoints> points; // projected loop (after trimming, thinning, extension)
    std::vector<vtkIdType> cellIds; // mesh cell of every point of `points`
    vtkSmartPointer<vtkPolyData> polyline; // projected points before thinning and extension
    bool closed = false;
    double edgeLength = 0.0;
    double fineScale = 0.0;
    double halfWidth = 0.0; // half-width of the cutting ribbon
    double diagonal = 0.0; // bounding-box diagonal of the mesh
    double mergeTolerance = 0.0;
    double tolerance = 0.0; // kerf half-width and end-filter tolerance
    vtkSmartPointer<vtkPolyData> meshCopy; // the mesh's points and polygons; cuts work on it
    std::shared_ptr<const PolygonAdjacency> adjacency; // of meshCopy
    vtkSmartPointer<vtkPolyData> ribbon; // triangulated cutting ribbon
    PointField distances; // signed distance to the ribbon per meshCopy point
    bool startExtended = false; // the open line's first point was moved past the border
    bool endExtended = false; // ... and its last point
    bool endsExtended = false; // either
    bool ok = false;
    std::shared_ptr<const surface::NearestSurfacePoint> nearest; // over meshCopy

    // Drops points closer than a quarter of the mean spacing to the last kept one.
    void thinLoopPoints();
    // Extends open ends lying within `reach` of the mesh border past it, by `extra`.
    std::pair<bool, bool> extendOpenEnds(const std::vector<core::Vec3>& borderPoints, double reach, double extra);
};

// Prepares the cut of `mesh` along `loop` (its points in order; its cells are ignored).
// `openCutMode`: the caller cuts open lines with a kerf (end thinning, end extension and the
// capped field happen only then); `widthTolerance` > 0 is the caller's kerf half-width.
// `ok` stays false for a missing mesh or loop, fewer than 3 loop points or an empty ribbon.
// Progress 2, 8, 18, 25, 32 is reported when `progress` is set.
LoopCutResult prepareLoopCut(vtkPolyData* mesh, vtkPolyData* loop, bool openCutMode, const ProgressCallback& progress,
                             double widthTolerance);

// The first half of prepareLoopCut: the loop projected (thinned and extended for open cuts),
// the scales and tolerances, the mesh copy with its adjacency and locator; no ribbon and no
// field. `ok` is set when the projection succeeded. Progress 2, 8, 18.
LoopCutResult projectLoopOntoMesh(vtkPolyData* mesh, vtkPolyData* loop, bool openCutMode,
                                  const ProgressCallback& progress, double widthTolerance);

struct SurfaceMap {
    vtkSmartPointer<vtkPoints> points;
    std::vector<vtkIdType> cellIds;
    vtkSmartPointer<vtkPolyData> polyline;
    bool closed = false;
};

namespace surface {
// Each loop point moved to the closest point of `surface` (with the cell holding it); the
// loop counts as closed when its ends lie within half the mean spacing (the last point is
// dropped when within a quarter and there are more than 3). Empty for 2 points or fewer.
SurfaceMap closestSurfaceMap(vtkPolyData* surface, vtkPolyData* loop);
SurfaceMap closestSurfaceMap(vtkAbstractCellLocator* locator, vtkPolyData* loop);
SurfaceMap closestSurfaceMap(const NearestSurfacePoint& nearest, vtkPolyData* loop);

// sqrt(2 A / triangles); 1 for a mesh without cells or area.
double typicalEdgeLength(vtkPolyData* mesh);
// The same from the polygons of an adjacency, summed in parallel.
double typicalEdgeLength(const PolygonAdjacency& adjacency, vtkPoints* points);

// Smallest distance from x to the points; the square root of the largest double when empty.
double nearestPointDistance(const std::vector<core::Vec3>& points, const double x[3]);
} // namespace surface

// Signed distance of every point to the triangles of `ribbon` (sign of (x - closest) . face
// normal), computed in parallel. Empty when the ribbon has no triangle.
PointField signedDistanceToRibbon(vtkPolyData* ribbon, vtkPoints* points);

// Makes the field unsigned, never less than the distance past an open end of the loop.
void capFieldBeyondOpenEnds(vtkPolyData* meshCopy, vtkPoints* loopPoints, PointField& distances);

// 1 for every cell with a point whose |field| is strictly below `tolerance`.
CellMask markCellsNearZeroLevel(const PolygonAdjacency& adjacency, const PointField& field, double tolerance);

// `value` raised to at least 1e-5 x referenceSize, then lowered to at most 0.2 x referenceSize.
double clampTolerance(double referenceSize, double value);

// Removes the slot |field| <= kerfHalfWidth from the band cells and stitches what survives of
// them back into the other cells. Returns a new compact polydata.
vtkSmartPointer<vtkPolyData> cutWithKerf(vtkPolyData* mesh, const PolygonAdjacency& adjacency, const CellMask& bandMask,
                                         const PointField& field, double kerfHalfWidth, double mergeTolerance);

} // namespace fendral::geometry::crop
