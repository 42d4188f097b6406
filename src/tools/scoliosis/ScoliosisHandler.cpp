/*
 * Carries a case from picked landmarks to a brace design, taking requests from the event bus and
 * publishing each result back on it. Once the three required landmarks are placed, the scan is
 * aligned through the undo history, its torso estimated and the aligned mesh copied; the analysis
 * reads that copy, the design is built on the analysis, and a scheduler computes the design as a
 * job from a captured input. The flags aligned_, torsoEstimated_, analysisReady_ and design_.valid
 * open these stages in that order. A new pose drops the analysis and design taken on the old one.
 * Shell, pad and export work hangs on the same state.
 */
#include "tools/scoliosis/ScoliosisHandler.h"

#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "torso/brace/LandmarkCamera.h"
#include "mesh/Mesh.h"
#include "mesh/MeshEvents.h"
#include "mesh/SceneEvents.h"
#include "torso/design/BraceTemplates.h"
#include "torso/analysis/SurfaceCurveAnalysis.h"
#include "tools/MeshEditEvents.h"
#include "tools/WorkingMeshExchange.h"
#include "tools/scoliosis/ScoliosisEvents.h"
#include "viewport/InputEvents.h"
#include "workspace/WorkspaceEvents.h"

#include <QString>
#include <QStringList>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkMatrix4x4.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>
#include <vtkTransform.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace fendral::scoliosis {

namespace {

// One RGB row per landmark index, read by showLandmarkMarker. The rows must follow the landmark
// numbering; a row left out would be filled with zeros and give a black marker.
constexpr double kMarkerColours[kTorsoLandmarkCount][3] = {
    {0.95, 0.3, 0.2},  {0.25, 0.55, 0.95}, {0.2, 0.8, 0.95}, {0.9, 0.35, 0.85}, {0.25, 0.85, 0.35},
    {0.55, 0.9, 0.35}, {0.95, 0.65, 0.2},  {0.95, 0.8, 0.3}, {0.6, 0.4, 0.9},   {0.75, 0.55, 0.95},
};

std::string text(const char* key)
{
    return core::Lang::s(key).toStdString();
}

// The landmark's name, read as UTF-8, replaces the lowest numbered placeholder of the translated
// text, so each text used here needs one.
std::string textWithName(const char* key, int landmark)
{
    return core::Lang::s(key).arg(QString::fromUtf8(landmarkName(landmark))).toStdString();
}

// Fixed notation with one decimal and a dot in any locale: 12.34 becomes "12.3" and 7 becomes
// "7.0".
std::string oneDecimal(double value)
{
    return QString::number(value, 'f', 1).toStdString();
}

// The steps in which pads may be placed and the design is edited. "scoliosis_final" is not among
// them, so onStepEntered names it separately where it needs the design, and entering it ends a pad
// placement.
bool isDesignStep(const std::string& key)
{
    return key == "scoliosis_design" || key == "scoliosis_pads" || key == "scoliosis_trimline" ||
           key == "scoliosis_custom";
}

// The size is the diameter of the sphere, in mesh units. The centre is part of the sphere's
// geometry rather than of the actor's position, so a marker is moved by making a new actor.
vtkSmartPointer<vtkActor> makeMarkerActor(const Vec3& point, double size, const double colour[3])
{
    auto sphere = vtkSmartPointer<vtkSphereSource>::New();
    sphere->SetCenter(point.data());
    sphere->SetRadius(size / 2);
    sphere->SetThetaResolution(24);
    sphere->SetPhiResolution(24);
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputConnection(sphere->GetOutputPort());
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetColor(colour[0], colour[1], colour[2]);
    return actor;
}

// Gives 0 for a null or empty surface, so a caller that scales by it needs a fallback of its own.
double boundsDiagonal(vtkPolyData* surface)
{
    return surface && surface->GetNumberOfPoints() > 0 ? surface->GetLength() : 0.0;
}

} // namespace

// The dispatcher is read from deps_ because the parameter has already been moved from. This relies
// on deps_ being declared before jobs_, since members are initialised in the order of their
// declaration.
ScoliosisHandler::ScoliosisHandler(ScoliosisHandlerDeps deps)
    : deps_(std::move(deps))
    , jobs_(deps_.dispatcher)
{
    DesignJobScheduler::Callbacks callbacks;
    // Taken when a job needs its input, so the job works on the design as it stands then; an empty
    // optional means that there is nothing to compute yet.
    callbacks.capture = [this]() { return designJobInput(); };
    // designJobInput stamps the same counter into the job's input. It moves on whenever the mould
    // input surface is dropped or replaced, so a result can be told apart from one for the present
    // surface.
    callbacks.currentRequestId = [this]() { return mouldRequestId_; };
    callbacks.take = [this](DesignJobResult&& result) { takeDesignResult(std::move(result)); };
    callbacks.clear = [this]() { clearDesignResults(); };
    callbacks.busy = [this](bool busy) {
        if (deps_.bus) {
            deps_.bus->publish(ScoliosisDesignBusyEvent{busy});
        }
    };
    // Runs once the design jobs have come to rest. A shell build that waited for the results goes
    // first; its flag is cleared before the call so that a new wait set by buildShell would not be
    // lost.
    callbacks.settled = [this]() {
        if (shellPending_) {
            shellPending_ = false;
            buildShell();
        }
        // Set by autoDesign, so the success message follows a generated design and not every small
        // edit that settles.
        if (!announceDesign_) {
            return;
        }
        announceDesign_ = false;
        if (designResults_.computed()) {
            postStatus(3, true,
                       core::Lang::s("scs_design_generated")
                           .arg(QString::fromStdString(oneDecimal(designResults_.mould.deepestPressure)),
                                QString::fromStdString(oneDecimal(designResults_.mould.widestRelief)))
                           .toStdString());
        } else {
            // The mould's error is itself a text key; the general failure text stands in when it
            // is empty.
            const std::string& key = designResults_.mould.error;
            postStatus(3, false, text(key.empty() ? "scs_design_failed" : key.c_str()));
        }
    };
    designJobs_ = std::make_unique<DesignJobScheduler>(deps_.dispatcher, std::move(callbacks));
}

// The order matters: the subscriptions go first so that no event reaches a handler being taken
// down, then the cancel flags are raised so that running jobs can end early before they are waited
// for.
ScoliosisHandler::~ScoliosisHandler()
{
    subscriptions_.clear();
    cancelRequested_ = true;
    mouldCancelRequested_ = true;
    QObject::disconnect(unitConnection_);
    // jobs_ is declared last: its destructor clears the alive flag and waits for the jobs
    // before the case's records are released.
    if (vtkRenderer* view = renderer()) {
        // The renderer holds its own reference to each actor, so markers not removed here would
        // stay in the view after the handler is gone.
        for (const auto& actor : landmarkActors_) {
            if (actor) {
                view->RemoveActor(actor);
            }
        }
        if (spineActor_) {
            view->RemoveActor(spineActor_);
        }
        if (compareOverlayActor_) {
            view->RemoveActor(compareOverlayActor_);
        }
    }
    removePreviewActors();
}

// Ends any pick in progress; -1 stands for no landmark or pad. A click arriving afterwards is
// dropped by placeLandmark, while what has been placed stays.
void ScoliosisHandler::deactivate()
{
    active_ = false;
    pickingLandmark_ = -1;
    placingPad_ = -1;
}

