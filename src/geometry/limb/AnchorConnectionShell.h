#pragma once

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <array>
#include <memory>
#include <vector>

class vtkPolyData;

namespace fendral::mesh::geom {
class SurfaceSignedDistance;
}

// The connection shell of the anchor extension: an open band of triangles lofted from a ring
// on the model (its open lower end near the rim level, or its cross-section there) to the
// rectangular outline of the block's top face, bulged outwards and pushed out of the model.
//
// Free functions over VTK filters, no Qt or scene. The model's boundary edges and its distance
// function are the costly parts (a locator over the whole surface); AnchorModelCache keeps
// them for one surface revision, so a drag step only samples rings and lofts a band of at most
// 512 x 21 points (its columns on the parallel tools' threads; the band does not depend on
// their number). Not thread-safe on one cache.

namespace fendral::geometry::limb {

using AnchorPoint = std::array<double, 3>;

// Two rings of equal length S (96..512), matched by angle around the block centre.
struct AnchorRingPair {
    std::vector<AnchorPoint> rimRing;
    std::vector<AnchorPoint> blockRing;
    std::vector<double> angles; // radians, ascending from 0
    bool empty() const { return rimRing.empty(); }
};

// Signed distance to a surface: negative on the side the normal of the closest triangle points
// away from. Built once per surface (a copy of its triangles in a search tree); each query is
// one exact closest-point search. Safe from several threads at once.
class SurfaceDistance {
public:
    explicit SurfaceDistance(vtkPolyData* surface);
    ~SurfaceDistance();
    SurfaceDistance(const SurfaceDistance&) = delete;
    SurfaceDistance& operator=(const SurfaceDistance&) = delete;

    double signedDistance(const double point[3]) const;
    // The same value, found faster for a run of nearby points: `nearTriangle` holds the
    // triangle nearest to the previous point of the run (or -1) and receives this point's.
    double signedDistance(const double point[3], vtkIdType& nearTriangle) const;

private:
    std::unique_ptr<mesh::geom::SurfaceSignedDistance> closest_;
};

// The boundary points and the distance function of one surface, rebuilt when the surface
// (pointer or modification time) changes.
class AnchorModelCache {
public:
    AnchorModelCache();
    ~AnchorModelCache();
    AnchorModelCache(const AnchorModelCache&) = delete;
    AnchorModelCache& operator=(const AnchorModelCache&) = delete;

    // Boundary edge points in the feature-edge filter's order.
    const std::vector<AnchorPoint>& boundaryPoints(vtkPolyData* surface);
    // Signed distance to the surface, negative on its inner side.
    const SurfaceDistance& distance(vtkPolyData* surface);

private:
    bool current(vtkPolyData* surface, vtkPolyData* cached, vtkMTimeType revision) const;

    vtkPolyData* boundaryOf_ = nullptr;
    vtkMTimeType boundaryRevision_ = 0;
    std::vector<AnchorPoint> boundary_;
    vtkPolyData* distanceOf_ = nullptr;
    vtkMTimeType distanceRevision_ = 0;
    std::unique_ptr<SurfaceDistance> distance_;
};

// 1 for x <= lo, 0 for x >= hi (or a degenerate range), else 1 - smootherstep of
// ((x - lo) / (hi - lo)) ^ exponent.
double smoothFalloff(double x, double lo, double hi, double exponent);

// Where the shell starts: the surface's boundary points within max(0.6 |blockTopZ - rimLevelZ|,
// 8) of the rim level; with fewer than 3 of them, the points of the cut at the rim level (when
// it has more than 2). Empty for a null surface. The cache may be null.
std::vector<AnchorPoint> extractRimPoints(vtkPolyData* surface, double rimLevelZ, double blockTopZ,
                                          AnchorModelCache* cache = nullptr);

// Samples the rim points (sorted by angle about (cx, cy), XY duplicates dropped) and the block
// outline of half sizes halfX, halfY at blockTopZ at S equal angles; empty with fewer than 3
// distinct points.
AnchorRingPair sampleRingPair(std::vector<AnchorPoint> points, double cx, double cy, double halfX, double halfY,
                              double blockTopZ);

// The lofted band between the pair's rings, or null without a surface or rings. The cache
// may be null (the distance function is then built for this call).
vtkSmartPointer<vtkPolyData> buildConnectionShell(vtkPolyData* surface, const AnchorRingPair& pair, double cx,
                                                  double cy, double halfX, double halfY,
                                                  AnchorModelCache* cache = nullptr);

// The number of loft rows for a height difference: lround(|dz| / 2) clamped to 8..20.
int connectionShellRows(double heightDifference);

} // namespace fendral::geometry::limb
