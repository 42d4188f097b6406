#pragma once

#include "geometry/surface/LongestEdgeRefinement.h"

#include <vtkSmartPointer.h>

#include <cstdint>

class vtkPolyData;

namespace fendral::geometry::surface {

enum class MeshDensityLevel : std::int32_t {
    Coarse = 0, // mean edge longer than coarseEdgeLength
    Medium = 1, // longer than fineEdgeLength, not longer than coarseEdgeLength
    Fine = 2, // not longer than fineEdgeLength, or nothing measurable
};

struct MeshDensityStats {
    double meanEdgeLength = 0.0; // sqrt(2 x area / cells); 0 when not measurable
    double surfaceArea = 0.0;
    std::int64_t cellCount = 0;
    std::int64_t pointCount = 0;
    MeshDensityLevel level = MeshDensityLevel::Fine;
};

// Measures how finely a triangle surface is sampled and brings it to a wanted density.
// A flat settings record copied by value (lengths in mm); no threads of its own. Every
// operation leaves its input untouched and returns a new polydata, never null (empty for a
// null input) unless a cancelled refinement, so a copy of the service may run on any thread
// on inputs no other thread writes.
//
// Refinement is bounded: one adaptive pass per iteration, at most passLimit iterations, no
// further pass (or subdivision level) once the surface has cellLimit cells, and a stop as
// soon as a pass splits nothing. One pass or level can still multiply the cell count by
// four, so an output may reach about 4 x cellLimit cells.
class MeshDensityService {
public:
    double targetEdgeLength = 1.2; // also the fallback edge length of vertex-count resampling
    std::int64_t targetVertexCount = 0; // 0 or less: no count given
    std::int64_t cellLimit = 5000000;
    std::int32_t passLimit = 16;
    double coarseEdgeLength = 1.5;
    double fineEdgeLength = 1.2;
    std::int32_t maxSubdivisionLevels = 4;
    // The most points a densify may aim at (about the cell limit's worth); a larger target
    // is refused rather than clamped, since the result would not have the asked density.
    std::int64_t maxTargetPointCount = 2500000;

    // The points a surface of this area needs for edges of edgeLength (area / edgeLength^2),
    // in floating point so that no finite input overflows; +infinity when either is not a
    // finite positive number that gives a finite count.
    static double pointCountForEdgeLength(double surfaceArea, double edgeLength);

    // All zero with level Fine for a null input or one without cells.
    MeshDensityStats analyze(vtkPolyData* input) const;

    // Refines until no edge is longer than edgeLength (within the bounds above), then
    // merges points and recomputes normals. An edge length of 0 or less gives a copy.
    // control (may be empty) is asked before every pass whether to stop, and every 20 ms while
    // one runs (each pass and the final clean-up run on a thread of their own then, a stopped
    // one finishing unseen); a cancel gives null.
    vtkSmartPointer<vtkPolyData> densifyToEdgeLength(vtkPolyData* input, double edgeLength,
                                                     const GeometryJobControl& control = {}) const;

    // Splits every triangle into four, min(levels, maxSubdivisionLevels) times, stopping
    // early once the surface has cellLimit cells. Levels of 0 or less give a copy.
    // control (may be empty) is asked before every level whether to stop, and during one as
    // in densifyToEdgeLength; a cancel gives null.
    vtkSmartPointer<vtkPolyData> subdivideLinear(vtkPolyData* input, int levels,
                                                 const GeometryJobControl& control = {}) const;

    // Decimates when the surface has more points than targetVertexCount, else splits its
    // longest edges until it has targetVertexCount points (within the cell limit), so the
    // count is met whatever the spread of the edge lengths. A target of 0 or less or a
    // surface without points gives a copy. control (may be empty) hears the progress of the
    // refinement and may cancel it: the result is then null.
    vtkSmartPointer<vtkPolyData> resampleToVertexCount(vtkPolyData* input, std::int64_t targetVertexCount,
                                                       const GeometryJobControl& control = {}) const;

    // Quadric decimation by 1 - target / current (clamped to [0, 0.999]) of the triangles;
    // RGB/RGBA unsigned-char point colours steer the collapses and are carried over. A
    // current count of 0 or less gives a copy.
    static vtkSmartPointer<vtkPolyData> decimateToCount(vtkPolyData* input, std::int64_t target, std::int64_t current);

    // Merges coincident points (relative tolerance 1e-7) and recomputes point normals,
    // without splitting the surface at sharp edges.
    static vtkSmartPointer<vtkPolyData> cleanWithNormals(vtkPolyData* input);
};

} // namespace fendral::geometry::surface
