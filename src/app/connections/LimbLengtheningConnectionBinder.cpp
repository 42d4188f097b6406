/*
 * Carries the lengthening page's edits and button presses onto the event bus, and the range and
 * apply answers back to the page. Outgoing signals are tied to the one given panel, while incoming
 * events find their page on arrival, so with a workspace the answers do not depend on that panel.
 */
#include "app/connections/LimbLengtheningConnectionBinder.h"

#include "app/connections/ToolPageLookup.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "tools/limb/lengthening/LimbLengtheningEvents.h"
#include "ui/panels/LimbLengtheningTool.h"
#include "ui/panels/LimbPageEvents.h"

namespace fendral::app {

void LimbLengtheningConnectionBinder::bind(ui::LimbLengtheningTool* panel, core::EventBus* bus, QObject* context,
                                           workspace::WorkspaceTemplate* workspace)
{
    if (!bus) {
        bus = core::globalEventBus().get();
    }
    if (!bus) {
        return;
    }
    if (panel) {
        // The lambdas below keep the raw bus pointer, so the bus has to outlive these connections.
        QObject* ctx = context ? context : panel;
        using ui::LimbLengtheningTool;
        QObject::connect(panel, &LimbLengtheningTool::cutHeightChanged, ctx,
                         [bus](double mm) { bus->publish(ui::LimbLengtheningCutHeightChangedEvent{mm}); });
        QObject::connect(panel, &LimbLengtheningTool::lengtheningChanged, ctx,
                         [bus](double mm) { bus->publish(ui::LimbLengtheningAmountChangedEvent{mm}); });
        QObject::connect(panel, &LimbLengtheningTool::applyRequested, ctx,
                         [bus]() { bus->publish(ui::ApplyLimbLengtheningRequestedEvent{}); });
        QObject::connect(panel, &LimbLengtheningTool::resetRequested, ctx,
                         [bus]() { bus->publish(ui::ResetLimbLengtheningRequestedEvent{}); });
    }
    // Copied into both handlers, so each looks the page up for itself and does nothing when none
    // is found.
    const ToolPageLookup<ui::LimbLengtheningTool> pageOf(workspace, panel, "limb_lengthening");
    const auto lifetime = core::SubscriptionLifetime::Workspace;
    bus->subscribe<tools::limb::LimbLengtheningRangeEvent>(
        [pageOf](tools::limb::LimbLengtheningRangeEvent& e) {
            if (ui::LimbLengtheningTool* page = pageOf()) {
                page->setLengtheningRange(e.rangeMm, e.cutHeightMm, e.amountMm);
            }
        },
        lifetime);
    bus->subscribe<tools::limb::LimbLengtheningApplyFinishedEvent>(
        [pageOf](tools::limb::LimbLengtheningApplyFinishedEvent& e) {
            ui::LimbLengtheningTool* page = pageOf();
            if (!page) {
                return;
            }
            // Success puts the formatted amount into the translated text's placeholder; failure
            // shows the text for the event's own key, with the flag set to true. This handler
            // reads statusKey only on failure and amountMm only on success.
            if (e.applied) {
                page->setStatus(core::Lang::s("ll_status_applied").arg(core::measure::formatLengthFixed(e.amountMm)),
                                false);
            } else {
                page->setStatus(core::Lang::s(e.statusKey.c_str()), true);
            }
        },
        lifetime);
}

} // namespace fendral::app
