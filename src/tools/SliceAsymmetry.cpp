/*
 * Derives an asymmetry percentage and a width ratio from one slice through a head mesh.
 * computeSliceAsymmetryPercent lets the measurer's two callbacks find the slice, then
 * sliceAsymmetryFromWidths turns its widths into percentages. The arithmetic therefore never
 * touches the mesh and works with any measurer.
 */
#include "tools/SliceAsymmetry.h"

#include "tools/head/CranialIndices.h"
#include "tools/head/MaxCircumferenceScan.h"
#include "tools/head/SliceContourMetrics.h"

#include <vtkPolyData.h>

namespace fendral::tools {

namespace {

constexpr double kFallbackSliceHeightMm = 40.0;

// The fixed height is used only when the search returns nothing; a slice that was found but is
// marked invalid is still returned.
SliceWidths measureHead(const vtkSmartPointer<vtkPolyData>& mesh, const SliceMeasurer& measurer)
{
    if (std::optional<SliceWidths> widest = measurer.widestSlice(mesh)) {
        return *widest;
    }
    return measurer.sliceAboveBase(mesh, kFallbackSliceHeightMm);
}

// The values are matched by position, so their order must follow the members of SliceWidths.
SliceWidths widthsOf(const headanalysis::SliceContourMetrics& slice)
{
    return SliceWidths{slice.valid, slice.apWidth, slice.mlWidth, slice.diagonal1, slice.diagonal2};
}

} // namespace

SliceMeasurer headSliceMeasurer()
{
    SliceMeasurer measurer;
    measurer.widestSlice = [](const vtkSmartPointer<vtkPolyData>& head) -> std::optional<SliceWidths> {
        const headanalysis::MaxCircumferenceScanResult widest = headanalysis::scanMaxCircumferenceCached(head);
        if (!widest.found)
            return std::nullopt;
        return widthsOf(widest.slice);
    };
    measurer.sliceAboveBase = [](const vtkSmartPointer<vtkPolyData>& head, double heightMm) {
        return widthsOf(headanalysis::measureSliceContour(head, heightMm));
    };
    return measurer;
}

// An invalid slice gives the default result, and valid is set only after both percentages are
// computed.
SliceAsymmetryResult sliceAsymmetryFromWidths(const SliceWidths& slice)
{
    SliceAsymmetryResult result;
    if (!slice.valid) {
        return result;
    }
    result.asymmetryPercent = headanalysis::cranialVaultAsymmetryIndex(slice.diagonal1, slice.diagonal2);
    result.ratioPercent = headanalysis::cephalicIndex(slice.mlWidth, slice.apWidth);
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
            // Any exception from measuring ends as a default result, not a half-filled one.
            result = sliceAsymmetryFromWidths(measureHead(mesh, measurer));
        } catch (...) {
            result = SliceAsymmetryResult{};
        }
    }
    mesh = nullptr;
    return result;
}

} // namespace fendral::tools
