#pragma once

#include "torso/design/BraceDesign.h"
#include "torso/design/BraceMapData.h"
#include "torso/design/DesignValidation.h"
#include "torso/design/MouldPlan.h"
#include "torso/design/ScoliosisReportData.h"
#include "torso/design/VisitStore.h"
#include "torso/analysis/ClinicalClassification.h"
#include "torso/analysis/SurfaceCurveAnalysis.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fendral::scoliosis {

// Requests of the scoliosis clinical panel, published by its wiring.
struct ScoliosisLandmarkPickRequestedEvent {
    int which = -1; // 0-9 a landmark, any other value clears the active one
};
struct ScoliosisAutoCameraEvent {
    bool enabled = true;
};
struct ScoliosisAutoLandmarksRequestedEvent { };
struct ScoliosisClearLandmarksRequestedEvent { };
struct ScoliosisAlignRequestedEvent { };
// The person's answer to ScoliosisAlignmentQuestionEvent: apply the doubtful alignment or not.
struct ScoliosisAlignmentAnsweredEvent {
    bool confirmed = false;
};
struct ScoliosisAnalyzeRequestedEvent { };
struct ScoliosisClinicalDataChangedEvent {
    ClinicalData clinical;
};
struct ScoliosisAutoDesignRequestedEvent {
    std::string templateId;
};
struct ScoliosisDesignEditEvent {
    BraceDesign design;
    bool commit = false;
};
struct ScoliosisPreviewOptionsEvent {
    int colorMode = 0;
    bool showScan = false;
    bool showFeatures = true;
};
struct ScoliosisPadPlaceRequestedEvent {
    int padIndex = -1;
};
struct ScoliosisPadUserSelectedEvent {
    int padIndex = -1;
};
struct ScoliosisSectionRequestedEvent {
    int level = 8;
};
struct ScoliosisTemplateSaveRequestedEvent {
    std::string name;
};
struct ScoliosisTemplateDeleteRequestedEvent {
    std::string name;
};
struct ScoliosisShellBuildRequestedEvent { };
// The running shell build is to stop; it ends as cancelled and keeps the surface it had.
struct ScoliosisShellCancelRequestedEvent { };
struct ScoliosisVisitListRequestedEvent {
    std::string key;
};
struct ScoliosisVisitSaveRequestedEvent {
    std::string key;
    std::string note;
};
struct ScoliosisVisitCompareRequestedEvent {
    std::string key;
    std::string id;
};
struct ScoliosisVisitDeleteRequestedEvent {
    std::string key;
    std::string id;
};

// Answers of the scoliosis handler.

// The status line of one workflow step: 0 import, 1 spine_alignment, 2 scoliosis_analysis,
// 3 scoliosis_design, 4 scoliosis_pads, 5 scoliosis_trimline, 6 scoliosis_custom,
// 7 scoliosis_final. An empty text clears the line.
struct ScoliosisStepStatusEvent {
    int step = 0;
    bool ok = true;
    std::string text;
};
struct ScoliosisActiveLandmarkEvent {
    int index = -1; // the landmark being picked now, -1 none
};
struct ScoliosisLandmarkPlacedEvent {
    int index = -1;
};
struct ScoliosisLandmarkStateEvent {
    std::vector<bool> placed; // ten flags in landmark order
    bool ready = false; // C7 and both ASIS placed on a working mesh
    bool aligned = false;
    bool estimated = false;
    std::string message;
};
// Another scan became the working mesh: the case taken on the previous one (landmarks,
// alignment, analysis, design) is gone and the pages show nothing of it.
struct ScoliosisCaseClearedEvent { };
struct ScoliosisAlignedEvent {
    bool ok = false;
    double pelvicObliquityDeg = 0;
    double trunkTiltDeg = 0;
    std::string message;
    // trunkTiltDeg is the lean the alignment turned away; otherwise the lean as measured.
    bool tiltCorrected = false;
};
// An alignment needs a correction no standing patient needs (turned over, stood up, a large
// pelvic obliquity or trunk tilt): it waits, unapplied, for ScoliosisAlignmentAnsweredEvent.
// question is translated and names the measured figures.
struct ScoliosisAlignmentQuestionEvent {
    std::string question;
};
struct ScoliosisAnalysisReadyEvent {
    ClinicalData clinical;
    CurveAnalysis surface;
    CurveAnalysis analysis;
    BraceIndication indication;
    std::string message;
};
// Published by the design command on execute, undo and redo: the design the history now
// stands for.
struct ScoliosisDesignApplyEvent {
    BraceDesign design;
};

