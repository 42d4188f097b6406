/*
 * Fills a table of functions through which callers reach the head measurements without knowing
 * their result types. Each lambda calls one measurement function and copies its answer into a
 * plain record or an optional value. The lambdas capture nothing, so the table can be copied and
 * kept freely; any caching lies in the functions they call.
 */
#include "geometry/head/HeadMeasurementKernels.h"

#include "geometry/head/CranialIndices.h"
#include "geometry/head/MaxCircumferenceScan.h"
#include "geometry/head/SliceContourMetrics.h"
#include "geometry/head/TrigonocephalyMetrics.h"

#include <limits>

namespace fendral::geometry::head {

namespace {

// Filled by position: swapping two of the lengths would still compile, so keep this order in step
// with the fields of SliceFigures.
SliceFigures figuresOf(const SliceContourMetrics& slice)
{
    return SliceFigures{slice.valid, slice.baseZ, slice.perimeter, slice.apWidth, slice.mlWidth};
}

} // namespace

HeadMeasurementKernels headMeasurementKernels()
{
    HeadMeasurementKernels kernels;
    // The mesh comes first here but last in the called function.
    kernels.trigonocephaly = [](vtkSmartPointer<vtkPolyData> mesh, double sliceHeightMm, double arcLengthMm) {
        const TrigonocephalyMetrics m = computeTrigonocephalyMetrics(sliceHeightMm, arcLengthMm, mesh);
        return TrigonocephalyFigures{m.valid,  m.frontalAngleDeg,  m.mlToMeanDiagonal, m.chordToArc,
                                     m.apToMl, m.apToMeanDiagonal, m.radialProfile};
    };
    kernels.dynamicSlice = [](vtkSmartPointer<vtkPolyData> mesh, double heightMm) {
        const DynamicSliceMetrics slice = computeDynamicSliceMetrics(mesh, heightMm);
        // The contour starts empty and is filled below, because its points must be converted to
        // pairs.
        DynamicSliceFigures figures{slice.baseZ,   slice.cutZ,      slice.perimeter, slice.apWidth,
                                    slice.mlWidth, slice.diagonal1, slice.diagonal2, {}};
        for (const Point2& point : slice.contour)
            figures.contour.emplace_back(point[0], point[1]);
        return figures;
    };
    kernels.asymmetry = [](vtkSmartPointer<vtkPolyData> mesh) {
        const AsymmetryMetrics metrics = computeAsymmetryMetrics(mesh);
        return AsymmetryFigures{metrics.valid, metrics.diagonal1, metrics.diagonal2, metrics.cva, metrics.cvai};
    };
    // The return type is spelled out because the two returns have different types.
    kernels.maxCircumferenceSlice = [](vtkSmartPointer<vtkPolyData> mesh) -> std::optional<SliceFigures> {
        const MaxCircumferenceScanResult result = scanMaxCircumferenceCached(mesh);
        if (!result.found)
            return std::nullopt;
        return figuresOf(result.slice);
    };
    kernels.largestContourPerimeter = [](vtkSmartPointer<vtkPolyData> mesh, int cuts) -> std::optional<double> {
        const LargestContourResult result = scanLargestContourPerimeter(mesh, cuts);
        return result.found ? std::optional<double>(result.perimeter) : std::nullopt;
    };
    kernels.measureSlice = [](vtkSmartPointer<vtkPolyData> mesh, double heightMm, std::optional<double> base) {
        // An absent base travels as NaN, which cannot be mistaken for a real height such as 0.
        return figuresOf(measureSliceContour(mesh, heightMm, base.value_or(std::numeric_limits<double>::quiet_NaN())));
    };
    return kernels;
}

} // namespace fendral::geometry::head
