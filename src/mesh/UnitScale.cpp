/*
 * Finds the factor that brings a dataset's largest side into a plausible millimetre range, and
 * applies a factor to its points in place. Detection only measures: it takes the bounds, tries the
 * candidate factors on the largest side and returns the choice with the side before and after.
 * Scaling is a separate call that checks every point before it writes the first one, so a refusal
 * leaves the coordinates untouched.
 */
#include "mesh/UnitScale.h"

#include <vtkDataArray.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkPointSet.h>
#include <vtkPoints.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace fendral::mesh {

namespace {

constexpr double kSmallestMillimetres = 30.0;
constexpr double kLargestMillimetres = 1500.0;

// Both ends count as in range, and a NaN extent fails both comparisons.
bool inMillimetreRange(double extent)
{
    return extent >= kSmallestMillimetres && extent <= kLargestMillimetres;
}

// Each product is computed in double and then narrowed to the array's own type. Writing through
// the raw pointer does not raise the array's modification time, so the caller has to.
template <typename ArrayT> void scaleValues(ArrayT* array, double factor)
{
    auto* values = array->GetPointer(0);
    const vtkIdType count = array->GetNumberOfValues();
    for (vtkIdType i = 0; i < count; ++i) {
        values[i] = static_cast<typename ArrayT::ValueType>(values[i] * factor);
    }
}

// Whether every point, multiplied by the factor, is finite and within float range.
bool scaledPointsFitFloats(vtkPoints* points, double factor)
{
    // Dividing the limit once spares a multiplication per coordinate and needs a factor above 0,
    // which the caller has checked. With factor 1000 the limit is about 3.4e35.
    const double largest = static_cast<double>(std::numeric_limits<float>::max()) / factor;
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        // The negated form matters: NaN fails every comparison and so is refused, whereas testing
        // for "greater than" would let it through.
        if (!(std::fabs(p[0]) <= largest && std::fabs(p[1]) <= largest && std::fabs(p[2]) <= largest)) {
            return false;
        }
    }
    return true;
}

// The bounds of float points in one plain pass; VTK's range computation hands even a small
// array to its thread pool, whose wake-up costs a small scan's load more than the pass itself.
// False for other point types. NaN coordinates are skipped, as VTK skips them.
bool floatPointBounds(vtkDataSet* dataset, double bounds[6])
{
    auto* pointSet = vtkPointSet::SafeDownCast(dataset);
    vtkPoints* points = pointSet ? pointSet->GetPoints() : nullptr;
    auto* array = points ? vtkFloatArray::FastDownCast(points->GetData()) : nullptr;
    if (!array || array->GetNumberOfComponents() != 3) {
        return false;
    }
    // Starting from inverted infinities, the first number on an axis replaces both ends. An axis
    // with only NaN stays inverted and gives an extent of minus infinity.
    float low[3] = {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::infinity()};
    float high[3] = {-low[0], -low[1], -low[2]};
    const float* values = array->GetPointer(0);
    const vtkIdType count = array->GetNumberOfTuples();
    for (vtkIdType i = 0; i < count; ++i) {
        for (int axis = 0; axis < 3; ++axis) {
            const float v = values[3 * i + axis];
            low[axis] = v < low[axis] ? v : low[axis];
            high[axis] = v > high[axis] ? v : high[axis];
        }
    }
    for (int axis = 0; axis < 3; ++axis) {
        bounds[2 * axis] = low[axis];
        bounds[2 * axis + 1] = high[axis];
    }
    return true;
}

} // namespace

UnitScaleResult detectUnitScale(vtkDataSet* dataset)
{
    if (!dataset || dataset->GetNumberOfPoints() == 0) {
        return {1.0, 0.0, 0.0};
    }
    double bounds[6];
    if (!floatPointBounds(dataset, bounds)) {
        dataset->GetBounds(bounds);
    }
    const double extent = std::max({bounds[1] - bounds[0], bounds[3] - bounds[2], bounds[5] - bounds[4]});
    // Coinciding points give extent 0 and unusable bounds a negative or non-finite one; no factor
    // can help these, so the extent is handed back as measured.
    if (!std::isfinite(extent) || extent <= 0.0 || inMillimetreRange(extent)) {
        return {1.0, extent, extent};
    }
    const double middle = std::sqrt(kSmallestMillimetres * kLargestMillimetres);
    double factor = 1.0;
    double bestScore = 0.0;
    // An extent of 0.18 becomes 180 with 1000, while 10 gives 1.8 and is skipped; 18 becomes 180
    // with 10. An extent of 2 gives 2000 or 20, both outside, so the factor stays 1.
    for (const double candidate : {1000.0, 10.0}) {
        const double scaled = candidate * extent;
        if (!inMillimetreRange(scaled)) {
            continue;
        }
        // The logarithm measures distance as a ratio: half the middle (about 212) and twice it
        // score the same.
        const double score = std::abs(std::log(scaled / middle));
        if (factor == 1.0 || score < bestScore) {
            factor = candidate;
            bestScore = score;
        }
    }
    return {factor, extent, factor * extent};
}

bool scalePolyDataPoints(vtkDataSet* dataset, double factor)
{
    if (!dataset || !std::isfinite(factor) || factor <= 0.0) {
        return false;
    }
    auto* pointSet = vtkPointSet::SafeDownCast(dataset);
    vtkPoints* points = pointSet ? pointSet->GetPoints() : nullptr;
    if (!points || !points->GetData()) {
        return false;
    }
    if (!scaledPointsFitFloats(points, factor)) {
        return false;
    }
    vtkDataArray* data = points->GetData();
    if (auto* floats = vtkFloatArray::FastDownCast(data)) {
        scaleValues(floats, factor);
    } else if (auto* doubles = vtkDoubleArray::FastDownCast(data)) {
        scaleValues(doubles, factor);
    } else {
        const vtkIdType count = points->GetNumberOfPoints();
        for (vtkIdType i = 0; i < count; ++i) {
            double p[3];
            points->GetPoint(i, p);
            points->SetPoint(i, p[0] * factor, p[1] * factor, p[2] * factor);
        }
    }
    // VTK judges cached bounds and ranges by modification time, so without these calls old values
    // could outlive the scaling.
    data->Modified();
    points->Modified();
    dataset->Modified();
    return true;
}

} // namespace fendral::mesh
