#pragma once

#include "core/geometry/Vec3.h"
#include "geometry/insoles/FootGeometry.h"
#include "mesh/geom/PointAdjacency.h"

#include <vtkSmartPointer.h>

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

class vtkDataArray;
class vtkPolyData;

namespace fendral::geometry::insoles {

// The region under an arch and the arch's height along the foot: the mesh points inside a
// closed loop drawn on the scan, the apex of the arch inside it, and its smoothed profile
// from heel to forefoot. Free functions without state, no Qt; callable from any thread on a
// mesh nobody writes meanwhile. Millimetres, world coordinates, the foot frame's axes.

using PointMask = std::vector<std::uint8_t>; // one byte per mesh point, 1 = inside

struct LoopHit {
    bool found = false;
    double distance = 0.0;
    core::Vec3 closest{};
    core::Vec3 tangent{}; // not normalised
};

// The segments of a closed loop hashed into cubic cells of the given size, for
// nearest-segment queries within one cell size.
class LoopSegmentGrid {
public:
    LoopSegmentGrid(std::vector<core::Vec3> loop, double cellSize);
    // The nearest point of the loop within radius (complete for radius <= cell size).
    LoopHit nearestWithin(const core::Vec3& p, double radius) const;

private:
    struct CellKey {
        std::int64_t x, y, z;
        bool operator==(const CellKey& o) const { return x == o.x && y == o.y && z == o.z; }
    };
    struct CellHash {
        std::size_t operator()(const CellKey& k) const;
    };
    CellKey keyOf(const core::Vec3& p) const;

    std::vector<core::Vec3> loop_;
    double cell_;
    std::unordered_map<CellKey, std::vector<std::int64_t>, CellHash> cells_;
};

// The loop without repeats of its first point at its end.
std::vector<core::Vec3> dropClosingDuplicates(std::vector<core::Vec3> loop);
// Point normals of the surface (its own normals ignored), or null when VTK gives none per point.
vtkSmartPointer<vtkDataArray> surfacePointNormals(vtkPolyData* mesh, bool consistency);
// The points reachable from those labelled `side` without stepping on one labelled -side.
PointMask floodSide(const std::vector<std::int8_t>& labels, const mesh::PointAdjacency& adjacency, int side,
                    std::int64_t* count);

// The smaller of the two sides into which the loop cuts the surface; all zeros when the loop
// does not separate it (it crosses an open border, it has fewer than three distinct points,
// the mesh has no polygons). Cost: linear in the points plus the points near the loop.
PointMask regionMaskFromLoop(vtkPolyData* mesh, const std::vector<core::Vec3>& loop);
// The same with the mesh's consistent point normals and adjacency already at hand (one pass
// over a large scan fewer for callers that need them anyway).
PointMask regionMaskFromLoop(vtkPolyData* mesh, const std::vector<core::Vec3>& loop, vtkDataArray* normals,
                             const mesh::PointAdjacency& adjacency);

struct ArchColumnSample {
    std::int64_t forwardBin = 0;
    double height = 0.0;
};
// The lowest point of every 3 mm x 3 mm column of the masked surface that faces the dominant side.
std::vector<ArchColumnSample> sampleArchColumns(vtkPolyData* mesh, const FootFrame& frame, const PointMask& mask);
std::vector<ArchColumnSample> sampleArchColumns(vtkPolyData* mesh, const FootFrame& frame, const PointMask& mask,
                                                vtkDataArray* normals);
// The highest column below 50 columns, the second from 50, the third from 100; none below
// three columns or under 0.5 mm.
std::optional<double> robustPeakHeight(const std::vector<ArchColumnSample>& samples);
std::optional<double> measureArchHeight(vtkPolyData* mesh, const FootFrame& frame, const PointMask& mask);

struct ArchProfile {
    double apexHeight = 15.0;
    bool apexMeasured = false;
    double effectiveAmount = 0.0; // capped at 0.9 x apex
    bool clamped = false;
    double blendWidth = 2.0; // max(blend, 2 |effective|, 2)
    std::vector<double> binHeights; // per 3 mm forward bin; empty when flat or not measured
    std::int64_t firstBin = 0;

    // The arch's height at that forward coordinate (apex height without a profile).
    double heightAt(double forwardMm) const;
};
ArchProfile buildArchProfile(vtkPolyData* mesh, const FootFrame& frame, const PointMask& mask, double amountMm,
                             double blendMm);
ArchProfile buildArchProfile(vtkPolyData* mesh, const FootFrame& frame, const PointMask& mask, double amountMm,
                             double blendMm, vtkDataArray* normals);

} // namespace fendral::geometry::insoles
