// The patient visits of a brace case: the panel's list, save, compare and delete requests, and
// the earlier scan drawn in orange over the current one.
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "mesh/IMeshModule.h"
#include "mesh/MeshIdentityWatcher.h"
#include "torso/design/VisitStore.h"
#include "torso/analysis/TrunkComparison.h"
#include "tools/scoliosis/ScoliosisEvents.h"
#include "tools/scoliosis/ScoliosisHandler.h"
#include "workspace/WorkspaceEvents.h"

#include <QString>

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include <utility>

namespace fendral::scoliosis {

namespace {

// Red, green and blue from 0 to 1, as VTK takes them.
constexpr double kOverlayColour[3] = {0.96, 0.55, 0.15};
constexpr double kOverlayOpacity = 0.35;

QString visitQString(const std::string& text)
{
    return QString::fromStdString(text);
}

std::string visitText(const char* key)
{
    return core::Lang::s(key).toStdString();
}

// Fixed notation, one decimal, "." whatever the locale; a negative number keeps its "-".
QString dotDecimal(double value)
{
    return QString::number(value, 'f', 1);
}

// What the save job hands from the worker back to the GUI thread. The defaults describe a failure
// without a reason, so success has to be set explicitly.
struct VisitSaveOutcome {
    bool saved = false;
    std::string error;
};

} // namespace

// Needs deps_.bus to be set. A list request answers through publishVisitState() with an empty
// message, and so also makes its key the current one.
void ScoliosisHandler::subscribeVisitAndReportEvents()
{
    core::EventBus* bus = deps_.bus;
    subscriptions_.add(bus, bus->subscribe<ScoliosisVisitListRequestedEvent>(
                                [this](ScoliosisVisitListRequestedEvent& e) { publishVisitState(e.key, {}); }));
    subscriptions_.add(bus, bus->subscribe<ScoliosisVisitSaveRequestedEvent>(
                                [this](ScoliosisVisitSaveRequestedEvent& e) { saveVisit(e.key, e.note); }));
    subscriptions_.add(bus, bus->subscribe<ScoliosisVisitCompareRequestedEvent>(
                                [this](ScoliosisVisitCompareRequestedEvent& e) { compareVisit(e.key, e.id); }));
    subscriptions_.add(bus, bus->subscribe<ScoliosisVisitDeleteRequestedEvent>(
                                [this](ScoliosisVisitDeleteRequestedEvent& e) { deleteVisit(e.key, e.id); }));
    subscriptions_.add(bus, bus->subscribe<ScoliosisReportDataRequestedEvent>(
                                [this](ScoliosisReportDataRequestedEvent&) { publishReportData(); }));
    subscriptions_.add(bus,
                       bus->subscribe<workspace::WorkspaceTeardownEvent>([this](workspace::WorkspaceTeardownEvent&) {
                           // The overlay must leave the renderer together with the workspace, and
                           // the compared id is cleared with it so that later states do not
                           // announce a comparison nobody sees.
                           showCompareOverlay(nullptr);
                           comparedVisitId_.clear();
                       }));
}

vtkActor* ScoliosisHandler::compareOverlayActor() const
{
    return compareOverlayActor_;
}

// Every visit request that gets an answer gets it here: the event carries the key, its visits as
// listed at this moment, the compared visit and a message. `saved` is passed as true only after a
// successful save.
void ScoliosisHandler::publishVisitState(const std::string& key, const std::string& message, bool saved)
{
    // The overlay shows a scan stored under the previous key, so it is taken away when the key
    // changes. With the same key it stays.
    if (key != visitKey_ && compareOverlayActor_) {
        showCompareOverlay(nullptr);
    }
    visitKey_ = key;
    if (deps_.bus) {
        deps_.bus->publish(
            ScoliosisVisitStateEvent{key, listVisits(visitQString(key)), comparedVisitId_, message, saved});
    }
}

// Runs in two halves. The GUI thread checks the request and gathers the record and a copy of the
// surface; the worker writes them, and the second closure reports the outcome back on the GUI
// thread.
void ScoliosisHandler::saveVisit(const std::string& key, const std::string& note)
{
    // A key that is empty after cleaning names no place to store the visit, so it is refused
    // before anything else is looked at.
    if (sanitizeVisitKey(visitQString(key)).isEmpty()) {
        publishVisitState(key, visitText("scs_visit_need_key"));
        return;
    }
    if (!analysisReady_ || !alignedSurface_) {
        publishVisitState(key, visitText("scs_analysis_align_first"));
        return;
    }
    // Saving and comparing share this flag and the same job kind. Starting a second job of that
    // kind would block the GUI thread until the first is done, so the request is dropped instead.
    if (visitBusy_) {
        return;
    }
    VisitRecord visit;
    visit.ptCobb = analysis_.pt.cobb;
    visit.mtCobb = analysis_.mt.cobb;
    visit.tlCobb = analysis_.tl.cobb;
    visit.mtApex = analysis_.mt.apex;
    visit.mtRight = analysis_.mt.convexRight;
    visit.tlApex = analysis_.tl.apex;
    visit.tlRight = analysis_.tl.convexRight;
    visit.radiograph = analysis_.radiographApplied;
    visit.atr = analysis_.atrDeg;
    visit.ribHump = analysis_.ribHumpMm;
    visit.coronalShift = analysis_.coronalBalanceMm;
    visit.kyphosis = analysis_.kyphosisDeg;
    visit.lordosis = analysis_.lordosisDeg;
    visit.pelvicObliquity = pelvicObliquityDeg_;
    visit.trunkTilt = trunkTiltDeg_;
    visit.age = clinical_.age;
    visit.risser = clinical_.risser;
    visit.note = note;
    if (deps_.meshModule && deps_.meshModule->meshIdentityWatcher()) {
        visit.scan = deps_.meshModule->meshIdentityWatcher()->sourceFileName;
    }
    visit.hasDesign = design_.valid;
    visit.templateId = design_.templateId;
    // Zero stands for "no result" here as well as for no pressure, so a visit saved before the
    // design was computed stores 0.0.
    visit.maxCompression = designResults_.computed() ? designResults_.mould.deepestPressure : 0.0;
    auto scan = vtkSmartPointer<vtkPolyData>::New();
    // A deep copy lets the worker write the surface while the GUI thread goes on using and
    // changing the displayed one.
    scan->DeepCopy(alignedSurface_);

    visitBusy_ = true;
    publishVisitState(key, visitText("scs_visit_saving"));
    jobs_.start<VisitSaveOutcome>(
        ScoliosisJobKind::visit,
        // The copy is the job's alone: VTK frees a polydata twice when its last two
        // references are released on two threads at once.
        [key, visit, scan = std::move(scan)]() mutable {
            QString error;
            VisitSaveOutcome outcome;
            outcome.saved = writeVisit(visitQString(key), visit, scan, &error);
            outcome.error = error.toStdString();
            return outcome;
        },
        [this, key](std::optional<VisitSaveOutcome> outcome, const std::string& thrown) {
            // Cleared first and on each path, also after a throw; otherwise no visit could be
            // saved or compared any more.
            visitBusy_ = false;
            if (outcome && outcome->saved) {
                publishVisitState(key, visitText("scs_visit_saved"), true);
                return;
            }
            // An outcome without success carries the store's own error. No outcome at all means
            // that the job threw, and then the text of the exception is shown.
            const std::string& why = outcome ? outcome->error : thrown;
            publishVisitState(key, core::Lang::s("scs_visit_save_failed").arg(visitQString(why)).toStdString());
        });
}

// Draws nothing itself: a caller that wants the change on screen publishes the state and calls
// render() afterwards.
void ScoliosisHandler::closeComparison()
{
    showCompareOverlay(nullptr);
    comparedVisitId_.clear();
}

// An empty visit id is the request to stop comparing, and it is honoured even while a job is
// running. Otherwise the stored scan is loaded on a worker, and the overlay, the warning and the
// message are made when it arrives.
void ScoliosisHandler::compareVisit(const std::string& key, const std::string& visitId)
{
    if (visitId.empty()) {
        closeComparison();
        publishVisitState(key, {});
        render();
        return;
    }
    if (visitBusy_) {
        return;
    }
    if (!aligned_) {
        publishVisitState(key, visitText("scs_visit_align_first"));
        return;
    }
    visitBusy_ = true;
    jobs_.start<vtkSmartPointer<vtkPolyData>>(
        ScoliosisJobKind::visit, [key, visitId]() { return loadVisitScan(visitQString(key), visitId); },
        [this, key, visitId](std::optional<vtkSmartPointer<vtkPolyData>> scan, const std::string&) {
            visitBusy_ = false;
            // An empty optional means that loading threw, a null pointer that there was no scan to
            // give. Both get the same message, and the comparison shown before stays as it is.
            if (!scan || !*scan) {
                publishVisitState(key, visitText("scs_visit_no_scan"));
                return;
            }
            // The overlay belongs to this key: the state published below must not take it
            // away as a change of key.
            visitKey_ = key;
            // Set before the state is published, because the event takes the compared id from this
            // member.
            comparedVisitId_ = visitId;
            showCompareOverlay(*scan);
            std::string message = visitText("scs_visit_compare_on");
            // Two scans of visibly different bodies are compared only with a warning.
            const TrunkSizes sizes = compareTrunkSizes(*scan, alignedSurface_);
            const std::string otherBody = sizes.differ
                                              ? core::Lang::s("scs_visit_compare_other_body")
                                                        .arg(core::measure::formatLengthWithUnit(sizes.earlierHeight),
                                                             core::measure::formatLengthWithUnit(sizes.earlierWidth),
                                                             core::measure::formatLengthWithUnit(sizes.currentHeight),
                                                             core::measure::formatLengthWithUnit(sizes.currentWidth))
                                                        .toStdString() +
                                                    " "
                                              : std::string();
            // Without an analysis there are no current angles to set against the visit, so the
            // general message stays. It also stays when the visit is no longer in the list.
            if (analysisReady_) {
                for (const VisitRecord& visit : listVisits(visitQString(key))) {
                    if (visit.id != visitId) {
                        continue;
                    }
                    // Differences are current minus earlier, so a shrinking curve shows a minus:
                    // 32.0 degrees then and 27.5 now gives "-4.5". The first call fills eight
                    // markers at once, and the last one fills the lowest-numbered marker still
                    // left.
                    message = core::Lang::s("scs_visit_compare_delta")
                                  .arg(dotDecimal(visit.mtCobb), dotDecimal(analysis_.mt.cobb),
                                       dotDecimal(analysis_.mt.cobb - visit.mtCobb), dotDecimal(visit.tlCobb),
                                       dotDecimal(analysis_.tl.cobb), dotDecimal(analysis_.tl.cobb - visit.tlCobb),
                                       dotDecimal(visit.atr), dotDecimal(analysis_.atrDeg))
                                  .arg(dotDecimal(analysis_.atrDeg - visit.atr))
                                  .toStdString();
                }
            }
            publishVisitState(key, otherBody + message);
            render();
        });
}

void ScoliosisHandler::deleteVisit(const std::string& key, const std::string& visitId)
{
    // A visit on display is closed and the view redrawn before its folder is deleted, so the
    // overlay does not show a visit that is gone. The message about the deletion follows in a
    // second state.
    if (!visitId.empty() && visitId == comparedVisitId_) {
        closeComparison();
        publishVisitState(key, {});
        render();
    }
    const bool deleted = deleteVisitFolder(visitQString(key), visitId);
    publishVisitState(key, visitText(deleted ? "scs_visit_deleted" : "scs_visit_delete_failed"));
}

// Replaces the overlay, or removes it when `scan` is null. At most one overlay exists, since the
// old actor is dropped before a new one is made. The caller renders.
void ScoliosisHandler::showCompareOverlay(vtkPolyData* scan)
{
    vtkRenderer* view = renderer();
    if (compareOverlayActor_) {
        if (view) {
            view->RemoveActor(compareOverlayActor_);
        }
        // The actor is released even without a renderer, so the member never keeps one from a view
        // that no longer exists.
        compareOverlayActor_ = nullptr;
    }
    if (!scan || !view) {
        return;
    }
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    // The mapper holds a reference to the scan, which keeps it alive after the job's result has
    // gone out of scope.
    mapper->SetInputData(scan);
    // Any colours stored with the scan would otherwise override the orange set on the actor's
    // property.
    mapper->ScalarVisibilityOff();
    // Where the earlier scan coincides with the current one it is drawn just in front, so an
    // unchanged region shows in orange instead of flickering between the two.
    mapper->SetRelativeCoincidentTopologyPolygonOffsetParameters(-2.0, -2.0);
    compareOverlayActor_ = vtkSmartPointer<vtkActor>::New();
    compareOverlayActor_->SetMapper(mapper);
    compareOverlayActor_->GetProperty()->SetColor(kOverlayColour[0], kOverlayColour[1], kOverlayColour[2]);
    compareOverlayActor_->GetProperty()->SetOpacity(kOverlayOpacity);
    // Keeps VTK's pickers off the overlay, so that clicks reach the current surface lying under or
    // beside it.
    compareOverlayActor_->PickableOff();
    view->AddActor(compareOverlayActor_);
}

} // namespace fendral::scoliosis