// Registers the handlers once, as a second round would run each of them twice per event. Without a
// bus the flag stays unset, so a later call can still subscribe.
void ScoliosisHandler::subscribeEvents()
{
    if (subscribed_ || !deps_.bus) {
        return;
    }
    subscribed_ = true;
    followUnitChanges();
    core::EventBus* bus = deps_.bus;
    // Collects each subscription with its bus, so that the destructor can release them together.
    const auto add = [this, bus](std::uint64_t id) { subscriptions_.add(bus, id); };
    add(bus->subscribe<ScoliosisLandmarkPickRequestedEvent>([this](ScoliosisLandmarkPickRequestedEvent& e) {
        activate();
        pickLandmark(e.which);
    }));
    add(bus->subscribe<viewport::ScoliosisPointPickedEvent>([this](viewport::ScoliosisPointPickedEvent& e) {
        // One pick event serves landmarks and pads, and a waiting pad takes the click. That is why
        // pickLandmark clears placingPad_ before it waits for a point.
        if (placingPad_ < 0) {
            placeLandmark(e.position);
        } else {
            placePad(e.position);
        }
    }));
    add(bus->subscribe<ScoliosisClearLandmarksRequestedEvent>([this](ScoliosisClearLandmarksRequestedEvent&) {
        clearLandmarks();
        publishLandmarkState(text("scs_landmarks_cleared"));
    }));
    add(bus->subscribe<ScoliosisAutoLandmarksRequestedEvent>(
        [this](ScoliosisAutoLandmarksRequestedEvent&) { autoLandmarks(); }));
    add(bus->subscribe<ScoliosisAutoCameraEvent>([this](ScoliosisAutoCameraEvent& e) { autoCamera_ = e.enabled; }));
    add(bus->subscribe<ScoliosisAlignRequestedEvent>([this](ScoliosisAlignRequestedEvent&) { align(); }));
    add(bus->subscribe<ScoliosisAlignmentAnsweredEvent>(
        [this](ScoliosisAlignmentAnsweredEvent& e) { answerAlignmentQuestion(e.confirmed); }));
    add(bus->subscribe<ScoliosisAnalyzeRequestedEvent>([this](ScoliosisAnalyzeRequestedEvent&) { runAnalysis(); }));
    // With an analysis at hand only the classification is repeated, as the surface measurement
    // does not depend on the clinical data. With just an estimate the full analysis runs; before
    // that the data is kept for later.
    add(bus->subscribe<ScoliosisClinicalDataChangedEvent>([this](ScoliosisClinicalDataChangedEvent& e) {
        clinical_ = e.clinical;
        if (analysisReady_) {
            refreshClinicalAnalysis();
        } else if (torsoEstimated_) {
            runAnalysis();
        }
    }));
    add(bus->subscribe<ScoliosisAutoDesignRequestedEvent>(
        [this](ScoliosisAutoDesignRequestedEvent& e) { autoDesign(e.templateId); }));
    add(bus->subscribe<ScoliosisDesignEditEvent>(
        [this](ScoliosisDesignEditEvent& e) { onDesignEdited(e.design, e.commit); }));
    add(bus->subscribe<ScoliosisDesignApplyEvent>([this](ScoliosisDesignApplyEvent& e) { onDesignApplied(e.design); }));
    add(bus->subscribe<ScoliosisPreviewOptionsEvent>([this](ScoliosisPreviewOptionsEvent& e) {
        // The mode is held to 0, 1 or 2 whatever the event carries: 5 becomes 2 and -1 becomes 0.
        colorMode_ = std::clamp(e.colorMode, 0, 2);
        showScan_ = e.showScan;
        showFeatures_ = e.showFeatures;
        refreshPreviewColours();
        refreshPreview();
        render();
    }));
    add(bus->subscribe<ScoliosisSectionRequestedEvent>(
        [this](ScoliosisSectionRequestedEvent& e) { publishSection(e.level); }));
    // Steps of other products are ignored, as their keys could otherwise change the state of this
    // case.
    add(bus->subscribe<workspace::WorkflowStepEnteredEvent>([this](workspace::WorkflowStepEnteredEvent& e) {
        if (e.productCode == "Scoliosis") {
            onStepEntered(e.stepKey);
        }
    }));
    // A replaced surface keeps the case and only refreshes what is shown, whereas the loading of a
    // new mesh, handled next, discards the case altogether.
    add(bus->subscribe<tools::DefaultMeshSurfaceReplacedEvent>(
        [this](tools::DefaultMeshSurfaceReplacedEvent&) { onSurfaceReplaced(); }));
    add(bus->subscribe<mesh::DefaultMeshLoadedEvent>([this](mesh::DefaultMeshLoadedEvent&) { onNewScan(); }));
    add(bus->subscribe<workspace::WorkspaceTeardownEvent>(
        [this](workspace::WorkspaceTeardownEvent&) { onTeardown(); }));
    subscribeVisitAndReportEvents();
    add(bus->subscribe<ScoliosisShellBuildRequestedEvent>(
        [this](ScoliosisShellBuildRequestedEvent&) { buildShell(); }));
    // The flag is raised only during a build, so a late request does not leave a cancellation
    // standing for the next one. The mould export below follows the same rule.
    add(bus->subscribe<ScoliosisShellCancelRequestedEvent>([this](ScoliosisShellCancelRequestedEvent&) {
        if (shellRunning_.load()) {
            cancelRequested_ = true;
        }
    }));
    add(bus->subscribe<ScoliosisExportRequestedEvent>([this](ScoliosisExportRequestedEvent& e) { exportStl(e.path); }));
    add(bus->subscribe<ScoliosisMouldExportRequestedEvent>(
        [this](ScoliosisMouldExportRequestedEvent& e) { exportMould(e.path); }));
    add(bus->subscribe<ScoliosisMouldCancelRequestedEvent>([this](ScoliosisMouldCancelRequestedEvent&) {
        if (mouldExportRunning_) {
            mouldCancelRequested_ = true;
        }
    }));
    subscribePadAndTemplateEvents();
}

// ---- accessors ------------------------------------------------------------------------

mesh::Mesh* ScoliosisHandler::defaultMesh() const
{
    // Looked up at each call instead of being kept, because the working mesh can be replaced at
    // any time. The result may be null.
    return tools::findWorkingMesh(deps_.meshModule);
}

vtkPolyData* ScoliosisHandler::defaultPolyData() const
{
    mesh::Mesh* mesh = defaultMesh();
    return mesh ? mesh->polyData.Get() : nullptr;
}

// The copy taken by rebuildTorsoAxis, not the working mesh, which may hold the finished shell by
// then. It is null until an alignment has been made.
vtkPolyData* ScoliosisHandler::alignedSurface() const
{
    return alignedSurface_;
}

// Gives null for an index out of range as well as for a landmark without a marker.
vtkActor* ScoliosisHandler::landmarkActor(int index) const
{
    return index >= 0 && index < kTorsoLandmarkCount ? landmarkActors_[std::size_t(index)].Get() : nullptr;
}

vtkActor* ScoliosisHandler::spineActor() const
{
    return spineActor_;
}

vtkActor* ScoliosisHandler::designPreviewActor() const
{
    return designActor_;
}

