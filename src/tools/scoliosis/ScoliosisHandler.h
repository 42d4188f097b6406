#pragma once

#include "core/events/BusSubscriptions.h"
#include "core/tools/ITool.h"
#include "mesh/ExportGate.h"
#include "torso/design/BraceDesign.h"
#include "torso/design/BraceMetrics.h"
#include "torso/design/MouldPlan.h"
#include "torso/design/ScoliosisReportData.h"
#include "torso/analysis/ClinicalClassification.h"
#include "torso/analysis/TorsoAxis.h"
#include "torso/analysis/TorsoFrames.h"
#include "torso/analysis/TorsoLandmarkEstimate.h"
#include "tools/scoliosis/DesignJobScheduler.h"
#include "tools/scoliosis/ScoliosisCommands.h"
#include "tools/scoliosis/ScoliosisJobs.h"

#include <QImage>
#include <QMetaObject>

#include <vtkSmartPointer.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class vtkActor;
class vtkDataSet;
class vtkProp;
class vtkPolyData;
class vtkRenderer;

namespace fendral::core {
class CommandManager;
class EventBus;
class IMainThreadDispatcher;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
class ISceneView;
class Mesh;
struct BodyPreview;
} // namespace fendral::mesh

namespace fendral::scoliosis {

struct ScoliosisReportView;
// The figures of a built shell, as the report and the final page name them.
using BraceMetrics = ShellMetrics;

// What the scoliosis handler works with; none of it is owned, all of it outlives the
// handler. renderer gives null while the view has none.
struct ScoliosisHandlerDeps {
    core::CommandManager* commandManager = nullptr;
    core::EventBus* bus = nullptr;
    mesh::IMeshModule* meshModule = nullptr;
    mesh::ISceneView* sceneView = nullptr;
    mesh::BodyPreview* follower = nullptr;
    std::function<vtkRenderer*()> renderer;
    core::IMainThreadDispatcher* dispatcher = nullptr;
    // Report pictures, one per request in its order: the view aimed at the dataset from the
    // named camera ("front", "back", "right", "left") with only the subject shown; a null image
    // where the view cannot give one. The view is put back once after the last picture, so a
    // batch costs one render per picture and one more. May be empty (no pictures).
    struct ReportViewRequest {
        vtkProp* subject = nullptr;
        vtkDataSet* dataset = nullptr;
        std::string camera;
    };
    std::function<std::vector<QImage>(const std::vector<ReportViewRequest>& requests)> captureViews;
};

// The back end of the scoliosis workspace (tool 62): it keeps one brace case (the ten torso
// landmarks, the torso estimate, the alignment, the curve analysis with the clinical data, the
// brace design) and answers the clinical panel's requests, which reach it as bus events.
// Picking C7, ASIS-L and ASIS-R aligns the scan; the alignment is one undoable mesh command
// that carries the case's pose, so undo puts the landmarks and the estimate back with the
// surface. The working mesh is changed only through commands, and a command the history
// refuses changes nothing. Background work runs on copies through ScoliosisJobs. GUI thread
// only (the jobs' own work aside).
class ScoliosisHandler : public core::ITool {
public:
    explicit ScoliosisHandler(ScoliosisHandlerDeps deps);
    ~ScoliosisHandler() override;
    ScoliosisHandler(const ScoliosisHandler&) = delete;
    ScoliosisHandler& operator=(const ScoliosisHandler&) = delete;

    void activate() override { active_ = true; }
    void deactivate() override;
    void execute() override { }
    bool isActive() const override { return active_; }

    void subscribeEvents();

    // Landmarks.
    void pickLandmark(int index, const std::string& prefix = std::string());
    void placeLandmark(const Vec3& point);
    void clearLandmarks();
    void publishLandmarkState(const std::string& message);
    const ScanFrame& scanFrame();

    // Alignment, estimate, analysis. An alignment with doubts (alignmentDoubts) is applied
    // only when confirmed; otherwise it is asked about and waits for the answer.
    void align(bool confirmed = false);
    void answerAlignmentQuestion(bool confirmed);
    bool alignmentQuestionOpen() const { return pendingAlignment_.waiting; }
    // What the person let the alignment correct, in the interface language; empty when nothing.
    std::string confirmedCorrection() const;
    void autoLandmarks();
    void runAnalysis();
    void refreshClinicalAnalysis();

