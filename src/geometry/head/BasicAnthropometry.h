#pragma once

#include "geometry/head/HeadMeasurementKernels.h"

namespace fendral::geometry::head {

// The head's basic measures. A default record is all zero and invalid.
struct BasicAnthropometry {
    double apLengthMm = 0.0; // antero-posterior length (along y)
    double mlWidthMm = 0.0; // medio-lateral width (along x)
    double headCircumferenceMm = 0.0;
    double cephalicIndex = 0.0; // ML / AP x 100; 0 when |AP| < 1e-9
    bool valid = false; // AP > 0 and ML > 0
};

// AP, ML and circumference from the slice of largest circumference; when that scan finds
// nothing, the circumference comes from the largest of 25 cuts and AP/ML from the slice of
// largest AP length between 20 % and 80 % of the head's height (2 mm steps, contours under
// 100 mm skipped), else from the bounding box. Null or empty mesh: the default record.
// Stateless; runs on any thread that owns the mesh, as far as the kernels allow.
BasicAnthropometry computeBasicAnthropometry(vtkSmartPointer<vtkPolyData> mesh, const HeadMeasurementKernels& kernels);

} // namespace fendral::geometry::head