// Asked for at each use and possibly null, so each caller checks it before touching the view.
vtkRenderer* ScoliosisHandler::renderer() const
{
    return deps_.renderer ? deps_.renderer() : nullptr;
}

// Draws nothing itself: it asks for a redraw over the bus, and does nothing without one.
void ScoliosisHandler::render()
{
    if (deps_.bus) {
        deps_.bus->publish(mesh::RenderRequestedEvent{});
    }
}

// Here step 1 stands for landmarks and alignment, 2 for the analysis and 3 for the design. The
// message is dropped when there is no bus.
void ScoliosisHandler::postStatus(int step, bool ok, const std::string& message)
{
    if (deps_.bus) {
        deps_.bus->publish(ScoliosisStepStatusEvent{step, ok, message});
    }
}

// ---- frame reactions ------------------------------------------------------------------

void ScoliosisHandler::onStepEntered(const std::string& stepKey)
{
    // Also marks the workflow as entered: onSurfaceReplaced ignores surfaces while this is empty,
    // and onTeardown empties it again.
    currentStep_ = stepKey;
    // A pick belongs to the step it was started in. Left waiting, it would turn a click in another
    // step into a landmark.
    if (stepKey != "spine_alignment") {
        pickingLandmark_ = -1;
    }
    if (!isDesignStep(stepKey)) {
        placingPad_ = -1;
    }
    if (stepKey == "import") {
        publishMeshInfo();
    }
    // The analysis is made on entry only when an estimate exists without one, so returning to the
    // step does not repeat it.
    if (stepKey == "scoliosis_analysis" && torsoEstimated_ && !analysisReady_) {
        runAnalysis();
    }
    if (isDesignStep(stepKey) || stepKey == "scoliosis_final") {
        publishTemplateList();
        // A design with results only needs its checks published, and one without results is
        // computed again. Without a design a standard template is taken if the torso is known;
        // otherwise the checks alone tell what the case still lacks.
        if (design_.valid) {
            if (designResults_.computed()) {
                publishValidation();
            } else {
                designJobs_->designChanged();
            }
        } else if (torsoEstimated_) {
            // Works even if the analysis step was skipped, because autoDesign runs a missing
            // analysis first.
            autoDesign("rigo_cheneau");
        } else {
            publishValidation();
        }
    }
    refreshPreview();
    render();
}

void ScoliosisHandler::onSurfaceReplaced()
{
    // Before a workflow step is entered there is no case on show, so nothing has to follow the
    // surface.
    if (currentStep_.empty()) {
        return;
    }
    // A surface that is not the one the case's pose was taken on (an import, a repair)
    // leaves the cached scan frame stale; the cache key (surface and its modification time)
    // already catches that on the next pick.
    publishMeshInfo();
    refreshPreview();
    if (shellSurface_) {
        // An undo or redo of the shell: the export state follows the surface.
        publishValidation();
    }
    render();
}

void ScoliosisHandler::onNewScan()
{
    // Everything of the case was taken on the previous scan: its landmarks, pose, estimate,
    // analysis, design, shell and the visit shown over it.
    closeComparison();
    // Empties the landmarks, the pose flags and everything derived from them, the design included.
    // The measured angles, the shell and the figures of the export are not covered by it and are
    // reset one by one below.
    clearLandmarks();
    pelvicObliquityDeg_ = 0;
    trunkTiltDeg_ = 0;
    trunkTiltCorrected_ = false;
    scanFrameCache_ = ScanFrameCache{};
    // The shell fields must be empty before publishDesignResults at the end, which compares the
    // shell's design with the current one.
    shellSurface_ = nullptr;
    shellCellCount_ = 0;
    shellDesign_ = BraceDesign{};
    shellClosed_ = false;
    shellWall_ = mesh::WallFigures{};
    shellBuiltWall_ = mesh::WallFigures{};
    metrics_.reset();
    exportedPlan_ = ManufacturingPlan{};
    exportedPlanDesign_ = BraceDesign{};
    if (deps_.bus) {
        deps_.bus->publish(ScoliosisCaseClearedEvent{});
    }
    publishMeshInfo();
    publishLandmarkState(std::string());
    publishDesignResults();
}

// Takes over a design without recording a command, unlike onDesignEdited. The baseline for the
// next undo step always moves along; a design equal to the current one starts no job.
void ScoliosisHandler::onDesignApplied(const BraceDesign& design)
{
    lastAppliedDesign_ = design;
    if (design == design_) {
        return;
    }
    design_ = design;
    designJobs_->designChanged();
}

// Separates trying from recording. Each changed design is computed at once, but only a committed
// one becomes an undo step, reaching back to the last recorded design. A value dragged from 10
// over 12 to 15 and then committed gives one step, from 10 to 15.
void ScoliosisHandler::onDesignEdited(const BraceDesign& design, bool commit)
{
    // A running shell build stands on the current design, so the edit is refused. The unchanged
    // design is published again so that listeners can return to it.
    if (shellRunning_) {
        postStatus(3, false, text("scs_shell_already_running"));
        publishDesignResults();
        return;
    }
    if (!(torsoEstimated_ && analysisReady_)) {
        postStatus(3, false, text("scs_complete_align_analysis_first"));
        return;
    }
    if (!(design == design_)) {
        // The flag is set after the copy, whatever the event carried, because designJobInput
        // passes over a design that is not valid.
        design_ = design;
        design_.valid = true;
        designJobs_->designChanged();
    }
    // A commit that changes nothing against the last recorded design adds no empty step to the
    // history.
    if (!commit || design_ == lastAppliedDesign_) {
        return;
    }
    // Copied before the baseline is overwritten, as the command needs both ends of the edit.
    // Without a command manager the edit still stands but cannot be undone.
    const BraceDesign before = lastAppliedDesign_;
    lastAppliedDesign_ = design_;
    if (deps_.commandManager) {
        deps_.commandManager->executeCommand(std::make_unique<ScoliosisDesignCommand>(before, design_, deps_.bus));
    }
}

// Makes a design from a template and passes it on as a committed edit, so one undo takes it back
// as a whole. It refuses while a shell is being built.
void ScoliosisHandler::autoDesign(const std::string& templateId)
{
    if (shellRunning_) {
        postStatus(3, false, text("scs_shell_already_running"));
        return;
    }
    // Tries to supply the missing analysis, then tests again, since runAnalysis can fail or leave
    // an alignment question open.
    if (!analysisReady_) {
        runAnalysis();
    }
    if (!analysisReady_) {
        postStatus(3, false, text("scs_complete_align_analysis_first"));
        return;
    }
    BraceDesign design;
    // A search limited to position 0 tests how the string begins: "user:7" names a clinic
    // template, "rigo_cheneau" a built-in one.
    const bool clinicTemplate = templateId.size() > 4 && templateId.rfind("user:", 0) == 0;
    if (clinicTemplate && !userTemplateDesign(templateId, design)) {
        return;
    }
    if (!clinicTemplate) {
        design = designFromTemplate(templateId, analysis_, clinical_);
    }
    if (!clinicTemplate && design_.valid) {
        // Switching templates keeps what the user chose for the look and the finish.
        design.perforation = design_.perforation;
        design.emboss = design_.emboss;
        design.shell.material = design_.shell.material;
        design.shell.method = design_.shell.method;
        design.appearance = design_.appearance;
    }
    design.valid = true;
    // Set before the edit is handed over, because the settled callback reads it when the job has
    // ended.
    announceDesign_ = true;
    onDesignEdited(design, true);
}

