#include "app/connections/HsdHingeConnectionBinder.h"

#include "app/connections/PageCopies.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "tools/shellfeatures/hinge/HingeEvents.h"
#include "ui/panels/HsdHingeTool.h"

#include <memory>

namespace fendral::app {

namespace shell = tools::shellfeatures;

void HsdHingeConnectionBinder::bind(const std::vector<ui::HsdHingeTool*>& pages, core::EventBus* bus, QObject* context)
{
    if (!bus) {
        return;
    }
    const auto wired = std::make_shared<const PageCopies<ui::HsdHingeTool>>(distinctPageCopies(pages));
    for (const QPointer<ui::HsdHingeTool>& guarded : *wired) {
        ui::HsdHingeTool* page = guarded.data();
        QObject* ctx = context ? context : page;
        QObject::connect(page, &ui::HsdHingeTool::autoGenerateRequested, ctx,
                         [bus](bool rightSide, int cutCount, double midCutLengthMm, double offsetMm,
                               double holeRadiusMm, double lengthMm, double shiftMm, double angleDeg) {
                             bus->publish(shell::HsdHingeAutoLineRequestedEvent{rightSide, cutCount, midCutLengthMm,
                                                                                offsetMm, holeRadiusMm, lengthMm,
                                                                                shiftMm, angleDeg});
                         });
        QObject::connect(page, &ui::HsdHingeTool::applyRequested, ctx,
                         [bus]() { bus->publish(shell::HsdHingeApplyRequestedEvent{}); });
        QObject::connect(page, &ui::HsdHingeTool::clearRequested, ctx,
                         [bus]() { bus->publish(shell::HsdHingeClearRequestedEvent{}); });
    }
    if (wired->empty()) {
        return;
    }

    auto onPages = [wired](auto show) { return onEveryPageCopy(wired, show); };
    constexpr auto lifetime = core::SubscriptionLifetime::Workspace;
    bus->subscribe<shell::HsdHingePreviewReadyEvent>(
        onPages([](ui::HsdHingeTool* page, shell::HsdHingePreviewReadyEvent& e) {
            page->setStatusText(core::Lang::s(e.statusKey.c_str()));
        }),
        lifetime);
    bus->subscribe<shell::HsdHingeApplyStartedEvent>(
        onPages([](ui::HsdHingeTool* page, shell::HsdHingeApplyStartedEvent&) {
            page->setBusy(true);
            page->setStatusText(core::Lang::s("hsd_hinge_status_applying"));
        }),
        lifetime);
    bus->subscribe<shell::HsdHingeApplyProgressEvent>(
        onPages([](ui::HsdHingeTool* page, shell::HsdHingeApplyProgressEvent& e) { page->setProgress(e.percent); }),
        lifetime);
    bus->subscribe<shell::HsdHingeApplyBlockedEvent>(
        onPages([](ui::HsdHingeTool* page, shell::HsdHingeApplyBlockedEvent& e) {
            page->setBlocked(core::Lang::s("mesh_busy_queued_fmt").arg(core::Lang::s(e.busyOperation.c_str())));
        }),
        lifetime);
    bus->subscribe<shell::HsdHingeApplyFinishedEvent>(
        onPages([](ui::HsdHingeTool* page, shell::HsdHingeApplyFinishedEvent& e) {
            page->setBusy(false);
            page->setStatusText(core::Lang::s(e.statusKey.c_str()));
        }),
        lifetime);
}

} // namespace fendral::app
