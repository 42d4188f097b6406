/*
 * Turns the crop page's trim-line and helmet smoothing signals into bus requests, and brings
 * status, presence and reference readiness back to the page. Requests run on connections owned by
 * the context object, answers on subscriptions with the workspace lifetime, so the two directions
 * can end at different times.
 */
#include "app/connections/TrimLineUiConnector.h"

#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "tools/helmet/HelmetSmoothingEvents.h"
#include "tools/trimlines/TrimLineEvents.h"
#include "ui/panels/CropTool.h"

#include <QPointer>

#include <vector>

namespace fendral::app {

namespace trimlines = tools::trimlines;

void TrimLineUiConnector::wire(ui::CropTool* panel, int kind, core::EventBus& bus, QObject* context)
{
    if (!panel || !context || kind == 0) {
        return;
    }
    // The kind goes to the page alone; none of the requests published below carries it.
    panel->setTrimLineKind(kind);
    // The lambdas copy this pointer, so the bus has to outlive the connections made on context.
    core::EventBus* target = &bus;
    QObject::connect(panel, &ui::CropTool::trimLineToggleRequested, context,
                     [target]() { target->publish(trimlines::TrimLineToggleRequestedEvent{}); });
    QObject::connect(panel, &ui::CropTool::trimLineGenerateRequested, context,
                     [target]() { target->publish(trimlines::TrimLineGenerateRequestedEvent{}); });
    QObject::connect(panel, &ui::CropTool::trimLinePickRefRequested, context,
                     [target](int slot) { target->publish(trimlines::TrimLinePickRefRequestedEvent{slot}); });
    QObject::connect(panel, &ui::CropTool::trimLineClearRequested, context,
                     [target]() { target->publish(trimlines::TrimLineClearRequestedEvent{}); });
    // Publishes the same event as a clear by the user, so a subscriber cannot tell the two apart.
    QObject::connect(panel, &ui::CropTool::trimLineAutoClearRequested, context,
                     [target]() { target->publish(trimlines::TrimLineClearRequestedEvent{}); });
    QObject::connect(panel, &ui::CropTool::trimLineParamsChanged, context, [target](const QList<double>& values) {
        target->publish(trimlines::TrimLineParamsChangedEvent{std::vector<double>(values.begin(), values.end())});
    });
    QObject::connect(panel, &ui::CropTool::helmetSmoothRequested, context,
                     [target]() { target->publish(tools::HelmetSmoothRequestedEvent{}); });

    // The subscriptions do not end with the page, so each answer checks this pointer, which
    // becomes null once the page is destroyed.
    QPointer<ui::CropTool> guarded(panel);
    bus.subscribe<trimlines::TrimLineReadyEvent>(
        [guarded](trimlines::TrimLineReadyEvent& e) {
            if (!guarded) {
                return;
            }
            // The event carries a translation key, which is looked up on delivery, in the language
            // set at that moment.
            guarded->setTrimLineStatusText(core::Lang::s(QString::fromStdString(e.statusKey)));
            // Any other presence value changes the status text alone and leaves the page's present
            // state as it was.
            if (e.presence == trimlines::TrimLinePresenceCreated) {
                guarded->setTrimLinePresent(true);
            } else if (e.presence == trimlines::TrimLinePresenceRemoved) {
                guarded->setTrimLinePresent(false);
            }
        },
        core::SubscriptionLifetime::Workspace);
    bus.subscribe<trimlines::TrimLineRefStateEvent>(
        [guarded](trimlines::TrimLineRefStateEvent& e) {
            if (guarded) {
                guarded->setTrimLineReferenceReady(e.ready);
            }
        },
        core::SubscriptionLifetime::Workspace);
}

} // namespace fendral::app
