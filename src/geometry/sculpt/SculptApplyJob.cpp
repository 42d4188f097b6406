/*
 * Runs a brush's reshaping and the smoothing after it as one step. The strategy picked by product
 * kind returns a surface, which is deep-copied, and the smoother then runs on that copy, so
 * callers get only the smoothed state.
 */
#include "geometry/sculpt/SculptApplyJob.h"

#include "geometry/sculpt/Brush.h"
#include "geometry/sculpt/SculptingStrategies.h"
#include "geometry/surface/MeasurementPreservingSmoother.h"
#include "geometry/surface/SmoothingParams.h"

#include <vtkPolyData.h>

namespace fendral::geometry::sculpt {

using geometry::surface::afterSculptSmoothingParams;
using geometry::surface::MeasurementPreservingSmoother;

vtkSmartPointer<vtkPolyData> sculptAndSmooth(vtkPolyData* input, const Brush& brush, int productKind)
{
    if (!input) {
        return nullptr;
    }
    vtkSmartPointer<vtkPolyData> reshaped = makeSculptingStrategy(productKind)->apply(input, brush);
    if (!reshaped || reshaped->GetNumberOfPoints() == 0) {
        return nullptr;
    }
    auto result = vtkSmartPointer<vtkPolyData>::New();
    // The deep copy keeps the smoother away from any arrays the strategy's result might share with
    // other data.
    result->DeepCopy(reshaped);
    MeasurementPreservingSmoother smoother;
    smoother.setParameters(afterSculptSmoothingParams(kAfterSculptSmoothingIterations, kAfterSculptSmoothingPassBand));
    smoother.smooth(result);
    return result;
}

} // namespace fendral::geometry::sculpt
