#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class vtkPolyData;

namespace fendral::geometry::splint {

// The cut line at a depth: where the keep value (PalmarDistanceField.h) crosses 0.5 on the
// mesh, as a contour of edge crossings; its smoothed form written back into the offset
// field; and the 12 to 40 points that become the user's handles. The level of a point is
// k - 0.5 (negative on the cut side). GUI-thread callers pass the live mesh; nothing here
// keeps state or changes the mesh.

struct PalmarContourVertex {
    std::array<double, 3> position{}; // on the edge, where the level is 0
    std::array<double, 3> direction{}; // unit, from the kept side outwards (smoothed)
    std::array<double, 3> relaxed{}; // moved by the relaxation
    std::int32_t neighbours[2] = {-1, -1};
    std::int32_t degree = 0;
};

struct PalmarContour {
    std::vector<PalmarContourVertex> vertices; // creation order
    std::vector<std::int64_t> candidatePoints; // |d - D| < 3b, increasing id
    bool valid = false;
};

// Invalid unless both fields hold one value per point and some cell near the depth crosses.
// Examines only points within 3 b of the depth and the cells around them.
PalmarContour buildPalmarContour(vtkPolyData* mesh, const std::vector<double>& distanceField,
                                 const std::vector<double>& offsetField, double depth);

// 12 to 40 evenly spaced points along the best chain (closed beats open, then the longer),
// spacing 0.05 x referenceLength; empty when no chain has four vertices.
std::vector<std::array<double, 3>> extractContourPolyline(const PalmarContour& contour, double referenceLength);

// Relaxes the contour at the depth (2000 iterations over its vertices), writes it into the
// offset field (in place) and removes kept and cut islands under 1 % of the largest piece.
void smoothCutLineAtDepth(vtkPolyData* mesh, const std::vector<double>& distanceField, std::vector<double>& offsetField,
                          double depth);

// Whether the unedited field has a cut line at the depth (its polyline has points).
bool depthHasCutLine(vtkPolyData* mesh, const std::vector<double>& distanceField, double depth, double referenceLength);

// The whole depth from 1 to 40 nearest to depth (the smaller of two as near) for which
// feasible holds, never depth itself; 0 when none does.
double nearestFeasibleDepth(double depth, const std::function<bool(double)>& feasible);

// The steps of smoothCutLineAtDepth, for tests.
void relaxPalmarContour(vtkPolyData* mesh, const std::vector<double>& distanceField, std::vector<double>& offsetField,
                        double depth, int iterations, double tether);
void writeContourToOffsets(vtkPolyData* mesh, const std::vector<double>& distanceField,
                           std::vector<double>& offsetField, double depth, const PalmarContour& contour);
void removeKeepIslands(vtkPolyData* mesh, const std::vector<double>& distanceField, std::vector<double>& offsetField,
                       double depth);

} // namespace fendral::geometry::splint
