/*
 * Derives head length, width, circumference and cephalic index from a mesh, using measuring
 * functions passed in as kernels, each of which is tested before its first call. The slice of
 * largest circumference supplies all three measures at once; without it, circumference and
 * length/width come from separate fallbacks and may belong to different heights.
 */
#include "geometry/head/BasicAnthropometry.h"

#include <cmath>

namespace fendral::geometry::head {

namespace {

constexpr int kCircumferenceCuts = 25;
constexpr double kMinimumHeadPerimeterMm = 100.0;
constexpr double kApSearchStepMm = 2.0;

std::optional<SliceFigures> widestApSlice(vtkSmartPointer<vtkPolyData> mesh, const HeadMeasurementKernels& kernels)
{
    if (!kernels.measureSlice)
        return std::nullopt;
    // This first call serves only to learn the base height, which is then handed to every later
    // cut so that all share one origin.
    const double base = kernels.measureSlice(mesh, 0.0, std::nullopt).baseZ;
    const double height = mesh->GetBounds()[5] - base;
    if (!std::isfinite(base) || !(height > 0.0))
        return std::nullopt;
    std::optional<SliceFigures> kept;
    // Walk by index so that rounding never drops the last step.
    for (int step = 0;; ++step) {
        // For a head 200 mm high the cuts run from 40 to 160 mm.
        const double h = 0.2 * height + kApSearchStepMm * step;
        if (h > 0.8 * height)
            break;
        const SliceFigures slice = kernels.measureSlice(mesh, h, base);
        if (!slice.valid || slice.perimeterMm < kMinimumHeadPerimeterMm)
            continue;
        // The strict comparison keeps the lowest slice among equal lengths.
        if (!kept || slice.apMm > kept->apMm)
            kept = slice;
    }
    return kept;
}

double positiveOrZero(double extent)
{
    return extent > 0.0 ? extent : 0.0;
}

} // namespace

BasicAnthropometry computeBasicAnthropometry(vtkSmartPointer<vtkPolyData> mesh, const HeadMeasurementKernels& kernels)
{
    BasicAnthropometry record;
    if (!mesh || mesh->GetNumberOfPoints() == 0)
        return record;

    const std::optional<SliceFigures> widest =
        kernels.maxCircumferenceSlice ? kernels.maxCircumferenceSlice(mesh) : std::nullopt;
    if (widest) {
        record.headCircumferenceMm = widest->perimeterMm;
        record.apLengthMm = widest->apMm;
        record.mlWidthMm = widest->mlMm;
    } else {
        const std::optional<double> perimeter =
            kernels.largestContourPerimeter ? kernels.largestContourPerimeter(mesh, kCircumferenceCuts) : std::nullopt;
        // A missing perimeter leaves 0 here.
        record.headCircumferenceMm = perimeter.value_or(0.0);
        if (const std::optional<SliceFigures> slice = widestApSlice(mesh, kernels)) {
            record.apLengthMm = slice->apMm;
            record.mlWidthMm = slice->mlMm;
        } else {
            const double* bounds = mesh->GetBounds();
            record.apLengthMm = positiveOrZero(std::fabs(bounds[3] - bounds[2]));
            record.mlWidthMm = positiveOrZero(std::fabs(bounds[1] - bounds[0]));
        }
    }
    record.cephalicIndex = std::fabs(record.apLengthMm) < 1e-9 ? 0.0 : record.mlWidthMm / record.apLengthMm * 100.0;
    // Circumference is not part of this test, so a valid record can carry a circumference of 0.
    record.valid = record.apLengthMm > 0.0 && record.mlWidthMm > 0.0;
    return record;
}

} // namespace fendral::geometry::head
