// The report snapshot of a brace case: everything the clinical report prints, copied from the
// case at the moment of the request.
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "mesh/IMeshModule.h"
#include "mesh/Mesh.h"
#include "mesh/MeshIdentityWatcher.h"
#include "tools/scoliosis/ScoliosisEvents.h"
#include "tools/scoliosis/ScoliosisHandler.h"

#include <QString>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkDataSet.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

#include <utility>
#include <vector>

namespace fendral::scoliosis {

namespace {

// One standard picture. The id serves both as the camera name passed to captureViews and as the id
// of the finished view; the title key is looked up when the picture is stored.
struct NamedReportView {
    const char* id;
    const char* titleKey;
};
constexpr NamedReportView kReportViews[] = {
    {"front", "scs_view_front"}, {"back", "scs_view_back"}, {"right", "scs_view_right"}, {"left", "scs_view_left"}};

} // namespace

// Keeps the figures of an exported plan together with the design they belong to. The stored copy
// lets go of the solid, which would otherwise hold the mould mesh in memory. The closing check
// drops the plan at once if design_ is a different one.
void ScoliosisHandler::keepExportedPlan(const ManufacturingPlan& plan, const BraceDesign& design)
{
    exportedPlan_ = plan;
    exportedPlan_.solid = nullptr;
    exportedPlanDesign_ = design;
    dropExportedPlanOfOtherDesign();
}

// Any difference between the two designs clears the plan, and going back to the earlier design
// does not restore it.
void ScoliosisHandler::dropExportedPlanOfOtherDesign()
{
    if (exportedPlan_.ok && !(exportedPlanDesign_ == design_)) {
        exportedPlan_ = ManufacturingPlan{};
    }
}

// A set shellReportSource_ replaces the handler's own answer entirely. Otherwise the metrics are
// filled only for a shell that is the working mesh and matches the present design; in other cases
// they keep their initial state.
ScoliosisHandler::ShellReportState ScoliosisHandler::shellReportState() const
{
    if (shellReportSource_) {
        return shellReportSource_();
    }
    ShellReportState state;
    state.isWorkingMesh = workingMeshIsShell();
    state.isCurrent = shellIsCurrent();
    if (const BraceMetrics* metrics = shellMetrics()) {
        state.metrics = *metrics;
    }
    return state;
}

std::shared_ptr<ScoliosisReportData> ScoliosisHandler::reportData()
{
    ReportDataSources sources;
    sources.workingMesh = defaultPolyData();
    if (!sources.workingMesh) {
        postStatus(7, false, core::Lang::s("scs_mesh_not_found").toStdString());
        return assembleReportData(sources);
    }
    sources.alignedSurface = alignedSurface_;
    sources.analysis = analysis_;
    sources.surfaceCurves = surfaceCurves_;
    sources.clinical = clinical_;
    sources.indication = indication_;
    sources.design = design_;
    sources.torso = torso_;
    sources.pelvicObliquityDeg = pelvicObliquityDeg_;
    sources.trunkTiltDeg = trunkTiltDeg_;
    sources.trunkTiltCorrected = trunkTiltCorrected_;
    sources.confirmedDoubts = confirmedDoubts_;
    sources.aligned = aligned_;
    sources.analysisReady = analysisReady_;
    sources.torsoEstimated = torsoEstimated_;

    const ShellReportState shell = shellReportState();
    sources.shellIsWorkingMesh = shell.isWorkingMesh;
    sources.shellIsCurrent = shell.isCurrent;
    sources.metrics = shell.metrics;
    sources.validation = exportValidation();

    // The result is put together here from designResults_ and the present design, and sources
    // holds just a pointer to it. The local therefore has to live until assembleReportData has
    // returned.
    DesignJobResult result;
    result.design = design_;
    result.mould = designResults_.mould;
    result.features = designResults_.features;
    result.surfaceArea = designResults_.surfaceArea;
    result.padHeights = designResults_.padHeights;
    result.strapHeights = designResults_.strapHeights;
    result.plan = designResults_.plan;
    sources.result = &result;

    // A plan exported from an earlier design no longer describes this brace.
    dropExportedPlanOfOtherDesign();
    // Both pointers are set or both are null, so a plan never travels without the design it was
    // exported from.
    sources.exportedPlan = exportedPlan_.ok ? &exportedPlan_ : nullptr;
    sources.exportedPlanDesign = exportedPlan_.ok ? &exportedPlanDesign_ : nullptr;
    if (deps_.meshModule && deps_.meshModule->meshIdentityWatcher()) {
        sources.scanFileName = deps_.meshModule->meshIdentityWatcher()->openedFileName;
    }
    sources.visitKey = QString::fromStdString(visitKey_);
    return assembleReportData(sources);
}

// Takes up to six pictures: four of the brace, then two pressure pictures of the design. It works
// on the live scene, so camera, colour mode and visibility are saved first and put back at the
// end; a new early return in between would leave the user's view changed.
std::vector<ScoliosisReportView> ScoliosisHandler::captureReportViews()
{
    std::vector<ScoliosisReportView> views;
    vtkRenderer* view = renderer();
    if (!view || !deps_.captureViews) {
        return views;
    }
    const ShellReportState shell = shellReportState();
    mesh::Mesh* mesh = defaultMesh();
    vtkDataSet* previewData = designResults_.mould.surface;
    const bool previewReady = designActor_ && designResults_.computed() && previewData;
    vtkProp* subject = nullptr;
    vtkDataSet* dataset = nullptr;
    // The finished shell is preferred, but only if it is the working mesh and matches the present
    // design; otherwise a scan or an outdated brace could be pictured. With neither shell nor
    // preview ready, the four standard pictures are skipped.
    if (shell.isCurrent && shell.isWorkingMesh && mesh && mesh->actor) {
        subject = mesh->actor;
        dataset = mesh->polyData;
    } else if (previewReady) {
        subject = designActor_;
        dataset = previewData;
    }

    auto camera = vtkSmartPointer<vtkCamera>::New();
    // A deep copy is needed, because a second pointer to the active camera would follow whatever
    // happens to it during the captures.
    camera->DeepCopy(view->GetActiveCamera());
    const int colourMode = colorMode_;
    // Read before the first capture, which makes its actor visible. Null props are left out, so
    // the restoring loop needs no check.
    std::vector<std::pair<vtkProp*, vtkTypeBool>> visibility;
    for (vtkProp* prop :
         {static_cast<vtkProp*>(designActor_), static_cast<vtkProp*>(scanOverlayActor_),
          static_cast<vtkProp*>(featureOutlineActor_), static_cast<vtkProp*>(mesh ? mesh->actor.Get() : nullptr)}) {
        if (prop) {
            visibility.emplace_back(prop, prop->GetVisibility());
        }
    }
    struct Shot {
        const char* id;
        const char* titleKey;
    };
    // One batch of pictures of one actor, in the colours it shows now.
    const auto capture = [&](vtkProp* actor, vtkDataSet* data, const std::vector<std::pair<const char*, Shot>>& shots) {
        if (!actor || !data) {
            return;
        }
        // An actor hidden by the current step still has to show in its picture, for instance the
        // design after the shell has replaced it on the final step.
        actor->SetVisibility(true);
        std::vector<ScoliosisHandlerDeps::ReportViewRequest> requests;
        for (const auto& [cameraName, shot] : shots) {
            requests.push_back({actor, data, cameraName});
        }
        std::vector<QImage> images = deps_.captureViews(requests);
        // Images are matched to shots by position, and null images are skipped. Four requests with
        // one failed picture give three views, each still under its own title.
        for (std::size_t i = 0; i < shots.size() && i < images.size(); ++i) {
            if (!images[i].isNull()) {
                views.push_back(
                    {shots[i].second.id, core::Lang::s(shots[i].second.titleKey).toStdString(), std::move(images[i])});
            }
        }
    };

    if (subject) {
        // The preview is pictured in the plain design colour, whatever mode is on screen.
        if (subject == designActor_) {
            colorMode_ = 2;
            refreshPreviewColours();
        }
        std::vector<std::pair<const char*, Shot>> shots;
        for (const NamedReportView& named : kReportViews) {
            shots.push_back({named.id, {named.id, named.titleKey}});
        }
        capture(subject, dataset, shots);
    }
    // The pressure pictures are always of the design: its inner surface coloured by deviation.
    if (previewReady) {
        colorMode_ = 0;
        refreshPreviewColours();
        capture(designActor_, previewData,
                {{"back", {"pressure_back", "scs_view_pressure_back"}},
                 {"front", {"pressure_front", "scs_view_pressure_front"}}});
    }

    // The mode is put back before the recolouring, since refreshPreviewColours reads colorMode_.
    colorMode_ = colourMode;
    refreshPreviewColours();
    for (const auto& [prop, visible] : visibility) {
        prop->SetVisibility(visible);
    }
    view->GetActiveCamera()->DeepCopy(camera);
    // The clipping range depends on the camera and the visible props, so it is worked out after
    // both have been restored.
    view->ResetCameraClippingRange();
    render();
    return views;
}

// Invalid data is published too, without pictures, so a request is answered in either case.
void ScoliosisHandler::publishReportData()
{
    std::shared_ptr<const ScoliosisReportData> data = reportData();
    std::vector<ScoliosisReportView> views;
    if (data->valid) {
        views = captureReportViews();
    }
    if (deps_.bus) {
        deps_.bus->publish(ScoliosisReportDataReadyEvent{std::move(data), std::move(views)});
    }
}

} // namespace fendral::scoliosis
