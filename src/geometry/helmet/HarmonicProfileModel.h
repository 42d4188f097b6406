#pragma once

#include <array>
#include <memory>
#include <vector>

// Spectral description of one radial head profile and the numerics around it.
//
// A radial profile is n radii (mm) at the angles theta_i = 2*pi*i/n; the cosine axis
// (theta = 0) is the profile's length axis, the sine axis its width axis, and sample n - i is
// the mirror image of sample i across the length axis. A model holds the mean radius and the
// cosine and sine coefficients up to K harmonics:
//   r(theta) = a0 + sum_k (a_k cos k*theta + b_k sin k*theta).
//
// Every function is a pure computation on the caller's data and may run on any thread, several
// at once. The only shared state is the process-wide cache of cosine/sine tables (one mutex,
// tables immutable once built and shared read-only), so fitting and evaluation are dot
// products over a table built once per (n, K) pair. Nothing throws for bad input: null or
// empty profiles give 0 (measures) or write nothing (evaluation).

namespace fendral::tools::helmet {

namespace spectrum {

// cos and sin of k*theta_i for k = 0..harmonicCount, i = 0..sampleCount-1, entry k*N + i.
struct TrigTable {
    int sampleCount = 0;
    int harmonicCount = 0;
    std::vector<double> cosineTable;
    std::vector<double> sineTable;
};

} // namespace spectrum

struct SpectralModel {
    double meanRadiusMm = 0.0;
    // Size K + 1 each; entry 0 is always 0 and carries no term.
    std::vector<double> cosineCoefficients;
    std::vector<double> sineCoefficients;
};

// How the model of a head slice becomes the model of a target slice.
struct SpectralShapeParams {
    double symmetry = 0.0; // share (0..1) of the left-right asymmetry removed
    double targetCiPct = 0.0; // requested cephalic index, width / length x 100
    double ciStrength = 0.0; // blend (0..1) of the cos 2 theta term toward the CI; 0: no CI solver
    double highHarmonicDamping = 0.0; // base (0..1) of the damping of harmonics 4 and up
    double thirdHarmonicBlend = 0.0; // blend (0..1) of the cos 3 theta term toward its target
    double thirdHarmonicRatio = 0.0; // target cos 3 theta coefficient as a multiple of a0
    int maxHarmonics = 0; // harmonic limit of the fit
    int growthMode = 0; // 0 automatic, 1 area-preserving, 2 width-keeping
    double autoModeThresholdMm = 0.0; // automatic mode: |change of a2| above this keeps the width
    double maxDisplacementMm = 0.0; // limit of the radial point displacement
    double tauMm = 0.0; // compression tolerance
    double ciTolerancePct = 0.0; // accepted CI error of the solver
    int maxCiIterations = 0; // iteration limit of the solver (at least one runs)
    int ciSampleCount = 0; // samples per turn for measuring the CI; below 64 means 64
};

inline constexpr int kGrowthModeAutomatic = 0;
inline constexpr int kGrowthModeAreaPreserving = 1;
inline constexpr int kGrowthModeWidthKeeping = 2;

struct SequenceSmoothParams {
    int controlPoints = 0; // below 4 means 4; more than the sequence length means its length
    double penaltyWeight = 0.0; // second-difference penalty relative to the normal matrix's mean diagonal
    int minSamples = 0; // sequences shorter than max(4, minSamples) are left unchanged
};

// K = min((n - 1) / 2, maxHarmonics), 0 when below 1. A null profile or n <= 0 gives a0 = 0
// and empty coefficient vectors.
SpectralModel fitSpectralModel(const double* profile, int n, int maxHarmonics);

// Writes n samples of the model into out; nothing for a null out or n <= 0.
void evaluateSpectralModel(const SpectralModel& model, double* out, int n);

// The cached table for (n, k), built on first request; every caller of one pair receives the
// same table object.
std::shared_ptr<const spectrum::TrigTable> acquireTrigTable(int n, int k);

// One spectral correction: removes a share of the sine terms, pulls a2 toward the requested
// CI, blends a3 toward its target, damps harmonics 4 and up and re-balances a0 by the growth
// rule (width-keeping or area-preserving). modeUsed (may be null) receives the rule applied.
SpectralModel shapeSpectralModel(const SpectralModel& model, const SpectralShapeParams& params, int* modeUsed);

// Repeats the correction with a secant-steered CI request (kept within 50..120) until the
// evaluated profile has the requested CI within ciTolerancePct, and returns the best model
// found. Every out-pointer may be null.
SpectralModel solveSpectralModelForCi(const SpectralModel& model, const SpectralShapeParams& params, int* modeUsed,
                                      int* iterations, double* achievedCi);

// Width over length x 100 of the profile's extents along the sine and cosine axes; 0 when the
// length is not above 1e-9.
double profileCephalicIndex(const double* profile, int n);

// Cranial vault asymmetry index in percent: the diagonals at 30/210 and 150/330 degrees.
double profileCvai(const double* profile, int n);

// Linear interpolation between the two samples around the angle (radians, any turn).
double sampleProfileAtAngle(const double* profile, int n, double angle);

// Enclosed area in mm2: pi / n x sum of r_i^2.
double profileArea(const double* profile, int n);

// max(0, max_i(reference_i - target_i - tolerance)).
double maxExcessOverTarget(const double* reference, const double* target, int n, double tolerance);

// Smooths a sequence with a penalised cubic B-spline over t = index / (n - 1). out receives the
// smoothed values, or a copy of in when the sequence is too short (success) or the system is
// not positive definite (failure, false).
bool smoothSequencePSpline(const std::vector<double>& in, std::vector<double>& out, const SequenceSmoothParams& params);

// m + 4 knots of a clamped uniform cubic B-spline with m control points (m >= 4).
std::vector<double> clampedUniformKnots(int m);

// The four non-zero cubic basis values at t in the knot span; they belong to the control
// points span - 3 .. span.
std::array<double, 4> cubicBSplineBasis(int span, double t, const std::vector<double>& knots);

// Solves matrix x = rhs for a symmetric positive definite row-major m x m matrix: the matrix
// is overwritten by its Cholesky factor and rhs by the solution. False when a pivot falls to
// 1e-14 or below (matrix and rhs then hold partial results).
bool solveCholeskyInPlace(double* matrix, double* rhs, int m);

} // namespace fendral::tools::helmet
