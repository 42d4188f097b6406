#pragma once

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <cstdint>
#include <vector>

class vtkAbstractPointLocator;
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

// The points of the surface within radius of centre, in ascending id, found through a
// point locator built over that surface.
std::vector<vtkIdType> pointsWithinBrush(vtkAbstractPointLocator* locator, const double centre[3], double radius);

// Sets value on the given points, skipping points whose normal faces away from viewFrom
// when both the surface's normals and viewFrom are given. Returns the values changed, in
// the order of ids (ascending when ids are).
std::vector<MaskChange> paintCleanupMask(vtkPolyData* surface, const std::vector<vtkIdType>& ids, float value,
                                         const double* viewFrom);

// Softens the mask over the given points so that its 0.5 line runs smoothly: two Taubin
// steps (factor 0.6, then -0.63) of averaging each point's value towards its neighbours'
// (each cell's other points; a neighbour of two cells counts twice). Values are not clamped
// and may leave 0..1 slightly. Builds the surface's point links when it has none. Returns the
// values changed, in the order of ids.
std::vector<MaskChange> smoothCleanupMask(vtkPolyData* surface, const std::vector<vtkIdType>& ids);

// Writes the before (undo) or after values of the changes into the mask.
void applyMaskChanges(vtkPolyData* surface, const std::vector<MaskChange>& changes, bool undo);

// A new surface without the cells that touch a painted point, unused points dropped and
// without the mask array; null when nothing is painted or nothing would be left.
vtkSmartPointer<vtkPolyData> removePaintedCells(vtkPolyData* surface);

} // namespace import_analysis

} // namespace fendral::mesh
