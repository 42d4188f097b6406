/*
 * Connects the validation and export page to the design session, its validate handler, the report
 * and the mesh exports. bind fills one ValidateWiring and shares it among the slots and bus
 * subscriptions, which keeps the session and the handler alive as long as one of them remains.
 * User changes go to the session directly or through the handler, and the page is then set from a
 * new snapshot; events from the design pipeline end in the same refresh. pageStateOf does the
 * mapping from snapshot to page, so the page shows the session's verdicts instead of working out
 * its own.
 */
#include "app/connections/HelmetValidateExportConnectionBinder.h"

#include "app/connections/HelmetRequestIds.h"
#include "core/events/EventBus.h"
#include "core/i18n/CountedText.h"
#include "core/i18n/Lang.h"
#include "geometry/helmet/ShellMeasurement.h"
#include "mesh/MeshFileStore.h"
#include "tools/helmet/HelmetExportGate.h"
#include "tools/helmet/HelmetFileExports.h"
#include "tools/helmet/HelmetPipelineEvents.h"
#include "tools/helmet/HelmetTargetEvents.h"
#include "tools/helmet/HelmetValidateHandler.h"
#include "tools/meshexport/MeshExportService.h"
#include "ui/panels/HelmetValidateExportTool.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fendral::app {

namespace {

using tools::helmet::session::DesignSession;
using tools::helmet::session::DesignSnapshot;

// What every slot of the wiring shares; the page is guarded, the rest outlives the wiring.
struct ValidateWiring {
    QPointer<ui::HelmetValidateExportTool> page;
    core::EventBus* bus = nullptr;
    QPointer<QWidget> dialogParent;
    mesh::IMeshModule* meshModule = nullptr;
    QPointer<mesh::MeshFileStore> fileStore;
    // Built in bind over the same session and bus as this wiring, so a change it makes shows up in
    // the next refresh.
    std::shared_ptr<tools::helmet::HelmetValidateHandler> handler;
    tools::meshexport::ExportDialogs dialogs;
    HelmetReportPrompt reportPrompt;
    // Must not be null: refresh and the status handlers use it untested, and bind refuses to wire
    // without it.
    std::shared_ptr<DesignSession> design;
    // The workspace's export service, shared with its export step.
    QPointer<tools::meshexport::MeshExportService> exports;

    // Takes a new snapshot on each call, so it has to come after a change to the session, not
    // before it.
    void refresh() const
    {
        if (page)
            page->setDesignState(HelmetValidateExportConnectionBinder::pageStateOf(design->snapshot()));
    }
    void status(const QString& text) const
    {
        if (page)
            page->setStatusText(text);
    }
    // Shows the reason of a refused change, then the design as it stands.
    void answer(const std::string& refusalKey) const
    {
        if (!refusalKey.empty())
            status(core::Lang::s(QString::fromStdString(refusalKey)));
        // Runs after a refusal too, because the page may already show the change the user asked
        // for while the session did not take it.
        refresh();
    }
};

using Shared = std::shared_ptr<const ValidateWiring>;

QString translated(const std::string& key)
{
    return core::Lang::s(QString::fromStdString(key));
}

// "Clean" only for a fit without warnings: a warning is named, never passed over.
QString fitStatusText(const tools::helmet::session::DesignSnapshot& s)
{
    if (!s.isFitClean())
        return core::Lang::s("hsd_validate_status_fit_failed");
    // A fit can be clean and still carry warnings. With 0 the pass text is shown; with 2 the
    // warned text, where the number is given twice, once to choose the counted form and once to
    // fill the placeholder.
    const int warnings = s.fitWarningCount();
    return warnings == 0 ? core::Lang::s("hsd_validate_status_fit_pass")
                         : core::Lang::counted("hsd_validate_status_fit_warned", warnings).arg(warnings);
}

// A valid shell is not enough for a pass: a fit that is not clean fails the rail line as well. The
// warnings counted here are those of the fit.
QString railStatusText(const tools::helmet::session::DesignSnapshot& s)
{
    if (!s.isShellValid() || !s.isFitClean())
        return core::Lang::s("hsd_validate_status_rail_fail");
    const int warnings = s.fitWarningCount();
    return warnings == 0 ? core::Lang::s("hsd_validate_status_rail_pass")
                         : core::Lang::counted("hsd_validate_status_rail_warned", warnings).arg(warnings);
}

// Made anew for each export, so the guarded pointers are read at that moment. The status callback
// holds its own share of the wiring, which stays alive if the callback is kept beyond the call.
tools::helmet::HelmetExportDeps exportDeps(const Shared& w)
{
    tools::helmet::HelmetExportDeps deps;
    deps.design = w->design;
    deps.meshModule = w->meshModule;
    // Filled by position, so these four must stay in the order of the fields they initialise.
    deps.asking = {w->dialogs, w->dialogParent, w->bus, w->fileStore};
    deps.service = w->exports;
    deps.status = [w](const QString& text) { w->status(text); };
    return deps;
}

// A report the handler refuses is refused before any dialog; otherwise it is printed and the
// page names the file or the reason.
void requestReport(const ValidateWiring& w)
{
    // The reason is shown twice, in a warning dialog and in the status line, which still names it
    // once the dialog is closed.
    if (const std::string refusal = w.handler->reportRefusal(); !refusal.empty()) {
        const QString message = translated(refusal);
        w.dialogs.warn(w.dialogParent, core::Lang::s("hsd_validate_report"), message);
        w.status(message);
        return;
    }
    QString error;
    // The signed-in name is read now, so the report carries whoever is signed in at the request,
    // not at the time of binding.
    const QString written = runHelmetReport(w.dialogParent, w.bus, *w.design,
                                            QString::fromStdString(w.handler->signedIn().name), w.reportPrompt, &error);
    // When both the path and the error are empty, the status line stays as it was.
    if (!written.isEmpty())
        w.status(core::Lang::s("hsd_validate_report_written").arg(written));
    else if (!error.isEmpty())
        w.status(error);
}

// Of workspace lifetime, like the page; a page gone meanwhile is skipped by refresh and status.
template <typename Event, typename Handler> void onBus(const Shared& w, Handler handler)
{
    // The subscription holds a share of the wiring, so the handler can take it by plain reference
    // without a lifetime check.
    w->bus->subscribe<Event>([w, handler](Event& event) { handler(*w, event); });
}

} // namespace

