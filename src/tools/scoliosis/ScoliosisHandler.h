#pragma once

#include "core/events/BusSubscriptions.h"
#include "core/tools/ITool.h"
#include "scoliosis/design/BraceDesign.h"
#include "scoliosis/torso/ClinicalClassification.h"
#include "scoliosis/torso/TorsoAxis.h"
#include "scoliosis/torso/TorsoFrames.h"
#include "scoliosis/torso/TorsoLandmarkEstimate.h"
#include "tools/scoliosis/DesignJobScheduler.h"
#include "tools/scoliosis/ScoliosisCommands.h"
#include "tools/scoliosis/ScoliosisJobs.h"

#include <vtkSmartPointer.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class vtkActor;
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

// What the scoliosis handler works with; none of it is owned, all of it outlives the
// handler. renderer gives null while the view has none; render may be empty.
struct ScoliosisHandlerDeps {
    core::CommandManager* commandManager = nullptr;
    core::EventBus* bus = nullptr;
    mesh::IMeshModule* meshModule = nullptr;
    mesh::ISceneView* sceneView = nullptr;
    mesh::BodyPreview* follower = nullptr;
    std::function<vtkRenderer*()> renderer;
    std::function<void()> render;
    core::IMainThreadDispatcher* dispatcher = nullptr;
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

    // Alignment, estimate, analysis.
    void align();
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

private:
    void onStepEntered(const std::string& stepKey);
    void onSurfaceReplaced();
    void onDesignApplied(const BraceDesign& design);
    void onDesignEdited(const BraceDesign& design, bool commit);
    void onTeardown();

    std::optional<DesignJobInput> designJobInput() const;
    void takeDesignResult(DesignJobResult&& result);
    void clearDesignResults();
    void publishDesignResults();
    void publishValidation();
    void refreshDesignPreview();

    void aimCameraAtLandmark(int index);
    void showLandmarkMarker(int index, const Vec3& point);
    void refreshLandmarkMarkers();
    void removeLandmarkMarkers();
    void rebuildTorsoAxis();
    void refreshSpineLine();
    void clearVisuals();
    void resetDerivedResults();
    void restorePose(const ScoliosisPoseState& pose);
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
    bool shellRunning() const { return shellRunning_; }
    void setShellRunning(bool running) { shellRunning_ = running; }

private:
    void subscribePadAndTemplateEvents();
    // The design a "user:" template id stands for, mirrored to the patient's curves; false
    // with the translated refusal posted when the template cannot be read.
    bool userTemplateDesign(const std::string& templateId, BraceDesign& design);
    bool shellRunning_ = false;

    // Last, so its destructor (which waits for running jobs) runs before the rest is released.
    ScoliosisJobs jobs_;
};

} // namespace fendral::scoliosis
