#pragma once

#include "core/geometry/Vec3.h"
#include "geometry/crop/CutCellHelpers.h"

#include <array>
#include <functional>

class vtkPoints;

// The band of cells around a cut: the connected strip that the zero level of a per-point
// field crosses, grown from seed cells; whole-side labelling of the other cells; the
// closed-loop cut that clips only the band and stitches each side back together; and the
// cutting ribbon built along a projected loop. Pure functions: inputs are never changed.
// A field value of 0 counts as the non-negative side. Costs are linear in the cells visited
// (breadth-first walks with a FIFO queue); the clip touches the band cells only.

namespace fendral::geometry::crop {

using PointField = std::vector<double>;
// +1 non-negative side, -1 negative side, 0 band cell.
using SideLabels = std::vector<std::int8_t>;
using ProgressCallback = std::function<void(int)>;

// Limits band growth at the open ends of a guide polyline: a cell is accepted when one of its
// points lies no further than `tolerance` past either end, measured along the outward
// direction at that end (only for points whose nearest polyline point is that end point).
struct PolylineEndFilter {
    std::vector<core::Vec3> points;
    core::Vec3 startDirection{0.0, 0.0, 0.0};
    core::Vec3 endDirection{0.0, 0.0, 0.0};
    double tolerance = 0.0;

    PolylineEndFilter(vtkPoints* guide, double tolerance);
    double overshoot(const double x[3]) const;
};

struct CutBandService {
    // Band candidates (cells the field's zero level crosses, or cells set in `extraMask`)
    // edge-connected to a seed; a seed that is no candidate is expanded without being marked.
    static CellMask bandCellMask(const PolygonAdjacency& adjacency, vtkPoints* points, const PointField& field,
                                 const std::vector<vtkIdType>& seedCells, const PolylineEndFilter* endFilter = nullptr,
                                 const CellMask* extraMask = nullptr);

    // bandCellMask limited at the open ends of `guidePoints` (may be null).
    static CellMask bandCellMaskNearPoints(const PolygonAdjacency& adjacency, vtkPoints* points,
                                           const PointField& field, const std::vector<vtkIdType>& seedCells,
                                           vtkPoints* guidePoints, double tolerance, const CellMask* extraMask);

    // Side of every non-band cell, grown outwards from the band's neighbours; regions that do
    // not touch the band take, as a whole, the side of their lowest-numbered cell.
    static SideLabels labelWholeSides(const PolygonAdjacency& adjacency, const PointField& field,
                                      const CellMask& bandMask);

    // Interpolated point normal at `x` inside cell `cellId` (barycentric weights of the first
    // three points, not clamped); (0, 0, 1) when it cannot be formed. Point normals are the
    // sums of the incident polygons' normals, each turned to agree with the first.
    static core::Vec3 surfaceNormalAt(const PolygonAdjacency& adjacency, vtkPoints* points, vtkIdType cellId,
                                      const double x[3]);

    // Makes consecutive normals agree in direction, then averages each with its neighbours.
    static void smoothNormalsAlongLoop(std::vector<core::Vec3>& normals, bool closed);

    // Quads (p_i + w n_i, p_i - w n_i, ...) along the points; empty on mismatched input.
    static vtkSmartPointer<vtkPolyData> buildRibbon(vtkPoints* points, const std::vector<core::Vec3>& normals,
                                                    double halfWidth, bool closed);

    // Triangulated, consistently ordered copy; null for null or cell-less input.
    static vtkSmartPointer<vtkPolyData> triangulatedCopy(vtkPolyData* polyData);
};

// The sign of a cell: that of its point value of largest magnitude (later point on ties).
std::int8_t sideOfCell(const PolygonAdjacency& adjacency, vtkIdType cell, const PointField& field);

// Closed-loop cut: clips the band cells at the field's zero level and joins each side's band
// part with that side's untouched cells (clipped points within `mergeTolerance` of a mesh
// point are that point). Both sides come back in one compact polydata, the non-negative side's
// cells first, the two sides sharing no point. Null when neither side has a cell.
// Progress 62 and 76 and 85 are reported when `progress` is set.
vtkSmartPointer<vtkPolyData> clipBandAndLabelSides(vtkPolyData* mesh, const PolygonAdjacency& adjacency,
                                                   const PointField& field, const CellMask& bandMask,
                                                   double mergeTolerance, const ProgressCallback& progress);

// The band cells of `mesh` as a compact polydata with the field as active scalars "kerf"
// (and the mesh's point arrays), plus the mesh id of every compact point.
struct CompactBand {
    vtkSmartPointer<vtkPolyData> polyData;
    std::vector<vtkIdType> meshIds;
};
CompactBand extractCompactBand(vtkPolyData* mesh, const CellMask& bandMask, const PointField& field);

// A new compact polydata made of sides, each side = the listed mesh cells plus the cells of
// its piece (clip outputs of a CompactBand); piece points within `mergeTolerance` of a band
// point become that mesh point. Sides share no point. Point and cell arrays are carried by
// name.
struct AssembledSide {
    std::vector<vtkIdType> meshCells;
    vtkPolyData* piece = nullptr;
};
vtkSmartPointer<vtkPolyData> assembleSides(vtkPolyData* mesh, const CompactBand& band,
                                           const std::vector<AssembledSide>& sides, double mergeTolerance);

} // namespace fendral::geometry::crop