// Needs only a snapshot, neither page nor session. Measures are copied whether or not flags such
// as railMeasured, donningAssessed and fitReported are set, so a number means something only
// together with its flag.
ui::HelmetValidateState HelmetValidateExportConnectionBinder::pageStateOf(const DesignSnapshot& s)
{
    ui::HelmetValidateState state;
    state.checkAlign = s.checkAlignment;
    state.checkMetrics = s.checkMetrics;
    state.checkTarget = s.checkTarget;
    state.checkZones = s.checkTrimZones;
    state.checkFit = s.checkFit;
    state.checkParentInfo = s.checkParentInfo;
    state.sutureConfirmed = s.sutureConfirmationHolds();
    state.synostosisSuspected = s.synostosisSuspected;
    state.lambdoidSuspected = s.lambdoidSuspected;
    state.lambdoidRight = s.lambdoidRightSide;
    state.sagittalSuspected = s.sagittalSuspected;
    state.orthotistApproved = s.approvalHolds();
    state.approvalNote = QString::fromStdString(s.approvalNote);
    // Without a standing approval both fields keep their defaults, while the note above is passed
    // on either way.
    if (state.orthotistApproved) {
        state.approvedBy = QString::fromStdString(s.approvedBy);
        state.approvedAt = QString::fromStdString(s.approvedAt);
    }
    state.railMeasured = s.railMeasured;
    state.shellBuilt = s.shellBuilt;
    state.shellWatertight = s.shellWatertight;
    state.openEdgeLoops = s.openEdgeLoops;
    state.mainPartCount = s.mainParts;
    state.lockPartCount = s.lockParts;
    state.shellMinWallMm = s.shellMinWallMm;
    // The same constant goes into the printed report, so page and report quote the same limit.
    state.minimumWallMm = tools::helmet::validation::kRailAcceptedMinimumWallMm;
    state.shellWallOk = s.shellWallOk;
    state.excludedLockSeats = s.excludedLockSeats;
    state.exportWall = tools::helmet::exportWallOf(s);
    state.donningAssessed = s.donningChecked;
    state.donningUndercutMm = s.donningUndercutMm;
    state.donningOk = s.donningOk;
    state.fitReported = s.fitPresent;
    state.fitValid = s.fitReport.valid;
    state.minClearanceMm = s.fitReport.minClearanceMm;
    state.medianClearanceMm = s.fitReport.medianClearanceMm;
    state.penetrationAreaMm2 = s.fitReport.penetrationAreaMm2;
    state.penetrationCount = s.fitReport.penetrationCount;
    state.maxPenetrationMm = s.fitReport.maxPenetrationMm;
    for (const tools::helmet::HelmetFitIssue& issue : s.fitReport.issues)
        state.fitWarnings.push_back(
            {issue.severity, QString::fromStdString(issue.code), QString::fromStdString(issue.message)});
    state.exportReady = s.isExportReady();
    // Captures a copy because s is only a reference and the callable outlives this function. The
    // texts are made when asked for, but describe this snapshot and not a later design.
    state.blockerTexts = [s]() { return s.blockerTexts(); };
    return state;
}

