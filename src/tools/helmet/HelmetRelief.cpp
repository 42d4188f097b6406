/*
 * Writes one relief value per target point into the target's own point data and returns the
 * display range for it. Values are copied by index when both surfaces have equally many points,
 * and otherwise taken from the nearest source point.
 */
#include "tools/helmet/HelmetRelief.h"

#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <limits>

namespace fendral::tools::helmet {

HelmetReliefResult computeHelmetRelief(vtkPolyData* target, vtkPolyData* source, const std::vector<float>& values,
                                       double upperReferenceMm)
{
    HelmetReliefResult result;
    // There must be exactly one value per source point; on a mismatch or an empty surface the
    // target stays unchanged and the result is returned without ok set.
    if (!target || !source || target->GetNumberOfPoints() == 0 || source->GetNumberOfPoints() == 0 ||
        values.size() != static_cast<std::size_t>(source->GetNumberOfPoints())) {
        return result;
    }
    const vtkIdType targetCount = target->GetNumberOfPoints();
    const vtkIdType sourceCount = source->GetNumberOfPoints();
    auto relief = vtkSmartPointer<vtkFloatArray>::New();
    relief->SetName("HelmetReliefMm");
    relief->SetNumberOfComponents(1);
    relief->SetNumberOfTuples(targetCount);
    // Equal counts are taken as the same point order; positions are not compared.
    if (targetCount == sourceCount) {
        for (vtkIdType i = 0; i < targetCount; ++i) {
            relief->SetValue(i, values[static_cast<std::size_t>(i)]);
        }
    } else {
        auto locator = vtkSmartPointer<vtkStaticPointLocator>::New();
        locator->SetDataSet(source);
        locator->BuildLocator();
        for (vtkIdType i = 0; i < targetCount; ++i) {
            double p[3];
            target->GetPoint(i, p);
            const vtkIdType nearest = locator->FindClosestPoint(p);
            // A point without a usable neighbour gets NaN, so it cannot be mistaken for zero
            // relief.
            relief->SetValue(i, nearest >= 0 && nearest < sourceCount ? values[static_cast<std::size_t>(nearest)]
                                                                      : std::numeric_limits<float>::quiet_NaN());
        }
    }
    target->GetPointData()->RemoveArray("HelmetReliefMm");
    target->GetPointData()->AddArray(relief);
    result.ok = true;
    result.rangeMinMm = 0.0;
    // The upper end is at least 1 mm, so the range never collapses: a reference of 0.4 gives 0 to
    // 1, and 6.5 gives 0 to 6.5. The stored values are not clamped to it.
    result.rangeMaxMm = std::max(1.0, upperReferenceMm);
    return result;
}

} // namespace fendral::tools::helmet
