/*
 * Carries out workspace-wide actions on whatever objects deps_ holds at the moment of the call, so
 * a rebind redirects every action at once. Undo and redo end by announcing themselves on the bus,
 * where pages such as the volume page refresh from the history. A step change runs a fixed
 * sequence that compares the old currentStep_ with the new step before overwriting it. The
 * workspace name, also set by the selection event, decides whether leaving a step asks for
 * background saves.
 */
#include "app/controllers/AppSessionController.h"

#include "core/commands/CommandManager.h"
#include "core/events/CranialCaptureEvents.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "geometry/limb/LimbToolIds.h"
#include "mesh/AxesHandler.h"
#include "mesh/AxesTranslationGizmo.h"
#include "mesh/IMeshModule.h"
#include "mesh/ISceneView.h"
#include "mesh/Mesh.h"
#include "mesh/MeshEvents.h"
#include "mesh/MeshHandler.h"
#include "mesh/NeighbourEvents.h"
#include "mesh/SessionFiles.h"
#include "tools/limb/legedge/LegEdgeCurlHandler.h"
#include "ui/UiEvents.h"
#include "ui/components/tools/CranialPhotoCaptureTool.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/RenderingHandler.h"
#include "viewport/ViewportEvents.h"
#include "viewport/VtkWidget.h"
#include "workspace/ToolContainer.h"
#include "workspace/ToolManager.h"
#include "workspace/Toolbox.h"
#include "workspace/WorkspaceEvents.h"
#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspaceTemplate.h"

#include <QFileDialog>
#include <QQuickWidget>
#include <QSettings>
#include <QtDebug>

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>