    // Design: the automatic design from a template (the curves' best one for an empty or
    // unknown id) as one design command; every design the history stands for is recomputed
    // by the background design job.
    void autoDesign(const std::string& templateId);

    void postStatus(int step, bool ok, const std::string& text);

    int pickingLandmark() const { return pickingLandmark_; }
    int placingPad() const { return placingPad_; }
    const UserLandmarks& landmarks() const { return landmarks_; }
    const TorsoLandmarks& torso() const { return torso_; }
    bool aligned() const { return aligned_; }
    bool torsoEstimated() const { return torsoEstimated_; }
    bool analysisReady() const { return analysisReady_; }
    const CurveAnalysis& surfaceCurves() const { return surfaceCurves_; }
    const CurveAnalysis& analysis() const { return analysis_; }
    const BraceIndication& indication() const { return indication_; }
    const ClinicalData& clinical() const { return clinical_; }
    const BraceDesign& design() const { return design_; }
    const BraceDesign& lastAppliedDesign() const { return lastAppliedDesign_; }
    double pelvicObliquityDeg() const { return pelvicObliquityDeg_; }
    double trunkTiltDeg() const { return trunkTiltDeg_; }
    int colorMode() const { return colorMode_; }
    const std::string& currentStep() const { return currentStep_; }
    int mouldRequestId() const { return mouldRequestId_; }
    vtkPolyData* alignedSurface() const;
    const TorsoAxis& torsoAxis() const { return torsoAxis_; }
    const std::shared_ptr<const std::vector<Vec3>>& surfaceNormals() const { return surfaceNormals_; }
    vtkActor* landmarkActor(int index) const;
    vtkActor* spineActor() const;
    vtkActor* designPreviewActor() const;
    const DesignResults& designResults() const { return designResults_; }
    DesignJobScheduler& designJobs() { return *designJobs_; }
    ScoliosisJobs& jobs() { return jobs_; }

    // Design preview, section and manufacturing plan (ScoliosisHandlerPreview.cpp).
    bool showScan() const { return showScan_; }
    bool showFeatures() const { return showFeatures_; }
    int sectionLevel() const { return sectionLevel_; }
    vtkActor* scanOverlayActor() const;
    vtkActor* featureOutlineActor() const;
    void publishSection(int level);
    void publishMeshInfo();

private:
    void followUnitChanges();
    void rebuildPreviewActors();
    void refreshPreviewColours();
    void refreshPreview();
    void removePreviewActors();
    int sectionLevel_ = 8;
    vtkSmartPointer<vtkActor> scanOverlayActor_;
    vtkSmartPointer<vtkActor> featureOutlineActor_;
    QMetaObject::Connection unitConnection_;

    void onStepEntered(const std::string& stepKey);
    void onSurfaceReplaced();
    void onNewScan();
    void onDesignApplied(const BraceDesign& design);
    void onDesignEdited(const BraceDesign& design, bool commit);
    void onTeardown();

    std::optional<DesignJobInput> designJobInput() const;
    void takeDesignResult(DesignJobResult&& result);
    void clearDesignResults();
    void publishDesignResults();
    void publishValidation();

    void aimCameraAtLandmark(int index);
    void showLandmarkMarker(int index, const Vec3& point);
    void refreshLandmarkMarkers();
    void removeLandmarkMarkers();
    void rebuildTorsoAxis();
    void refreshSpineLine();
    void clearVisuals();
    void resetDerivedResults();
    void restorePose(const ScoliosisPoseState& pose);
    std::string alignmentMessage(ScanReorientation reorientation) const;
    static std::string alignmentDoubtText(const AlignmentDoubts& doubts);
    ScoliosisPoseState poseState() const;
    bool executeMeshCommand(vtkSmartPointer<vtkPolyData> polyData, const std::string& name,
                            vtkSmartPointer<vtkTransform> transform, const ScoliosisPoseState* before,
                            const ScoliosisPoseState* after);

    mesh::Mesh* defaultMesh() const;
    vtkPolyData* defaultPolyData() const;
    vtkRenderer* renderer() const;
    void render();

