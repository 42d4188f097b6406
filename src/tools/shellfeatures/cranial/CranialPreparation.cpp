/*
 * Copies the working head, cuts the copy at the slice height and measures its asymmetry. The copy
 * is made first by its own call and handed over in the input, after which the run goes through
 * cutting, measuring and applying in that order. Before each step it asks the owner's hook whether
 * to go on, and a refusal discards what was gathered. An exception in the cut or the measurement
 * is absorbed, so the run still ends Ready with that part empty or marked invalid.
 */
#include "tools/shellfeatures/cranial/CranialPreparation.h"

#include "geometry/helmet/PlaneSlicing.h"
#include "mesh/DeepCopyPolyData.h"

#include <vtkPolyData.h>

namespace fendral::tools::shellfeatures {

namespace {

bool preparationIsCurrent(const CranialPreparationHooks& hooks)
{
    return !hooks.isCurrent || hooks.isCurrent();
}

// Asks whether the run is still wanted and, when it is, reports the step about to start.
bool enterPreparationStep(const CranialPreparationHooks& hooks, int percent, const char* textKey)
{
    // Asked before reporting, so a superseded run sends no further progress.
    if (!preparationIsCurrent(hooks))
        return false;
    if (hooks.progress)
        hooks.progress(percent, textKey);
    return true;
}

CranialPreparationResult stalePreparation()
{
    // A default result already has status Stale and carries no partial data.
    return CranialPreparationResult{};
}

CranialMeasurement measureCranialShape(const CranialPreparationInput& input,
                                       const geometry::head::SliceMeasurer& measurer)
{
    if (input.measurementReusable) {
        CranialMeasurement kept = input.lastMeasurement;
        kept.valid = true;
        return kept;
    }
    try {
        return cranialMeasurementOf(geometry::head::computeSliceAsymmetryPercent(input.copy, measurer));
    } catch (...) {
        CranialMeasurement kept = input.lastMeasurement;
        // The old numbers stay available, but the flag says they do not describe this copy.
        kept.valid = false;
        return kept;
    }
}

} // namespace

CranialMeasurement cranialMeasurementOf(const geometry::head::SliceAsymmetryResult& slice)
{
    // Filled by position: 0.0 goes to the reserved field, so reordering CranialMeasurement's
    // fields would silently shift the values here.
    return CranialMeasurement{slice.asymmetryPercent, slice.ratioPercent, 0.0,
                              slice.diagonal1,        slice.diagonal2,    slice.valid};
}

CranialPreparationCopy copyForCranialPreparation(vtkPolyData* working)
{
    CranialPreparationCopy result;
    if (working == nullptr) {
        result.failureKey = kCranialPrepMeshMissingKey;
        return result;
    }
    try {
        result.copy = mesh::deepCopyPolyData(working);
    } catch (...) {
        result.copy = nullptr;
        result.failureKey = kCranialPrepCopyFailedKey;
        return result;
    }
    if (result.copy->GetNumberOfPoints() == 0) {
        result.copy = nullptr;
        result.failureKey = kCranialPrepMeshEmptyKey;
    }
    return result;
}

bool cranialMeasurementReusable(vtkMTimeType modified, vtkMTimeType measuredModified, bool lastMeasurementValid)
{
    // Example: times 7 and 7 with a valid measurement give true; 0 and 0 give false.
    return lastMeasurementValid && measuredModified != 0 && modified == measuredModified;
}

CranialPreparationResult runCranialPreparation(const CranialPreparationInput& input,
                                               const geometry::head::SliceMeasurer& measurer,
                                               const CranialPreparationHooks& hooks)
{
    if (!preparationIsCurrent(hooks))
        return stalePreparation();

    CranialPreparationResult result;
    result.modified = input.modified;
    result.sliceHeight = input.sliceHeight;
    if (input.copy == nullptr || input.copy->GetNumberOfPoints() == 0) {
        result.status = CranialPreparationStatus::Failed;
        result.failureKey = kCranialPrepMeshEmptyKey;
        return result;
    }
    // Shares the input's polydata rather than copying it again.
    result.preparedCopy = input.copy;

    if (!enterPreparationStep(hooks, kCranialPrepCuttingPercent, kCranialPrepCuttingKey))
        return stalePreparation();
    try {
        result.preparedSlicer = geometry::helmet::HorizontalSlicer(input.copy);
        result.transverseCut = result.preparedSlicer.cut(input.copy, input.sliceHeight);
        result.transverseContour = longestPolyline2D(result.transverseCut, 0, 1);
    } catch (...) {
        // All three are reset together, because the throw may come after the slicer or the cut was
        // already stored.
        result.preparedSlicer = geometry::helmet::HorizontalSlicer();
        result.transverseCut = nullptr;
        result.transverseContour.clear();
    }

    if (!enterPreparationStep(hooks, kCranialPrepMeasuringPercent, kCranialPrepMeasuringKey))
        return stalePreparation();
    result.measurement = measureCranialShape(input, measurer);

    // Also catches a run that was superseded while measuring.
    if (!enterPreparationStep(hooks, kCranialPrepApplyingPercent, kCranialPrepApplyingKey))
        return stalePreparation();
    result.status = CranialPreparationStatus::Ready;
    return result;
}

CranialPreparationResult runCranialPreparation(const CranialPreparationInput& input,
                                               const CranialPreparationHooks& hooks)
{
    return runCranialPreparation(input, geometry::head::headSliceMeasurer(), hooks);
}

} // namespace fendral::tools::shellfeatures