// The design job is running (true) or has settled (false).
struct ScoliosisDesignBusyEvent {
    bool busy = false;
};
// The design and the statistics of its last accepted job result (all 0 and mouldOk false
// after a failure or a clearing).
struct ScoliosisDesignChangedEvent {
    BraceDesign design;
    std::vector<double> padHeights;
    std::vector<double> strapHeights;
    double deepestPressureMm = 0;
    double widestReliefMm = 0;
    int holeCount = 0;
    int slotCount = 0;
    double openAreaFraction = 0;
    bool mouldOk = false;
    bool shellStale = false;
};
// The brace map of the last accepted result; an empty, invalid map when there is none.
struct ScoliosisMapDataEvent {
    BraceMapDataPtr data;
};
struct ScoliosisValidationEvent {
    std::vector<ValidationCheck> checks;
    bool stlExportBlocked = false;
    bool mouldExportBlocked = false;
};

// Patient visits and the report data.
// The visits of a key (as requested, not sanitised), oldest first, the visit whose scan is
// overlaid (empty: none) and a translated status text (may be empty).
struct ScoliosisVisitStateEvent {
    std::string visitKey;
    std::vector<VisitRecord> visits;
    std::string comparedVisitId;
    std::string message;
    // The visit just asked for was written (its note is kept with it).
    bool saved = false;
};
// Asked by the report export; the handler answers inside the publish call.
struct ScoliosisReportDataRequestedEvent { };
// Always one per request; data->valid is false without a working mesh.
struct ScoliosisReportDataReadyEvent {
    std::shared_ptr<const ScoliosisReportData> data;
    std::vector<ScoliosisReportView> views;
};

// Shell build and exports (final step).
struct ScoliosisShellBusyEvent {
    bool busy = false;
};
struct ScoliosisShellBuiltEvent {
    bool closed = false;
    std::int64_t triangles = 0;
};
struct ScoliosisBraceMetricsReadyEvent {
    double areaCm2 = 0;
    double massG = 0;
    double heightMm = 0;
    double maxCircumferenceMm = 0;
    bool closed = false;
    std::int32_t pieces = 0; // connected pieces, as the export gate counts them
    std::string text;
};
// The path of the shell STL the user chose (UTF-8, unchanged).
struct ScoliosisExportRequestedEvent {
    std::string path;
};
// The mould STL path (UTF-8, always ending in ".stl" in some letter case); the trim-line CSV
// and the plan text are written beside it.
struct ScoliosisMouldExportRequestedEvent {
    std::string path;
};
// The mould export's job is running (true) or has ended (false).
struct ScoliosisMouldBusyEvent {
    bool busy = false;
};
// The running mould export is to stop; it ends as cancelled and writes no file.
struct ScoliosisMouldCancelRequestedEvent { };
struct ScoliosisExportedEvent {
    bool ok = false;
    std::string path;
    std::string kind; // "shell" or "mould"
};
// The horizontal section at a vertebra level (1..17 = T1..L5) of the aligned scan and of the
// brace inner surface (every piece of its cut: an opening or a slot there divides it); z 0
// and no contour without an aligned, estimated torso, no brace piece without a computed design.
struct ScoliosisSectionReadyEvent {
    int level = 8;
    double z = 0;
    std::vector<std::array<double, 2>> scanContour;
    std::vector<std::vector<std::array<double, 2>>> braceContours;
    double atrDeg = 0;
};
// The manufacturing plan of the last taken design result (a copy).
struct ScoliosisManufacturingPlanEvent {
    ManufacturingPlan plan;
};
// The information line of the working scan (points, cells, height), or the waiting text.
struct ScoliosisMeshInfoEvent {
    std::string text;
};
// Pad placement, clinic templates and design files.
// The pad a click on the torso has just placed.
struct ScoliosisPadSelectedEvent {
    int index = -1;
};
// The clinic template names, without the "user:" prefix, sorted by name.
struct ScoliosisTemplateListEvent {
    std::vector<std::string> names;
};
// Paths chosen in the binder's file dialogs, in UTF-8.
struct ScoliosisDesignFileExportRequestedEvent {
    std::string path;
};
struct ScoliosisDesignFileImportRequestedEvent {
    std::string path;
};
// Escape in the workspace: stops an armed pad placement. Published on the GUI thread, so
// the handler answers inside the publish, setting *cancelled when a placement was armed.
struct ScoliosisPadPlacementCancelRequestedEvent {
    std::shared_ptr<bool> cancelled;
};

} // namespace fendral::scoliosis
