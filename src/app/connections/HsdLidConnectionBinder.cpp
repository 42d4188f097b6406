/*
 * Carries lid requests from the pages to the bus and brings the handler's answers back to the
 * pages. Each page signal is published as an event. In the other direction, one subscription per
 * answer type runs a small page setter over the shared page list, so copies of the page stay
 * alike. A separate flag, shared by four subscriptions, remembers whether a finished cut is the
 * latest outcome shown, and undo or redo consults it before replacing the status text.
 */
#include "app/connections/HsdLidConnectionBinder.h"

#include "app/connections/PageCopies.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "mesh/NeighbourEvents.h"
#include "tools/shellfeatures/lid/LidEvents.h"
#include "ui/panels/HsdLidTool.h"

#include <memory>

namespace fendral::app {

namespace shell = tools::shellfeatures;

void HsdLidConnectionBinder::bind(const std::vector<ui::HsdLidTool*>& pages, core::EventBus* bus, QObject* context)
{
    if (!bus)
        return;
    // The list sits behind a shared pointer because the bus subscriptions outlive this call; every
    // page callback holds a share of it. Its entries are QPointers, so a destroyed page reads as
    // null instead of dangling.
    const auto wired = std::make_shared<const PageCopies<ui::HsdLidTool>>(distinctPageCopies(pages));
    for (const QPointer<ui::HsdLidTool>& guarded : *wired) {
        ui::HsdLidTool* page = guarded.data();
        // With no context given, the page is its own receiver, so its connections end when it is
        // destroyed. The lambdas hold the bus as a bare pointer, so the bus must outlive these
        // connections.
        QObject* ctx = context ? context : page;
        QObject::connect(page, &ui::HsdLidTool::autoGenerateRequested, ctx,
                         [bus](const ui::HsdLidAutoPreviewRequestedEvent& params) { bus->publish(params); });
        QObject::connect(page, &ui::HsdLidTool::autoApplyRequested, ctx,
                         [bus]() { bus->publish(shell::HsdLidAutoApplyRequestedEvent{}); });
        QObject::connect(page, &ui::HsdLidTool::clearRequested, ctx,
                         [bus]() { bus->publish(shell::HsdLidClearRequestedEvent{}); });
    }
    if (wired->empty())
        return;

    // Turns a setter for one page into a bus callback for the whole list, whatever the event type.
    auto onPages = [wired](auto show) { return onEveryPageCopy(wired, show); };
    constexpr auto lifetime = core::SubscriptionLifetime::Workspace;
    bus->subscribe<shell::HsdLidPreviewStartedEvent>(
        onPages([](ui::HsdLidTool* page, shell::HsdLidPreviewStartedEvent&) { page->setPreviewRunning(); }), lifetime);
    bus->subscribe<shell::HsdLidSeamReadyEvent>(onPages([](ui::HsdLidTool* page, shell::HsdLidSeamReadyEvent& e) {
                                                    page->setPreviewResult(e.ok, core::Lang::s(e.statusKey.c_str()));
                                                }),
                                                lifetime);
    bus->subscribe<shell::HsdLidSeamCutStartedEvent>(
        onPages([](ui::HsdLidTool* page, shell::HsdLidSeamCutStartedEvent&) {
            page->setBusy(true);
            page->setStatusText(core::Lang::s("hsd_lid_seam_status_cutting"));
        }),
        lifetime);
    bus->subscribe<shell::HsdLidSeamCutProgressEvent>(
        onPages([](ui::HsdLidTool* page, shell::HsdLidSeamCutProgressEvent& e) { page->setProgress(e.percent); }),
        lifetime);
    bus->subscribe<shell::HsdLidSeamCutBlockedEvent>(
        onPages([](ui::HsdLidTool* page, shell::HsdLidSeamCutBlockedEvent& e) {
            // busyOperation is itself a text key: it is looked up first, then put into the
            // placeholder of the translated queue message.
            page->setBlocked(core::Lang::s("mesh_busy_queued_fmt").arg(core::Lang::s(e.busyOperation.c_str())));
        }),
        lifetime);
    bus->subscribe<shell::HsdLidSeamCutFinishedEvent>(
        onPages([](ui::HsdLidTool* page, shell::HsdLidSeamCutFinishedEvent& e) {
            page->setSeamResult(e.ok, core::Lang::s(e.statusKey.c_str()));
        }),
        lifetime);

    // The outcome of the last cut no longer describes the surface once a change is undone or
    // redone; the pages then show their starting hint again.
    auto showingCutOutcome = std::make_shared<bool>(false);
    // Set whatever e.ok says, so the text of a failed cut is also replaced on undo.
    bus->subscribe<shell::HsdLidSeamCutFinishedEvent>(
        [showingCutOutcome](shell::HsdLidSeamCutFinishedEvent&) { *showingCutOutcome = true; }, lifetime);
    // A new preview or cut puts its own state on the pages, which a later undo must leave alone.
    bus->subscribe<shell::HsdLidPreviewStartedEvent>(
        [showingCutOutcome](shell::HsdLidPreviewStartedEvent&) { *showingCutOutcome = false; }, lifetime);
    bus->subscribe<shell::HsdLidSeamCutStartedEvent>(
        [showingCutOutcome](shell::HsdLidSeamCutStartedEvent&) { *showingCutOutcome = false; }, lifetime);
    bus->subscribe<mesh::UndoRedoPerformedEvent>(
        [showingCutOutcome, showHint = onPages([](ui::HsdLidTool* page, mesh::UndoRedoPerformedEvent&) {
                                page->setStatusText(core::Lang::s("hsd_lid_status_auto_hint"));
                            })](mesh::UndoRedoPerformedEvent& e) {
            // The flag is cleared as the hint is shown, so this happens once per cut: after a cut
            // the first undo shows the hint, while a second undo or a redo returns here.
            if (!*showingCutOutcome)
                return;
            *showingCutOutcome = false;
            showHint(e);
        },
        lifetime);
}

} // namespace fendral::app
