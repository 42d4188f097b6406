#pragma once

#include <cstdint>
#include <string>
#include <vector>

class vtkDataSet;

// How the head's volume divides between its two lateral halves, slice by slice, integrated
// from the radii of its radial head field: a sector sum per slice times one common slice
// spacing (a prism sum). Pure functions; the scan is only read; nothing throws.

namespace fendral::tools::helmet {

struct RadialField;

struct CranialVolumeProfileParams {
    double sliceStepMm = 0.0;
    std::int32_t angularSamples = 0;
    double zLowFraction = 0.0;
    double zHighFraction = 0.0;
    double asymmetryThresholdPct = 0.0;
};

struct CranialVolumeProfileRow {
    double zMm = 0.0;
    double negativeXAreaMm2 = 0.0;
    double positiveXAreaMm2 = 0.0;
    double sliceAreaMm2 = 0.0;
};

struct CranialVolumeProfile {
    std::vector<CranialVolumeProfileRow> rows; // bottom to top
    double negativeXVolumeMm3 = 0.0; // rays with a negative x direction, half of those along y
    double positiveXVolumeMm3 = 0.0; // rays with a positive x direction, half of those along y
    double totalVolumeMm3 = 0.0;
    double asymmetryPct = 0.0;
    std::int32_t dominantSide = 0; // 0 below the threshold, -1 positive-x half larger, +1 otherwise
    double sliceSpacingMm = 0.0;
    double zLowMm = 0.0;
    double zHighMm = 0.0;
    bool valid = false;
    std::vector<std::string> diagnostics;
};

// Builds the scan's radial field (rays clamped to 32..96, step to 2..6 mm) and profiles it;
// the field's diagnostics follow the profile's own.
CranialVolumeProfile buildCranialVolumeProfile(vtkDataSet* scan, const CranialVolumeProfileParams& params);

CranialVolumeProfile computeCranialVolumeProfile(const RadialField& field, double asymmetryThresholdPct);

} // namespace fendral::tools::helmet
