#pragma once

#include <array>
#include <memory>
#include <vector>

namespace fendral::scoliosis {

// A surface unrolled about the torso axis: column c covers angles from -180 + c * 360 / columns
// (degrees, 0 the patient's right, 90 anterior), row r the heights zMin + r * rowHeight up to the
// next row. Values row by row, row 0 lowest, NaN where no sample fell into the cell.
struct UnrolledGrid {
    int columns = 0;
    int rows = 0;
    double zMin = 0.0;
    double zMax = 0.0; // zMin + rows * row height
    std::vector<float> values;

    bool empty() const { return rows <= 0 || columns <= 0; }
    double rowHeight() const { return rows > 0 ? (zMax - zMin) / rows : 0.0; }
    // The cell value, or NaN outside the grid or where values are short.
    float at(int row, int column) const;
};

// Heights (mm) of the upper and the lower trim line at the sector centres k * 45 degrees,
// k = 0..7: right, right-front, front, left-front, left, left-back, back, right-back.
struct TrimHeights {
    std::array<double, 8> upper{};
    std::array<double, 8> lower{};
};

inline constexpr int kBraceMapLevelCount = 19; // 0 C7, 1-12 T1-T12, 13-17 L1-L5, 18 sacrum

// Order of BraceMapData::landmarkHeights.
enum class BraceMapLandmark {
    AxillaLeft = 0,
    AxillaRight,
    Asis, // mean of both ASIS
    Pubis,
    Xiphoid,
    CrestLeft,
    CrestRight,
    TrochanterLeft,
    TrochanterRight,
    Scapulae, // mean of both scapulae
    Count
};

// The unrolled torso of one computed design: what the brace map draws. Built once on the
// design job's worker and shared read-only with the panel's maps and the report.
struct BraceMapData {
    bool valid = false; // the deviation grid has at least one row
    UnrolledGrid deviation; // brace minus scan, mm, over the untrimmed brace surface
    UnrolledGrid anatomy; // scan's distance from the axis minus the mean section radius
    std::vector<double> rowRadius; // mean section radius at each deviation row's centre
    std::array<double, kBraceMapLevelCount> levelHeights{};
    std::array<double, static_cast<int>(BraceMapLandmark::Count)> landmarkHeights{};
    TrimHeights baseTrim; // before the design's sector offsets
    int thoracicApexLevel = 8;
    int lumbarApexLevel = 14;
    bool thoracicConvexRight = true;
    bool lumbarConvexRight = false;

    double landmarkHeight(BraceMapLandmark which) const
    {
        return landmarkHeights[static_cast<int>(which)];
    }
};

using BraceMapDataPtr = std::shared_ptr<const BraceMapData>;

} // namespace fendral::scoliosis
