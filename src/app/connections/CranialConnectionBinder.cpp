/*
 * Translates between the cross-section panel's Qt signals and the event bus, in both directions.
 * bind checks its arguments, then connectPanelRequests publishes the panel's signals as bus events
 * and subscribeAnswers turns bus events into panel calls. The two halves share one ScanFigures:
 * prediction and classification events write it, and a target request reads it at the moment it is
 * sent. A classification also stores a screening result in the design session and starts a volume
 * request, whose id decides which answer may be shown.
 */
#include "app/connections/CranialConnectionBinder.h"

#include "app/connections/HelmetRequestIds.h"
#include "core/commands/CommandEvents.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "geometry/head/CranialIndices.h"
#include "mesh/IMeshModule.h"
#include "mesh/Marker.h"
#include "mesh/MeshModelStores.h"
#include "tools/head/PlacedHeadLandmarks.h"
#include "tools/helmet/DesignSession.h"
#include "tools/helmet/HelmetPipelineEvents.h"
#include "tools/helmet/HelmetSmoothingEvents.h"
#include "tools/helmet/HelmetTargetEvents.h"
#include "tools/shellfeatures/cranial/CranialSliceEvents.h"
#include "ui/panels/CranialSymmetryControls.h"
#include "ui/panels/CrossSectionPanel.h"
#include "ui/panels/HelmetTargetPageEvents.h"
#include "ui/panels/HsdLayerEvents.h"
#include "viewport/NeighbourInputEvents.h"
#include "workspace/HSDWorkspace.h"

#include <QColor>
#include <QPointer>

#include <algorithm>
#include <memory>

namespace fendral::app {

namespace {

using ui::CrossSectionPanel;
namespace shell = tools::shellfeatures;
namespace head = geometry::head;
namespace session = tools::helmet::session;

// The scan's latest cephalic index and CVAI, for the target requests.
struct ScanFigures {
    // Both stay at 0.0 until a valid prediction or classification arrives, so a target request
    // sent earlier carries zeros.
    double ci = 0.0;
    double cvai = 0.0;

