/*
 * Prepares a point locator over a surface and builds its index at once, so the cost falls on this
 * call and not on the first query.
 */
#include "geometry/sculpt/SculptPointLocator.h"

#include <vtkPolyData.h>
#include <vtkStaticPointLocator.h>

namespace fendral::geometry::sculpt {

vtkSmartPointer<vtkStaticPointLocator> buildPointLocator(vtkPolyData* polyData)
{
    if (!polyData || polyData->GetNumberOfPoints() == 0) {
        return nullptr;
    }
    auto locator = vtkSmartPointer<vtkStaticPointLocator>::New();
    locator->SetDataSet(polyData);
    locator->BuildLocator();
    return locator;
}

} // namespace fendral::geometry::sculpt
