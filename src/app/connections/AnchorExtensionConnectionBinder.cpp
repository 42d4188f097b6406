#include "app/connections/AnchorExtensionConnectionBinder.h"

#include "app/connections/ToolPageLookup.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "tools/limb/anchor/AnchorExtensionEvents.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/panels/AnchorExtensionTool.h"
#include "ui/panels/LimbPageEvents.h"
#include "workspace/Toolbox.h"

#include <QPointer>
#include <QSignalBlocker>

namespace fendral::app {

void AnchorExtensionConnectionBinder::bind(ui::AnchorExtensionTool* panel, core::EventBus* bus, QObject* context,
                                           workspace::WorkspaceTemplate* workspace)
{
    if (!bus) {
        bus = core::globalEventBus().get();
    }
    if (!bus) {
        return;
    }
    if (panel) {
        QObject* ctx = context ? context : panel;
        using ui::AnchorExtensionTool;
        // The block placed is the one the boxes show, also before the user touched them (the
        // handler's own sizes start unset, which gives a 0.1 mm box without an adapter model).
        QPointer<AnchorExtensionTool> source(panel);
        QObject::connect(panel, &AnchorExtensionTool::anchorExtensionActivateRequested, ctx, [bus, source]() {
            if (source) {
                bus->publish(ui::AnchorExtensionXSizeChangedEvent{source->xSizeBox()->value()});
                bus->publish(ui::AnchorExtensionYSizeChangedEvent{source->ySizeBox()->value()});
            }
            bus->publish(ui::AnchorExtensionActivateRequestedEvent{});
        });
        QObject::connect(panel, &AnchorExtensionTool::translateAnchorExtensionRequested, ctx,
                         [bus](bool on) { bus->publish(ui::TranslateAnchorExtensionRequestedEvent{on}); });
        QObject::connect(panel, &AnchorExtensionTool::applyAnchorExtensionRequested, ctx,
                         [bus]() { bus->publish(ui::ApplyAnchorExtensionRequestedEvent{}); });
        QObject::connect(panel, &AnchorExtensionTool::xSizeChanged, ctx,
                         [bus](double value) { bus->publish(ui::AnchorExtensionXSizeChangedEvent{value}); });
        QObject::connect(panel, &AnchorExtensionTool::ySizeChanged, ctx,
                         [bus](double value) { bus->publish(ui::AnchorExtensionYSizeChangedEvent{value}); });
        QObject::connect(panel, &AnchorExtensionTool::offsetZChanged, ctx,
                         [bus](double value) { bus->publish(ui::AnchorExtensionOffsetZChangedEvent{value}); });
    }
    const ToolPageLookup<ui::AnchorExtensionTool> pageOf(workspace, panel, "anchor_extension");
    const auto lifetime = core::SubscriptionLifetime::Workspace;
    bus->subscribe<tools::limb::AnchorExtensionInitialSizeEvent>(
        [pageOf](tools::limb::AnchorExtensionInitialSizeEvent& e) {
            ui::AnchorExtensionTool* page = pageOf();
            if (!page) {
                return;
            }
            const QSignalBlocker blockX(page->xSizeBox());
            const QSignalBlocker blockY(page->ySizeBox());
            page->xSizeBox()->setValue(e.xSize);
            page->ySizeBox()->setValue(e.ySize);
        },
        lifetime);
    bus->subscribe<tools::limb::AnchorExtensionStatusEvent>(
        [pageOf](tools::limb::AnchorExtensionStatusEvent& e) {
            ui::AnchorExtensionTool* page = pageOf();
            if (!page) {
                return;
            }
            if (e.state == "blocked") {
                page->setStatus(core::Lang::s(e.messageKey.c_str()), true);
            } else if (e.state == "applied") {
                page->setStatus(core::Lang::s("anchor_status_applied"), false);
            } else if (!e.messageKey.empty()) {
                page->setStatus(core::Lang::s(e.messageKey.c_str()), true);
            } else {
                page->setStatus(core::Lang::s("anchor_status_placed"), false);
            }
        },
        lifetime);
}

} // namespace fendral::app
