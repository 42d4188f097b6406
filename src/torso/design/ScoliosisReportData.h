#pragma once

#include "torso/design/BraceDesign.h"
#include "torso/design/BraceMapData.h"
#include "torso/design/BraceMetrics.h"
#include "torso/design/DesignJob.h"
#include "torso/design/DesignValidation.h"
#include "torso/design/MouldPlan.h"
#include "torso/design/VisitStore.h"
#include "torso/analysis/ClinicalClassification.h"
#include "torso/analysis/SurfaceCurveAnalysis.h"
#include "torso/analysis/TorsoFrames.h"
#include "torso/analysis/TorsoLandmarkEstimate.h"

#include <QImage>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class vtkPolyData;

namespace fendral::scoliosis {

// The snapshot the scoliosis clinical report is written from: the analysis, the clinical
// inputs, the design and its results, the shell's measures, the apex section, the deviation
// map, the manufacturing plan and the patient's visits. Assembled once from the workflow's
// state; later changes of that state never reach it. The report's pictures are captured by
// the view and added by the caller. Pure apart from reading the visit store.

// One picture of the report: its view id ("front", "back", "right", "left", "pressure_back",
// "pressure_front") and translated title (may be empty).
struct ScoliosisReportView {
    std::string id;
    std::string label;
    QImage image;
};

struct ScoliosisReportData {
    bool valid = false;
    CurveAnalysis analysis;
    CurveAnalysis surfaceCurves;
    ClinicalData clinical;
    BraceIndication indication;
    BraceDesign design;
    std::vector<double> padHeights;
    ShellMetrics metrics; // zero unless the shell is current
    std::vector<ValidationCheck> checks;
    TorsoLandmarks torso;
    double pelvicObliquityDeg = 0.0;
    double trunkTiltDeg = 0.0;
    bool trunkTiltCorrected = false; // trunkTiltDeg was turned away; otherwise measured and kept
    AlignmentDoubts confirmedDoubts; // what the clinician let the alignment correct
    bool aligned = false;
    bool analysisReady = false;
    bool designComputed = false;
    bool shellIsWorkingMesh = false;
    bool shellIsCurrent = false;
    double deepestPressureMm = 0.0;
    double widestReliefMm = 0.0;
    int holeCount = 0;
    int slotCount = 0;
    double openAreaFraction = 0.0;
    std::vector<double> strapHeights;
    int apexLevel = 8;
    double apexZ = 0.0;
    std::vector<std::array<double, 2>> scanContour;
    // Every piece of the brace's cut at the apex: an opening or a slot there divides it.
    std::vector<std::vector<std::array<double, 2>>> braceContours;
    BraceMapData map;
    // The trunk scan's points, cells and height (never the shell's), and its file name as loaded.
    std::int64_t pointCount = 0;
    std::int64_t cellCount = 0;
    double heightMm = 0.0;
    std::string scanFileName;
    ManufacturingPlan plan; // never with its mould solid
    std::vector<VisitRecord> visits;
    bool planFromExport = false;
};

// What the report is assembled from; pointers may be null where the workflow has nothing yet.
struct ReportDataSources {
    vtkPolyData* workingMesh = nullptr; // none: an invalid record
    vtkPolyData* alignedSurface = nullptr;
    CurveAnalysis analysis;
    CurveAnalysis surfaceCurves;
    ClinicalData clinical;
    BraceIndication indication;
    BraceDesign design;
    ValidationReport validation;
    TorsoLandmarks torso;
    double pelvicObliquityDeg = 0.0;
    double trunkTiltDeg = 0.0;
    bool trunkTiltCorrected = false; // trunkTiltDeg was turned away; otherwise measured and kept
    AlignmentDoubts confirmedDoubts; // what the clinician let the alignment correct
    bool aligned = false;
    bool analysisReady = false;
    bool torsoEstimated = false;
    const DesignJobResult* result = nullptr; // the last design computation
    // The plan of the last mould export and the design it was exported from: it stands for
    // the current design only while that design is unchanged.
    const ManufacturingPlan* exportedPlan = nullptr;
    const BraceDesign* exportedPlanDesign = nullptr;
    bool shellIsWorkingMesh = false;
    bool shellIsCurrent = false;
    ShellMetrics metrics;
    std::string scanFileName;
    QString visitKey;
};

std::shared_ptr<ScoliosisReportData> assembleReportData(const ReportDataSources& sources);

// The exported plan while the design it came from is the current one, else the last design
// computation's plan; never with its solid. fromExport tells which.
ManufacturingPlan reportPlan(const ReportDataSources& sources, bool& fromExport);

} // namespace fendral::scoliosis
