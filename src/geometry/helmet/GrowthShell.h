#pragma once

#include "geometry/helmet/CranialVolumeProfile.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <limits>
#include <string>
#include <vector>

class vtkDataArray;
class vtkDataSet;
class vtkPolyData;

// The grown-head target of a cranial helmet: the scan's radial head field with the flatter
// side of every slice grown toward its mirror image (by the share that takes the current CVAI
// to the target), optionally widened or lengthened toward a target cephalic index, smoothed to
// a low-harmonic model, lifted by the shell offset where the growth is large, and carried back
// onto the points of the scan. Marked bumps are flattened first and added back as relief; a
// last pass keeps the shell outside the scan's tangent planes above the band start. Slices that
// cross the open neck rim (outlines bridged over the opening) take the growth of the lowest
// slice above the rim's top, and the folds the shell inherits from the scan are relaxed with the
// skin of a band above that top held.
//
// Cost: one radial field (at most 28 slices), a few passes over the points with two field
// look-ups each, one over the triangles for the rim, one windowed-sinc smoothing of the shell
// for the dome, and the fold relaxation where the shell crosses itself. The scan is only
// read; nothing throws; any thread.

namespace fendral::tools::helmet {

struct RadialField;
struct SpectralModel;

struct GrowthShellParams {
    double sliceStepMm = 2.0; // clamped to 1.5..5
    int angularSamples = 192; // at least 128 (64 in live preview)
    double targetCvaiPct = 3.5;
    double currentCvaiPct = -1.0; // negative: the reference slice's CVAI stands in
    double targetCiPct = 0.0; // 0 or less: no CI step
    // The scan's CI as the caller measures it, the scale targetCiPct is on; 0 or less: the
    // reference row's own (its rays across and along the head).
    double currentCiPct = 0.0;
    double shellOffsetMm = 10.0; // extra lift where the growth is large; negative counts as 0
    double offsetRampStartMm = 1.0;
    double offsetRampEndMm = 4.0;
    double growthLimitMm = 18.0; // largest growth of one ray by the mirror and CI steps
    // The mid-sagittal plane x = midSagittalX of the aligned head, across which the flatter side
    // is mirrored; the helmet target chain passes the landmark frame's x = 0. The slices' centres
    // leave it toward the fuller side on a flattened head, and mirrored about their own centres
    // the flat side would look less short than it is. Not finite (the default, for callers
    // without an aligned head): each slice is mirrored about its own centre, as it is when that
    // centre lies within 0.2 mm of the plane (the offset counts fully from 0.3 mm).
    double midSagittalX = std::numeric_limits<double>::quiet_NaN();
    double growthFloorZ = 0.0; // no point growth reported below; not finite: off
    double blendBandMm = 25.0; // fade-in band height; 0 or less: blendBandFraction
    double zLowFraction = 0.12;
    double zHighFraction = 0.96;
    double blendBandFraction = 0.18;
    bool live = false;
    bool smoothing = true; // spectral smoothing of the field and dome smoothing of the shell
    int harmonics = 2;
    double coefficientSigma = 2.0; // slices
    double smoothingStartZ = std::numeric_limits<double>::quiet_NaN();
    double smoothingRampMm = 15.0;
    int domeIterations = 40;
    double domePassBand = 0.05;
    std::vector<std::vector<vtkIdType>> bumpRegions; // scan point ids per region
    double bumpFalloffMm = 6.0;
    double bumpSmoothingCapMm = 13.0;
    double bumpExtraMm = 0.0;
    // computeOrientedNormals(scan), when the caller keeps it between runs on an unchanged scan;
    // null (or not fitting the scan's points and cells): computed here.
    vtkSmartPointer<vtkPolyData> orientedScan;
};

struct GrowthShellResult {
    vtkSmartPointer<vtkPolyData> shell; // point for point the (flattened) scan, points moved
    CranialVolumeProfile volumeProfile;
    double tau = 0.0; // share of the left-right asymmetry removed, 0..1
    double ciBefore = 0.0; // at the reference slice (largest area, lower on ties)
    double ciAfter = 0.0;
    double cvaiBefore = 0.0;
    double cvaiAfter = 0.0;
    double maxGrowthMm = 0.0;
    double shellOffsetMm = 0.0;
    std::vector<float> pointGrowthMm; // per point; NaN below growthFloorZ
    double growthP98Mm = 0.0;
    double confidence = 0.0;
    bool ok = false;
    std::vector<std::string> diagnostics; // the radial field's lines first
};

GrowthShellResult buildGrowthShell(vtkDataSet* scan, const GrowthShellParams& params);

// One slice of the mirror step about the slice's own centre: growRowTowardPartner with the
// partner of ray i the ray n - i. Nothing for missing rows or n <= 3.
void mirrorGrowRow(const double* scanRow, double* row, int n, double tau, double limitMm);

// row[i] = max(scan[i], 0) + min(tau x the shortfall of scan[i] behind max(partner[i], 0),
// limit). Nothing for missing rows or n <= 3.
void growRowTowardPartner(const double* scanRow, const double* partnerRow, double* row, int n, double tau,
                          double limitMm);

// The rays of one slice to the slice's outline mirrored across a plane x = const, with the
// slice's centre centreOffsetMm from that plane along x (positive: on the +x side): partner[i]
// is where ray i from the centre meets the mirror image (40 bisection steps per ray, the row
// read linearly between its rays). With the centre on the plane, or so far from it that its
// mirror image is not well inside the outline, partner[i] is ray n - i.
void mirrorPartnerRow(const double* row, int n, double centreOffsetMm, double* partner);

// Replaces the slices by their spectral models of `harmonics` terms, smoothed across the
// slices (Gaussian local-linear, width sigma slices) and blended in above startZ over rampMm
// (every slice fully when startZ is not finite).
void smoothRadialSpectrum(RadialField& field, int harmonics, double sigma, double startZ, double rampMm);

// One term of the per-slice models smoothed across the slices in place by a Gaussian-weighted
// local linear fit; the bandwidth shrinks toward the ends, so the end slices keep their values.
enum class SpectrumTerm { MeanRadius, Cosine, Sine };
void smoothSpectrumAlongSlices(std::vector<SpectralModel>& models, SpectrumTerm term, int harmonic, double sigma);

// The growth from scanField to grownField carried onto a deep copy of the mesh: radial within
// each slice plane up to the band top, faded in from bandStartZ over bandHeightMm, and pushed
// out from the top centre above the band. pointGrowth (may be null) gets each point's outward
// growth, 0 where nothing moved.
vtkSmartPointer<vtkPolyData> transferRadialGrowth(vtkDataSet* mesh, const RadialField& scanField,
                                                  const RadialField& grownField, double bandStartZ, double bandHeightMm,
                                                  std::vector<float>* pointGrowth);

// Windowed-sinc smoothing of the shell blended in above startZ over rampMm; points below stay.
void smoothDomeAbove(vtkPolyData* shell, double startZ, double rampMm, int iterations, double passBand);

// Moves every point with relief h > 1e-9 along its normal by h + extra x smootherstep(h / 1.5);
// returns the number of points moved (0 when anything is missing or the counts differ).
int applyBumpRelief(vtkPolyData* shell, vtkDataArray* normals, const std::vector<double>& reliefMm, double extraMm);

// Pushes every shell point whose scan point lies above bandStartZ out onto the scan point's
// tangent plane when it lies behind it. Nothing when anything is missing or the counts differ.
void enforceScanClearance(vtkDataSet* scan, vtkDataArray* scanNormals, vtkPolyData* shell, double bandStartZ);

// vtkPolyDataNormals' output: point normals, no cell normals, no splitting, consistent and
// auto-oriented.
vtkSmartPointer<vtkPolyData> computeOrientedNormals(vtkPolyData* mesh);

} // namespace fendral::tools::helmet
