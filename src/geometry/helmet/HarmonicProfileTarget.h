#pragma once

#include "geometry/helmet/HarmonicProfileModel.h"
#include "geometry/helmet/RadialHeadField.h"

#include <vtkSmartPointer.h>

#include <string>
#include <vector>

class vtkDataSet;
class vtkPolyData;

// A helmet target made by correcting the head's radial field slice by slice in the angular
// frequency domain (asymmetry removed in part, cephalic index steered, high harmonics damped,
// the flatter side filled toward the fuller one, each slice lifted wherever the target would
// press into the head by more than tau) and moving the points of a copy of the head radially
// by the corrected amount, faded in at the bottom and top of the slice band.
//
// The path declines by itself (fallbackToMirror set, no target) when the head's field is not
// valid or its Q_sec lies below the threshold; the caller then builds the mirror target. The
// head is only read; nothing throws; the only shared state is the spectral table cache.

namespace fendral::tools::helmet {

struct SpectralTargetParams {
    RadialFieldParams radialField;
    SpectralShapeParams shape;
    SequenceSmoothParams sliceSmoothing;
    double blendBandFraction = 0.0; // fade band at each end, share (0..0.5) of the slice range
    bool smoothAcrossSlices = false;
    double qSecThreshold = 0.0;
};

struct SpectralTargetResult {
    vtkSmartPointer<vtkPolyData> target; // null unless ok
    double ciBefore = 0.0; // at the slice of largest head area
    double ciAfter = 0.0;
    double cvaiBefore = 0.0;
    double cvaiAfter = 0.0;
    double areaGrowthPct = 0.0;
    double maxRadialChangeMm = 0.0; // -1e300 when there is no sample
    double minRadialChangeMm = 0.0; // 1e300 when there is no sample
    double maxNoCompressionBaseMm = 0.0;
    double meanNoCompressionBaseMm = 0.0;
    double qSec = 0.0;
    int growthMode = 0; // 1 area-preserving, 2 width-keeping, 0 declined or nothing corrected
    double confidence = 0.0;
    bool fallbackToMirror = false;
    std::vector<std::string> messages; // the field's diagnostics first
    bool ok = false;
};

SpectralTargetResult buildSpectralTarget(vtkDataSet* head, const SpectralTargetParams& params);

// One spectral model per slice of the field, in slice order.
std::vector<SpectralModel> fitSpectralSlices(const RadialField& field, int maxHarmonics);

// Smooths the mean radius and every cosine and sine coefficient across the slices, in place.
// Fewer than 2 models, or no harmonics at all, change nothing.
void smoothSpectralAcrossSlices(std::vector<SpectralModel>& models, const SequenceSmoothParams& params);

// The corrected field: a copy of the head field whose radii are the corrected, filled and
// lifted profiles. growthModeUsed receives the rule used (in automatic mode 2 when more than
// half the slices kept their width, else 1); bases (may be null) one no-compression base per
// slice. Mismatched model and slice counts leave the radii unchanged.
RadialField correctSpectralSlices(const RadialField& head, const std::vector<SpectralModel>& models,
                                  const SpectralShapeParams& params, int* growthModeUsed, std::vector<double>* bases);

// The value rounded to one decimal (halves away from zero), e.g. "2.3", "-0.5", "0.0".
std::string formatTenths(double value);

} // namespace fendral::tools::helmet
