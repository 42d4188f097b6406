#pragma once

#include <vtkSmartPointer.h>

#include <cstdint>
#include <vector>

class vtkFloatArray;
class vtkPolyData;

namespace fendral::mesh {

namespace import_analysis {

// Point array of the clean-up brush: 1 marks a point to remove, 0 one to keep; 0.5 and
// above counts as painted.
inline constexpr const char* kCleanupMaskArray = "cleanupMask";

// The mask of the surface, added filled with 0 when missing or of the wrong length; null
// for a surface without points.
vtkFloatArray* ensureCleanupMask(vtkPolyData* surface);

struct MaskChange {
    std::int64_t pointId = 0;
    float before = 0.0f;
    float after = 0.0f;
};

// Sets value on every point within radius of centre, skipping points whose normal faces
// away from viewFrom when both the surface's normals and viewFrom are given. Returns the
// values changed, in ascending point id. O(points).
std::vector<MaskChange> paintCleanupMask(vtkPolyData* surface, const double centre[3], double radius, float value,
                                         const double* viewFrom);

// Writes the before (undo) or after values of the changes into the mask.
void applyMaskChanges(vtkPolyData* surface, const std::vector<MaskChange>& changes, bool undo);

// A new surface without the cells that touch a painted point, unused points dropped and
// without the mask array; null when nothing is painted or nothing would be left.
vtkSmartPointer<vtkPolyData> removePaintedCells(vtkPolyData* surface);

} // namespace import_analysis

} // namespace fendral::mesh
