/*
 * Estimates the head's volume on either side of the x = 0 plane from a radial field, meaning radii
 * sampled by angle on a stack of slices. A slice is summed from thin circular sectors, its area is
 * multiplied by a common slice spacing, and the two side totals give the asymmetry in percent. The
 * scan entry point builds the field within bounded sampling limits and passes it to the field
 * entry point, which can also be called on its own.
 */
#include "geometry/helmet/CranialVolumeProfile.h"

#include "geometry/helmet/RadialHeadField.h"

#include <vtkDataSet.h>

#include <algorithm>
#include <cmath>

namespace fendral::tools::helmet {

namespace {

constexpr double kVolumeProfileTwoPi = 6.283185307179586476925286766559;

// The median gap between consecutive slice heights (upper median for an even count); 2.5 mm
// when it is degenerate.
double volumeProfileSliceSpacing(const std::vector<double>& heights)
{
    // Absolute gaps let the slices run upwards or downwards.
    std::vector<double> gaps;
    for (std::size_t j = 1; j < heights.size(); ++j)
        gaps.push_back(std::abs(heights[j] - heights[j - 1]));
    if (gaps.empty())
        return 2.5;
    // Gaps of 3, 2, 9 and 3 give the element at index 2 in sorted order, 3, where the mean would
    // be 4.25; one missing slice thus does not inflate the volume. A partial ordering is enough
    // for a single element.
    const auto middle = gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 2);
    std::nth_element(gaps.begin(), middle, gaps.end());
    return *middle < 1e-6 ? 2.5 : *middle;
}

} // namespace

CranialVolumeProfile computeCranialVolumeProfile(const RadialField& field, double asymmetryThresholdPct)
{
    CranialVolumeProfile profile;
    profile.zLowMm = field.zLow;
    profile.zHighMm = field.zHigh;
    const int n = field.angularSamples;
    const std::size_t slices = field.sliceZ.size();
    if (!field.valid || slices < 2 || n < 4) {
        profile.diagnostics.emplace_back("RadialField gecersiz — hacim profili yok.");
        return profile;
    }

    profile.sliceSpacingMm = volumeProfileSliceSpacing(field.sliceZ);
    const double sectorAngle = kVolumeProfileTwoPi / n;
    // Radii are stored slice by slice, n to a slice. If the count does not match, nothing is read
    // from them: the rows keep their heights with areas of 0 and the profile ends up invalid.
    const bool radiiComplete = field.radii.size() == slices * static_cast<std::size_t>(n);
    for (std::size_t j = 0; j < slices; ++j) {
        CranialVolumeProfileRow row;
        row.zMm = field.sliceZ[j];
        if (radiiComplete) {
            const double* r = field.radii.data() + j * static_cast<std::size_t>(n);
            for (int k = 0; k < n; ++k) {
                // A negative radius would turn positive when squared, so it is cut to 0 first.
                const double radius = std::max(r[k], 0.0);
                // With 72 rays a radius of 70 mm gives 0.5 * 4900 * 0.0873, about 214 mm2.
                const double sector = 0.5 * radius * radius * sectorAngle;
                // A ray along the y axis lies on the midline: half its sector is on each side,
                // so a symmetric head reads 0 % at any ray count.
                const double side = std::sin(kVolumeProfileTwoPi * k / n);
                if (std::abs(side) < 1e-9) {
                    row.negativeXAreaMm2 += 0.5 * sector;
                    row.positiveXAreaMm2 += 0.5 * sector;
                } else if (side < 0.0) {
                    row.negativeXAreaMm2 += sector;
                } else {
                    row.positiveXAreaMm2 += sector;
                }
            }
        }
        row.sliceAreaMm2 = row.negativeXAreaMm2 + row.positiveXAreaMm2;
        // A slice stands for a slab as thick as the median spacing, even where its own gaps
        // differ.
        profile.negativeXVolumeMm3 += row.negativeXAreaMm2 * profile.sliceSpacingMm;
        profile.positiveXVolumeMm3 += row.positiveXAreaMm2 * profile.sliceSpacingMm;
        profile.rows.push_back(row);
    }

    profile.totalVolumeMm3 = profile.negativeXVolumeMm3 + profile.positiveXVolumeMm3;
    // Guards the division; volumes of 700 and 660 give 40 * 100 / 1360, about 2.9 %.
    if (profile.totalVolumeMm3 > 1e-6)
        profile.asymmetryPct =
            std::abs(profile.negativeXVolumeMm3 - profile.positiveXVolumeMm3) * 100.0 / profile.totalVolumeMm3;
    const double threshold = asymmetryThresholdPct > 0.0 ? asymmetryThresholdPct : 0.0;
    if (threshold > profile.asymmetryPct)
        profile.dominantSide = 0;
    else
        profile.dominantSide = profile.positiveXVolumeMm3 > profile.negativeXVolumeMm3 ? -1 : +1;
    profile.valid = !profile.rows.empty() && profile.totalVolumeMm3 > 1e-6;
    return profile;
}

CranialVolumeProfile buildCranialVolumeProfile(vtkDataSet* scan, const CranialVolumeProfileParams& params)
{
    if (!scan || scan->GetNumberOfPoints() == 0) {
        CranialVolumeProfile empty;
        empty.diagnostics.emplace_back("Mesh yok — hacim profili uretilemedi.");
        return empty;
    }
    // Out-of-range settings are pulled in silently: 200 rays become 96 and a step of 0.5 becomes
    // 2.
    const RadialFieldParams fieldParams =
        headScanFieldParams(std::clamp(params.angularSamples, 32, 96), std::clamp(params.sliceStepMm, 2.0, 6.0),
                            params.zLowFraction, params.zHighFraction, 2.0, 4);
    const RadialField field = buildRadialField(scan, fieldParams);

    CranialVolumeProfile profile = computeCranialVolumeProfile(field, params.asymmetryThresholdPct);
    // Added for an invalid profile too, so the field's own messages reach the caller after the
    // profile's.
    profile.diagnostics.insert(profile.diagnostics.end(), field.diagnostics.begin(), field.diagnostics.end());
    return profile;
}

} // namespace fendral::tools::helmet