// ---- design job -----------------------------------------------------------------------

std::optional<DesignJobInput> ScoliosisHandler::designJobInput() const
{
    // Each of these is needed by the computation; if one is missing no job input is made. The
    // analysis flag matters on its own, since a new estimate withdraws it while the design stays.
    if (!design_.valid || !alignedSurface_ || !mouldInputSurface_ || !torsoEstimated_ || !analysisReady_) {
        return std::nullopt;
    }
    DesignJobInput in;
    // The job gets the surface set aside for it. rebuildTorsoAxis makes a new one instead of
    // editing this, so the geometry handed to a job does not change under it.
    in.scan = mouldInputSurface_;
    in.scanNormals = surfaceNormals_;
    in.torso = torso_;
    in.analysis = analysis_;
    in.design = design_;
    in.axis = torsoAxis_;
    in.requestId = mouldRequestId_;
    in.correctedScans = correctedScans_;
    return in;
}

// A result can arrive after the case was cleared or the pose reset; it is then dropped, as there
// is no design left for it to describe.
void ScoliosisHandler::takeDesignResult(DesignJobResult&& result)
{
    if (!design_.valid || !alignedSurface_) {
        return;
    }
    designResults_.take(std::move(result));
    if (deps_.bus) {
        deps_.bus->publish(ScoliosisManufacturingPlanEvent{designResults_.plan});
    }
    // A failed result is still stored and published below, so listeners see that the mould is
    // missing instead of keeping the earlier figures.
    if (!designResults_.computed()) {
        const std::string& key = designResults_.mould.error;
        postStatus(3, false, text(key.empty() ? "scs_design_failed" : key.c_str()));
    }
    publishDesignResults();
}

// Drops the computed figures but keeps the design itself, so that it can be computed again on a
// changed torso.
void ScoliosisHandler::clearDesignResults()
{
    designResults_.clear();
    publishDesignResults();
}

// The common way out for every change of the design or its results: preview, design event, map,
// section and checks are refreshed together so that they describe one state.
void ScoliosisHandler::publishDesignResults()
{
    dropExportedPlanOfOtherDesign();
    rebuildPreviewActors();
    if (deps_.bus) {
        ScoliosisDesignChangedEvent changed;
        changed.design = design_;
        changed.padHeights = designResults_.padHeights;
        changed.strapHeights = designResults_.strapHeights;
        changed.deepestPressureMm = designResults_.mould.deepestPressure;
        changed.widestReliefMm = designResults_.mould.widestRelief;
        changed.holeCount = designResults_.features.holeCount;
        changed.slotCount = designResults_.features.slotCount;
        changed.openAreaFraction = designResults_.openAreaFraction();
        changed.mouldOk = designResults_.computed();
        // The shell is stale only if the working mesh really is the shell and was built from
        // another design; with the scan as working mesh nothing is reported stale.
        changed.shellStale = workingMeshIsShell() && !(shellDesign_ == design_);
        deps_.bus->publish(changed);
        // Without results an empty map is sent instead of a null pointer, so that listeners clear
        // their view and need no test for null.
        deps_.bus->publish(ScoliosisMapDataEvent{designResults_.mapData ? designResults_.mapData
                                                                        : std::make_shared<const BraceMapData>()});
    }
    publishSection(sectionLevel_);
    publishValidation();
    render();
}

void ScoliosisHandler::publishValidation()
{
    if (!deps_.bus) {
        return;
    }
    const ValidationReport report = exportValidation();
    deps_.bus->publish(ScoliosisValidationEvent{report.checks, report.stlExportBlocked, report.mouldExportBlocked});
}

// The shell job is stopped before the actors go. The subscriptions stay, and the empty step makes
// later surface changes pass without effect until a step is entered again.
void ScoliosisHandler::onTeardown()
{
    stopShellJob();
    clearVisuals();
    currentStep_.clear();
}

// ---- landmarks ------------------------------------------------------------------------

const ScanFrame& ScoliosisHandler::scanFrame()
{
    // Estimates the frame once per state of the surface and keeps it. The reference returned
    // points into the cache, so a later call after a change of mesh overwrites what it shows.
    // Without a mesh an empty frame is returned.
    vtkPolyData* surface = defaultPolyData();
    if (!surface) {
        scanFrameCache_ = ScanFrameCache{};
        return scanFrameCache_.frame;
    }
    // The address alone is not enough as a key: a mesh edited in place keeps its address but
    // reports a later modification time.
    const std::uint64_t modified = surface->GetMTime();
    if (scanFrameCache_.surface != surface || scanFrameCache_.modified != modified) {
        scanFrameCache_.frame = estimateScanFrame(surface);
        scanFrameCache_.surface = surface;
        scanFrameCache_.modified = modified;
    }
    return scanFrameCache_.frame;
}

// Makes the handler wait for a click on the given landmark. An index out of range is not an error
// but ends the picking and tells the listeners that no landmark is active.
void ScoliosisHandler::pickLandmark(int index, const std::string& prefix)
{
    if (index < 0 || index >= kTorsoLandmarkCount) {
        pickingLandmark_ = -1;
        if (deps_.bus) {
            deps_.bus->publish(ScoliosisActiveLandmarkEvent{-1});
        }
        return;
    }
    if (!defaultPolyData()) {
        publishLandmarkState(text("scs_import_scan_first"));
        return;
    }
    // A pad still waiting would take the click meant for this landmark.
    placingPad_ = -1;
    pickingLandmark_ = index;
    if (autoCamera_) {
        aimCameraAtLandmark(index);
    }
    if (deps_.bus) {
        deps_.bus->publish(ScoliosisActiveLandmarkEvent{index});
    }
    const std::string prompt = textWithName("scs_pick_landmark_prompt", index);
    // The prefix carries the outcome of the previous step, which the new prompt would otherwise
    // replace on the screen before it is read.
    publishLandmarkState(prefix.empty() ? prompt : prefix + " " + prompt);
}

