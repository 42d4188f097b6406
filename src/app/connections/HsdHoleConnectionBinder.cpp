#include "app/connections/HsdHoleConnectionBinder.h"

#include "app/connections/PageCopies.h"
#include "core/commands/CommandEvents.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "mesh/NeighbourEvents.h"
#include "tools/shellfeatures/holes/HoleEvents.h"
#include "ui/panels/HsdHoleTool.h"

#include <QPointer>
#include <QPushButton>

#include <memory>
#include <utility>

namespace fendral::app {

namespace shell = tools::shellfeatures;

namespace {

template <typename Event> void publishOnGlobalBus(Event event)
{
    if (const auto global = core::globalEventBus())
        global->publish(std::move(event));
}

} // namespace

void HsdHoleConnectionBinder::bind(const std::vector<ui::HsdHoleTool*>& pages, core::EventBus* bus, QObject* context)
{
    if (!bus)
        return;
    // An apply queued behind another job leaves the pages busy until it runs. Clear stays
    // enabled meanwhile: it withdraws the queued apply (the handler drops it on clear), and
    // the pages are released, so a request dropped unrun never leaves them locked.
    auto applyQueued = std::make_shared<bool>(false);
    const auto wired = std::make_shared<const PageCopies<ui::HsdHoleTool>>(distinctPageCopies(pages));
    auto releaseQueued = [applyQueued, wired]() {
        if (!*applyQueued)
            return;
        *applyQueued = false;
        for (const QPointer<ui::HsdHoleTool>& page : *wired) {
            if (page)
                page->setBusy(false);
        }
    };
    for (const QPointer<ui::HsdHoleTool>& guarded : *wired) {
        ui::HsdHoleTool* page = guarded.data();
        QObject* ctx = context ? context : page;
        QObject::connect(page, &ui::HsdHoleTool::generateRequested, ctx,
                         [bus](double minRadiusMm, double maxRadiusMm, double falloffMm, double bridgeGapMm,
                               double borderOffsetMm, int shapeSides, int patternMode) {
                             bus->publish(shell::HsdHoleGenerateRequestedEvent{minRadiusMm, maxRadiusMm, falloffMm,
                                                                               bridgeGapMm, borderOffsetMm, shapeSides,
                                                                               patternMode});
                         });
        QObject::connect(page, &ui::HsdHoleTool::applyRequested, ctx,
                         [bus]() { bus->publish(shell::HsdHoleApplyRequestedEvent{}); });
        QObject::connect(page, &ui::HsdHoleTool::cancelRequested, ctx,
                         [bus]() { bus->publish(shell::HsdHoleCancelRequestedEvent{}); });
        QObject::connect(page, &ui::HsdHoleTool::clearRequested, ctx, [bus, releaseQueued]() {
            bus->publish(shell::HsdHoleClearRequestedEvent{});
            releaseQueued();
        });
        QObject::connect(page, &ui::HsdHoleTool::regionModeToggled, ctx, [bus](bool on) {
            if (on)
                bus->publish(shell::HsdHoleRegionActivateRequestedEvent{});
            else
                bus->publish(shell::HsdHoleRegionDeactivateRequestedEvent{});
        });
        QObject::connect(page, &ui::HsdHoleTool::regionFinishRequested, ctx,
                         [bus]() { bus->publish(shell::HsdHoleRegionFinishRequestedEvent{}); });
        QObject::connect(page, &ui::HsdHoleTool::regionEditRequested, ctx,
                         [bus](int index) { bus->publish(shell::HsdHoleRegionEditRequestedEvent{index}); });
        QObject::connect(page, &ui::HsdHoleTool::regionDeleteRequested, ctx,
                         [bus](int index) { bus->publish(shell::HsdHoleRegionDeleteRequestedEvent{index}); });
    }
    if (wired->empty())
        return;

    auto onPages = [wired](auto show) { return onEveryPageCopy(wired, show); };
    constexpr auto lifetime = core::SubscriptionLifetime::Workspace;
    bus->subscribe<shell::HsdHoleRegionLoopStateChangedEvent>(
        onPages([](ui::HsdHoleTool* page, shell::HsdHoleRegionLoopStateChangedEvent& e) {
            page->setRegionLoopState(e.closed);
        }),
        lifetime);
    bus->subscribe<shell::HsdHoleRegionListChangedEvent>(
        onPages([](ui::HsdHoleTool* page, shell::HsdHoleRegionListChangedEvent& e) {
            page->setRegionList(e.count, e.editingIndex);
        }),
        lifetime);
    bus->subscribe<shell::HsdHolePreviewReadyEvent>(
        onPages([](ui::HsdHoleTool* page, shell::HsdHolePreviewReadyEvent& e) {
            page->setStatusText(core::Lang::s(e.statusKey.c_str()));
        }),
        lifetime);
    bus->subscribe<shell::HsdHoleApplyStartedEvent>(
        [applyQueued, showStarted = onPages([](ui::HsdHoleTool* page, shell::HsdHoleApplyStartedEvent&) {
                          page->setBusy(true);
                          page->setCutRunning(true);
                          page->setStatusText(core::Lang::s("hsd_hole_status_applying"));
                      })](shell::HsdHoleApplyStartedEvent& e) {
            *applyQueued = false;
            publishOnGlobalBus(
                core::BackgroundTaskStartedEvent{core::Lang::s("hsd_hole_status_applying").toStdString(), true});
            showStarted(e);
        },
        lifetime);
    bus->subscribe<shell::HsdHoleApplyProgressEvent>(
        [](shell::HsdHoleApplyProgressEvent& e) { publishOnGlobalBus(core::BackgroundTaskProgressEvent{e.percent}); },
        lifetime);
    bus->subscribe<shell::HsdHoleApplyBlockedEvent>(
        [applyQueued, showBlocked = onPages([](ui::HsdHoleTool* page, shell::HsdHoleApplyBlockedEvent& e) {
                          page->setBusy(true);
                          page->clearButton()->setEnabled(true);
                          page->setStatusText(
                              core::Lang::s("mesh_busy_queued_fmt").arg(core::Lang::s(e.busyOperation.c_str())));
                      })](shell::HsdHoleApplyBlockedEvent& e) {
            *applyQueued = true;
            showBlocked(e);
        },
        lifetime);
    // The outcome of the last apply no longer describes the surface once a change is undone or
    // redone; the pages then go back to their ready text.
    auto showingApplyOutcome = std::make_shared<bool>(false);
    bus->subscribe<shell::HsdHoleApplyFinishedEvent>(
        [showingApplyOutcome, showFinished = onPages([](ui::HsdHoleTool* page, shell::HsdHoleApplyFinishedEvent& e) {
                                  page->setBusy(false);
                                  page->setCutRunning(false);
                                  page->setStatusText(
                                      e.ok && e.holesLeftOut > 0
                                          ? core::Lang::s(e.statusKey.c_str()).arg(e.holesCut).arg(e.holesLeftOut)
                                          : core::Lang::s(e.statusKey.c_str()));
                              })](shell::HsdHoleApplyFinishedEvent& e) {
            publishOnGlobalBus(core::BackgroundTaskFinishedEvent{e.ok});
            showFinished(e);
            *showingApplyOutcome = true;
        },
        lifetime);
    bus->subscribe<shell::HsdHoleApplyStartedEvent>(
        [showingApplyOutcome](shell::HsdHoleApplyStartedEvent&) { *showingApplyOutcome = false; }, lifetime);
    bus->subscribe<shell::HsdHolePreviewReadyEvent>(
        [showingApplyOutcome](shell::HsdHolePreviewReadyEvent&) { *showingApplyOutcome = false; }, lifetime);
    bus->subscribe<shell::HsdHoleRegionLoopStateChangedEvent>(
        [showingApplyOutcome](shell::HsdHoleRegionLoopStateChangedEvent&) { *showingApplyOutcome = false; }, lifetime);
    bus->subscribe<mesh::UndoRedoPerformedEvent>(
        [showingApplyOutcome, showReady = onPages([](ui::HsdHoleTool* page, mesh::UndoRedoPerformedEvent&) {
                                  page->setStatusText(page->readyText());
                              })](mesh::UndoRedoPerformedEvent& e) {
            if (!*showingApplyOutcome)
                return;
            *showingApplyOutcome = false;
            showReady(e);
        },
        lifetime);
}

} // namespace fendral::app
