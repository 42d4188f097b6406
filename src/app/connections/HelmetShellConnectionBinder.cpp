/*
 * Joins the zones page and the shell page to the event bus in both directions. Page signals become
 * published request events, and the events that answer them are turned into one translated status
 * line by the small functions at the top or by shellBuildStatusText. Bus handlers reach the page
 * through a QPointer, because a subscription does not end with the page as a Qt connection does.
 * Each page should be bound once: a second call would add a second set of connections and publish
 * each request twice.
 */
#include "app/connections/HelmetShellConnectionBinder.h"

#include "app/connections/HelmetRequestIds.h"
#include "app/connections/HelmetShellBuildText.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "tools/helmet/DesignSession.h"
#include "tools/helmet/HelmetPipelineEvents.h"
#include "tools/trimlines/TrimLineEvents.h"
#include "ui/panels/HelmetShellPageEvents.h"
#include "ui/panels/HelmetShellTool.h"
#include "ui/panels/HelmetZonesTool.h"

#include <QPointer>
#include <QStringList>

#include <memory>
#include <string>

namespace fendral::app {

namespace {

using tools::helmet::HelmetZonesAppliedEvent;
using tools::helmet::InnerSurfaceFinishedEvent;
using tools::helmet::ShellBuildFinishedEvent;

QString translatedKey(const std::string& key)
{
    return core::Lang::s(QString::fromStdString(key));
}

// Undo is tested first, so an event with undo set reads as undone whatever its success flag says.
QString zonesStatusText(const HelmetZonesAppliedEvent& event)
{
    if (event.undo)
        return core::Lang::s("hsd_zones_status_undone");
    if (event.success)
        return core::Lang::s("hsd_zones_status_ok");
    return core::Lang::s("hsd_zones_status_fail").arg(translatedKey(event.failureReasonKey));
}

// Undo events do not get here, since the subscriber in bindShell answers them itself. A failure
// without a reason key gets the plain line instead of one with an empty reason.
QString linerOffsetStatusText(const InnerSurfaceFinishedEvent& event)
{
    if (event.success)
        return core::Lang::s("hsd_shell_status_offset_ok");
    if (!event.failureReasonKey.empty())
        return core::Lang::s("hsd_shell_status_offset_fail_reason").arg(translatedKey(event.failureReasonKey));
    return core::Lang::s("hsd_shell_status_offset_fail");
}

} // namespace

void HelmetShellConnectionBinder::bindZones(ui::HelmetZonesTool* page, core::EventBus* bus, QObject* context)
{
    // A null context also wires nothing: the connections below need it as their receiver.
    if (!page || !bus || !context)
        return;
    using Page = ui::HelmetZonesTool;
    QObject::connect(
        page, &Page::zonesApplyRequested, context,
        [bus](double activeMin, double activeMax, double passiveMin, double passiveMax, double sigma) {
            bus->publish(ui::HelmetZonesApplyRequestedEvent{nextHelmetRequestId("helmet-zones"), activeMin, activeMax,
                                                            passiveMin, passiveMax, sigma});
            // Goes out after the request and carries no id. The subscription below hands it back
            // to this page too, so the page's own values also pass through setZoneParameters.
            bus->publish(ui::ZoneClearanceParamsEvent{activeMin, activeMax, passiveMin, passiveMax, sigma});
        });
    QObject::connect(page, &Page::zoneColorsToggled, context,
                     [bus](bool on) { bus->publish(ui::HelmetZoneColorsToggleEvent{on}); });

    QPointer<Page> guarded(page);
    // A setter that emitted zonesApplyRequested would publish this event again and start an
    // endless round.
    bus->subscribe<ui::ZoneClearanceParamsEvent>([guarded](ui::ZoneClearanceParamsEvent& event) {
        if (guarded)
            guarded->setZoneParameters(event.activeMinMm, event.activeMaxMm, event.passiveMinMm, event.passiveMaxMm,
                                       event.smoothSigmaMm);
    });
    bus->subscribe<HelmetZonesAppliedEvent>([guarded](HelmetZonesAppliedEvent& event) {
        if (guarded)
            guarded->setStatusText(zonesStatusText(event));
    });
}

void HelmetShellConnectionBinder::bindShell(ui::HelmetShellTool* page, core::EventBus* bus, QObject* context,
                                            std::shared_ptr<const tools::helmet::session::DesignSession> design)
{
    if (!page || !bus || !context)
        return;
    using Page = ui::HelmetShellTool;
    QPointer<Page> guarded(page);
    QObject::connect(page, &Page::offsetRequested, context, [bus](double linerMm) {
        bus->publish(ui::InnerSurfaceApplyRequestedEvent{linerMm, true});
    });
    // The running text goes up before the request: a handler may answer while it is being
    // published, and its answer must not be covered by "running".
    QObject::connect(page, &Page::shellBuildRequested, context, [bus, guarded](double wallMm) {
        if (guarded)
            guarded->setStatusText(core::Lang::s("hsd_shell_status_build"));
        bus->publish(ui::ShellBuildRequestedEvent{wallMm, true});
    });
    // The trim-line tool answers the crop step's lines too (drawn, edited, cleared after a crop):
    // the page shows only the answer to its own request, which would otherwise hide the
    // outcome of the shell build that follows a crop.
    auto trimAsked = std::make_shared<bool>(false);
    QObject::connect(page, &Page::trimGenerateRequested, context, [bus, guarded, trimAsked]() {
        if (guarded)
            guarded->setStatusText(core::Lang::s("hsd_shell_status_trim"));
        *trimAsked = true;
        // The flag is already up at this point: an answer delivered while publish is still running
        // would otherwise be dropped by the subscriber below.
        bus->publish(tools::trimlines::TrimLineGenerateRequestedEvent{});
    });

    bus->subscribe<ShellBuildFinishedEvent>([guarded](ShellBuildFinishedEvent& event) {
        if (guarded)
            guarded->setStatusText(shellBuildStatusText(event));
    });
    bus->subscribe<tools::trimlines::TrimLineReadyEvent>(
        [guarded, trimAsked](tools::trimlines::TrimLineReadyEvent& event) {
            // The flag lets one answer through. The first ready event after a request takes it
            // down, and later ones leave the status line alone until the page asks again.
            if (!guarded || !*trimAsked)
                return;
            *trimAsked = false;
            guarded->setStatusText(translatedKey(event.statusKey));
        });
    // The captured shared pointer keeps the design session alive for as long as this subscription
    // exists.
    bus->subscribe<InnerSurfaceFinishedEvent>([guarded, design](InnerSurfaceFinishedEvent& event) {
        if (!guarded)
            return;
        if (event.undo) {
            // The undo restored the design session's thicknesses; show them.
            if (design) {
                // Both thicknesses come from one snapshot, so they belong to the same design
                // state.
                const tools::helmet::session::DesignSnapshot s = design->snapshot();
                guarded->setShellParameters(s.linerThicknessMm, s.wallThicknessMm);
            }
            guarded->setStatusText(core::Lang::s("hsd_shell_status_offset_undone"));
            // Leaving here keeps the success or failure text below from overwriting the undone
            // text.
            return;
        }
        guarded->setStatusText(linerOffsetStatusText(event));
    });
}

} // namespace fendral::app