// Stores the clicked point and decides what follows. Before the alignment it asks for the next
// required point or aligns; afterwards it aligns again if the body's frame has moved, or else only
// renews the estimate.
void ScoliosisHandler::placeLandmark(const Vec3& point)
{
    if (pickingLandmark_ < 0) {
        return;
    }
    const int i = pickingLandmark_;
    // One request takes one click. The mode ends before the follow-up work, because pickLandmark
    // may switch it on again for the next point.
    pickingLandmark_ = -1;
    landmarks_.placed[std::size_t(i)] = true;
    landmarks_.points[std::size_t(i)] = point;
    std::string message = textWithName("scs_landmark_placed", i);
    vtkPolyData* surface = defaultPolyData();
    if (surface) {
        const ScanFrame& sf = scanFrame();
        // An implausible point is kept and only adds a warning to the message.
        if (i == c7 && !sf.acceptsC7(point)) {
            message += " " + text("scs_c7_implausible");
        }
        const TorsoFrame f = buildTorsoFrame(surface, sf, landmarks_, 2);
        // Runs before the markers are redrawn, so that they show the landmarks as the side check
        // leaves them.
        if (!fixLandmarkSides(f, landmarks_).empty()) {
            message += " " + text("scs_landmark_side_fixed");
        }
        if (i == c7 && f.stage >= 2 && !aligned_) {
            message += " " + text("scs_stage_c7");
        }
    }
    refreshLandmarkMarkers();
    if (deps_.bus) {
        deps_.bus->publish(ScoliosisLandmarkPlacedEvent{i});
    }
    if (!aligned_) {
        // Until the alignment is made, an estimate would rest on points that have just changed.
        torsoEstimated_ = false;
        if (landmarks_.hasRequired()) {
            if (deps_.bus) {
                deps_.bus->publish(ScoliosisActiveLandmarkEvent{-1});
            }
            align();
            return;
        }
        // Asks for the first gap in this fixed order, whatever was clicked before: with c7 and
        // asisR placed, asisL comes next. The message about the placed point goes along as the
        // prefix.
        for (const int next : {int(c7), int(asisL), int(asisR)}) {
            if (!landmarks_.placed[std::size_t(next)]) {
                pickLandmark(next, message);
                break;
            }
        }
        render();
        return;
    }
    if (deps_.bus) {
        deps_.bus->publish(ScoliosisActiveLandmarkEvent{-1});
    }
    publishLandmarkState(message);
    if (!surface) {
        return;
    }
    // Landmarks numbered up to pubis can move the frame, which makes the order of the enumeration
    // matter here. Later ones go straight to the new estimate.
    if (i <= pubis) {
        const TorsoFrame g = buildTorsoFrame(surface, scanFrame(), landmarks_, 4);
        if (g.stage >= 3) {
            // On an aligned body the frame's axes match the world's, so each of these is the
            // cosine of one axis's deviation, and the smallest belongs to the worst axis. A value
            // of 0.9998 is about 1.1 degrees and leads to a new alignment. The clamp keeps a
            // rounded 1.0000001 from giving NaN.
            const double m = std::min({g.xAxis[0], g.yAxis[1], g.zAxis[2]});
            const double angle = std::acos(std::clamp(m, -1.0, 1.0)) * kDegPerRad;
            // How far the frame's origin has moved from the world's origin, in mesh units; above 2
            // the body is aligned again even if its axes still fit.
            const double d =
                std::sqrt(g.origin[0] * g.origin[0] + g.origin[1] * g.origin[1] + g.origin[2] * g.origin[2]);
            if (angle > 0.5 || d > 2) {
                align();
                return;
            }
        }
    }
    // Read before autoLandmarks, which clears analysisReady_; afterwards it would no longer show
    // that an analysis has to be renewed.
    const bool hadAnalysis = analysisReady_;
    autoLandmarks();
    if (torsoEstimated_ && hadAnalysis) {
        runAnalysis();
    }
    // The design stands on the torso just moved: it is computed again from the new one.
    if (design_.valid) {
        designJobs_->designChanged();
    }
}

void ScoliosisHandler::publishLandmarkState(const std::string& message)
{
    if (!deps_.bus) {
        return;
    }
    ScoliosisLandmarkStateEvent e;
    e.placed.assign(landmarks_.placed.begin(), landmarks_.placed.end());
    // Ready means that an alignment could be started now, so placed points without a mesh do not
    // count.
    e.ready = landmarks_.hasRequired() && defaultPolyData() != nullptr;
    e.aligned = aligned_;
    e.estimated = torsoEstimated_;
    e.message = message;
    deps_.bus->publish(e);
}

// Moves the view to the landmark about to be picked. It does nothing without a camera, a mesh or a
// valid scan frame, so the picking goes on with the view as it is.
void ScoliosisHandler::aimCameraAtLandmark(int index)
{
    vtkRenderer* view = renderer();
    vtkCamera* camera = view ? view->GetActiveCamera() : nullptr;
    vtkPolyData* surface = defaultPolyData();
    if (!camera || !surface || index < 0 || index >= kTorsoLandmarkCount) {
        return;
    }
    const ScanFrame& sf = scanFrame();
    if (!sf.valid) {
        return;
    }
    const TorsoFrame f = buildTorsoFrame(surface, sf, landmarks_, 4);
    double position[3];
    double focal[3];
    camera->GetPosition(position);
    camera->GetFocalPoint(focal);
    // The vector from the focal point to the camera, the side the user is looking from at present,
    // is handed to the pose calculation together with the distance.
    const Vec3 current{position[0] - focal[0], position[1] - focal[1], position[2] - focal[2]};
    // The distance is kept to at least 1, so a camera sitting on its focal point still yields a
    // usable pose.
    const geometry::scoliosis::CameraPose pose =
        geometry::scoliosis::landmarkCameraPose(f, sf, index, std::max(camera->GetDistance(), 1.0), current);
    camera->SetFocalPoint(pose.focalPoint.data());
    camera->SetPosition(pose.position.data());
    camera->SetViewUp(pose.viewUp.data());
    // The view-up vector must be square to the new direction, and the clipping range must be set
    // after the move, or parts of the body could be cut away.
    camera->OrthogonalizeViewUp();
    view->ResetCameraClippingRange();
    render();
}

void ScoliosisHandler::showLandmarkMarker(int index, const Vec3& point)
{
    vtkRenderer* view = renderer();
    if (index < 0 || index >= kTorsoLandmarkCount || !view) {
        return;
    }
    // A reference into the slot, so the new actor replaces the old one there. The old one leaves
    // the renderer first, or both spheres would be shown.
    auto& actor = landmarkActors_[std::size_t(index)];
    if (actor) {
        view->RemoveActor(actor);
    }
    // The aligned scan sets the scale if there is one, so the markers do not change size with the
    // working mesh.
    double diagonal = boundsDiagonal(alignedSurface_ ? alignedSurface_.Get() : defaultPolyData());
    // Two percent of the diagonal: a body of 800 gives a sphere 16 across. Without a usable
    // diagonal a fixed 6 is taken.
    const double size = diagonal > 1e-6 ? 0.02 * diagonal : 6.0;
    actor = makeMarkerActor(point, size, kMarkerColours[index]);
    view->AddActor(actor);
    refreshPreview();
}

// Brings the markers in line with landmarks_ in both directions. Points no longer placed lose
// their marker, which restorePose needs when an earlier pose had fewer of them.
void ScoliosisHandler::refreshLandmarkMarkers()
{
    for (int i = 0; i < kTorsoLandmarkCount; ++i) {
        if (landmarks_.placed[std::size_t(i)]) {
            showLandmarkMarker(i, landmarks_.points[std::size_t(i)]);
            continue;
        }
        auto& actor = landmarkActors_[std::size_t(i)];
        if (actor && renderer()) {
            renderer()->RemoveActor(actor);
        }
        actor = nullptr;
    }
}

// Each slot is emptied even without a renderer, so no actor is held beyond this call.
void ScoliosisHandler::removeLandmarkMarkers()
{
    vtkRenderer* view = renderer();
    for (auto& actor : landmarkActors_) {
        if (actor && view) {
            view->RemoveActor(actor);
        }
        actor = nullptr;
    }
}

