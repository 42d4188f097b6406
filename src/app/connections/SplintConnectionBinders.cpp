/*
 * Joins the splint pages to the event bus in both directions: page signals become request events,
 * and events from the splint tools become calls that update the page. Each bind() takes the same
 * path: busFor() picks the bus or stops the bind, ctx is chosen as owner of the signal
 * connections, the signals are connected, and shownPage() and onPage() subscribe to the results.
 * Signals come from the panel given at bind time, while events go to the page found at delivery.
 * The bus is captured as a plain pointer and must outlive the connections.
 */
#include "app/connections/SplintConnectionBinders.h"

#include "core/events/EventBus.h"
#include "core/tools/ToolEvents.h"
#include "geometry/splint/SplintToolIds.h"
#include "tools/splint/SplintEvents.h"
#include "ui/panels/PalmarCutTool.h"
#include "ui/panels/SplintBridgeTool.h"
#include "ui/panels/SplintFlareTool.h"
#include "ui/panels/SplintGrowTool.h"
#include "ui/panels/SplintPatternTool.h"
#include "ui/panels/SplintRequestEvents.h"
#include "ui/panels/StrapSlotTool.h"
#include "workspace/Toolbox.h"
#include "workspace/WorkspaceTemplate.h"

#include <QPointer>
#include <QPushButton>
#include <QString>

#include <algorithm>

