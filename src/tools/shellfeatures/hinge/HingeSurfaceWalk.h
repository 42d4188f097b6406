#pragma once

// Walking on a shell surface: closest points, outward normals, distance to the open rim and
// walks of a fixed length or out to the rim, all answered by one cell locator and one rim
// point locator built at construction. Read-only on the mesh; one instance per thread.

#include "tools/cutting/PatternCuttingService.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <array>
#include <vector>

class vtkPointLocator;
class vtkPolyData;
class vtkStaticCellLocator;

namespace fendral::tools::shellfeatures {

class HingeSurfaceWalk {
public:
    using Point = std::array<double, 3>;

    static constexpr double kStepMm = 1.5;
    static constexpr double kNoRimDistance = 1e9;

    // mesh must be non-null and outlive the walker.
    explicit HingeSurfaceWalk(vtkPolyData* mesh);
    ~HingeSurfaceWalk();
    HingeSurfaceWalk(const HingeSurfaceWalk&) = delete;
    HingeSurfaceWalk& operator=(const HingeSurfaceWalk&) = delete;

    Point closestSurfacePoint(const Point& p) const;
    // The unit normal of the closest cell, turned away from the bounding-box centre; (0, 0, 1)
    // when no cell is found, zero for a degenerate cell.
    Point outwardNormalAt(const Point& p) const;
    // Distance to the nearest point of the open boundary; kNoRimDistance without one.
    double rimDistance(const Point& p) const;
    // From the surface point nearest p along d in kStepMm steps while the distance walked
    // stays within lengthMm (15 mm gives the start and ten more points).
    std::vector<Point> walkFixedLength(const Point& p, Point d, double lengthMm) const;
    // From the surface point nearest p along d until the rim is within one step, the surface
    // jumps, or 1000 mm are walked; near the rim a straight end point lands on it (1 mm past
    // it with extend).
    std::vector<Point> walkToRim(const Point& p, Point d, bool extend) const;
    // An opening of the pattern cut at p: its own radius -1 (the cut's sizes apply).
    void appendSlitOpening(const Point& p, std::vector<PatternPoint>& openings) const;

    const Point& centre() const { return centre_; }

private:
    // The closest surface point (p itself when no cell is found) and its cell (-1 then).
    Point closestOnSurface(const Point& p, vtkIdType& cellId) const;
    // d projected into the tangent plane at q; unchanged when the projection vanishes.
    void projectDirection(const Point& q, Point& d) const;

    vtkSmartPointer<vtkStaticCellLocator> cells_;
    vtkSmartPointer<vtkPointLocator> rim_;
    vtkSmartPointer<vtkPolyData> rimPoints_;
    vtkPolyData* mesh_;
    Point centre_{};
};

} // namespace fendral::tools::shellfeatures