// Returns the case to the state before the first pick. The landmark state itself is not published
// here; the callers do that with their own message.
void ScoliosisHandler::clearLandmarks()
{
    removeLandmarkMarkers();
    landmarks_ = UserLandmarks{};
    torso_ = TorsoLandmarks{};
    aligned_ = false;
    torsoEstimated_ = false;
    confirmedDoubts_ = AlignmentDoubts{};
    pendingAlignment_ = PendingAlignment{};
    pickingLandmark_ = -1;
    placingPad_ = -1;
    resetDerivedResults();
    refreshSpineLine();
    if (deps_.bus) {
        deps_.bus->publish(ScoliosisActiveLandmarkEvent{-1});
    }
    render();
}

// ---- alignment ------------------------------------------------------------------------

void ScoliosisHandler::resetDerivedResults()
{
    // Drops what was computed from the pose, the design included, but leaves landmarks and pose
    // flags alone. align and restorePose therefore call it first and set the new pose afterwards.
    alignedSurface_ = nullptr;
    mouldInputSurface_ = nullptr;
    // Marks the results of jobs still running on the old surface as out of date.
    ++mouldRequestId_;
    torsoAxis_ = TorsoAxis{};
    surfaceNormals_ = nullptr;
    surfaceCurves_ = CurveAnalysis{};
    analysis_ = CurveAnalysis{};
    indication_ = BraceIndication{};
    analysisReady_ = false;
    design_ = BraceDesign{};
    // The undo baseline is emptied with the design, or the next recorded edit would reach back to
    // a design made for another pose.
    lastAppliedDesign_ = BraceDesign{};
    designResults_.clear();
    rebuildPreviewActors();
}

// Everything an undo needs to bring back a pose. A field added here must also be set in
// restorePose and in align. Analysis and design are not part of it.
ScoliosisPoseState ScoliosisHandler::poseState() const
{
    ScoliosisPoseState pose;
    pose.landmarks = landmarks_;
    pose.torso = torso_;
    pose.aligned = aligned_;
    pose.torsoEstimated = torsoEstimated_;
    pose.pelvicObliquityDeg = pelvicObliquityDeg_;
    pose.trunkTiltDeg = trunkTiltDeg_;
    pose.trunkTiltCorrected = trunkTiltCorrected_;
    pose.confirmedDoubts = confirmedDoubts_;
    return pose;
}

// Replaces the working mesh through the undo history. True means that the command was recorded, so
// callers may change their own state only then. The two poses are optional and matter only
// together.
bool ScoliosisHandler::executeMeshCommand(vtkSmartPointer<vtkPolyData> polyData, const std::string& name,
                                          vtkSmartPointer<vtkTransform> transform, const ScoliosisPoseState* before,
                                          const ScoliosisPoseState* after)
{
    if (!deps_.commandManager) {
        return false;
    }
    auto command = std::make_unique<ScoliosisMeshCommand>(deps_.meshModule, deps_.sceneView, deps_.follower,
                                                          std::move(polyData), std::move(transform), name, deps_.bus);
    if (before && after) {
        // The command stays in the history and can outlive this handler. The weak flag is tested
        // before `this` is used, so an undo after the handler's end leaves the pose alone.
        std::weak_ptr<std::atomic_bool> alive = jobs_.alive();
        command->setPoseStates(*before, *after, [this, alive](const ScoliosisPoseState& pose) {
            const std::shared_ptr<std::atomic_bool> living = alive.lock();
            if (living && living->load()) {
                restorePose(pose);
            }
        });
    }
    // Kept only to compare addresses once ownership has passed to the history; it must not be
    // dereferenced, as a refused command may already be gone.
    const core::ICommand* issued = command.get();
    core::CommandManager& history = *deps_.commandManager;
    if (!history.executeCommand(std::move(command))) {
        return false;
    }
    // A command that ran without being recorded (no working mesh) changed nothing.
    return !history.undoStack().empty() && history.undoStack().back().get() == issued;
}

// Computes the alignment, asks back if it looks doubtful, and applies it only once the history has
// recorded it. The confirmed argument is true when answerAlignmentQuestion calls again after a
// yes. Each earlier exit leaves the pose as it was.
void ScoliosisHandler::align(bool confirmed)
{
    vtkPolyData* surface = defaultPolyData();
    if (!surface) {
        publishLandmarkState(text("scs_import_scan_first"));
        return;
    }
    if (!landmarks_.hasRequired()) {
        publishLandmarkState(text("scs_align_needs_triplet"));
        return;
    }
    const TorsoAlignment alignment = computeTorsoAlignment(surface, scanFrame(), landmarks_);
    if (!alignment.ok) {
        publishLandmarkState(text("scs_align_frame_failed"));
        if (deps_.bus) {
            deps_.bus->publish(ScoliosisAlignedEvent{false, 0, 0, text("scs_align_frame_failed_short")});
        }
        return;
    }
    if (!alignment.alignedMesh) {
        publishLandmarkState(text("scs_align_transform_failed"));
        return;
    }
    const AlignmentDoubts doubts = alignmentDoubts(alignment);
    const std::string doubtText = doubts.any() ? alignmentDoubtText(doubts) : std::string();
    if (doubts.any() && !confirmed) {
        // Nothing is applied: the person decides whether these landmarks are to be trusted.
        pendingAlignment_ = PendingAlignment{true, landmarks_, surface, surface->GetMTime(), doubtText};
        const std::string waiting =
            core::Lang::s("scs_align_doubt_waiting").arg(QString::fromStdString(doubtText)).toStdString();
        publishLandmarkState(waiting);
        postStatus(1, false, waiting);
        if (deps_.bus) {
            deps_.bus->publish(ScoliosisAlignmentQuestionEvent{
                core::Lang::s("scs_align_doubt_question").arg(QString::fromStdString(doubtText)).toStdString()});
        }
        return;
    }
    // An alignment that goes ahead settles any question still open, so a late answer finds nothing
    // waiting.
    pendingAlignment_ = PendingAlignment{};
    auto matrix = vtkSmartPointer<vtkMatrix4x4>::New();
    // The sixteen values are read row by row, so the alignment's matrix has to be stored in that
    // order.
    matrix->DeepCopy(alignment.matrix.data());
    auto transform = vtkSmartPointer<vtkTransform>::New();
    transform->Identity();
    transform->Concatenate(matrix);

    // The pose after the alignment is known before the history is asked, so a refusal
    // leaves every landmark, estimate and derived result as it was.
    const ScoliosisPoseState before = poseState();
    ScoliosisPoseState after;
    after.landmarks = alignment.landmarks;
    // Estimated on the aligned mesh with the landmarks that belong to it; mixing the two frames
    // would place the torso points beside the body.
    after.torso = estimateTorsoLandmarks(alignment.alignedMesh, alignment.landmarks);
    after.aligned = true;
    after.torsoEstimated = after.torso.valid;
    after.pelvicObliquityDeg = alignment.frame.pelvicObliquityDeg;
    after.trunkTiltDeg = alignment.trunkTiltDeg;
    after.trunkTiltCorrected = alignment.tiltCorrected;
    // Noted before aligned_ is set below; it decides on the kept doubts and on whether the camera
    // is moved.
    const bool wasAligned = aligned_;
    // A later alignment of the corrected body still stands on that correction.
    after.confirmedDoubts = doubts.any() ? doubts : (wasAligned ? confirmedDoubts_ : AlignmentDoubts{});
    vtkSmartPointer<vtkPolyData> alignedMesh = alignment.alignedMesh;
    if (!executeMeshCommand(alignedMesh, "ScoliosisAlignCommand", transform, &before, &after)) {
        publishLandmarkState(text("scs_align_history_busy"));
        postStatus(1, false, text("scs_align_history_busy"));
        return;
    }
    // The old results go only after the history has accepted the command, and before the new pose
    // is written.
    resetDerivedResults();
    landmarks_ = after.landmarks;
    torso_ = after.torso;
    aligned_ = true;
    torsoEstimated_ = after.torsoEstimated;
    pelvicObliquityDeg_ = after.pelvicObliquityDeg;
    trunkTiltDeg_ = after.trunkTiltDeg;
    trunkTiltCorrected_ = after.trunkTiltCorrected;
    confirmedDoubts_ = after.confirmedDoubts;
    refreshLandmarkMarkers();

    vtkRenderer* view = renderer();
    // Only the first alignment turns the view; later ones leave the camera where the user put it.
    if (!wasAligned && view && view->GetActiveCamera()) {
        double b[6];
        alignedMesh->GetBounds(b);
        const double centre[3] = {(b[0] + b[1]) / 2, (b[2] + b[3]) / 2, (b[4] + b[5]) / 2};
        // The camera stands on the positive Y side with Z up, at 1.6 times the diagonal: 800 gives
        // a distance of 1280. At least 1 is kept for an empty mesh.
        const double diagonal = boundsDiagonal(alignedMesh) * 1.6;
        vtkCamera* camera = view->GetActiveCamera();
        camera->SetPosition(centre[0], centre[1] + std::max(diagonal, 1.0), centre[2]);
        camera->SetFocalPoint(centre);
        camera->SetViewUp(0, 0, 1);
        view->ResetCameraClippingRange();
    }
    // Copies the working mesh, so it has to follow the command that put the aligned mesh there,
    // and torsoEstimated_ has to be current because it decides whether an axis is built.
    rebuildTorsoAxis();
    refreshSpineLine();
    render();

    const std::string message = alignmentMessage(alignment.reorientation);
    if (deps_.bus) {
        deps_.bus->publish(
            ScoliosisAlignedEvent{true, pelvicObliquityDeg_, trunkTiltDeg_, message, trunkTiltCorrected_});
    }
    // The alignment counts as done even when the estimate failed; the landmark text tells the two
    // cases apart, while the step status reports success.
    publishLandmarkState(text(torsoEstimated_ ? "scs_aligned_estimated" : "scs_aligned_estimate_failed"));
    postStatus(1, true, message);
}

