#pragma once

#include "geometry/brushes/LocalSmoothEngine.h"
#include "mesh/geom/PointAdjacency.h"

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

class vtkPolyData;

namespace fendral::geometry::brushes {

// What the inflate brush remembers of the heights it built: per vertex its position before
// the brush first moved it, its direction (unit or zero) and its current height. Kept across
// strokes; emptied when the surface is loaded or replaced.
struct LocalInflateMemory {
    std::unordered_map<std::int64_t, std::array<double, 3>> restPositions;
    std::unordered_map<std::int64_t, std::array<double, 3>> directions;
    std::unordered_map<std::int64_t, double> heights;

    void clear();
};

// The point-to-cell incidence of the surface a stroke works on (every cell, by the surface's
// own cell ids; fendral::mesh::buildPointCellIncidence's rows), built once per stroke: the dab
// reads it instead of rebuilding VTK's links over the whole surface for every dab. Remembers
// the surface and its sizes it was built for.
struct PointCells {
    std::vector<vtkIdType> start; // the point rows' starts: point count + 1 entries
    std::vector<vtkIdType> cells; // cell ids by point
    std::vector<vtkIdType> cellStart;
    std::vector<vtkIdType> cellPoints;

    void build(vtkPolyData* polyData);
    bool matches(vtkPolyData* polyData) const;

    const vtkPolyData* source = nullptr;
    std::int64_t pointCount = 0;
    std::int64_t cellCount = 0;
};

constexpr double kLocalInflateApproach = 0.2;

// One inflate dab over the vertices ids (those within radius of hit): each moves along its
// direction (its point normal, else the normal of its faces) toward amount x falloff(distance of its rest position) by
// approach of the remaining difference, never past it, then the heights are evened out once between neighbours inside
// the dab. Returns the new positions; the surface is not changed.
std::vector<MovedPoint> localInflateDab(vtkPolyData* polyData, const PointCells& links,
                                        const std::vector<std::int64_t>& ids, const double hit[3], double radius,
                                        double amount, double approach, LocalInflateMemory& memory);

} // namespace fendral::geometry::brushes
