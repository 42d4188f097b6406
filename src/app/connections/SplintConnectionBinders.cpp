#include "app/connections/SplintConnectionBinders.h"

#include "core/events/EventBus.h"
#include "core/tools/ToolEvents.h"
#include "tools/splint/SplintEvents.h"
#include "ui/panels/PalmarCutTool.h"
#include "ui/panels/SplintGrowTool.h"
#include "ui/panels/SplintPatternTool.h"
#include "ui/panels/SplintRequestEvents.h"
#include "workspace/Toolbox.h"
#include "workspace/WorkspaceTemplate.h"

#include <QPointer>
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
    const QPointer<workspace::WorkspaceTemplate> guarded(workspace);
    const QPointer<Page> guardedPanel(panel);
    const bool standalone = workspace == nullptr;
    return [guarded, guardedPanel, standalone, lookup]() -> Page* {
        if (standalone) {
            return guardedPanel.data();
        }
        workspace::Toolbox* toolbox = guarded ? guarded->toolbox() : nullptr;
        return toolbox ? lookup(toolbox) : nullptr;
    };
}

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
    if (!panel) {
        return nullptr;
    }
    return bus ? bus : core::globalEventBus().get();
}

QString textOf(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

void SplintGrowConnectionBinder::bind(ui::SplintGrowTool* panel, core::EventBus* bus,
                                      workspace::WorkspaceTemplate* workspace, QObject* context)
{
    bus = busFor(panel, bus);
    if (!bus) {
        return;
    }
    QObject* ctx = context ? context : panel;
    QObject::connect(panel, &ui::SplintGrowTool::growActivateRequested, ctx, [bus]() {
        bus->publish(core::ActiveToolChangedEvent{core::ToolSplintGrow});
        bus->publish(ui::GrowActivateRequestedEvent{});
    });
    QObject::connect(panel, &ui::SplintGrowTool::applyGrowRequested, ctx, [bus](double value, int unitMode) {
        bus->publish(ui::ApplyGrowRequestedEvent{value, unitMode});
    });
    const auto current =
        shownPage(workspace, panel, [](workspace::Toolbox* toolbox) { return toolbox->splintGrowTool(); });
    onPage<splint::GrowStartedEvent>(bus, current, [](ui::SplintGrowTool* page, splint::GrowStartedEvent&) {
        page->setBusy(true);
        page->setProgress(0, QString());
    });
    onPage<splint::GrowProgressEvent>(bus, current, [](ui::SplintGrowTool* page, splint::GrowProgressEvent& e) {
        page->setProgress(e.percent, textOf(e.message));
    });
    onPage<splint::GrowFinishedEvent>(bus, current, [](ui::SplintGrowTool* page, splint::GrowFinishedEvent& e) {
        page->setProgress(e.success ? 100 : 0, textOf(e.message));
        page->setBusy(false);
        if (!e.success) {
            page->setError(textOf(e.message));
        }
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
    QObject::connect(panel, &SplintPatternTool::patternActivateRequested, ctx, [bus]() {
        bus->publish(core::ActiveToolChangedEvent{core::ToolSplintPattern});
        bus->publish(ui::SplintPatternActivateRequestedEvent{});
    });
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
    const auto current =
        shownPage(workspace, panel, [](workspace::Toolbox* toolbox) { return toolbox->splintPatternTool(); });
    onPage<splint::RegionSplinesGeneratedEvent>(
        bus, current,
        [](SplintPatternTool* page, splint::RegionSplinesGeneratedEvent& e) { page->setRegionSplinesReady(e.count); });
    onPage<splint::WholeObjectPatternStartedEvent>(
        bus, current, [](SplintPatternTool* page, splint::WholeObjectPatternStartedEvent&) {
            page->setWholeObjectBusy(true);
            page->setWholeObjectProgress(0, QStringLiteral("Pattern: 0%"));
        });
    onPage<splint::WholeObjectPatternProgressEvent>(
        bus, current, [](SplintPatternTool* page, splint::WholeObjectPatternProgressEvent& e) {
            page->setWholeObjectProgress(std::min(e.percent, 99), textOf(e.message));
        });
    onPage<splint::WholeObjectPatternFinishedEvent>(
        bus, current, [](SplintPatternTool* page, splint::WholeObjectPatternFinishedEvent& e) {
            page->setWholeObjectBusy(false);
            if (e.success) {
                page->setWholeObjectProgress(100, textOf(e.message));
            }
        });
    onPage<splint::ApplyPatternStartedEvent>(bus, current,
                                             [](SplintPatternTool* page, splint::ApplyPatternStartedEvent&) {
                                                 page->setApplyBusy(true);
                                                 page->setApplyProgress(0, QStringLiteral("Apply: 0%"));
                                             });
    onPage<splint::ApplyPatternProgressEvent>(bus, current,
                                              [](SplintPatternTool* page, splint::ApplyPatternProgressEvent& e) {
                                                  page->setApplyProgress(e.percent, textOf(e.message));
                                              });
    onPage<splint::ApplyPatternFinishedEvent>(bus, current,
                                              [](SplintPatternTool* page, splint::ApplyPatternFinishedEvent& e) {
                                                  page->setApplyBusy(false);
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
    QObject::connect(panel, &PalmarCutTool::palmarCutActivateRequested, ctx, [bus]() {
        bus->publish(core::ActiveToolChangedEvent{core::ToolSplintPalmarCut});
        bus->publish(ui::PalmarCutActivateRequestedEvent{});
    });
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

    const auto current =
        shownPage(workspace, panel, [](workspace::Toolbox* toolbox) { return toolbox->palmarCutTool(); });
    onPage<splint::PalmarCutPreviewControlsVisibleEvent>(
        bus, current, [](PalmarCutTool* page, splint::PalmarCutPreviewControlsVisibleEvent& e) {
            page->setPreviewControlsVisible(e.visible);
        });
    onPage<splint::PalmarCutStartedEvent>(bus, current, [](PalmarCutTool* page, splint::PalmarCutStartedEvent&) {
        page->setBusy(true);
        page->setProgress(0, QString());
    });
    onPage<splint::PalmarCutFinishedEvent>(bus, current, [](PalmarCutTool* page, splint::PalmarCutFinishedEvent& e) {
        page->setBusy(false);
        if (!e.message.empty()) {
            page->setStatus(e.success, textOf(e.message));
        }
    });
    onPage<splint::PalmarCutReadyEvent>(
        bus, current, [](PalmarCutTool* page, splint::PalmarCutReadyEvent& e) { page->setReady(e.ready); });
    onPage<splint::PalmarCutStatusEvent>(bus, current, [](PalmarCutTool* page, splint::PalmarCutStatusEvent& e) {
        page->setStatus(e.ok, textOf(e.message));
    });
    onPage<splint::PalmarCutDepthSnappedEvent>(
        bus, current, [](PalmarCutTool* page, splint::PalmarCutDepthSnappedEvent& e) { page->setDepth(e.depthMm); });
}

} // namespace fendral::app
