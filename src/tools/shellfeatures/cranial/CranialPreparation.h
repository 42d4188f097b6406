#pragma once

// The preparation of the cranial slice step: a private copy of the working head, its transverse
// section at the slice height and the head's cranial vault asymmetry index (CVAI) and cephalic
// index. The copy is taken on the GUI thread (copyForCranialPreparation); the cut and the
// measurement (runCranialPreparation) then touch nothing but that copy and may run on a worker.
// The owner decides whether a run is still wanted and publishes what comes back.

#include "geometry/head/SliceAsymmetry.h"
#include "tools/shellfeatures/cranial/CranialSectionContours.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <functional>
#include <string>
#include <vector>

class vtkPolyData;

namespace fendral::tools::shellfeatures {

// Translation keys of the preparation's steps and failures, in the order a run reports them.
inline const char* const kCranialPrepStartKey = "hel_slice_prep_cranial";
inline const char* const kCranialPrepCopyingKey = "hel_slice_copying_mesh";
inline const char* const kCranialPrepCuttingKey = "hel_slice_cutting";
inline const char* const kCranialPrepMeasuringKey = "hel_slice_measuring";
inline const char* const kCranialPrepApplyingKey = "hel_slice_applying";
inline const char* const kCranialPrepReadyKey = "hsd_lid_status_ready";
inline const char* const kCranialPrepMeshMissingKey = "hel_slice_mesh_missing";
inline const char* const kCranialPrepMeshEmptyKey = "hel_slice_mesh_empty";
inline const char* const kCranialPrepCopyFailedKey = "hel_slice_copy_failed";

// Progress percentages of the steps.
constexpr int kCranialPrepStartPercent = 0;
constexpr int kCranialPrepCopyingPercent = 5;
constexpr int kCranialPrepCuttingPercent = 35;
constexpr int kCranialPrepMeasuringPercent = 60;
constexpr int kCranialPrepApplyingPercent = 90;
constexpr int kCranialPrepDonePercent = 100;

// The head measurement on the slice of largest circumference.
struct CranialMeasurement {
    double cvaiPercent = 0.0; // (longer - shorter diagonal) / shorter diagonal x 100
    double cephalicIndex = 0.0; // ML width / AP length x 100
    double reserved = 0.0; // always 0
    double diagonal1Mm = 0.0; // diagonal width at 60 degrees
    double diagonal2Mm = 0.0; // diagonal width at 120 degrees
    bool valid = false; // false: the numbers are 0 or those of an earlier measurement
};

CranialMeasurement cranialMeasurementOf(const geometry::head::SliceAsymmetryResult& slice);

// The copy a preparation works on, or the key of why there is none.
struct CranialPreparationCopy {
    vtkSmartPointer<vtkPolyData> copy; // null on failure
    std::string failureKey; // empty on success

    bool ok() const { return failureKey.empty(); }
};

// A deep copy of the working polydata. A null working polydata gives "hel_slice_mesh_missing",
// a copy that throws "hel_slice_copy_failed", a copy without points "hel_slice_mesh_empty". The
// working polydata is only read; call it on the thread that owns it.
CranialPreparationCopy copyForCranialPreparation(vtkPolyData* working);

// Whether the last measurement still describes the head: it was valid and taken at this
// modification time (0 stands for a time not known, which never matches).
bool cranialMeasurementReusable(vtkMTimeType modified, vtkMTimeType measuredModified, bool lastMeasurementValid);

struct CranialPreparationInput {
    vtkSmartPointer<vtkPolyData> copy; // the private copy; nobody else writes it during the run
    vtkMTimeType modified = 0; // the working polydata's modification time when copied
    double sliceHeight = 0.0; // mm
    double centreX = 0.0; // the transverse plane passes through (centreX, centreY, sliceHeight)
    double centreY = 0.0;
    bool measurementReusable = false; // see cranialMeasurementReusable
    CranialMeasurement lastMeasurement; // kept (valid) when reusable
};

enum class CranialPreparationStatus {
    Ready, // measured (validly or not) and cut; apply it
    Failed, // nothing to measure: failureKey says why
    Stale, // the owner no longer wanted the run; drop it without a word
};

struct CranialPreparationResult {
    CranialPreparationStatus status = CranialPreparationStatus::Stale;
    std::string failureKey;
    CranialMeasurement measurement;
    std::vector<SectionPoint2D> transverseContour; // (x, y) of the cut's longest line; empty if none
    vtkSmartPointer<vtkPolyData> transverseCut; // every line of the cut; null when the cut failed
    vtkSmartPointer<vtkPolyData> preparedCopy; // the input's copy, to cut later sections from
    geometry::helmet::HorizontalSlicer preparedSlicer; // the copy's height index; of no mesh when the cut failed
    vtkMTimeType modified = 0;
    double sliceHeight = 0.0;
};

// What a run asks its owner. Both may be empty (always current, no progress); both are called
// on the running thread.
struct CranialPreparationHooks {
    std::function<bool()> isCurrent; // false ends the run as Stale at the next step
    std::function<void(int percent, const char* textKey)> progress; // called only while current
};

// The worker part of a preparation: before each step it asks isCurrent and reports the step
// (35 "hel_slice_cutting", 60 "hel_slice_measuring", 90 "hel_slice_applying"). A copy without
// points fails with "hel_slice_mesh_empty". The cut goes through the height index it builds of
// the copy, handed back so that later horizontal cuts of the copy need not build one; a cut
// that throws leaves the contour empty, the slicer of no mesh, and the run goes on. The
// measurement is skipped when reusable (the last numbers stay, valid); a measurement that
// finds no measurable slice gives zeros with valid false, one that throws keeps the last
// numbers with valid false; either way the run ends Ready.
// Cost: one pass over the copy's triangles for the index, one cut of its band plus, unless
// reused, the measurer's scan.
CranialPreparationResult runCranialPreparation(const CranialPreparationInput& input,
                                               const geometry::head::SliceMeasurer& measurer,
                                               const CranialPreparationHooks& hooks);

// The same with the head measurement's own slices (headSliceMeasurer).
CranialPreparationResult runCranialPreparation(const CranialPreparationInput& input,
                                               const CranialPreparationHooks& hooks);

} // namespace fendral::tools::shellfeatures