// Says what the alignment did: a turn upright is named, and the trunk's lean is called
// corrected only when the scan was turned by it.
std::string ScoliosisHandler::alignmentMessage(ScanReorientation reorientation) const
{
    // Reads the stored angles and the correction flag, so it has to be called after align has
    // written them. A turn of the whole scan is put in front of this sentence.
    QString message = core::Lang::s(trunkTiltCorrected_ ? "scs_align_done" : "scs_align_done_tilt_kept")
                          .arg(QString::fromStdString(oneDecimal(pelvicObliquityDeg_)),
                               QString::fromStdString(oneDecimal(trunkTiltDeg_)));
    if (reorientation == ScanReorientation::upsideDown) {
        message = core::Lang::s("scs_align_turned_upside_down") + QLatin1Char(' ') + message;
    } else if (reorientation == ScanReorientation::lying) {
        message = core::Lang::s("scs_align_turned_lying") + QLatin1Char(' ') + message;
    }
    return message.toStdString();
}

void ScoliosisHandler::answerAlignmentQuestion(bool confirmed)
{
    if (!pendingAlignment_.waiting) {
        return;
    }
    // Copied and cleared before anything else, so each question takes one answer and a second one
    // has no effect.
    const PendingAlignment asked = pendingAlignment_;
    pendingAlignment_ = PendingAlignment{};
    vtkPolyData* surface = defaultPolyData();
    // An answer about other landmarks or another surface is no answer to the alignment now due.
    const bool stillAsked = surface && surface == asked.surface && surface->GetMTime() == asked.modified &&
                            landmarks_.placed == asked.landmarks.placed && landmarks_.points == asked.landmarks.points;
    if (!stillAsked) {
        return;
    }
    if (confirmed) {
        align(true);
        return;
    }
    // The landmarks stay placed and the scan stays as it was, so the user can correct a point and
    // align again.
    const std::string declined =
        core::Lang::s("scs_align_doubt_declined").arg(QString::fromStdString(asked.doubts)).toStdString();
    publishLandmarkState(declined);
    postStatus(1, false, declined);
}

// The doubts of an alignment with their measured figures, in the interface language.
std::string ScoliosisHandler::alignmentDoubtText(const AlignmentDoubts& doubts)
{
    QStringList parts;
    if (doubts.upsideDown) {
        parts << core::Lang::s("scs_align_doubt_upside_down");
    }
    if (doubts.lying) {
        parts << core::Lang::s("scs_align_doubt_lying");
    }
    if (doubts.obliquity) {
        // The measured figure is followed by the limit it exceeded, so the reader can judge how
        // far off it is. The tilt below is written the same way.
        parts << core::Lang::s("scs_align_doubt_obliquity")
                     .arg(QString::fromStdString(oneDecimal(doubts.pelvicObliquityDeg)),
                          QString::fromStdString(oneDecimal(kPlausiblePelvicObliquityDeg)));
    }
    if (doubts.tilt) {
        parts << core::Lang::s("scs_align_doubt_tilt")
                     .arg(QString::fromStdString(oneDecimal(doubts.trunkTiltDeg)),
                          QString::fromStdString(oneDecimal(kPlausibleTrunkTiltDeg)));
    }
    return parts.join(QStringLiteral("; ")).toStdString();
}

// Empty when no doubtful alignment was confirmed, so callers can use the text itself as the test.
std::string ScoliosisHandler::confirmedCorrection() const
{
    return confirmedDoubts_.any() ? alignmentDoubtText(confirmedDoubts_) : std::string();
}

// Puts back a pose on behalf of a mesh command. The working mesh must already be the one of that
// pose, because rebuildTorsoAxis copies it. The analysis does not come back and has to be run
// again.
void ScoliosisHandler::restorePose(const ScoliosisPoseState& pose)
{
    resetDerivedResults();
    landmarks_ = pose.landmarks;
    torso_ = pose.torso;
    aligned_ = pose.aligned;
    torsoEstimated_ = pose.torsoEstimated;
    pelvicObliquityDeg_ = pose.pelvicObliquityDeg;
    trunkTiltDeg_ = pose.trunkTiltDeg;
    trunkTiltCorrected_ = pose.trunkTiltCorrected;
    confirmedDoubts_ = pose.confirmedDoubts;
    pendingAlignment_ = PendingAlignment{};
    pickingLandmark_ = -1;
    // An unaligned pose keeps no aligned copy; the reset above has already removed it.
    if (aligned_) {
        rebuildTorsoAxis();
    }
    refreshLandmarkMarkers();
    refreshSpineLine();
    render();
    if (deps_.bus) {
        deps_.bus->publish(ScoliosisActiveLandmarkEvent{-1});
        if (aligned_) {
            deps_.bus->publish(
                ScoliosisAlignedEvent{true, pelvicObliquityDeg_, trunkTiltDeg_, std::string(), trunkTiltCorrected_});
        }
    }
    publishLandmarkState(std::string());
}