void HelmetValidateExportConnectionBinder::bind(const HelmetValidateExportWiring& wiring)
{
    ui::HelmetValidateExportTool* page = wiring.page;
    // These four are required; the remaining members are stored as given.
    if (!page || !wiring.bus || !wiring.context || !wiring.design)
        return;
    auto shared = std::make_shared<ValidateWiring>();
    shared->design = wiring.design;
    shared->page = page;
    shared->bus = wiring.bus;
    shared->dialogParent = wiring.dialogParent;
    shared->meshModule = wiring.meshModule;
    shared->fileStore = wiring.fileStore;
    shared->handler = std::make_shared<tools::helmet::HelmetValidateHandler>(wiring.design, wiring.bus, wiring.signer);
    shared->dialogs = wiring.dialogs;
    shared->reportPrompt = wiring.reportPrompt;
    shared->exports = &tools::meshexport::MeshExportService::of(*wiring.context);
    // From here on the slots share a const view: none can replace a member, though the session and
    // handler behind the pointers can still be changed.
    const Shared w = shared;
    QObject* ctx = wiring.context;
    using Page = ui::HelmetValidateExportTool;

    // Each request gets its own id. The slot shows nothing itself; status lines for fit and rail
    // results come from the subscriptions below.
    QObject::connect(page, &Page::fitRequested, ctx,
                     [w]() { w->handler->requestMeasurement(nextHelmetRequestId("helmet-fit")); });
    QObject::connect(page, &Page::checklistChanged, ctx,
                     [w](bool align, bool metrics, bool target, bool zones, bool fit, bool parentInfo) {
                         // Returns no refusal to show, hence a plain refresh. With six bools in a
                         // row the compiler would not notice two swapped, so the order must match
                         // the signal's.
                         w->design->setChecklist(align, metrics, target, zones, fit, parentInfo);
                         w->refresh();
                     });
    QObject::connect(page, &Page::approvalChanged, ctx, [w](bool approved, const QString& note) {
        // The handler returns a refusal key, empty when the change was accepted, and answer deals
        // with both cases.
        w->answer(w->handler->changeApproval(approved, note.toStdString()));
    });
    QObject::connect(page, &Page::sutureConfirmChanged, ctx,
                     [w](bool confirmed) { w->answer(w->handler->changeSutureConfirmation(confirmed)); });
    QObject::connect(page, &Page::reportRequested, ctx, [w]() { requestReport(*w); });
    QObject::connect(page, &Page::exportHelmetRequested, ctx,
                     [w]() { tools::helmet::exportHelmetShell(exportDeps(w)); });
    QObject::connect(page, &Page::exportScanRequested, ctx, [w]() { tools::helmet::exportHeadScan(exportDeps(w)); });
    QObject::connect(page, &Page::exportLocksRequested, ctx, [w]() { tools::helmet::exportLockParts(exportDeps(w)); });

    using namespace tools::helmet;
    // The text is chosen from the session and not from the event, so the session must already hold
    // the new fit when this runs.
    onBus<FitValidationFinishedEvent>(w, [](const ValidateWiring& v, const FitValidationFinishedEvent& e) {
        if (e.skipped)
            v.status(core::Lang::s("hsd_validate_status_fit_skipped").arg(translated(e.skipReasonKey)));
        else
            v.status(fitStatusText(v.design->snapshot()));
        v.refresh();
    });
    onBus<RailShellMeasureFinishedEvent>(w, [](const ValidateWiring& v, const RailShellMeasureFinishedEvent& e) {
        if (e.success) {
            // Success only means that the measuring worked; the text chosen here can still report
            // a failed shell or fit.
            v.status(railStatusText(v.design->snapshot()));
        } else {
            v.status(core::Lang::s("hsd_validate_status_rail_failed").arg(translated(e.errorKey)));
        }
        v.refresh();
    });
    // The generic event parameter lets one lambda serve four event types that can change what the
    // page shows but bring no status text of their own here.
    auto refreshOnly = [](const ValidateWiring& v, const auto&) { v.refresh(); };
    onBus<TargetShapeGeneratedEvent>(w, refreshOnly);
    onBus<HelmetZonesAppliedEvent>(w, refreshOnly);
    onBus<InnerSurfaceFinishedEvent>(w, refreshOnly);
    onBus<HelmetDesignStatusChangedEvent>(w, refreshOnly);
    // Shows the design as it stands at binding, without waiting for a first event.
    w->refresh();
}

} // namespace fendral::app