namespace fendral::app {

namespace {

namespace splint = tools::splint;

// The page of that type the workspace shows at delivery time, or the page given when bound
// without a workspace; null when either is gone.
template <typename Page, typename Lookup>
auto shownPage(workspace::WorkspaceTemplate* workspace, Page* panel, Lookup lookup)
{
    // Guarded pointers turn null when their object is destroyed, which lets the returned function
    // be called at any later time.
    const QPointer<workspace::WorkspaceTemplate> guarded(workspace);
    const QPointer<Page> guardedPanel(panel);
    // Recorded now, because later a null guarded pointer would have two meanings: bound without a
    // workspace, or bound to one that has since been destroyed. Only the first may fall back to
    // the panel.
    const bool standalone = workspace == nullptr;
    return [guarded, guardedPanel, standalone, lookup]() -> Page* {
        if (standalone) {
            return guardedPanel.data();
        }
        // A destroyed workspace gives a null toolbox and thus a null page; the panel from bind
        // time is not used in its place.
        workspace::Toolbox* toolbox = guarded ? guarded->toolbox() : nullptr;
        return toolbox ? lookup(toolbox) : nullptr;
    };
}

// Subscribes once and asks for the page again at each delivery. Nothing here ties the subscription
// to the ctx that owns the signal connections, so an event can arrive when the page is gone; it is
// then ignored.
template <typename Event, typename Current, typename Apply>
void onPage(core::EventBus* bus, Current current, Apply apply)
{
    bus->subscribe<Event>([current, apply](Event& event) {
        if (auto* page = current()) {
            apply(page, event);
        }
    });
}

// The bus a binder of that page publishes on: the one given, else the process-wide bus; null
// without a page.
core::EventBus* busFor(const QObject* panel, core::EventBus* bus)
{
    // A missing page and a missing bus both come back as null, so one test in each bind() covers
    // the two. It also means that the panel is not null after that test.
    if (!panel) {
        return nullptr;
    }
    return bus ? bus : core::globalEventBus().get();
}

QString textOf(const std::string& text)
{
    // The messages are read as UTF-8.
    return QString::fromStdString(text);
}

// The end of a run on a page with the busy/progress/error status line.
template <typename Page> void showFinished(Page* page, bool success, const std::string& message)
{
    // A success puts the bar at 100 and a failure puts it back to 0, in both cases with the
    // message as its text. After a failure the same message is also set as the error, once the
    // busy state has been cleared.
    page->setProgress(success ? 100 : 0, textOf(message));
    page->setBusy(false);
    if (!success) {
        page->setError(textOf(message));
    }
}

} // namespace

void SplintGrowConnectionBinder::bind(ui::SplintGrowTool* panel, core::EventBus* bus,
                                      workspace::WorkspaceTemplate* workspace, QObject* context)
{
    bus = busFor(panel, bus);
    if (!bus) {
        return;
    }
    // With no context given, the connections belong to the panel itself, which is known to exist
    // at this point.
    QObject* ctx = context ? context : panel;
    QObject::connect(panel, &ui::SplintGrowTool::growActivateRequested, ctx, [bus]() {
        // The active tool is announced before the request, so that whoever handles the request
        // comes after the tool change.
        bus->publish(core::ActiveToolChangedEvent{core::ToolSplintGrow});
        bus->publish(ui::GrowActivateRequestedEvent{});
    });
    QObject::connect(panel, &ui::SplintGrowTool::applyGrowRequested, ctx, [bus](double value, int unitMode) {
        // Value and unit mode travel together and unconverted; the number means nothing without
        // its mode.
        bus->publish(ui::ApplyGrowRequestedEvent{value, unitMode});
    });
    // The id must match the one under which the toolbox keeps this page. Events arriving while no
    // such page exists are dropped.
    const auto current = shownPage(workspace, panel, [](workspace::Toolbox* toolbox) {
        return toolbox->panelAs<ui::SplintGrowTool>(QStringLiteral("splint_grow"));
    });
    onPage<splint::GrowStartedEvent>(bus, current, [](ui::SplintGrowTool* page, splint::GrowStartedEvent&) {
        page->setBusy(true);
        // Clears the bar and the text left over from the run before.
        page->setProgress(0, QString());
    });
    onPage<splint::GrowProgressEvent>(bus, current, [](ui::SplintGrowTool* page, splint::GrowProgressEvent& e) {
        page->setProgress(e.percent, textOf(e.message));
    });
    // For example, a failed run ends with the bar at 0, the busy state off and the message set as
    // the error.
    onPage<splint::GrowFinishedEvent>(bus, current, [](ui::SplintGrowTool* page, splint::GrowFinishedEvent& e) {
        showFinished(page, e.success, e.message);
    });
}

void SplintPatternConnectionBinder::bind(ui::SplintPatternTool* panel, core::EventBus* bus,
                                         workspace::WorkspaceTemplate* workspace, QObject* context)
{
    using ui::SplintPatternTool;
    bus = busFor(panel, bus);
    if (!bus) {
        return;
    }
    QObject* ctx = context ? context : panel;
    // Tool change first, then the request, as for the grow page.
    QObject::connect(panel, &SplintPatternTool::patternActivateRequested, ctx, [bus]() {
        bus->publish(core::ActiveToolChangedEvent{core::ToolSplintPattern});
        bus->publish(ui::SplintPatternActivateRequestedEvent{});
    });
    // Builds the handler for both generate signals, which publish the same event and differ only
    // in its last field: generate(0) marks the whole object and generate(1) the region only. The
    // five measurements are passed on in the order in which the signal delivers them.
    const auto generate = [bus](int regionOnly) {
        return [bus, regionOnly](double spacing, double border, int sides, double width, double height) {
            bus->publish(
                ui::GeneratePatternForWholeObjectRequestedEvent{spacing, border, sides, width, height, regionOnly});
        };
    };
    QObject::connect(panel, &SplintPatternTool::generatePatternForWholeObjectRequested, ctx, generate(0));
    QObject::connect(panel, &SplintPatternTool::generateRegionPatternRequested, ctx, generate(1));
    QObject::connect(panel, &SplintPatternTool::applyPatternRequested, ctx,
                     [bus]() { bus->publish(ui::ApplyPatternRequestedEvent{}); });
    QObject::connect(panel, &SplintPatternTool::generateRegionCurvesRequested, ctx,
                     [bus](double offsetMm) { bus->publish(ui::RegionGenerateRequestedEvent{offsetMm}); });
    QObject::connect(panel, &SplintPatternTool::clearSplinesRequested, ctx,
                     [bus]() { bus->publish(ui::ClearRegionSplinesRequestedEvent{}); });
    const auto current = shownPage(workspace, panel, [](workspace::Toolbox* toolbox) {
        return toolbox->panelAs<ui::SplintPatternTool>(QStringLiteral("splint_pattern"));
    });
    // The page gets the number of splines, including a count of zero, and decides from it what to
    // offer.
    onPage<splint::RegionSplinesGeneratedEvent>(
        bus, current,
        [](SplintPatternTool* page, splint::RegionSplinesGeneratedEvent& e) { page->setRegionSplinesReady(e.count); });
    onPage<splint::WholeObjectPatternStartedEvent>(
        bus, current, [](SplintPatternTool* page, splint::WholeObjectPatternStartedEvent&) {
            // Generating and applying have separate busy states and progress bars on this page, so
            // the two kinds of run do not overwrite each other's display.
            page->setWholeObjectBusy(true);
            page->setWholeObjectProgress(0, QStringLiteral("Pattern: 0%"));
        });
    onPage<splint::WholeObjectPatternProgressEvent>(
        bus, current, [](SplintPatternTool* page, splint::WholeObjectPatternProgressEvent& e) {
            // Held at 99 while the run lasts: a report of 42 shows 42, one of 100 shows 99. The
            // full 100 is left to the finished event, and then only on success.
            page->setWholeObjectProgress(std::min(e.percent, 99), textOf(e.message));
        });
    onPage<splint::WholeObjectPatternFinishedEvent>(
        bus, current, [](SplintPatternTool* page, splint::WholeObjectPatternFinishedEvent& e) {
            // The busy state ends whatever the outcome. After that there are three cases: success
            // fills the bar, failure with a message shows a refusal, and failure without a message
            // changes nothing more, so the bar stays where it was.
            page->setWholeObjectBusy(false);
            if (e.success) {
                page->setWholeObjectProgress(100, textOf(e.message));
            } else if (!e.message.empty()) {
                page->setPatternRefused(textOf(e.message));
            }
        });
    onPage<splint::ApplyPatternStartedEvent>(bus, current,
                                             [](SplintPatternTool* page, splint::ApplyPatternStartedEvent&) {
                                                 page->setApplyBusy(true);
                                                 page->setApplyProgress(0, QStringLiteral("Apply: 0%"));
                                             });
    onPage<splint::ApplyPatternProgressEvent>(bus, current,
                                              [](SplintPatternTool* page, splint::ApplyPatternProgressEvent& e) {
                                                  // Passed on without the limit of 99 that the
                                                  // whole-object run has, so this bar can reach 100
                                                  // before the finished event.
                                                  page->setApplyProgress(e.percent, textOf(e.message));
                                              });
    onPage<splint::ApplyPatternFinishedEvent>(bus, current,
                                              [](SplintPatternTool* page, splint::ApplyPatternFinishedEvent& e) {
                                                  page->setApplyBusy(false);
                                                  // A failure puts the bar back to 0 and shows its
                                                  // message there; unlike generating, applying makes
                                                  // no separate refusal call.
                                                  page->setApplyProgress(e.success ? 100 : 0, textOf(e.message));
                                              });
}

void SplintPalmarCutConnectionBinder::bind(ui::PalmarCutTool* panel, core::EventBus* bus,
                                           workspace::WorkspaceTemplate* workspace, QObject* context)
{
    bus = busFor(panel, bus);
    if (!bus) {
        return;
    }
    QObject* ctx = context ? context : panel;
    using ui::PalmarCutTool;
    // Tool change first, then the request, so the handler of the request comes second.
    QObject::connect(panel, &PalmarCutTool::palmarCutActivateRequested, ctx, [bus]() {
        bus->publish(core::ActiveToolChangedEvent{core::ToolSplintPalmarCut});
        bus->publish(ui::PalmarCutActivateRequestedEvent{});
    });
    // The preview and the apply request below carry the same pair, depth in millimetres and flip,
    // so what is applied can match what was previewed.
    QObject::connect(panel, &PalmarCutTool::palmarCutDepthPreview, ctx, [bus](double depthMm, bool flip) {
        bus->publish(ui::PalmarCutDepthPreviewEvent{depthMm, flip});
    });
    QObject::connect(panel, &PalmarCutTool::applyPalmarCutRequested, ctx, [bus](double depthMm, bool flip) {
        bus->publish(ui::ApplyPalmarCutRequestedEvent{depthMm, flip});
    });
    QObject::connect(panel, &PalmarCutTool::palmarCutResetSplineRequested, ctx,
                     [bus]() { bus->publish(ui::PalmarCutResetSplineEvent{}); });
    QObject::connect(panel, &PalmarCutTool::palmarCutConfirmRequested, ctx,
                     [bus]() { bus->publish(ui::PalmarCutConfirmRequestedEvent{}); });
    QObject::connect(panel, &PalmarCutTool::palmarCutBackToSelectionRequested, ctx,
                     [bus]() { bus->publish(ui::PalmarCutBackToSelectionRequestedEvent{}); });

    const auto current = shownPage(workspace, panel, [](workspace::Toolbox* toolbox) {
        return toolbox->panelAs<ui::PalmarCutTool>(QStringLiteral("palmar_cut"));
    });
    // The tool decides when the preview controls appear; the page does not show them on its own
    // activation signal.
    onPage<splint::PalmarCutPreviewControlsVisibleEvent>(
        bus, current, [](PalmarCutTool* page, splint::PalmarCutPreviewControlsVisibleEvent& e) {
            page->setPreviewControlsVisible(e.visible);
        });
    // The text is emptied together with the bar, so no message of an earlier cut stays beside the
    // new run.
    onPage<splint::PalmarCutStartedEvent>(bus, current, [](PalmarCutTool* page, splint::PalmarCutStartedEvent&) {
        page->setBusy(true);
        page->setProgress(0, QString());
    });
    onPage<splint::PalmarCutFinishedEvent>(bus, current, [](PalmarCutTool* page, splint::PalmarCutFinishedEvent& e) {
        // Only the busy state is sure to change here. The bar is left as it is, and an empty
        // message leaves the current status standing instead of wiping it.
        page->setBusy(false);
        if (!e.message.empty()) {
            page->setStatus(e.success, textOf(e.message));
        }
    });
    onPage<splint::PalmarCutReadyEvent>(
        bus, current, [](PalmarCutTool* page, splint::PalmarCutReadyEvent& e) { page->setReady(e.ready); });
    // The same status line as the finished event uses, but open at any time during the step, and
    // here an empty message is passed on too.
    onPage<splint::PalmarCutStatusEvent>(bus, current, [](PalmarCutTool* page, splint::PalmarCutStatusEvent& e) {
        page->setStatus(e.ok, textOf(e.message));
    });
    // Writes the depth back to the page when the tool has moved it, so the page shows the value in
    // use and not the one typed.
    onPage<splint::PalmarCutDepthSnappedEvent>(
        bus, current, [](PalmarCutTool* page, splint::PalmarCutDepthSnappedEvent& e) { page->setDepth(e.depthMm); });
}

void SplintFlareConnectionBinder::bind(ui::SplintFlareTool* panel, core::EventBus* bus,
                                       workspace::WorkspaceTemplate* workspace, QObject* context)
{
    using ui::SplintFlareTool;
    bus = busFor(panel, bus);
    if (!bus) {
        return;
    }
    QObject* ctx = context ? context : panel;
    // Publishes the request alone; unlike the grow and pattern pages, no tool change is announced
    // from here.
    QObject::connect(panel, &SplintFlareTool::splintFlareActivateRequested, ctx,
                     [bus]() { bus->publish(ui::SplintFlareActivateRequestedEvent{}); });
    // Guarded because the handler reads the page again when it runs; a page that is gone counts as
    // not picking.
    const QPointer<SplintFlareTool> page(panel);
    QObject::connect(panel, &SplintFlareTool::addSegmentByPickingRequested, ctx, [bus, page]() {
        // One signal covers starting and stopping, so the button's state at that moment decides:
        // checked sends mode 1, unchecked sends mode 0. The -1 stands for no particular segment.
        const bool picking = page && page->addEdgeButton()->isChecked();
        bus->publish(ui::FlareSegmentPickRequestedEvent{picking ? 1 : 0, -1});
    });
    QObject::connect(panel, &SplintFlareTool::editSegmentEndpointsRequested, ctx, [bus](int id) {
        // Mode 2 edits the endpoints of a segment that exists already, so here the id is a real
        // one. The three modes share one event and must keep their numbers apart.
        bus->publish(ui::FlareSegmentPickRequestedEvent{2, id});
    });
    // The page does not clear itself on this signal. It hears the event it has just published
    // through the subscription below, which also covers a clear that comes from elsewhere.
    QObject::connect(panel, &SplintFlareTool::clearAllSegmentsRequested, ctx,
                     [bus]() { bus->publish(ui::SplintFlareSegmentsClearedEvent{}); });
    // Takes the same round trip as clearing: the entry goes from the page when the removal event
    // comes back.
    QObject::connect(panel, &SplintFlareTool::deleteSegmentRequested, ctx,
                     [bus](int id) { bus->publish(ui::FlareSegmentRemovedEvent{id}); });
    QObject::connect(panel, &SplintFlareTool::flipSegmentArcRequested, ctx, [bus](int id, bool forward) {
        bus->publish(ui::FlareSegmentArcFlippedEvent{id, forward});
    });
    // Splitting takes three requests: start names the segment, while commit and cancel carry no id
    // because they refer to the split in progress.
    QObject::connect(panel, &SplintFlareTool::splitSegmentRequested, ctx,
                     [bus](int id) { bus->publish(ui::FlareSegmentSplitStartRequestedEvent{id}); });
    QObject::connect(panel, &SplintFlareTool::splitCommitRequested, ctx,
                     [bus]() { bus->publish(ui::FlareSegmentSplitCommitRequestedEvent{}); });
    QObject::connect(panel, &SplintFlareTool::splitCancelRequested, ctx,
                     [bus]() { bus->publish(ui::FlareSegmentSplitCancelRequestedEvent{}); });
    // The signal delivers its own copy of the segments, which is moved into the event and so not
    // copied a second time.
    QObject::connect(
        panel, &SplintFlareTool::applySegmentsRequested, ctx,
        [bus](std::vector<splintFlare::FlareSegment> segments, double falloffK, int passes, int rimPasses) {
            bus->publish(ui::ApplyFlareSegmentsRequestedEvent{std::move(segments), falloffK, passes, rimPasses});
        });
    const auto current = shownPage(workspace, panel, [](workspace::Toolbox* toolbox) {
        return toolbox->panelAs<ui::SplintFlareTool>(QStringLiteral("splint_flare"));
    });
    // The page adds an entry only when the tool reports the segment, with its id, ring, colour and
    // default values; asking for a pick adds nothing yet.
    onPage<splint::FlareSegmentAddedEvent>(bus, current, [](SplintFlareTool* p, splint::FlareSegmentAddedEvent& e) {
        p->onSegmentAdded(e.segmentId, e.ringIndex, e.ringSize, e.colorR, e.colorG, e.colorB, e.defaultAngleDeg,
                          e.defaultOffsetMm);
    });
    onPage<splint::FlareSegmentEndpointSetEvent>(bus, current,
                                                 [](SplintFlareTool* p, splint::FlareSegmentEndpointSetEvent& e) {
                                                     p->onSegmentEndpointSet(e.segmentId, e.slot, e.vertexIdxInRing);
                                                 });
    // Reached both by the page's own delete request and by a removal published elsewhere.
    // onSegmentRemoved() must not send the delete signal again, or the event would go round
    // without end.
    onPage<ui::FlareSegmentRemovedEvent>(
        bus, current, [](SplintFlareTool* p, ui::FlareSegmentRemovedEvent& e) { p->onSegmentRemoved(e.segmentId); });
    onPage<ui::SplintFlareSegmentsClearedEvent>(
        bus, current, [](SplintFlareTool* p, ui::SplintFlareSegmentsClearedEvent&) { p->onSegmentsCleared(); });
    onPage<splint::FlareSplitModeChangedEvent>(
        bus, current, [](SplintFlareTool* p, splint::FlareSplitModeChangedEvent& e) {
            // The count is converted because the page takes an int.
            p->onSplitModeChanged(e.active, e.sourceSegmentId, static_cast<int>(e.splitPointCount));
        });
    onPage<splint::SplintFlareStartedEvent>(bus, current, [](SplintFlareTool* p, splint::SplintFlareStartedEvent&) {
        p->setBusy(true);
        p->setProgress(0, QString());
    });
    onPage<splint::SplintFlareProgressEvent>(bus, current, [](SplintFlareTool* p, splint::SplintFlareProgressEvent& e) {
        p->setProgress(e.percent, textOf(e.message));
    });
    // Ends like the grow run: bar at 100 or 0, busy off, and an error only on failure.
    onPage<splint::SplintFlareCompletedEvent>(
        bus, current,
        [](SplintFlareTool* p, splint::SplintFlareCompletedEvent& e) { showFinished(p, e.success, e.message); });
}

void SplintStrapConnectionBinder::bind(ui::StrapSlotTool* panel, core::EventBus* bus,
                                       workspace::WorkspaceTemplate* workspace, QObject* context)
{
    using ui::StrapSlotTool;
    bus = busFor(panel, bus);
    if (!bus) {
        return;
    }
    QObject* ctx = context ? context : panel;
    // Tool change first, then the request, as for the other pages that announce their tool.
    QObject::connect(panel, &StrapSlotTool::activateRequested, ctx, [bus]() {
        bus->publish(core::ActiveToolChangedEvent{core::ToolStrapSlot});
        bus->publish(ui::StrapSlotActivateRequestedEvent{});
    });
    QObject::connect(panel, &StrapSlotTool::pickSlotRequested, ctx,
                     [bus]() { bus->publish(ui::StrapSlotPickModeStartRequestedEvent{}); });
    // The page also subscribes to this event further down and so hears its own toggle.
    QObject::connect(panel, &StrapSlotTool::editModeToggled, ctx,
                     [bus](bool enabled) { bus->publish(ui::StrapSlotEditModeChangedEvent{enabled}); });
    QObject::connect(panel, &StrapSlotTool::activeSlotChanged, ctx,
                     [bus](int index) { bus->publish(ui::StrapSlotActiveSlotChangedEvent{index}); });
    QObject::connect(panel, &StrapSlotTool::modeChanged, ctx,
                     [bus](bool addMode) { bus->publish(ui::StrapSlotCutAddModeChangedEvent{addMode}); });
    // The signal's bool is dropped, since the event has no fields. Whether slots are cut or added
    // is sent separately, by the mode change above.
    QObject::connect(panel, &StrapSlotTool::applyRequested, ctx,
                     [bus](bool) { bus->publish(ui::ApplyStrapSlotsRequestedEvent{}); });
    // All four measurements are sent with each edit, so changing only the width still sends the
    // current length, extrusion and rotation.
    QObject::connect(panel, &StrapSlotTool::slotEditRequested, ctx,
                     [bus](int index, double length, double width, double extrusion, double rotation) {
                         bus->publish(ui::StrapSlotEditRequestedEvent{index, length, width, extrusion, rotation});
                     });
    QObject::connect(panel, &StrapSlotTool::slotRemoveRequested, ctx,
                     [bus](int index) { bus->publish(ui::StrapSlotRemoveRequestedEvent{index}); });
    QObject::connect(panel, &StrapSlotTool::clearAllRequested, ctx,
                     [bus]() { bus->publish(ui::StrapSlotClearAllRequestedEvent{}); });
    const auto current = shownPage(workspace, panel, [](workspace::Toolbox* toolbox) {
        return toolbox->panelAs<ui::StrapSlotTool>(QStringLiteral("strap_slot"));
    });
    // A new slot arrives with position, length and width. Extrusion and rotation come only with
    // the update event below, so until then the page uses its own values for them.
    onPage<splint::StrapSlotAddedEvent>(bus, current, [](StrapSlotTool* p, splint::StrapSlotAddedEvent& e) {
        p->addSlotItem(e.slotIndex, e.x, e.y, e.z, e.lengthMm, e.widthMm);
    });
    onPage<splint::StrapSlotUpdatedEvent>(bus, current, [](StrapSlotTool* p, splint::StrapSlotUpdatedEvent& e) {
        p->updateSlotItem(e.slotIndex, e.x, e.y, e.z, e.lengthMm, e.widthMm, e.extrusionMm, e.rotationDeg);
    });
    // Empties the list on the tool's word; the clear-all signal above only asks for it.
    onPage<splint::StrapSlotListResetEvent>(
        bus, current, [](StrapSlotTool* p, splint::StrapSlotListResetEvent&) { p->clearSlotList(); });
    // Lets the tool or another listener switch the mode as well as the page. setEditMode() must
    // not emit the toggle for a state that is already set, or page and bus would keep calling each
    // other.
    onPage<ui::StrapSlotEditModeChangedEvent>(
        bus, current, [](StrapSlotTool* p, ui::StrapSlotEditModeChangedEvent& e) { p->setEditMode(e.enabled); });
    onPage<splint::StrapSlotAddRequiresVolumeEvent>(
        bus, current,
        [](StrapSlotTool* p, splint::StrapSlotAddRequiresVolumeEvent& e) { p->showAddNotice(e.cutsApplied); });
    onPage<splint::StrapSlotApplyStartedEvent>(bus, current, [](StrapSlotTool* p, splint::StrapSlotApplyStartedEvent&) {
        p->setBusy(true);
        p->setProgress(0, QString());
    });
    onPage<splint::StrapSlotApplyProgressEvent>(
        bus, current,
        [](StrapSlotTool* p, splint::StrapSlotApplyProgressEvent& e) { p->setProgress(e.percent, textOf(e.text)); });
    onPage<splint::StrapSlotApplyFinishedEvent>(bus, current,
                                                [](StrapSlotTool* p, splint::StrapSlotApplyFinishedEvent& e) {
                                                    // Applied slots leave the list; after a failure the
                                                    // list stays, so the entries are still there for
                                                    // another attempt. The list is cleared before the
                                                    // closing status is set.
                                                    if (e.success) {
                                                        p->clearSlotList();
                                                    }
                                                    showFinished(p, e.success, e.message);
                                                });
}

void SplintBridgeConnectionBinder::bind(ui::SplintBridgeTool* panel, core::EventBus* bus,
                                        workspace::WorkspaceTemplate* workspace, QObject* context)
{
    using ui::SplintBridgeTool;
    bus = busFor(panel, bus);
    if (!bus) {
        return;
    }
    QObject* ctx = context ? context : panel;
    // Picking is always started from here with the value 1; this page has no signal that sends
    // another one.
    QObject::connect(panel, &SplintBridgeTool::pickEdgesRequested, ctx,
                     [bus]() { bus->publish(ui::BridgeSegmentPickRequestedEvent{1}); });
    // The preview and the apply request take the same resolution and lean, so equal settings on
    // the page give both the same input.
    QObject::connect(panel, &SplintBridgeTool::previewRequested, ctx, [bus](int resolutionN, double lean) {
        bus->publish(ui::SplintBridgePreviewRequestedEvent{resolutionN, lean});
    });
    QObject::connect(panel, &SplintBridgeTool::applyRequested, ctx, [bus](int resolutionN, double lean) {
        bus->publish(ui::ApplySplintBridgeRequestedEvent{resolutionN, lean});
    });
    QObject::connect(panel, &SplintBridgeTool::clearRequested, ctx,
                     [bus]() { bus->publish(ui::SplintBridgeClearRequestedEvent{}); });
    const auto current = shownPage(workspace, panel, [](workspace::Toolbox* toolbox) {
        return toolbox->panelAs<ui::SplintBridgeTool>(QStringLiteral("splint_bridge"));
    });
    // The page learns which slot was filled and whether both are now ready, which lets it tell the
    // first pick from a complete pair.
    onPage<splint::BridgeSegmentSelectedEvent>(
        bus, current,
        [](SplintBridgeTool* p, splint::BridgeSegmentSelectedEvent& e) { p->onSegmentSelected(e.slot, e.bothReady); });
    // The page handles the outcome itself through onCompleted(). This binder subscribes to no
    // start or progress event, so the shared showFinished() has no part here.
    onPage<splint::SplintBridgeCompletedEvent>(bus, current,
                                               [](SplintBridgeTool* p, splint::SplintBridgeCompletedEvent& e) {
                                                   p->onCompleted(e.success, textOf(e.statusText));
                                               });
}

} // namespace fendral::app
