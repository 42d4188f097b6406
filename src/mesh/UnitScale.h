#pragma once

class vtkDataSet;

namespace fendral::mesh {

// How a scan was brought to millimetres: the factor and the largest bounding-box side
// before (file units) and after (millimetres).
struct UnitScaleResult {
    double factor = 1.0;
    double extentBefore = 0.0;
    double extentAfter = 0.0;
};

// Scans exported in metres or centimetres grow by 1000 or 10 when that brings their largest
// side into 30..1500 mm (the candidate nearest the range's geometric middle wins, 1000 on a
// tie); anything already in range, or that no factor brings into range, keeps factor 1.
UnitScaleResult detectUnitScale(vtkDataSet* dataset);

// Multiplies every point by the factor; false for a null dataset, a factor that is not
// finite and above 0, a dataset without points, or one with a point that is not finite or
// that the factor would take beyond float range: the dataset is then left as it was.
// O(points).
bool scalePolyDataPoints(vtkDataSet* dataset, double factor);

} // namespace fendral::mesh
