#pragma once

#include <vtkSmartPointer.h>

#include <functional>
#include <optional>

class vtkPolyData;

// Diagonal asymmetry and width-to-length ratio of the widest horizontal slice of a head,
// both in percent.

namespace fendral::geometry::head {

// The widths of one horizontal slice of a head, in mm: AP across the 90-degree direction,
// ML across 0 degrees, diagonal 1 across 60 degrees and diagonal 2 across 120 degrees.
struct SliceWidths {
    bool valid = false;
    double apWidth = 0.0;
    double mlWidth = 0.0;
    double diagonal1 = 0.0;
    double diagonal2 = 0.0;
};

struct SliceAsymmetryResult {
    double asymmetryPercent = 0.0; // (longer - shorter diagonal) / shorter diagonal x 100
    double ratioPercent = 0.0; // ML width / AP width x 100
    double reservedValue = 0.0; // always 0
    double diagonal1 = 0.0; // mm
    double diagonal2 = 0.0; // mm
    bool valid = false;
};

// How a head is cut into slices. Both may be called from any thread and may throw.
struct SliceMeasurer {
    // The widest horizontal slice of the head, or nothing when the scan finds none.
    std::function<std::optional<SliceWidths>(const vtkSmartPointer<vtkPolyData>& head)> widestSlice;
    // The slice at a height in mm above the head's automatically chosen base.
    std::function<SliceWidths(const vtkSmartPointer<vtkPolyData>& head, double heightMm)> sliceAboveBase;
};

// The head measurement's own slices: the cached maximum-circumference scan, and the contour at
// a height above the automatic base (the 1 % quantile of the point heights).
SliceMeasurer headSliceMeasurer();

// The percentages of a measured slice, or the all-zero, invalid result for an invalid one.
// The asymmetry is 0 unless both diagonals exceed 1e-6 mm, the ratio 0 unless both widths
// do, so NaN widths give 0, never NaN.
SliceAsymmetryResult sliceAsymmetryFromWidths(const SliceWidths& slice);

// Measures the widest slice of the head, or the slice 40 mm above its base when the scan
// finds none. A null or point-less mesh, an invalid slice or an exception while measuring
// give the all-zero, invalid result. The mesh reference is released before returning.
SliceAsymmetryResult computeSliceAsymmetryPercent(vtkSmartPointer<vtkPolyData> mesh, const SliceMeasurer& measurer);

} // namespace fendral::geometry::head
