// The report snapshot of a brace case: everything the clinical report prints, copied from the
// case at the moment of the request.
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "mesh/IMeshModule.h"
#include "mesh/MeshIdentityWatcher.h"
#include "tools/scoliosis/ScoliosisEvents.h"
#include "tools/scoliosis/ScoliosisHandler.h"

#include <QString>

namespace fendral::scoliosis {

namespace {

struct NamedReportView {
    const char* id;
    const char* titleKey;
};
constexpr NamedReportView kReportViews[] = {
    {"front", "scs_view_front"}, {"back", "scs_view_back"}, {"right", "scs_view_right"}, {"left", "scs_view_left"}};

} // namespace

void ScoliosisHandler::keepExportedPlan(const ManufacturingPlan& plan, const BraceDesign& design)
{
    planForReport_ = plan;
    planForReport_->solid = nullptr;
    planForReportDesign_ = design;
    dropExportedPlanOfOtherDesign();
}

void ScoliosisHandler::dropExportedPlanOfOtherDesign()
{
    if (planForReport_ && !(planForReportDesign_ == design_)) {
        planForReport_.reset();
    }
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
    sources.aligned = aligned_;
    sources.analysisReady = analysisReady_;
    sources.torsoEstimated = torsoEstimated_;

    const ShellReportState shell = shellReportSource_ ? shellReportSource_() : ShellReportState{};
    sources.shellIsWorkingMesh = shell.isWorkingMesh;
    sources.shellIsCurrent = shell.isCurrent;
    sources.metrics = shell.metrics;
    ValidationInput check = designResults_.validationInput(design_, analysis_, indication_);
    check.shellIsWorkingMesh = shell.isWorkingMesh;
    check.shellDesignMatches = shell.isCurrent;
    check.shellClosed = shell.metrics.closed;
    sources.validation = validateBraceDesign(check);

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
    sources.exportedPlan = planForReport_ ? &*planForReport_ : nullptr;
    sources.exportedPlanDesign = planForReport_ ? &planForReportDesign_ : nullptr;
    if (deps_.meshModule && deps_.meshModule->meshIdentityWatcher()) {
        sources.scanFileName = deps_.meshModule->meshIdentityWatcher()->sourceFileName;
    }
    sources.visitKey = QString::fromStdString(visitKey_);
    return assembleReportData(sources);
}

std::vector<ScoliosisReportView> ScoliosisHandler::captureReportViews()
{
    std::vector<ScoliosisReportView> views;
    vtkRenderer* view = renderer();
    if (!view || !deps_.captureView) {
        return views;
    }
    const ShellReportState shell = shellReportSource_ ? shellReportSource_() : ShellReportState{};
    vtkProp* subject = nullptr;
    vtkDataSet* dataset = nullptr;
    mesh::Mesh* mesh = defaultMesh();
    if (shell.isCurrent && shell.isWorkingMesh && mesh && mesh->actor) {
        subject = mesh->actor;
        dataset = mesh->polyData;
    } else if (designActor_ && designResults_.computed()) {
        subject = designActor_;
        dataset = designResults_.mould.surface;
    }
    if (!subject || !dataset) {
        return views;
    }
    auto camera = vtkSmartPointer<vtkCamera>::New();
    camera->DeepCopy(view->GetActiveCamera());
    const vtkTypeBool wasVisible = subject->GetVisibility();
    subject->SetVisibility(true);
    for (const NamedReportView& named : kReportViews) {
        QImage image = deps_.captureView(subject, dataset, named.id);
        if (!image.isNull()) {
            views.push_back({named.id, core::Lang::s(named.titleKey).toStdString(), std::move(image)});
        }
    }
    subject->SetVisibility(wasVisible);
    view->GetActiveCamera()->DeepCopy(camera);
    view->ResetCameraClippingRange();
    render();
    return views;
}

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
