#include "tools/DeepCopyPolyData.h"

#include <vtkPolyData.h>

namespace fendral {

namespace geom {

vtkSmartPointer<vtkPolyData> deepCopyPolyData(vtkPolyData* source)
{
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    if (source) {
        copy->DeepCopy(source);
    }
    return copy;
}

} // namespace geom

} // namespace fendral
