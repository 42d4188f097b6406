#pragma once

#include <vtkSmartPointer.h>

class vtkDataSet;
class vtkPolyData;

namespace fendral::tools::helmet {

// A new polydata holding a deep copy of the data set: polydata as they are, other data sets
// as their outer surface (vtkGeometryFilter). An empty polydata for null; never null.
vtkSmartPointer<vtkPolyData> deepCopyAsSurface(vtkDataSet* mesh);

} // namespace fendral::tools::helmet
