#include "mesh/DeepCopyPolyData.h"

#include <vtkPolyData.h>

namespace fendral::mesh {

vtkSmartPointer<vtkPolyData> deepCopyPolyData(vtkPolyData* source)
{
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    if (source) {
        copy->DeepCopy(source);
    }
    return copy;
}

} // namespace fendral::mesh
