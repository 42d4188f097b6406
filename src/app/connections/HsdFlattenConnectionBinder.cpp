#include "app/connections/HsdFlattenConnectionBinder.h"

#include "core/commands/CommandEvents.h"
#include "core/events/EventBus.h"
#include "core/i18n/CountedText.h"
#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "tools/shellfeatures/flatten/FlattenEvents.h"
#include "ui/panels/HsdFlattenTool.h"

#include <QFileDialog>
#include <QPointer>
#include <QWidget>

#include <utility>

namespace fendral::app {

namespace shell = tools::shellfeatures;

QString HsdFlattenConnectionBinder::summaryOf(const shell::HsdFlattenReadyEvent& ready)
{
    return core::Lang::counted("hsd_flatten_info_fmt", ready.holeCount)
        .arg(core::measure::formatLength(ready.widthMm, 1), core::measure::formatLength(ready.heightMm, 1),
             QString::number(ready.meanDistortionPercent, 'f', 1), QString::number(ready.peakDistortionPercent, 'f', 1),
             QString::number(ready.holeCount));
}

QString HsdFlattenConnectionBinder::statusTextOf(const shell::HsdFlattenReadyEvent& ready)
{
    const QString text = core::Lang::s(ready.statusKey.c_str());
    return ready.shellPieces > 0 ? text.arg(ready.shellPieces) : text;
}

QString HsdFlattenConnectionBinder::chooseSavePathWithDialog(QWidget* parent)
{
    return QFileDialog::getSaveFileName(parent, core::Lang::s("hsd_flatten_save_dialog"),
                                        core::Lang::s("hsd_flatten_file_png"), QStringLiteral("PNG (*.png)"));
}

void HsdFlattenConnectionBinder::bind(ui::HsdFlattenTool* page, core::EventBus* bus, QWidget* dialogParent,
                                      QObject* context, SavePathChooser chooseSavePath)
{
    if (!page || !bus) {
        return;
    }
    if (!chooseSavePath) {
        chooseSavePath = &HsdFlattenConnectionBinder::chooseSavePathWithDialog;
    }
    QObject* ctx = context ? context : page;
    QObject::connect(page, &ui::HsdFlattenTool::generateRequested, ctx,
                     [bus](const shell::HsdFlattenGenerateRequestedEvent& request) { bus->publish(request); });
    const QPointer<ui::HsdFlattenTool> guarded(page);
    QObject::connect(page, &ui::HsdFlattenTool::cancelRequested, ctx, [bus, guarded]() {
        bus->publish(shell::HsdFlattenCancelRequestedEvent{});
        if (guarded)
            guarded->setStatusText(core::Lang::s("hsd_flatten_cancelling"));
    });
    const QPointer<QWidget> parent(dialogParent);
    QObject::connect(page, &ui::HsdFlattenTool::saveRequested, ctx, [bus, parent, chooseSavePath]() {
        const QString path = chooseSavePath(parent.data());
        if (!path.isEmpty()) {
            bus->publish(shell::HsdFlattenSaveRequestedEvent{path.toStdString()});
        }
    });

    constexpr auto lifetime = core::SubscriptionLifetime::Workspace;
    bus->subscribe<shell::HsdFlattenStartedEvent>(
        [guarded](shell::HsdFlattenStartedEvent&) {
            const QString busy = core::Lang::s("hsd_flatten_busy");
            if (const auto global = core::globalEventBus()) {
                global->publish(core::BackgroundTaskStartedEvent{busy.toStdString()});
            }
            if (guarded) {
                guarded->setBusy(true);
                guarded->setStatusText(busy);
            }
        },
        lifetime);
    bus->subscribe<shell::HsdFlattenProgressEvent>(
        [guarded](shell::HsdFlattenProgressEvent& e) {
            if (guarded)
                guarded->setProgress(e.percent);
        },
        lifetime);
    bus->subscribe<shell::HsdFlattenReadyEvent>(
        [guarded](shell::HsdFlattenReadyEvent& e) {
            if (const auto global = core::globalEventBus()) {
                global->publish(core::BackgroundTaskFinishedEvent{e.ok});
            }
            if (!guarded) {
                return;
            }
            guarded->setBusy(false);
            if (e.ok) {
                guarded->setPreview(e.preview, summaryOf(e));
            } else if (e.statusKey != "hsd_flatten_err_cancelled") {
                // A cancelled run leaves the template shown before it.
                guarded->clearPreview();
            }
            guarded->setStatusText(statusTextOf(e));
        },
        lifetime);
    bus->subscribe<shell::HsdFlattenSavedEvent>(
        [guarded](shell::HsdFlattenSavedEvent& e) {
            if (guarded) {
                guarded->setStatusText(core::Lang::s(e.statusKey.c_str()));
            }
        },
        lifetime);
}

} // namespace fendral::app
