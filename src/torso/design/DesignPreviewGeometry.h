#pragma once

#include "torso/design/BraceFeatureLayout.h"
#include "torso/analysis/SurfaceCurveAnalysis.h"

#include <vtkSmartPointer.h>

#include <array>
#include <vector>

class vtkDataSet;
class vtkLookupTable;
class vtkPolyData;

namespace fendral::scoliosis {

// Geometry behind the design preview, the section and the report views. Pure.

using Contour2 = std::vector<std::array<double, 2>>;

// Every polyline that the horizontal plane at z cuts from the dataset, as its (x, y) points in
// order, the longest (length summed in x and y) first; none for no dataset or no cells.
std::vector<Contour2> sliceContours(vtkDataSet* dataset, double z);
// The longest of them; empty for no dataset or no cells.
Contour2 sliceContour(vtkDataSet* dataset, double z);

// One polygon per feature in its own frame (normal n, up u, v = n x u), lifted along n:
// 20 points on the circle of a round hole, 6 of a hexagon, 18 of a stadium (9 per end);
// no cell for any other kind.
vtkSmartPointer<vtkPolyData> featureOutlinePolyData(const BraceFeatureLayout& features, double lift);

// 256 colours over -15 .. +15 mm: from contact grey at 0 towards red for pressure (negative)
// and blue for relief, full at 15 mm; NaN grey.
vtkSmartPointer<vtkLookupTable> deviationLookupTable();
inline constexpr double kDeviationColourRange = 15.0;

// The angle of trunk rotation of the profile sample nearest to z (the first on ties), 0 for
// an empty profile.
double atrNearest(const std::vector<AtrSample>& profile, double z);

} // namespace fendral::scoliosis
