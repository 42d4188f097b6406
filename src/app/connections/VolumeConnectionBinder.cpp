/*
 * Links a volume page and the event bus in both directions. Page signals go out as bus events,
 * while the started, progress and finished events drive the page's busy state, progress and
 * message. The bus handlers look the page up at each delivery instead of keeping the one passed to
 * bind. They share a building flag and a record of finished builds, from which the undo and redo
 * handler picks the message to show again.
 */
#include "app/connections/VolumeConnectionBinder.h"

#include "app/connections/StandingWork.h"
#include "core/events/EventBus.h"
#include "mesh/NeighbourEvents.h"
#include "tools/volume/VolumeEvents.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/panels/VolumeTool.h"
#include "workspace/Toolbox.h"
#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspaceTemplate.h"

#include <QCheckBox>
#include <QPointer>

#include <algorithm>
#include <memory>

namespace fendral::app {

namespace volume = tools::volume;

ui::VolumeTool* VolumeConnectionBinder::volumePanelOf(workspace::WorkspaceTemplate* workspace)
{
    // A null at any stage (workspace, toolbox, page) carries through to a null result, so callers
    // need just one check.
    workspace::Toolbox* toolbox = workspace ? workspace->toolbox() : nullptr;
    QWidget* page = toolbox ? toolbox->page(QLatin1String(kPageKey)) : nullptr;
    if (!page) {
        return nullptr;
    }
    // The registered page may be the volume panel itself or a container around it. The child
    // search is recursive and gives null when no such panel is inside.
    if (auto* panel = qobject_cast<ui::VolumeTool*>(page)) {
        return panel;
    }
    return page->findChild<ui::VolumeTool*>();
}

namespace {

double valueOr(const QDoubleSpinBox* box, double fallback)
{
    return box ? box->value() : fallback;
}

// The page's values as the wall kernel's record; a field the page lacks keeps the record's.
geometry::volume::VolumeSolidParams pageParameters(const ui::VolumeTool& page)
{
    // The default-constructed record supplies the fallbacks, so each numeric field is read and
    // written back through the same member.
    geometry::volume::VolumeSolidParams params;
    params.thickness = valueOr(page.thicknessBox(), params.thickness);
    // A missing check box reads as off, unlike a missing number box, which leaves the record's
    // default in place. The finish flag below works the same way.
    params.gradientEnabled = page.gradientCheck() && page.gradientCheck()->isChecked();
    params.gradientMin = valueOr(page.gradientMinBox(), params.gradientMin);
    params.gradientMax = valueOr(page.gradientMaxBox(), params.gradientMax);
    params.gradientFalloff = valueOr(page.gradientTransitionBox(), params.gradientFalloff);
    params.rimBulge = valueOr(page.rimRoundingBox(), params.rimBulge);
    if (page.rimResolutionBox()) {
        params.rimResolution = page.rimResolutionBox()->value();
    }
    params.finish = page.finishChainCheck() && page.finishChainCheck()->isChecked();
    return params;
}

// Needs a non-null panel. With a default of 4 and a minimum of 2 the thickness starts at 4; with a
// default of 1.5 and the same minimum it starts at 2.
void applyProductDefaults(ui::VolumeTool* panel, double defaultThicknessMm, double minimumThicknessMm)
{
    // Without a positive default the minimum is ignored too, and the page keeps its own values and
    // limits.
    if (defaultThicknessMm <= 0.0) {
        return;
    }
    const double minimum = minimumThicknessMm > 0.0 ? minimumThicknessMm : 0.0;
    if (ui::LengthSpinBox* thickness = panel->thicknessBox()) {
        // The limit goes in before the value because a spin box clamps a new value to the range it
        // has at that moment.
        thickness->setMinimum(minimum);
        thickness->setValue(std::max(defaultThicknessMm, minimum));
    }
    // The gradient edge gets no default of its own: with a minimum of 2, an edge of 1 rises to 2
    // and an edge of 3 stays.
    if (ui::LengthSpinBox* edge = panel->gradientMinBox()) {
        edge->setMinimum(minimum);
        if (edge->value() < minimum) {
            edge->setValue(minimum);
        }
    }
}

} // namespace

void VolumeConnectionBinder::bind(ui::VolumeTool* panel, core::EventBus* bus, workspace::WorkspaceTemplate* workspace,
                                  QObject* context, double defaultThicknessMm, double minimumThicknessMm,
                                  const core::CommandManager* history)
{
    if (!panel || !bus) {
        return;
    }
    // The lambdas below hold the bus as a raw pointer, so the bus must outlive this context
    // object.
    QObject* ctx = context ? context : panel;
    QObject::connect(panel, &ui::VolumeTool::volumeChanged, ctx,
                     [bus](double value) { bus->publish(volume::VolumeWallThicknessChangedEvent{value}); });
    QObject::connect(panel, &ui::VolumeTool::rimBulgeChanged, ctx,
                     [bus](double value) { bus->publish(volume::VolumeRimBulgeChangedEvent{value}); });
    QObject::connect(panel, &ui::VolumeTool::rimResolutionChanged, ctx,
                     [bus](int value) { bus->publish(volume::VolumeRimResolutionChangedEvent{value}); });

    // The signals are already connected here, so a change the page reports while its defaults are
    // set also reaches the bus.
    applyProductDefaults(panel, defaultThicknessMm, minimumThicknessMm);

    // Without a workspace the page given is the one shown (a page on its own).
    const QPointer<workspace::WorkspaceTemplate> guarded(workspace);
    const QPointer<ui::VolumeTool> guardedPanel(panel);
    // Fixed at bind time, because the guarded pointer also turns null when a workspace is
    // destroyed. That case must yield no page, not fall back to the panel given here.
    const bool standalone = workspace == nullptr;
    auto currentPanel = [guarded, guardedPanel, standalone]() -> ui::VolumeTool* {
        return standalone ? guardedPanel.data() : volumePanelOf(guarded.data());
    };

    // The parameters are read when the request arrives, from the page found then, so the event
    // carries the values as they stand at that moment.
    QObject::connect(panel, &ui::VolumeTool::applyVolumeRequested, ctx, [bus, currentPanel]() {
        if (const ui::VolumeTool* page = currentPanel()) {
            bus->publish(volume::VolumeApplyRequestedEvent{pageParameters(*page)});
        }
    });

    QObject::connect(panel, &ui::VolumeTool::cancelVolumeRequested, ctx,
                     [bus]() { bus->publish(volume::VolumeCancelRequestedEvent{}); });

    // Wraps a page action into a bus handler that finds the page first and skips the action when
    // there is none.
    auto onPanel = [currentPanel](auto apply) {
        return [currentPanel, apply](auto& event) {
            if (ui::VolumeTool* page = currentPanel()) {
                apply(page, event);
            }
        };
    };
    // The finish message describes the surface its build committed: an undo that takes the
    // build back shows the message of the build that stands then (none: the page is idle), and
    // a redo brings it back.
    struct Shown {
        QString message;
        // Follows soundSolid, not success, so a build that succeeded without a sound solid is
        // still shown as a failure.
        bool failure = false;
    };
    const QString key = QLatin1String(kPageKey);
    // The record and the flag below are shared pointers because the subscriptions use them after
    // bind has returned.
    auto shown = std::make_shared<StandingWork<Shown>>(history);
    auto building = std::make_shared<bool>(false);
    bus->subscribe<volume::VolumeApplyStartedEvent>(
        [building, show = onPanel([](ui::VolumeTool* p, volume::VolumeApplyStartedEvent&) {
                       p->setBusy(true);
                       p->setProgress(0, QString());
                   })](volume::VolumeApplyStartedEvent& e) {
            *building = true;
            show(e);
        });
    bus->subscribe<volume::VolumeApplyProgressEvent>(
        onPanel([](ui::VolumeTool* p, volume::VolumeApplyProgressEvent& e) { p->setProgress(e.percent, e.text); }));
    // The flag and the record are updated outside the page action, so they stay right even when no
    // page is there to show the result.
    bus->subscribe<volume::VolumeApplyFinishedEvent>(
        [building, shown, key, show = onPanel([](ui::VolumeTool* p, volume::VolumeApplyFinishedEvent& e) {
                                   // A failed build drops the bar to 0. The message comes last,
                                   // after the page has left its busy state.
                                   p->setProgress(e.success ? 100 : 0, e.message);
                                   p->setBusy(false);
                                   p->showFinishedStatus(e.message, !e.soundSolid());
                               })](volume::VolumeApplyFinishedEvent& e) {
            *building = false;
            // Just successful builds are recorded: a failure shows its message now, but an undo or
            // redo does not bring it back.
            if (e.success) {
                shown->record(key, Shown{e.message, !e.soundSolid()});
            }
            show(e);
        });
    if (!history) {
        return;
    }
    bus->subscribe<mesh::UndoRedoPerformedEvent>(
        [building, shown, key, guarded, standalone, currentPanel](mesh::UndoRedoPerformedEvent&) {
            ui::VolumeTool* page = currentPanel();
            const workspace::WorkspaceModel* model = guarded ? guarded->model() : nullptr;
            // In a workspace the page is touched only while the volume step is current. A running
            // build also keeps its progress display, since the flag makes the handler return.
            const bool onThePage = standalone || (model && model->currentStepKey() == key);
            if (!page || *building || !onThePage || !shown->tracks(key)) {
                return;
            }
            // The message is worked out afresh from the record each time, so an event that follows
            // no real change does no harm to the display.
            if (const Shown* standing = shown->standing(key)) {
                page->showFinishedStatus(standing->message, standing->failure);
            } else {
                page->setBusy(false);
            }
        });
}

} // namespace fendral::app
