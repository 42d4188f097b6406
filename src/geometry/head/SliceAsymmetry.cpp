/*
 * Turns the widths of a head slice into two percentages, one for the difference of the diagonals
 * and one for the proportion of width to length. The cutting is reached through a SliceMeasurer,
 * so the arithmetic does not depend on where the widths come from. computeSliceAsymmetryPercent
 * asks that measurer for a slice, hands the widths to sliceAsymmetryFromWidths and folds
 * exceptions into an invalid result.
 */
#include "geometry/head/SliceAsymmetry.h"

#include "geometry/head/CranialIndices.h"
#include "geometry/head/MaxCircumferenceScan.h"
#include "geometry/head/SliceContourMetrics.h"

#include <vtkPolyData.h>

namespace fendral::geometry::head {

namespace {

constexpr double kFallbackSliceHeightMm = 40.0;

SliceWidths measureHead(const vtkSmartPointer<vtkPolyData>& mesh, const SliceMeasurer& measurer)
{
    // The fixed height is tried only when no slice comes back; one that comes back marked invalid
    // is returned as it is.
    if (std::optional<SliceWidths> widest = measurer.widestSlice(mesh)) {
        return *widest;
    }
    return measurer.sliceAboveBase(mesh, kFallbackSliceHeightMm);
}

SliceWidths widthsOf(const geometry::head::SliceContourMetrics& slice)
{
    return SliceWidths{slice.valid, slice.apWidth, slice.mlWidth, slice.diagonal1, slice.diagonal2};
}

} // namespace

SliceMeasurer headSliceMeasurer()
{
    SliceMeasurer measurer;
    measurer.widestSlice = [](const vtkSmartPointer<vtkPolyData>& head) -> std::optional<SliceWidths> {
        const geometry::head::MaxCircumferenceScanResult widest = geometry::head::scanMaxCircumferenceCached(head);
        if (!widest.found)
            return std::nullopt;
        return widthsOf(widest.slice);
    };
    measurer.sliceAboveBase = [](const vtkSmartPointer<vtkPolyData>& head, double heightMm) {
        return widthsOf(geometry::head::measureSliceContour(head, heightMm));
    };
    return measurer;
}

SliceAsymmetryResult sliceAsymmetryFromWidths(const SliceWidths& slice)
{
    SliceAsymmetryResult result;
    if (!slice.valid) {
        return result;
    }
    // Diagonals of 150 and 156 mm give 4 percent; an ML width of 152 mm and an AP width of 190 mm
    // give 80.
    result.asymmetryPercent = geometry::head::cranialVaultAsymmetryIndex(slice.diagonal1, slice.diagonal2);
    result.ratioPercent = geometry::head::cephalicIndex(slice.mlWidth, slice.apWidth);
    result.diagonal1 = slice.diagonal1;
    result.diagonal2 = slice.diagonal2;
    result.valid = true;
    return result;
}

SliceAsymmetryResult computeSliceAsymmetryPercent(vtkSmartPointer<vtkPolyData> mesh, const SliceMeasurer& measurer)
{
    SliceAsymmetryResult result;
    if (mesh != nullptr && mesh->GetNumberOfPoints() > 0) {
        try {
            // An empty std::function in the measurer throws when called and so ends as the invalid
            // result too.
            result = sliceAsymmetryFromWidths(measureHead(mesh, measurer));
        } catch (...) {
            result = SliceAsymmetryResult{};
        }
    }
    mesh = nullptr;
    return result;
}

} // namespace fendral::geometry::head
