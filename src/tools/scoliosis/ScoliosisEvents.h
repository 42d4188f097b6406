#pragma once

#include "scoliosis/design/BraceDesign.h"
#include "scoliosis/design/BraceMapData.h"
#include "scoliosis/design/DesignValidation.h"
#include "scoliosis/torso/ClinicalClassification.h"
#include "scoliosis/torso/SurfaceCurveAnalysis.h"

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
struct ScoliosisAlignedEvent {
    bool ok = false;
    double pelvicObliquityDeg = 0;
    double trunkTiltDeg = 0;
    std::string message;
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