namespace fendral::app {

namespace {

// Long enough to read a sentence that names another step.
constexpr int kEmptyHistoryHintMs = 6000;

} // namespace

// Compares the whole display name, case included, so a product name changed elsewhere must change
// here too or its background saves stop.
bool isHeadWorkspace(const QString& workspaceName)
{
    return workspaceName == QLatin1String("Zazo Duroda Zezezozi") ||
           workspaceName == QLatin1String("Vava Vuvavi Rodezi") || workspaceName == QLatin1String("Compare") ||
           workspaceName == QLatin1String("Compare Models");
}

AppSessionController::AppSessionController(QObject* parent)
    : QObject(parent)
{ }

void AppSessionController::applyDarkMode(bool enabled)
{
    if (deps_.workspace)
        deps_.workspace->setDarkMode(enabled);
    if (deps_.vtkWidget)
        deps_.vtkWidget->setDarkMode(enabled);
}

void AppSessionController::onDarkModeToggled(bool enabled)
{
    applyDarkMode(enabled);
    // The user's toggle is the one path that stores the choice; the shell's change below applies
    // the mode without writing the setting.
    QSettings().setValue(QStringLiteral("ui/darkMode"), enabled);
}

void AppSessionController::onShellDarkModeChanged(bool enabled)
{
    applyDarkMode(enabled);
}

void AppSessionController::onFileSaved(const std::string& /*filePath*/)
{ }

void AppSessionController::onWelcomeScreenRequested()
{
    if (deps_.workspace)
        deps_.workspace->hide();
    // The workspace is hidden, not deleted. Both pointers are cleared before the signal goes out,
    // so its receivers and later actions find no workspace or view until the next rebind.
    deps_.workspace = nullptr;
    deps_.vtkWidget = nullptr;
    emit navigateToWelcomeRequested();
}

void AppSessionController::renderView()
{
    if (deps_.vtkWidget)
        deps_.vtkWidget->requestFrame();
}

void AppSessionController::onRenderSettingsChanged(const ui::RenderSettings& settings)
{
    if (!deps_.vtkWidget || !deps_.vtkWidget->mainRenderingHandler())
        return;
    deps_.vtkWidget->mainRenderingHandler()->applyRenderSettings(settings);
    renderView();
}

void AppSessionController::onRenderStyleChanged(int styleIndex)
{
    if (!deps_.vtkWidget || !deps_.vtkWidget->mainRenderingHandler() || !deps_.meshModule ||
        !deps_.meshModule->meshHandler())
        return;
    mesh::Mesh* mesh = deps_.meshModule->meshHandler()->getMesh("default");
    // The style is applied to the actor, so a mesh without one ends here and no frame is
    // requested.
    if (!mesh || !mesh->actor)
        return;
    deps_.vtkWidget->mainRenderingHandler()->applyRenderStyle(mesh->actor, styleIndex);
    renderView();
}

void AppSessionController::onHeadExportPlyRequested()
{
    if (!deps_.meshFileStore || !deps_.meshModule || !deps_.meshModule->meshHandler())
        return;
    // The mesh is checked before the dialog opens, so the user is not asked for a file name when
    // there is nothing to write.
    mesh::Mesh* mesh = deps_.meshModule->meshHandler()->getMesh("default");
    if (!mesh || !mesh->polyData)
        return;
    const QString path = QFileDialog::getSaveFileName(deps_.workspace, core::Lang::s("sys_file_dialog_save_ply"),
                                                      mesh::dialogStartFolder(), QStringLiteral("PLY Files (*.ply)"));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    mesh::writePlyFile(deps_.meshFileStore, path.toStdString(), mesh->polyData);
}

namespace {

// Gives null without a tool container or a registered curl tool, so each caller tests the pointer
// before using it.
tools::legedge::LegEdgeCurlHandler* legEdgeCurl(const ControllerDeps& deps)
{
    return deps.toolContainer ? deps.toolContainer->getTool<tools::legedge::LegEdgeCurlHandler>(core::ToolLegEdgeCurl)
                              : nullptr;
}

} // namespace

bool AppSessionController::cancelLegEdgeCurlInteraction()
{
    tools::legedge::LegEdgeCurlHandler* curl = legEdgeCurl(deps_);
    return curl && curl->cancelInteraction();
}

bool AppSessionController::canUndoLegEdgeCurl() const
{
    const tools::legedge::LegEdgeCurlHandler* curl = legEdgeCurl(deps_);
    return curl && curl->canUndoLocally();
}

void AppSessionController::onUndoRequested()
{
    // An uncommitted curl is taken back before anything in the history.
    if (tools::legedge::LegEdgeCurlHandler* curl = legEdgeCurl(deps_); curl && curl->handleUndo()) {
        // The curl tool has handled the undo itself, so the history stays untouched and just the
        // announcement follows.
        notifyUndoRedo();
        return;
    }
    core::CommandManager* history = deps_.commandManager;
    if (!history)
        return;
    // A busy history is passed on to undo() even if canUndo() is false, because busy does not mean
    // empty. The hint is for a history that is idle and has nothing to take back.
    if (!history->isBusy() && !history->canUndo())
        explainEmptyHistory(history->otherStepWithLatestUndo(), "history_undo_in_other_step",
                            "history_nothing_to_undo");
    else
        history->undo();
    // Runs after the hint as well, so subscribers also get the undo event when nothing changed and
    // must cope with that.
    afterHistoryChange();
}

void AppSessionController::onRedoRequested()
{
    core::CommandManager* history = deps_.commandManager;
    if (!history)
        return;
    // Same rule as for undo, but with no curl branch: a redo goes straight to the history.
    if (!history->isBusy() && !history->canRedo())
        explainEmptyHistory(history->otherStepWithLatestRedo(), "history_redo_in_other_step",
                            "history_nothing_to_redo");
    else
        history->redo();
    afterHistoryChange();
}

void AppSessionController::explainEmptyHistory(int otherStep, const char* otherStepKey, const char* nothingKey)
{
    if (!deps_.bus)
        return;
    const workspace::WorkspaceModel* model = deps_.workspace ? deps_.workspace->model() : nullptr;
    // A negative index means no other step has changes. An index without a name gives an empty
    // string, so both cases end in the plain text. With index 2 and a name stored there, the name
    // fills the placeholder of the other text.
    const QString stepName = model && otherStep >= 0 ? model->stepNames().value(otherStep) : QString();
    const QString text = stepName.isEmpty() ? core::Lang::s(nothingKey) : core::Lang::s(otherStepKey).arg(stepName);
    deps_.bus->publish(ui::OverlayHintRequestedEvent{text.toStdString(), kEmptyHistoryHintMs});
}

void AppSessionController::afterHistoryChange()
{
    renderView();
    notifyUndoRedo();
}

void AppSessionController::notifyUndoRedo()
{
    core::EventBus* bus = deps_.bus;
    if (!bus)
        return;
    bus->publish(mesh::SculptSetTargetMeshEvent{});
    bus->publish(mesh::UndoRedoPerformedEvent{});
}

// Must run while currentStep_ still holds the step being left. Going from 1 to 2 requests the
// alignment save alone; going from -1 to 1, or from 1 to 1, requests nothing.
void AppSessionController::publishLeaveStepSaves(int step)
{
    if (!deps_.bus || !isHeadWorkspace(workspaceName_))
        return;
    if (currentStep_ == 1 && step != 1) {
        qInfo() << "[HeadAlignment] Leaving head_align (step 1) -> background auto save requested";
        deps_.bus->publish(workspace::HeadAlignmentPersistRequestedEvent{});
    } else if (currentStep_ == 2 && step != 2) {
        qInfo() << "[HeadSlicer] Leaving head_slicer (step 2) -> background auto save requested";
        deps_.bus->publish(workspace::CranialAutoSaveRequestedEvent{});
    } else if (currentStep_ == 3 && step != 3) {
        qInfo() << "[CranialCapture] Leaving cranial_capture (step 3) -> background auto save requested";
        // The save dialog took the last staged photos; the save on leaving needs them again.
        workspace::Toolbox* toolbox = deps_.workspace ? deps_.workspace->toolbox() : nullptr;
        // The photos are staged ahead of the save request that uses them. Without the page the
        // save is still requested, just with no staging before it.
        if (ui::CranialPhotoCaptureTool* page =
                toolbox ? toolbox->panelAs<ui::CranialPhotoCaptureTool>(QStringLiteral("cranial_capture")) : nullptr)
            deps_.bus->publish(core::CranialManualPhotosStagedEvent{page->manualPhotos()});
        deps_.bus->publish(workspace::CranialAutoSaveRequestedEvent{});
    }
}

void AppSessionController::detachAxesGizmo()
{
    if (!deps_.meshModule || !deps_.vtkWidget || !deps_.vtkWidget->mainRenderingHandler())
        return;
    // The mouse style lets go of the gizmo before it is detached, so a drag cannot reach a gizmo
    // that has left the view.
    if (viewport::CustomInteractorStyle* style = deps_.vtkWidget->interactorStyle())
        style->axesTranslateDrag.setGizmo(nullptr);
    mesh::AxesHandler* axes = deps_.meshModule->axesHandler();
    if (axes && axes->translationGizmo)
        axes->translationGizmo->detach();
}

// The step binder calls this before it announces the entered step and its tool. The order matters:
// ending the active tool after that would take away the tool of the new step.
void AppSessionController::onWorkspaceStepChanged(int step)
{
    publishLeaveStepSaves(step);
    // Set after the saves, which need the old step, and before the callback, which can already
    // read the new one through currentStep().
    currentStep_ = step;
    if (stepChangedCallback_)
        stepChangedCallback_();
    // The tool ends before the history switch is requested, so whatever it still does on ending
    // comes ahead of the switch.
    if (deps_.toolManager)
        deps_.toolManager->deactivateActiveTool();
    if (deps_.commandManager)
        deps_.commandManager->requestStepSwitch(step);
    if (deps_.vtkWidget)
        deps_.vtkWidget->setInteractorSubMode(false);
    detachAxesGizmo();
    if (stepCleanupCallback_)
        stepCleanupCallback_();
    // The tools left behind redraw what they took away; the new page alone changes no pixel.
    if (deps_.vtkWidget)
        deps_.vtkWidget->requestFrameIfChanged();
}

// Takes the bus from deps_, so a rebind with a bus has to come first. The handlers read deps_
// again on delivery and thus act on the view bound at that time.
void AppSessionController::subscribeToEventBus()
{
    if (!deps_.bus)
        return;
    deps_.bus->subscribe<viewport::BodyPreviewVisibilityToggledEvent>(
        [this](viewport::BodyPreviewVisibilityToggledEvent& event) {
            viewport::VtkWidget* view = deps_.vtkWidget;
            if (!view)
                return;
            viewport::VtkWidget::BodyPreview& preview = view->bodyPreview();
            if (preview.actor)
                preview.actor->SetVisibility(event.visible);
            // The wish is stored on the view's own preview even when there is no actor yet to show
            // or hide.
            preview.shown = event.visible;
            renderView();
        });
    deps_.bus->subscribe<workspace::WorkspaceSelectedEvent>([this](workspace::WorkspaceSelectedEvent& event) {
        // Name and step are reset before the view is checked, so the save logic starts afresh even
        // without a view.
        workspaceName_ = QString::fromStdString(event.name);
        // A new workspace starts without a step: comparing its first step with the last
        // step of the previous workspace would publish saves for nothing loaded yet.
        currentStep_ = -1;
        viewport::VtkWidget* view = deps_.vtkWidget;
        if (!view)
            return;
        viewport::VtkWidget::BodyPreview& preview = view->bodyPreview();
        // The actor has to leave the scene before the record is reset, because the reset drops the
        // pointer needed to remove it.
        if (preview.actor && view->sceneView())
            view->sceneView()->removeProp(preview.actor);
        preview = viewport::VtkWidget::BodyPreview{};
        view->setBodyPreviewAvailable(false);
        view->setBodyPreviewVisible(false);
    });
}

} // namespace fendral::app
