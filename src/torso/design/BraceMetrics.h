#pragma once

#include <vtkSmartPointer.h>

#include <cstdint>

class vtkPolyData;

namespace fendral::scoliosis {

// Measures of a finished brace: what the orthotist reads after the shell build (mass, area,
// height, largest girth, watertightness) and the boundary counts the shell build checks its
// stages with. Pure VTK; each call is a few passes over the points or one boundary extraction,
// and may run on any thread on a polydata no other thread writes.

struct ShellMetrics {
    double areaCm2 = 0.0; // one side of the wall for a closed solid
    double massG = 0.0;
    double heightMm = 0.0;
    double maxCircumferenceMm = 0.0;
    bool closed = false;
    std::int32_t pieces = 0; // connected pieces, as the export gate counts them
    std::int64_t triangleCount = 0; // the shell's own cells
};

// Density (g/cm^3) of a shell material: 0 PP 0.9, 2 PA12 1.01, 3 PA11 1.03, 4 PETG 1.27, any
// other value (PE among them) 0.95.
double shellMaterialDensity(int material);

// The edges used by one cell only, as lines; an empty polydata for a null input.
vtkSmartPointer<vtkPolyData> boundaryEdges(vtkPolyData* surface);
// 0 for a null or empty input.
std::int64_t countBoundaryEdges(vtkPolyData* surface);
// Separate boundary loops (connected regions of the boundary edges); 0 for a null or empty input.
int countBoundaryLoops(vtkPolyData* surface);

// Mean horizontal distance of the points from (cx, cy), over about 20000 evenly spaced points;
// 0 for a null or empty input.
double meanRadialDistance(vtkPolyData* surface, double cx, double cy);

// The largest perimeter of the horizontal bands: each band keeps the outermost point per
// angular sector about the bounding-box centre, and the filled sectors (at least 8) are joined
// in angle order into a closed polygon. 0 for fewer than 16 points or a flat input.
double maxCircumference(vtkPolyData* surface, int bands, int sectors);

// All zero for a null polydata or one without cells. An open surface weighs its whole area
// times the wall; a closed solid its enclosed volume, and reports half its area (one side).
ShellMetrics computeBraceMetrics(vtkPolyData* surface, double wallMm, double density);

} // namespace fendral::scoliosis
