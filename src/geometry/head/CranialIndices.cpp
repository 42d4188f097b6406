/*
 * Turns a head slice into asymmetry measures, proportion classes and a screening text.
 * assessCranialDeformity takes the slice from the cached circumference scan, assessOnSliceOf cuts
 * at the level of a reference slice, and both end in assessSlice. There the asymmetry comes first,
 * because without it nothing else is filled in; ear offsets, classes and the pre-screen follow
 * from the stored values. Results start as defaults and are marked valid only once filled.
 */
#include "geometry/head/CranialIndices.h"

#include "core/i18n/Lang.h"
#include "geometry/head/HeadLandmarkFrame.h"
#include "geometry/head/MaxCircumferenceScan.h"

#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>

namespace fendral::geometry::head {

namespace {

// Both values must exceed the limit strictly; NaN fails as well. The index functions then return
// 0, which can thus mean either unmeasurable or, for the asymmetry, perfectly equal.
bool bothAboveSmallest(double a, double b)
{
    return a > kSmallestWidthMm && b > kSmallestWidthMm;
}

constexpr double kCvaiClassLimits[] = {3.5, 6.25, 8.75, 11.0};

} // namespace

double cranialVaultAsymmetry(double diagonal1, double diagonal2)
{
    if (!bothAboveSmallest(diagonal1, diagonal2)) {
        return 0.0;
    }
    return std::abs(diagonal1 - diagonal2);
}

double cranialVaultAsymmetryIndex(double diagonal1, double diagonal2)
{
    if (!bothAboveSmallest(diagonal1, diagonal2)) {
        return 0.0;
    }
    // Relates the difference to the shorter diagonal: 150 and 140 give 10 / 140 x 100 = 7.14,
    // where the longer one would give 6.67.
    return cranialVaultAsymmetry(diagonal1, diagonal2) / std::min(diagonal1, diagonal2) * 100.0;
}

double cephalicIndex(double mlWidth, double apLength)
{
    if (!bothAboveSmallest(mlWidth, apLength)) {
        return 0.0;
    }
    return mlWidth / apLength * 100.0;
}

// Counts the limits reached, so the limits must stay in ascending order for the classes 0 to 4 to
// make sense. A value on a limit belongs to the higher class; 7.14 reaches 3.5 and 6.25 and gives
// 2.
int cvaiClass(double cvaiPercent)
{
    int level = 0;
    for (double limit : kCvaiClassLimits) {
        if (cvaiPercent >= limit) {
            ++level;
        }
    }
    return level;
}

// Lower limits are inclusive: 74.9 gives 0, 75 gives 1 and 90 gives 2.
int cephalicIndexClass(double ci)
{
    if (ci < 75.0) {
        return 0;
    }
    return ci < 90.0 ? 1 : 2;
}

AsymmetryMetrics asymmetryOfSlice(const SliceContourMetrics& slice)
{
    AsymmetryMetrics metrics;
    // Written as negated comparisons so that NaN diagonals are rejected too.
    if (!slice.valid || !(slice.diagonal1 > 0.0) || !(slice.diagonal2 > 0.0)) {
        return metrics;
    }
    metrics.diagonal1 = slice.diagonal1;
    metrics.diagonal2 = slice.diagonal2;
    metrics.cva = cranialVaultAsymmetry(slice.diagonal1, slice.diagonal2);
    metrics.cvai = cranialVaultAsymmetryIndex(slice.diagonal1, slice.diagonal2);
    metrics.valid = true;
    return metrics;
}

AsymmetryMetrics computeAsymmetryMetrics(const vtkSmartPointer<vtkPolyData>& mesh)
{
    const MaxCircumferenceScanResult widest = scanMaxCircumferenceCached(mesh);
    if (!widest.found) {
        return {};
    }
    return asymmetryOfSlice(widest.slice);
}

EarOffsets computeEarOffsets(const EarLandmarks& ears)
{
    EarOffsets offsets;
    if (!ears.leftKnown || !ears.rightKnown) {
        return offsets;
    }
    const EarShift shift = ears.nasionKnown ? earShiftOfLandmarks(ears.left, ears.right, ears.nasion) : EarShift{};
    // Without a usable nasion the offset is the plain y difference, right minus left. The
    // pre-screen reads a positive value as the right ear lying ahead.
    offsets.apOffset = shift.valid ? shift.shiftMm : ears.right[1] - ears.left[1];
    offsets.verticalOffset = ears.right[2] - ears.left[2];
    offsets.midlineOffset = 0.5 * (ears.left[0] + ears.right[0]);
    offsets.valid = true;
    return offsets;
}

SynostosisScreenResult synostosisPreScreen(double cvai, double ci, double diagonal1, double diagonal2,
                                           const EarOffsets& ears)
{
    SynostosisScreenResult result;
    // A ci of 0 is what cephalicIndex returns for widths it cannot use; stopping here keeps the ci
    // < 75 test below from taking it for a long, narrow head.
    if (!(diagonal1 > 0.0) || !(diagonal2 > 0.0) || !(ci > 0.0) || !std::isfinite(cvai)) {
        result.explanation = core::Lang::s("head_screen_not_possible").toStdString();
        return result;
    }
    result.screened = true;
    result.sagittalSuspected = ci < 75.0;
    // Diagonal 2 (120 degrees) ends at the right back of the head, diagonal 1 at the left back:
    // the shorter one marks the flattened side.
    const bool flatRight = diagonal2 < diagonal1;
    // The lambdoid check needs an asymmetry of at least class 1 and both ears; the sagittal one
    // rests on ci alone.
    if (cvai >= kCvaiClassLimits[0] && ears.valid) {
        // Flips the sign for a flat left side, so that negative means the ear on the flat side
        // lies behind the other. With diagonals 150 and 140 the right side is flat, and an
        // apOffset of -6 stays -6.
        const double flatSideEarAhead = flatRight ? ears.apOffset : -ears.apOffset;
        if (flatSideEarAhead < -kLambdoidEarShiftMm) {
            result.lambdoidSuspected = true;
            result.lambdoidRightSide = flatRight;
        }
    }
    result.suspected = result.lambdoidSuspected || result.sagittalSuspected;
    std::string text;
    if (result.lambdoidSuspected) {
        text += core::Lang::s(result.lambdoidRightSide ? "head_screen_lambdoid_right" : "head_screen_lambdoid_left")
                    .toStdString();
    }
    if (result.sagittalSuspected) {
        if (!text.empty()) {
            text += ' ';
        }
        text += core::Lang::s("head_screen_sagittal").toStdString();
    }
    if (text.empty()) {
        // The second text tells the reader that the ear-based check did not take part.
        text =
            core::Lang::s(ears.valid ? "head_screen_no_finding" : "head_screen_no_finding_without_ears").toStdString();
    }
    result.explanation = text;
    return result;
}

CranialDeformityAssessment assessSlice(const SliceContourMetrics& slice, const EarLandmarks& ears)
{
    CranialDeformityAssessment assessment;
    const AsymmetryMetrics asymmetry = asymmetryOfSlice(slice);
    if (!asymmetry.valid) {
        return assessment;
    }
    assessment.cvai = asymmetry.cvai;
    assessment.cva = asymmetry.cva;
    assessment.diagonal1 = asymmetry.diagonal1;
    assessment.diagonal2 = asymmetry.diagonal2;
    assessment.sliceHeight = slice.heightAboveBase;
    assessment.headLength = slice.apWidth;
    assessment.headWidth = slice.mlWidth;
    assessment.cephalicIndex = cephalicIndex(slice.mlWidth, slice.apWidth);
    assessment.circumference = slice.perimeter;
    assessment.earOffsets = computeEarOffsets(ears);
    assessment.earLandmarksValid = assessment.earOffsets.valid;
    // Magnitude only; the direction stays in earOffsets. A 0 may also mean missing ears, which
    // earLandmarksValid tells apart.
    assessment.tragusShiftAp = assessment.earOffsets.valid ? std::abs(assessment.earOffsets.apOffset) : 0.0;
    assessment.cvaiClass = cvaiClass(assessment.cvai);
    assessment.ciClass = cephalicIndexClass(assessment.cephalicIndex);
    // Reads fields of the assessment itself, so the index, diagonals and ear offsets must be
    // assigned before this call.
    assessment.synostosis = synostosisPreScreen(assessment.cvai, assessment.cephalicIndex, assessment.diagonal1,
                                                assessment.diagonal2, assessment.earOffsets);
    assessment.valid = true;
    return assessment;
}

CranialDeformityAssessment assessCranialDeformity(const vtkSmartPointer<vtkPolyData>& mesh, const EarLandmarks& ears)
{
    const MaxCircumferenceScanResult widest = scanMaxCircumferenceCached(mesh);
    if (!widest.found) {
        return {};
    }
    return assessSlice(widest.slice, ears);
}

CranialDeformityAssessment assessOnSliceOf(const vtkSmartPointer<vtkPolyData>& mesh,
                                           const SliceContourMetrics& reference, const EarLandmarks& ears)
{
    if (!reference.valid) {
        return {};
    }
    // Reuses the reference's height and base instead of searching for the widest slice again, so
    // both meshes are compared at the same level. A cut that fails is caught by the valid test in
    // asymmetryOfSlice.
    return assessSlice(measureSliceContour(mesh, reference.heightAboveBase, reference.baseZ), ears);
}

} // namespace fendral::geometry::head