// ---- estimate and analysis ------------------------------------------------------------

void ScoliosisHandler::autoLandmarks()
{
    vtkPolyData* surface = defaultPolyData();
    if (!surface) {
        publishLandmarkState(text("scs_import_scan_first"));
        return;
    }
    if (!landmarks_.hasRequired()) {
        // Says which of the three points are missing and starts picking the first of them.
        QStringList missing;
        int first = -1;
        for (const int required : {int(c7), int(asisL), int(asisR)}) {
            if (!landmarks_.placed[std::size_t(required)]) {
                missing << QString::fromUtf8(landmarkName(required));
                // Keeps the first gap while the loop goes on collecting the names of the others
                // for the message.
                first = first < 0 ? required : first;
            }
        }
        const std::string needs =
            core::Lang::s("scs_estimate_needs_points").arg(missing.join(QStringLiteral(", "))).toStdString();
        postStatus(1, false, needs);
        activate();
        pickLandmark(first, needs);
        return;
    }
    // align makes the estimate itself, so nothing is left to do here whether it succeeds or asks
    // back.
    if (!aligned_) {
        align();
        return;
    }
    // The aligned copy is preferred because the working mesh may hold the shell by now, and an
    // estimate on that would describe the brace and not the body.
    torso_ = estimateTorsoLandmarks(alignedSurface_ ? alignedSurface_.Get() : surface, landmarks_);
    torsoEstimated_ = torso_.valid;
    // The old analysis was made on the former torso points; whoever still needs one runs it after
    // this call.
    analysisReady_ = false;
    if (torsoEstimated_) {
        rebuildTorsoAxis();
    }
    // The design's results describe the torso before this estimate.
    if (design_.valid) {
        // The design stays and only its figures go; placeLandmark or the next entry into a design
        // step has them computed again.
        clearDesignResults();
    }
    refreshSpineLine();
    render();
    if (torsoEstimated_) {
        publishLandmarkState(text("scs_landmark_set_ready"));
        postStatus(1, true, text("scs_landmark_estimate_done"));
    } else {
        publishLandmarkState(text("scs_landmark_estimate_failed_short"));
        postStatus(1, false, text("scs_landmark_estimate_failed"));
    }
}

// Takes fresh copies of the working mesh as the base for analysis and design. It must run while
// that mesh is the aligned scan.
void ScoliosisHandler::rebuildTorsoAxis()
{
    vtkPolyData* surface = defaultPolyData();
    if (!surface) {
        return;
    }
    // Deep copies, so later edits of the working mesh do not reach them. The second one is set
    // aside for the design jobs, so that a job and the code here do not share one VTK object.
    alignedSurface_ = vtkSmartPointer<vtkPolyData>::New();
    alignedSurface_->DeepCopy(surface);
    mouldInputSurface_ = vtkSmartPointer<vtkPolyData>::New();
    mouldInputSurface_->DeepCopy(alignedSurface_);
    ++mouldRequestId_;
    if (torsoEstimated_) {
        torsoAxis_ = buildTorsoAxis(alignedSurface_, torso_, 10);
        // Held as shared constant data, so a job can keep the normals without copying them even
        // after this handler has moved on to new ones.
        surfaceNormals_ = std::make_shared<const std::vector<Vec3>>(outwardNormals(alignedSurface_, torsoAxis_));
    } else {
        torsoAxis_ = TorsoAxis{};
        surfaceNormals_ = nullptr;
    }
}

void ScoliosisHandler::refreshSpineLine()
{
    vtkRenderer* view = renderer();
    if (!view) {
        return;
    }
    // The old line goes first in every case, so a call after the estimate was lost simply leaves
    // none.
    if (spineActor_) {
        view->RemoveActor(spineActor_);
        spineActor_ = nullptr;
    }
    if (!torsoEstimated_) {
        return;
    }
    vtkSmartPointer<vtkPolyData> line = polylinePolyData(spineDisplayPoints(torso_), false);
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(line);
    spineActor_ = vtkSmartPointer<vtkActor>::New();
    spineActor_->SetMapper(mapper);
    spineActor_->GetProperty()->SetColor(0.95, 0.85, 0.2);
    spineActor_->GetProperty()->SetLineWidth(3);
    view->AddActor(spineActor_);
    refreshPreview();
}

void ScoliosisHandler::clearVisuals()
{
    removeLandmarkMarkers();
    removePreviewActors();
    if (vtkRenderer* view = renderer(); view && spineActor_) {
        view->RemoveActor(spineActor_);
    }
    spineActor_ = nullptr;
    // The working mesh is left visible whatever the preview had set, as nothing else would be
    // shown in its place.
    if (mesh::Mesh* mesh = defaultMesh(); mesh && mesh->actor) {
        mesh->actor->SetVisibility(true);
    }
}

void ScoliosisHandler::runAnalysis()
{
    if (!torsoEstimated_) {
        // Tries to reach an estimate from the placed landmarks. This can set off an alignment that
        // fails or waits for an answer, hence the second test before giving up.
        if (landmarks_.hasRequired() && defaultPolyData()) {
            autoLandmarks();
        }
        if (!torsoEstimated_) {
            postStatus(2, false, text("scs_analysis_align_first"));
            return;
        }
    }
    if (!alignedSurface_) {
        rebuildTorsoAxis();
    }
    // The measured curves are kept apart from the classified ones, so that changed clinical data
    // can be applied to them again without measuring the surface anew.
    surfaceCurves_ = analyseSurface(alignedSurface_, torso_);
    analysisReady_ = surfaceCurves_.valid;
    refreshClinicalAnalysis();
    refreshSpineLine();
    render();
}

void ScoliosisHandler::refreshClinicalAnalysis()
{
    if (!analysisReady_) {
        return;
    }
    // Classifies the measured curves with the clinical data, then derives the indication from that
    // result, so the order of the two is fixed. Both start from surfaceCurves_, which keeps
    // repeated calls from adding up.
    analysis_ = classify(surfaceCurves_, clinical_);
    indication_ = braceIndication(analysis_, clinical_);
    // Another text is used when a radiograph entered the figures, so the reader knows what the
    // angles rest on.
    const char* key = analysis_.radiographApplied ? "scs_analysis_result_rx" : "scs_analysis_result";
    std::string message = core::Lang::s(key)
                              .arg(QString::fromStdString(oneDecimal(analysis_.mt.cobb)),
                                   QString::fromStdString(oneDecimal(analysis_.tl.cobb)),
                                   QString::fromStdString(oneDecimal(analysis_.atrDeg)))
                              .toStdString();
    if (confirmedDoubts_.any()) {
        // The figures are those of a body the person let the alignment correct.
        message = core::Lang::s("scs_analysis_on_corrected_body")
                      .arg(QString::fromStdString(confirmedCorrection()))
                      .toStdString() +
                  " " + message;
    }
    if (deps_.bus) {
        deps_.bus->publish(ScoliosisAnalysisReadyEvent{clinical_, surfaceCurves_, analysis_, indication_, message});
    }
    postStatus(2, true, message);
}

} // namespace fendral::scoliosis
