#pragma once

#include <vtkSmartPointer.h>

class vtkPolyData;

namespace fendral::reports::compare {

// The smoothing the head-scan tools apply before they store a scan's measurements: a windowed
// sinc (Taubin-like) low-pass over the surface, boundary fixed, feature edges smoothed too,
// non-manifold vertices smoothed, coordinates normalised while filtering. A scan whose stored
// measurements were taken on a smoothed surface is smoothed the same way before it is
// measured here, so both measure one surface.
// Returns a new polydata (the input is not touched); null for a null or empty mesh. Costs
// iterations x edges; about a second per million points here. Thread-safe on distinct meshes.
vtkSmartPointer<vtkPolyData> smoothLikeTheStoredMeasurement(vtkPolyData* mesh, int iterations = 100,
                                                            double passBand = 0.01);

} // namespace fendral::reports::compare
