#pragma once

class vtkPolyData;

namespace fendral::scoliosis {

// How much a patient's trunk changes between two visits at most: growth and a different stance
// change its height by a few per cent a year and its width by a little more. Larger differences
// between two aligned scans point to another body (another patient's scan, a whole body, a unit
// error).
inline constexpr double kVisitHeightTolerance = 0.15;
inline constexpr double kVisitWidthTolerance = 0.25;

// The heights (along z) and widths (along x) of two aligned trunk scans, in mm, and whether
// either differs, relative to the larger of the two, by more than its tolerance. Either surface
// null or empty: all zero and not differing. Linear in the point counts; reads its inputs only.
struct TrunkSizes {
    double earlierHeight = 0.0;
    double currentHeight = 0.0;
    double earlierWidth = 0.0;
    double currentWidth = 0.0;
    bool differ = false;
};
TrunkSizes compareTrunkSizes(vtkPolyData* earlier, vtkPolyData* current);

} // namespace fendral::scoliosis