    // Each figure is taken on its own, so an unusable one leaves the last good value in place.
    // take(0.0, 4.2) keeps ci and sets cvai to 4.2; take(83.5, -1.0) does the reverse.
    void take(double newCi, double newCvai)
    {
        // The two limits differ on purpose: a width-to-length index of zero cannot come from a
        // real head, while a CVAI of zero is a legitimate result for a perfectly symmetric one.
        if (newCi > 0.0)
            ci = newCi;
        if (newCvai >= 0.0)
            cvai = newCvai;
    }
};

// Keeps the order of the event's planes, so position n in the result is plane n of the event. An
// empty event gives an empty list, which is handed to the panel like any other.
QVector<ui::CranialCuttingPlaneControls::Plane> panelPlanes(const viewport::HsdCranialCuttingStatesEvent& states)
{
    QVector<ui::CranialCuttingPlaneControls::Plane> planes;
    planes.reserve(static_cast<int>(states.planes.size()));
    for (const viewport::HsdCuttingPlane& state : states.planes) {
        ui::CranialCuttingPlaneControls::Plane plane;
        // The source coordinates are plain arrays with no size of their own; exactly three values
        // are copied, so the panel's origin and normal must hold at least three.
        std::copy(state.origin, state.origin + 3, plane.origin.begin());
        std::copy(state.normal, state.normal + 3, plane.normal.begin());
        // QColor::fromRgbF works on channels from 0 to 1, not 0 to 255: (1.0, 0.5, 0.0) gives
        // orange.
        plane.colour = QColor::fromRgbF(static_cast<float>(state.colour[0]), static_cast<float>(state.colour[1]),
                                        static_cast<float>(state.colour[2]));
        planes.push_back(plane);
    }
    return planes;
}

// Converts one view's contours to Qt points, keeping the order of the contours and of the points
// in them. The layer key goes over unchanged as the curve's kind, and only the first two
// coordinates of a point are used.
QVector<CrossSectionPanel::SectionCurve> panelCurves(const std::vector<shell::SectionContour>& contours)
{
    QVector<CrossSectionPanel::SectionCurve> curves;
    curves.reserve(static_cast<int>(contours.size()));
    for (const shell::SectionContour& contour : contours) {
        CrossSectionPanel::SectionCurve curve;
        curve.kind = contour.layerKey;
        curve.points.reserve(static_cast<int>(contour.points.size()));
        for (const auto& p : contour.points)
            curve.points.push_back(QPointF(p[0], p[1]));
        curves.push_back(std::move(curve));
    }
    return curves;
}

// Offsets are computed only from a complete pair. With one ear placed, or none, the default
// EarOffsets goes to the screening instead of a figure based on half the data.
head::EarOffsets earOffsetsOf(mesh::IMeshModule* meshes)
{
    const head::EarLandmarks ears = tools::headanalysis::placedHeadLandmarks(meshes);
    return ears.leftKnown && ears.rightKnown ? head::computeEarOffsets(ears) : head::EarOffsets{};
}

// Stores a screening result for each classification that reaches it, valid or not. An invalid one
// stores the default result, so the findings of an earlier scan do not linger. The status event
// goes out in both cases, after the store, so a listener that reads the session sees the new
// screen.
void recordSynostosisScreen(const shell::HsdCranialClassificationReadyEvent& event, mesh::IMeshModule* meshes,
                            core::EventBus* bus, session::DesignSession& design)
{
    head::SynostosisScreenResult screen;
    if (event.valid)
        screen = head::synostosisPreScreen(event.cvaiPercent, event.cephalicIndex, event.diagonal1Mm, event.diagonal2Mm,
                                           earOffsetsOf(meshes));
    // Must be read before setSynostosisScreen, since afterwards the snapshot would describe the
    // new screen. The flag keeps repeated measurements from filling the log: a suspicion is logged
    // only when no screen was on record before this one.
    const bool screenedBefore = design.snapshot().synostosisScreened;
    design.setSynostosisScreen(screen);
    if (screen.lambdoidSuspected && !screenedBefore)
        design.appendLog("Otomatik sinostoz ön taraması: " + screen.explanation);
    bus->publish(tools::helmet::HelmetDesignStatusChangedEvent{});
}

// The match is exact and case-sensitive, so "mirror" gets the unknown text just as an empty name
// does. A new strategy name needs its own branch here to be shown properly.
QString strategyText(const std::string& strategy)
{
    if (strategy == "GrowthShell")
        return core::Lang::s("hsd_strategy_growth");
    if (strategy == "Mirror")
        return core::Lang::s("hsd_strategy_mirror");
    if (strategy == "Spectrum")
        return core::Lang::s("hsd_strategy_spectrum");
    return core::Lang::s("hsd_strategy_unknown");
}

// Brings the panel out of its waiting state whatever the outcome. The busy state, the confirm
// button and the legend are set before the failure branch returns, so a failed build cannot leave
// the button enabled or the legend of an earlier target on screen.
void showTargetResult(CrossSectionPanel* panel, const tools::helmet::TargetShapeGeneratedEvent& event)
{
    panel->setBusy(false);
    panel->setCommitTargetEnabled(event.success);
    // The legend needs both a successful build and the event's own flag; a success without the
    // flag hides it.
    panel->setClearanceLegend(event.success && event.clearanceLegend, event.pressureLegendMm, event.gapLegendMm);
    if (!event.success) {
        // A failure without a reason key gets the general check message; otherwise the key is
        // looked up like any other interface text.
        panel->setStatusText(event.failureReasonKey.empty()
                                 ? core::Lang::s("hel_target_failed_check")
                                 : core::Lang::s(QString::fromStdString(event.failureReasonKey)));
        return;
    }
    // The text's placeholders are filled in this order: strategy, CVAI before, CVAI after, growth
    // allowance. The percentages have one decimal, so 8.26 is shown as 8.3, and the allowance has
    // none. A translation may move the placeholders but must keep their numbers.
    QString status = core::Lang::s("hel_target_result_status")
                         .arg(strategyText(event.strategy))
                         .arg(event.cvaiBeforePct, 0, 'f', 1)
                         .arg(event.cvaiAfterPct, 0, 'f', 1)
                         .arg(core::measure::formatLength(event.growthAllowanceMm, 0));
    // A target that misses its goal still counts as a success and can be confirmed; a second line
    // then sets the wanted CVAI beside the reached one.
    if (event.shortOfTarget)
        status += QLatin1Char('\n') + core::Lang::s("hsd_target_status_short")
                                          .arg(event.targetCvaiPct, 0, 'f', 1)
                                          .arg(event.cvaiAfterPct, 0, 'f', 1);
    panel->setStatusText(status);
}

// The receivers are tied to context, so Qt drops these connections when it is destroyed. The bus
// is held as a bare pointer and must outlive context. The shared figures are read when a signal
// fires, not when the connection is made.
void connectPanelRequests(CrossSectionPanel* panel, core::EventBus* bus, std::shared_ptr<ScanFigures> figures,
                          QObject* context)
{
    QObject::connect(panel, &CrossSectionPanel::applyTargetRequested, context,
                     [bus, figures](double sym, double ratio, double local, double targetCiPct, double targetCvaiPct,
                                    double shellOffsetMm, bool live) {
                         ui::HelmetTargetApplyRequestedEvent request;
                         // Live and deliberate requests get different id prefixes as well as the
                         // live flag below, so their ids can be told apart.
                         request.requestId = nextHelmetRequestId(live ? "helmet-target-live" : "helmet-target");
                         request.sym = sym;
                         request.ratio = ratio;
                         request.local = local;
                         request.targetCiPct = targetCiPct;
                         request.targetCvaiPct = targetCvaiPct;
                         // The panel sends only its own settings; the measured starting point is
                         // added here from the newest scan figures. If classifications of 6.1 and
                         // then 7.4 arrived, the request carries a CVAI of 7.4.
                         request.currentCi = figures->ci;
                         request.currentCvai = figures->cvai;
                         request.shellOffsetMm = shellOffsetMm;
                         request.apply = true;
                         request.reserved = false;
                         request.live = live;
                         bus->publish(request);
                     });
    QObject::connect(panel, &CrossSectionPanel::clearanceMapToggled, context,
                     [bus](bool on) { bus->publish(ui::HelmetClearanceMapToggledEvent{on}); });
    QObject::connect(panel, &CrossSectionPanel::commitTargetRequested, context,
                     [bus]() { bus->publish(ui::HelmetTargetCommitRequestedEvent{}); });
    // One toggle becomes two separate event types, so listeners of the activation do not also hear
    // the deactivation.
    QObject::connect(panel, &CrossSectionPanel::bumpRegionModeToggled, context, [bus](bool on) {
        if (on)
            bus->publish(ui::HsdBumpRegionActivateRequestedEvent{});
        else
            bus->publish(ui::HsdBumpRegionDeactivateRequestedEvent{});
    });
    QObject::connect(panel, &CrossSectionPanel::bumpRegionFinishRequested, context,
                     [bus]() { bus->publish(ui::HsdBumpRegionFinishRequestedEvent{}); });
    QObject::connect(panel, &CrossSectionPanel::bumpRegionEditRequested, context,
                     [bus](int index) { bus->publish(ui::HsdBumpRegionEditRequestedEvent{index}); });
    QObject::connect(panel, &CrossSectionPanel::bumpRegionDeleteRequested, context,
                     [bus](int index) { bus->publish(ui::HsdBumpRegionDeleteRequestedEvent{index}); });
    QObject::connect(panel, &CrossSectionPanel::bumpRegionsClearRequested, context,
                     [bus]() { bus->publish(ui::HsdBumpRegionClearRequestedEvent{}); });
    // Axis number and position are passed on as received, with no range check here.
    QObject::connect(panel, &CrossSectionPanel::planePositionChanged, context, [bus](int axis, double pos) {
        bus->publish(viewport::HsdSlicePlaneMovedEvent{axis, pos});
    });
    QObject::connect(panel, &CrossSectionPanel::shapeParamsChanged, context,
                     [bus](double sym, double ratio, double local) {
                         bus->publish(ui::HsdCranialShapeParamsEvent{sym, ratio, local});
                     });
    QObject::connect(panel, &CrossSectionPanel::symmetryCommitRequested, context,
                     [bus]() { bus->publish(ui::HsdSymmetryCommitRequestedEvent{}); });
    QObject::connect(panel, &CrossSectionPanel::symmetryResetRequested, context,
                     [bus]() { bus->publish(ui::HsdSymmetryResetRequestedEvent{}); });
    QObject::connect(panel, &CrossSectionPanel::symmetryAutoFillRequested, context,
                     [bus]() { bus->publish(ui::HsdSymmetryAutoFillRequestedEvent{}); });
    QObject::connect(panel, &CrossSectionPanel::symmetryToggled, context,
                     [bus](bool on) { bus->publish(ui::HsdSymmetryToggleRequestedEvent{on}); });
    QObject::connect(panel, &CrossSectionPanel::recaptureSymmetryRequested, context,
                     [bus]() { bus->publish(shell::HsdSymmetryRecaptureRequestedEvent{}); });
    QObject::connect(panel, &CrossSectionPanel::addCuttingPlaneRequested, context,
                     [bus]() { bus->publish(shell::HsdCranialAddCuttingPlaneEvent{}); });
    QObject::connect(panel, &CrossSectionPanel::removeCuttingPlaneRequested, context,
                     [bus](int index) { bus->publish(shell::HsdCranialRemoveCuttingPlaneEvent{index}); });
    QObject::connect(panel, &CrossSectionPanel::cuttingAngleChanged, context,
                     [bus](int index, double tilt, double azimuth) {
                         bus->publish(shell::HsdCranialSetCuttingAngleEvent{index, tilt, azimuth});
                     });
}

// The scan just measured is profiled too: its left (negative x) and right half volumes. The
// figures shown stay "—" until the answer to this latest request comes.
void requestVolumeHalves(const QPointer<CrossSectionPanel>& panel, core::EventBus* bus, std::string& latest)
{
    // The id is stored before the request is published, so an answer delivered during publish
    // already matches. Storing it also makes the answers to earlier requests stale.
    latest = nextHelmetRequestId("helmet-volume-profile");
    if (panel)
        panel->setVolumeHalves(0.0, 0.0, 0.0, false);
    bus->publish(ui::HelmetVolumeProfileRequestedEvent{latest});
}

// The panel is held as a QPointer because these subscriptions can outlive it, and its handlers
// test it before use. The session and the figures are shared pointers, so the handlers keep them
// alive.
void subscribeAnswers(QPointer<CrossSectionPanel> panel, core::EventBus* bus, std::shared_ptr<ScanFigures> figures,
                      mesh::IMeshModule* meshes, std::shared_ptr<session::DesignSession> design)
{
    // Shared by the classification handler, which writes it, and the volume handler, which
    // compares with it. It has to live on the heap because both run long after this function has
    // returned.
    auto volumeRequest = std::make_shared<std::string>();
    bus->subscribe<shell::HsdSectionContourReadyEvent>([panel](shell::HsdSectionContourReadyEvent& event) {
        if (panel)
            panel->setSectionContours(event.viewIndex, panelCurves(event.contours));
    });
    // Updates only the figures for later target requests; the panel's metrics row is set by the
    // classification handler below.
    bus->subscribe<tools::HsdDeformityPredictionReadyEvent>([figures](tools::HsdDeformityPredictionReadyEvent& event) {
        if (event.valid)
            figures->take(event.ci, event.cvai);
    });
    // The group confirmed in the deformity step presets the target sliders of this step.
    bus->subscribe<tools::HsdDeformityGroupSelectedEvent>([panel](tools::HsdDeformityGroupSelectedEvent& event) {
        if (panel)
            panel->setCorrectionGroup(event.group);
    });
    bus->subscribe<shell::HsdCranialClassificationReadyEvent>(
        [panel, figures, meshes, bus, design, volumeRequest](shell::HsdCranialClassificationReadyEvent& event) {
            // With the target committed the slice step measures the target, which replaced the
            // scan as the working surface: the scan's figures, its screen and the page's
            // current-head row stay those of the scan.
            if (design->snapshot().targetCommitted)
                return;
            // An invalid classification leaves the stored figures alone, yet it still reaches the
            // panel with valid false, so the row can show that nothing was measured.
            if (event.valid)
                figures->take(event.cephalicIndex, event.cvaiPercent);
            if (panel)
                panel->setScanMetrics(event.cvaiPercent, event.cephalicIndex, event.valid);
            recordSynostosisScreen(event, meshes, bus, *design);
            requestVolumeHalves(panel, bus, *volumeRequest);
        });
    bus->subscribe<tools::helmet::CranialVolumeProfileReadyEvent>(
        [panel, volumeRequest](tools::helmet::CranialVolumeProfileReadyEvent& event) {
            // Drops answers that are not for the latest request. If two scans are measured in
            // quick succession, the first profile arrives with the older id and is ignored, and
            // the panel waits for the second.
            if (!panel || event.requestId != *volumeRequest)
                return;
            const tools::helmet::CranialVolumeProfile& profile = event.profile;
            // Dividing by 1000 turns cubic millimetres into cubic centimetres: 612000 becomes 612.
            // The half on the negative x side goes first, as the panel's left value.
            panel->setVolumeHalves(profile.negativeXVolumeMm3 / 1000.0, profile.positiveXVolumeMm3 / 1000.0,
                                   profile.asymmetryPct, profile.valid);
        });
    bus->subscribe<tools::helmet::HelmetTargetCommittedEvent>(
        [panel](tools::helmet::HelmetTargetCommittedEvent& event) {
            if (!panel)
                return;
            // The button follows the reverse of the committed state: confirming disables it, and
            // withdrawing the confirmation makes it available again. The status text changes only
            // on confirming.
            panel->setCommitTargetEnabled(!event.committed);
            if (event.committed)
                panel->setStatusText(core::Lang::s("hsd_commit_done"));
        });
    bus->subscribe<shell::HsdCranialPrepProgressEvent>([panel](shell::HsdCranialPrepProgressEvent& event) {
        if (panel)
            panel->setPrepProgress(event.percent, core::Lang::s(QString::fromStdString(event.textKey)), event.done,
                                   event.ok);
    });
    bus->subscribe<tools::helmet::TargetShapeGeneratedEvent>([panel](tools::helmet::TargetShapeGeneratedEvent& event) {
        if (panel)
            showTargetResult(panel, event);
    });
    // The event's content is not looked at: the end of a background task clears the busy state
    // even if no target result arrives.
    bus->subscribe<core::BackgroundTaskFinishedEvent>([panel](core::BackgroundTaskFinishedEvent&) {
        if (panel)
            panel->setBusy(false);
    });
    bus->subscribe<tools::helmet::HsdBumpRegionLoopStateChangedEvent>(
        [panel](tools::helmet::HsdBumpRegionLoopStateChangedEvent& event) {
            // A loop being edited may be finished even while it is not reported as closed.
            if (panel)
                panel->setBumpFinishEnabled(event.closed || event.editing);
        });
    bus->subscribe<tools::helmet::HsdBumpRegionListChangedEvent>(
        [panel](tools::helmet::HsdBumpRegionListChangedEvent& event) {
            if (panel)
                panel->setBumpRegionList(event.count, event.editingIndex);
        });
    // The symmetry map is switched in the layers panel; the panel's symmetry buttons follow it.
    bus->subscribe<ui::HsdSymmetryToggleRequestedEvent>([panel](ui::HsdSymmetryToggleRequestedEvent& event) {
        // The panel's own toggle publishes this same event type, so its own requests pass through
        // here as well as those of the layers panel.
        if (panel)
            panel->symmetryControls()->setSymmetryOn(event.enabled);
    });
    bus->subscribe<ui::HsdSymmetryCommitRefusedEvent>([panel](ui::HsdSymmetryCommitRefusedEvent& event) {
        if (panel)
            panel->symmetryControls()->setStatusText(core::Lang::s(QString::fromStdString(event.textKey)));
    });
    bus->subscribe<viewport::HsdCranialCuttingStatesEvent>([panel](viewport::HsdCranialCuttingStatesEvent& event) {
        if (panel)
            panel->setCuttingPlanes(panelPlanes(event));
    });
    bus->subscribe<shell::HsdCranialCuttingAngleReadyEvent>([panel](shell::HsdCranialCuttingAngleReadyEvent& event) {
        if (panel)
            panel->setNewCuttingPlaneAngles(event.index, event.tiltDeg, event.azimuthDeg);
    });
    // The x and y planes each come with a value and their range, followed by the height with its
    // limits; one event refreshes them together.
    bus->subscribe<viewport::HsdSliceStateEvent>([panel](viewport::HsdSliceStateEvent& event) {
        if (panel)
            panel->setSliceState(event.xValue, event.xMin, event.xMax, event.yValue, event.yMin, event.yMax,
                                 event.height, event.minHeight, event.maxHeight);
    });
}

} // namespace

// Wires nothing at all unless the panel, bus and session are present, so a partial setup cannot
// occur. Each successful call adds a full set of connections and subscriptions, so a second call
// for the same panel would send each request twice.
void CranialConnectionBinder::bind(workspace::HSDWorkspace* workspace, core::EventBus* bus, mesh::IMeshModule* meshes,
                                   QObject* context, std::shared_ptr<session::DesignSession> design)
{
    CrossSectionPanel* panel = workspace ? workspace->crossSectionPanel() : nullptr;
    if (!panel || !bus || !design)
        return;
    // The workspace cannot be null here, because a null one gives a null panel and has already
    // returned above.
    if (!context)
        context = workspace;
    // The query holds the session by shared pointer, so it stays valid as long as the workspace
    // keeps it. Both flags come from a single snapshot and therefore describe the same moment.
    workspace->setTargetStateQuery([design]() {
        const session::DesignSnapshot s = design->snapshot();
        return workspace::HSDWorkspace::TargetState{s.hasTarget, s.targetCommitted};
    });
    auto figures = std::make_shared<ScanFigures>();
    connectPanelRequests(panel, bus, figures, context);
    subscribeAnswers(QPointer<CrossSectionPanel>(panel), bus, figures, meshes, design);
}

} // namespace fendral::app