    ScoliosisHandlerDeps deps_;
    core::BusSubscriptions subscriptions_;
    bool active_ = false;
    bool subscribed_ = false;
    int pickingLandmark_ = -1;
    int placingPad_ = -1;
    std::string currentStep_;
    UserLandmarks landmarks_;
    TorsoLandmarks torso_;
    bool aligned_ = false;
    bool torsoEstimated_ = false;
    double pelvicObliquityDeg_ = 0;
    double trunkTiltDeg_ = 0;
    bool trunkTiltCorrected_ = false;
    AlignmentDoubts confirmedDoubts_;
    // The alignment asked about, for the landmarks and the surface it was computed on.
    struct PendingAlignment {
        bool waiting = false;
        UserLandmarks landmarks;
        const vtkPolyData* surface = nullptr;
        std::uint64_t modified = 0;
        std::string doubts;
    } pendingAlignment_;
    struct ScanFrameCache {
        ScanFrame frame;
        const vtkPolyData* surface = nullptr;
        std::uint64_t modified = 0;
    } scanFrameCache_;
    bool autoCamera_ = true;
    vtkSmartPointer<vtkPolyData> alignedSurface_;
    vtkSmartPointer<vtkPolyData> mouldInputSurface_;
    TorsoAxis torsoAxis_;
    std::shared_ptr<const std::vector<Vec3>> surfaceNormals_;
    // The corrected scan of the last design job, reused while the scan and the correction stay.
    std::shared_ptr<CorrectedScanCache> correctedScans_ = std::make_shared<CorrectedScanCache>();
    CurveAnalysis surfaceCurves_;
    CurveAnalysis analysis_;
    ClinicalData clinical_;
    BraceIndication indication_;
    bool analysisReady_ = false;
    BraceDesign design_;
    BraceDesign lastAppliedDesign_;
    int colorMode_ = 0;
    bool showScan_ = false;
    bool showFeatures_ = true;
    int mouldRequestId_ = 0;
    std::array<vtkSmartPointer<vtkActor>, kTorsoLandmarkCount> landmarkActors_;
    vtkSmartPointer<vtkActor> spineActor_;
    DesignResults designResults_;
    bool announceDesign_ = false;
    vtkSmartPointer<vtkActor> designActor_;
    std::unique_ptr<DesignJobScheduler> designJobs_;
    // Patient visits and the report data (ScoliosisHandlerVisits.cpp, ScoliosisHandlerReport.cpp).
public:
    // The key's visits with the compared id and the message; a new key removes the overlay
    // (the compared id stays). saved tells that the visit asked for was written.
    void publishVisitState(const std::string& key, const std::string& message, bool saved = false);
    // Saves the analysis and a copy of the aligned scan as a visit, in the background.
    void saveVisit(const std::string& key, const std::string& note);
    // Overlays the visit's stored scan in orange; an empty id closes the comparison.
    void compareVisit(const std::string& key, const std::string& visitId);
    void deleteVisit(const std::string& key, const std::string& visitId);
    // Replaces the overlay by the scan (none for null); does not render.
    void showCompareOverlay(vtkPolyData* scan);
    vtkActor* compareOverlayActor() const;
    const std::string& visitKey() const { return visitKey_; }
    const std::string& comparedVisitId() const { return comparedVisitId_; }
    bool visitBusy() const { return visitBusy_; }

    // What the report is told of the shell: whether it is the working mesh and built from the
    // current design, and its measures.
    struct ShellReportState {
        bool isWorkingMesh = false;
        bool isCurrent = false;
        ShellMetrics metrics;
    };
    // Replaces what the shell build tells (tests); without it the report reads the shell build.
    void setShellReportSource(std::function<ShellReportState()> source) { shellReportSource_ = std::move(source); }
    // The plan a mould export wrote from `design`, kept for the report only while that design
    // is the current one.
    void keepExportedPlan(const ManufacturingPlan& plan, const BraceDesign& design);
    bool hasExportedPlan() const { return exportedPlan_.ok; }
    // The report snapshot of the case now (invalid without a working mesh; posts the status
    // line then); publishReportData hands it out as ScoliosisReportDataReadyEvent.
    std::shared_ptr<ScoliosisReportData> reportData();
    // The report's pictures of the brace: the current shell, else the computed design
    // preview, from the front, back, right and left; none without either. The camera and
    // the subject's visibility are as before afterwards.
    std::vector<ScoliosisReportView> captureReportViews();
    void publishReportData();

private:
    void subscribeVisitAndReportEvents();
    void closeComparison();
    void dropExportedPlanOfOtherDesign();
    ShellReportState shellReportState() const;

