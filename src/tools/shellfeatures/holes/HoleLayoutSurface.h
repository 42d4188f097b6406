#pragma once

// What both hole layouts share: the working lengths derived from HsdHoleParams, the radius
// law, the clearance of a surface point from open edges and obstacles, closest-point
// projection with cell normals, and the spacing test between placed holes.
//
// HoleLayoutSurface builds a static cell locator over the mesh and one over its open edges
// (threaded builds; projections break ties between equally close cells by the lowest id, so
// the answers do not depend on the thread count), and a hash grid of obstacle points: the
// centroid of every cell outside the allowed set, then the seat sample points. One instance
// serves one layout on one thread.

#include "core/geometry/Vec3.h"
#include "geometry/brushes/LocalInflateEngine.h"
#include "geometry/shellfeatures/HoleParams.h"
#include "geometry/shellfeatures/HoleSpatialHash.h"
#include "tools/cutting/PatternCuttingService.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

class vtkDataArray;
class vtkGenericCell;
class vtkIdList;
class vtkPolyData;
class vtkStaticCellLocator;

namespace fendral::tools::shellfeatures {

// Lengths in millimetres.
struct HoleLayoutLimits {
    double rMin = 0.0; // smaller radius, at least 0.05
    double rMax = 0.0; // larger radius, at least rMin
    double gap = 0.0; // bridge between holes, at least 0
    double border = 0.0; // free clearance next to edges and obstacles, at least 0
    double falloff = 0.0; // clearance range of the radius growth, at least 1e-6
    double pitch = 0.0; // 2 rMax + gap: the largest centre distance the spacing test needs

    static HoleLayoutLimits from(const HsdHoleParams& params);

    // The smallest clearance that may carry a hole.
    double eligibleClearance() const { return border + rMin; }

    // rMin at a clearance of border growing smoothly (smoothstep) to rMax at border + falloff.
    double radiusAt(double clearance) const;
};

// Seed and sample cells: every k-th cell, k = max(1, cells / 4000).
vtkIdType holeSeedStride(vtkIdType numberOfCells);

struct HoleSurfacePoint {
    core::Vec3 point{};
    vtkIdType cellId = -1;
};

class HoleLayoutSurface {
public:
    // mesh must be non-null with at least one cell; allowedCells null means no restriction.
    HoleLayoutSurface(vtkPolyData* mesh, const HsdHoleParams& params,
                      const std::unordered_set<vtkIdType>* allowedCells);
    ~HoleLayoutSurface();
    HoleLayoutSurface(const HoleLayoutSurface&) = delete;
    HoleLayoutSurface& operator=(const HoleLayoutSurface&) = delete;

    const HoleLayoutLimits& limits() const { return limits_; }
    vtkPolyData* mesh() const { return mesh_; }

    bool allows(vtkIdType cellId) const { return !allowed_ || allowed_->count(cellId) > 0; }
    bool hasAllowedSet() const { return allowed_ != nullptr; }

    // Distance to the nearest open edge or obstacle point (infinite when there is none). The
    // obstacle grid's cell size is at least the eligible clearance, so an obstacle closer than
    // that is never missed; farther ones may be, which only lets a hole grow a little larger.
    double clearanceAt(const core::Vec3& p) const;

    std::optional<HoleSurfacePoint> closestSurfacePoint(const core::Vec3& p) const;

    // The cell's unit normal from the mesh's cell normals; (0, 0, 1) without them.
    core::Vec3 cellNormal(vtkIdType cellId) const;

private:
    // True when the point of the cell closest to query lies well inside the cell, away from its
    // edges and corners.
    bool closestPointIsInside(vtkIdType cellId, const double query[3]) const;

    vtkPolyData* mesh_;
    HoleLayoutLimits limits_;
    const std::unordered_set<vtkIdType>* allowed_;
    vtkDataArray* cellNormals_ = nullptr;
    vtkSmartPointer<vtkStaticCellLocator> surfaceLocator_;
    vtkSmartPointer<vtkPolyData> openEdges_;
    vtkSmartPointer<vtkStaticCellLocator> edgeLocator_;
    vtkSmartPointer<vtkGenericCell> queryCell_;
    vtkSmartPointer<vtkIdList> tiedCells_;
    geometry::brushes::PointCells cellsAroundPoints_;
    std::vector<core::Vec3> obstacles_;
    geometry::shellfeatures::HoleSpatialHash obstacleGrid_;
};

// The holes placed so far, in placement order, with a hash grid of cell size pitch for the
// spacing test.
class PlacedHoles {
public:
    explicit PlacedHoles(const HoleLayoutLimits& limits);

    // True when a placed hole (c, rc) lies closer than r + rc + gap to p.
    bool collides(const core::Vec3& p, double r) const;
    void place(const core::Vec3& centre, const core::Vec3& normal, double radius);

    const std::vector<PatternPoint>& holes() const { return holes_; }
    std::vector<PatternPoint> takeHoles() { return std::move(holes_); }

private:
    double gap_;
    std::vector<PatternPoint> holes_;
    geometry::shellfeatures::HoleSpatialHash grid_;
};

inline core::Vec3 holeCentreOf(const PatternPoint& hole)
{
    return {hole.position[0], hole.position[1], hole.position[2]};
}

} // namespace fendral::tools::shellfeatures