    std::string visitKey_;
    std::string comparedVisitId_;
    bool visitBusy_ = false;
    vtkSmartPointer<vtkActor> compareOverlayActor_;
    std::function<ShellReportState()> shellReportSource_;
    // Shell build and exports (ScoliosisHandlerShell.cpp): one cancellable shell job that holds
    // the history while it runs and ends in one undoable "ScoliosisShellCommand"; the shell STL
    // and the mould export (STL, trim-line CSV, plan text), each written atomically.
public:
    void buildShell();
    void exportStl(const std::string& path);
    void exportMould(const std::string& path);
    // A shell was built, the working mesh is still that shell (or its undo/redo copy) and
    // the design it was built from is the current one.
    bool shellIsCurrent() const;
    bool shellRunning() const { return shellRunning_.load(); }
    bool mouldExportRunning() const { return mouldExportRunning_; }
    // The metrics of the current shell; null without one.
    const BraceMetrics* shellMetrics() const;
    // The plan of the last successful mould export (without its solid), for the design it
    // was exported from.
    const ManufacturingPlan& exportedPlan() const { return exportedPlan_; }
    const BraceDesign& exportedPlanDesign() const { return exportedPlanDesign_; }

private:
    struct ShellJobOutput;
    void onShellProgress(int percent, const std::string& stageKey);
    void onShellBuilt(ShellJobOutput output);
    void publishBraceMetrics(const std::string& text);
    void stopShellJob();
    // What the shell is, as the export gate judges it: one solid with the wall its builder made.
    mesh::ExportExpectations shellExpectations() const;
    bool workingMeshIsShell() const;
    ValidationReport exportValidation() const;
    // The plan of a mould export, what the export gate measured of its solid and whether the
    // files were written.
    struct MouldExportOutput {
        ManufacturingPlan plan;
        mesh::ExportVerdict verdict;
        bool written = false;
    };
    void onMouldExported(MouldExportOutput output, const std::string& path, const BraceDesign& design);
    void onMouldProgress(int percent);

    std::atomic<bool> shellRunning_{false};
    std::atomic<bool> cancelRequested_{false};
    bool shellPending_ = false;
    std::shared_ptr<void> queueHold_;
    vtkSmartPointer<vtkPolyData> shellSurface_;
    std::int64_t shellCellCount_ = 0;
    std::int64_t shellSerial_ = 0;
    BraceDesign shellDesign_;
    bool shellClosed_ = false;
    // The wall the shell's builder made; what the export gate reports of the shell's wall.
    mesh::WallFigures shellWall_;
    mesh::WallFigures shellBuiltWall_;
    std::optional<BraceMetrics> metrics_;
    bool mouldExportRunning_ = false;
    // Set by Cancel while the mould export runs; its worker reads it, so it lives as long as
    // jobs_ waits for that worker.
    std::atomic<bool> mouldCancelRequested_{false};
    ManufacturingPlan exportedPlan_;
    BraceDesign exportedPlanDesign_;
    // Pad placement by a click on the torso (ScoliosisHandlerPads.cpp), clinic templates and
    // design files (ScoliosisHandlerTemplates.cpp).
public:
    // Arms pad `padIndex` for the next point picked on the torso; the same request while that
    // pad is armed disarms it, as does cancelPadPlacement.
    void beginPadPlacement(int padIndex);
    void cancelPadPlacement();
    void placePad(const Vec3& point);
    void publishTemplateList();
    void saveTemplate(const std::string& name);
    void deleteTemplate(const std::string& name);
    void exportDesignFile(const std::string& path);
    // Reads the design and the clinical data of a file as one design command; refused as a
    // whole while a shell is being built.
    void importDesignFile(const std::string& path);
    void setShellRunning(bool running) { shellRunning_ = running; }

private:
    void subscribePadAndTemplateEvents();
    // The design a "user:" template id stands for, mirrored to the patient's curves; false
    // with the translated refusal posted when the template cannot be read.
    bool userTemplateDesign(const std::string& templateId, BraceDesign& design);

    // Last, so its destructor (which waits for running jobs) runs before the rest is released.
    ScoliosisJobs jobs_;
};

} // namespace fendral::scoliosis
