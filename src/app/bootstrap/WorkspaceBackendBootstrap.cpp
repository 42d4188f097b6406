/*
 * Builds a workspace in two phases and takes it down again. run stores the requested workspace as
 * pending; phaseUi releases the previous one, installs the new widget and its 3D view, and
 * phaseToolsAndWire creates the services, tools and wiring on top. With a shell the phases are
 * posted to the event loop, and a run counter makes those of a superseded request do nothing.
 * WorkspaceState holds what is built, while other parts borrow raw pointers to it, so
 * releaseWorkspace detaches them before the objects go.
 */
#include "app/bootstrap/WorkspaceBackendBootstrap.h"

#include "app/bootstrap/ProgramToolRecipes.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/bootstrap/WorkspaceWiring.h"
#include "app/controllers/ControllerDeps.h"
#include "app/controllers/ControllerHub.h"
#include "app/controllers/HeadClinicalController.h"
#include "app/shell/AppShellWindow.h"
#include "core/commands/CommandEvents.h"
#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "infrastructure/InfrastructureManager.h"
#include "mesh/AxesHandler.h"
#include "mesh/MeshEvents.h"
#include "mesh/MeshFileLoader.h"
#include "mesh/MeshFileStore.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModule.h"
#include "mesh/MeshQuickSaveService.h"
#include "mesh/NeighbourEvents.h"
#include "mesh/commands/TranslateMeshCommand.h"
#include "services/PatientsManager.h"
#include "services/UserManager.h"
#include "tools/alignmenthistory/HeadAlignmentHistorySyncService.h"
#include "tools/head/AlignmentPersistenceService.h"
#include "tools/head/ContrastColorHandler.h"
#include "tools/helmet/DesignSession.h"
#include "tools/meshexport/ExportDialogs.h"
#include "tools/meshexport/ModelExport.h"
#include "ui/MeshFileDialog.h"
#include "ui/QmlBridge.h"
#include "ui/QtMainThreadDispatcher.h"
#include "ui/panels/RingTool.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/IHeadSliceEditing.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/GlobalContext.h"
#include "workspace/MeshAdoptionService.h"
#include "workspace/ToolContainer.h"
#include "workspace/ToolManager.h"
#include "workspace/ToolSystem.h"
#include "workspace/Toolbox.h"
#include "workspace/WorkspaceEvents.h"
#include "workspace/WorkspaceMarker.h"
#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspaceTemplate.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QQuickWidget>
#include <QTimer>

#include <vtkActor.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderer.h>

namespace fendral::app {

namespace {

// The signed-in user as the clinical confirmations record them: the name the shell shows
// (the e-mail address when it shows none) and the account id.
std::function<tools::helmet::session::ClinicalSigner()>
signedInClinician(infrastructure::InfrastructureManager* infrastructure)
{
    // The user is looked up at each call, so a signature carries whoever is signed in at that
    // moment. With nobody signed in the signer stays as constructed. The infrastructure pointer is
    // kept and must outlive the returned function.
    return [infrastructure]() {
        tools::helmet::session::ClinicalSigner signer;
        services::UserManager* users = infrastructure ? infrastructure->userManager() : nullptr;
        if (!users || !users->isLoggedIn())
            return signer;
        signer.id = users->currentUserId();
        const QString shown = ui::QmlBridge::instance() ? ui::QmlBridge::instance()->currentUser() : QString();
        signer.name = shown.isEmpty() ? users->currentUserEmail() : shown.toStdString();
        return signer;
    };
}

// Quick save writes through the workspace's one export road, with the product the workspace
// holds when the save is asked for.
mesh::MeshQuickSaveService::GatedWriter quickSaveThroughTheGate(WorkspaceState& state, core::EventBus* bus)
{
    // The state is held by reference and read at each save, so it must outlive the writer. That is
    // how a save gets the current product name, mesh module and file store.
    return [&state, bus](const QString& path, vtkPolyData* surface) {
        tools::meshexport::ModelExportDeps deps;
        deps.bus = bus;
        deps.dialogParent = QApplication::activeWindow();
        deps.meshModule = state.meshModule.get();
        deps.fileStore = state.meshFileStore.get();
        deps.productName = state.productName;
        deps.dialogs = tools::meshexport::ExportDialogs::standard();
        // Read here and not when the writer is made: the writer is an argument of the service's
        // own construction, when quickSave does not point to that service yet.
        deps.jobOwner = state.quickSave.get();
        return tools::meshexport::quickSaveThroughTheGate(deps, path, surface);
    };
}

} // namespace

void detachToolSystemContext(WorkspaceState* /*state*/, workspace::ToolSystem* toolSystem)
{
    if (toolSystem)
        toolSystem->detachWorkspace();
}

WorkspaceBackendBootstrap::WorkspaceBackendBootstrap(WorkspaceState* state, Dependencies deps)
    : state_(state)
    , deps_(std::move(deps))
{ }

WorkspaceBackendBootstrap::~WorkspaceBackendBootstrap()
{
    *alive_ = false;
}

workspace::WorkspaceTemplate* WorkspaceBackendBootstrap::pendingWorkspace() const
{
    return pending_;
}

void WorkspaceBackendBootstrap::run(workspace::WorkspaceTemplate* workspace, const QString& name)
{
    // A workspace that was requested but never installed is in no one's state, so it is deleted
    // here. The installed one is left alone, and so is the same workspace asked for twice. If B is
    // requested before A's first phase has run, A is deleted.
    if (pending_ && pending_ != workspace && (!state_ || pending_ != state_->workspace))
        pending_->deleteLater();
    pending_ = workspace;
    pendingName_ = name;
    pendingFlags_ = workspace::makeProductFlags(name);
    // Each request takes a new number. If request 2 arrives while request 1 is still posted, the
    // lambdas of request 1 compare 1 with 2 and return.
    const int runNumber = ++runCounter_;

    // Without a shell there is no object to post to, so both phases run before run returns.
    if (!deps_.shell) {
        phaseUi(runNumber);
        phaseToolsAndWire(runNumber);
        return;
    }
    AppShellWindow* shell = deps_.shell;
    // Weak, so a posted lambda does not keep the flag alive and can tell that this object is gone.
    std::weak_ptr<bool> alive = alive_;
    // The shell is the timer's context, so nothing fires once it is destroyed. Zero delay still
    // goes through the event loop, which can handle waiting events such as repaints before each
    // phase.
    QTimer::singleShot(0, shell, [this, alive, shell, runNumber]() {
        // The alive test must come first: runCounter_ is read through this, which dangles once the
        // object is destroyed.
        if (alive.expired() || runNumber != runCounter_)
            return;
        phaseUi(runNumber);
        QTimer::singleShot(0, shell, [this, alive, runNumber]() {
            if (alive.expired() || runNumber != runCounter_)
                return;
            phaseToolsAndWire(runNumber);
        });
    });
}

void WorkspaceBackendBootstrap::endWorkspace()
{
    // A build still posted would show its workspace over the screen that took the window.
    ++runCounter_;
    // Same rule as in run: only a workspace that was never installed is deleted here.
    if (pending_ && (!state_ || pending_ != state_->workspace))
        pending_->deleteLater();
    pending_ = nullptr;
    // With nothing built there is nothing to release, so no teardown event is published and the
    // services keep their subscriptions.
    if (!state_ || !(state_->toolContainer || state_->meshModule || state_->context || state_->vtkWidget))
        return;
    // Ended between its two phases, a build has announced its preparation but will not finish it.
    const bool halfBuilt = !state_->toolContainer;
    // halfBuilt is worked out before this call, because the release lets go of the very objects it
    // is judged by.
    releaseWorkspace();
    core::EventBus* bus = deps_.bus.get();
    // Balances the started event of phaseUi, which phaseToolsAndWire will no longer do because the
    // counter has moved on.
    if (halfBuilt && bus)
        bus->publish(core::BackgroundTaskFinishedEvent{false});
    // The services that outlive a workspace subscribe again, as after a build, without one.
    if (deps_.infrastructure)
        deps_.infrastructure->bindWorkspace(nullptr, nullptr);
    if (deps_.patients && bus)
        deps_.patients->subscribeToEvents(bus);
    if (deps_.alignmentHistorySync)
        deps_.alignmentHistorySync->subscribeToEvents();
}

// Detaches everything that borrows from the workspace and then releases it. The order matters: the
// teardown event and the tool's deactivation come while the workspace's handlers are still
// subscribed, and the owned objects go last. state_ must not be null; both callers check it. It
// also runs before the first build, so each part is tested for null.
void WorkspaceBackendBootstrap::releaseWorkspace()
{
    core::EventBus* bus = deps_.bus.get();
    if (bus)
        bus->publish(workspace::WorkspaceTeardownEvent{});
    if (deps_.hub)
        deps_.hub->unbind();
    // The context may still be held by tools, so its pointers to the container, manager and marker
    // are cleared before those objects are released.
    if (state_->context) {
        state_->context->toolContainer = nullptr;
        state_->context->toolManager = nullptr;
        state_->context->markerObject = nullptr;
    }
    detachToolSystemContext(state_, deps_.toolSystem);
    // Done before the subscriptions are dropped, so events published while the tool is switched
    // off still reach their handlers.
    if (state_->toolManager)
        state_->toolManager->deactivateActiveTool();
    if (bus)
        bus->clearWorkspaceSubscriptions();
    // The application's services let go of the objects released next.
    if (deps_.alignmentPersistence)
        deps_.alignmentPersistence->setDependencies(nullptr, nullptr, nullptr, nullptr, nullptr);
    if (deps_.alignmentHistorySync)
        deps_.alignmentHistorySync->attach(nullptr, nullptr);
    // Must stay last: until here the services above could still reach these objects through their
    // pointers.
    state_->releaseBackend();
}

void WorkspaceBackendBootstrap::phaseUi(int runNumber)
{
    // A request that was replaced or ended in the meantime stops here, before it touches the
    // workspace that is installed.
    if (runNumber != runCounter_ || !pending_ || !state_)
        return;
    core::EventBus* bus = deps_.bus.get();
    // Runs while state_ still describes the previous workspace, so that one is released. Filling
    // in the new values first would mix the two.
    releaseWorkspace();

    workspace::WorkspaceTemplate* workspace = pending_;
    // The ring panel subscribes to this workspace's bus again (the workspace subscriptions were
    // dropped); it then asks for the ring state.
    if (auto* ring =
            workspace->toolbox() ? workspace->toolbox()->panelAs<ui::RingTool>(QStringLiteral("ring")) : nullptr)
        ring->subscribeToEvents(bus);
    // From here on pending_ and state_->workspace are the same, which is how run and endWorkspace
    // know not to delete it as never installed.
    state_->workspace = workspace;
    state_->workspaceName = pendingName_;
    state_->flags = pendingFlags_;
    state_->productName = pendingFlags_.productName;

    auto* view = new viewport::VtkWidget(workspace, bus, true);
    view->setObjectName(QStringLiteral("tutorial.vtk.mainPanel"));
    // Each build makes a new view with its own interactor style, so the handlers are installed
    // every time.
    view->interactorStyle()->installToolModeHandlers(programToolModeHandlers());
    if (QHBoxLayout* host = workspace->viewportHostLayout())
        host->addWidget(view);
    view->setWorkspaceModel(workspace->model());
    workspace->attachViewport(view);
    view->show();
    // The second phase finds the view through this field, and with no tool container yet it also
    // marks the build as half done for endWorkspace.
    state_->vtkWidget = view;

    if (AppShellWindow* shell = deps_.shell) {
        shell->showWorkspaceWidget(workspace);
        shell->showProductTitle(pendingName_);
        // The current mode is read and set again so that the new workspace and view, which missed
        // earlier switches, match the shell.
        const bool dark = shell->isDarkModeEnabled();
        shell->setDarkMode(dark);
        workspace->setDarkMode(dark);
        view->setDarkMode(dark);
    }
    // Opens the "preparing" task. A finished event must follow on every path: at the end of
    // phaseToolsAndWire, in its early exit, or in endWorkspace.
    if (bus)
        bus->publish(core::BackgroundTaskStartedEvent{core::Lang::s("sys_workspace_preparing").toStdString()});
}

void WorkspaceBackendBootstrap::phaseToolsAndWire(int runNumber)
{
    // pending_ is not needed here, since the first phase has already moved the request into
    // state_.
    if (runNumber != runCounter_ || !state_)
        return;
    core::EventBus* bus = deps_.bus.get();
    workspace::WorkspaceTemplate* workspace = state_->workspace;
    viewport::VtkWidget* view = state_->vtkWidget;
    if (!workspace || !view) {
        // Closes the task the first phase announced, even though nothing can be built.
        if (bus)
            bus->publish(core::BackgroundTaskFinishedEvent{false});
        return;
    }
    // The order of these calls follows what each needs: the context points to the services, the
    // tools are built with the context, mesh adoption takes the tools, and the wiring comes after
    // all of them.
    createWorkspaceServices(bus);
    workspace::GlobalContext* context = createGlobalContext(bus, view);
    createQuickSave(bus);
    createToolsAndBindHub(bus, context, workspace, view);
    createMeshAdoption(bus, view);
    wireTheWorkspace(bus, context, workspace);
    registerAxesDrag(bus, view);
    if (bus) {
        // The opening announced its patient before the build dropped the workspace
        // subscriptions; the services subscribed since (mesh file store, tools) hear it now.
        if (deps_.shell)
            bus->publish(mesh::CurrentPatientChangedEvent{deps_.shell->announcedPatientId()});
        bus->publish(core::BackgroundTaskFinishedEvent{false});
        // Published last, so whoever hears that the workspace is selected finds its tools and
        // wiring in place.
        bus->publish(workspace::WorkspaceSelectedEvent{state_->workspaceName.toStdString()});
    }
    // A handler of the events above may already have requested another workspace. pending_ then
    // points to that one and must be kept, or its first phase would find nothing to build.
    if (pending_ == state_->workspace)
        pending_ = nullptr;
}

// The workspace's history (starting at its current step), marker, mesh file store and loader,
// mesh module and its colour handler, bound to the infrastructure and the alignment sync.
void WorkspaceBackendBootstrap::createWorkspaceServices(core::EventBus* bus)
{
    workspace::WorkspaceTemplate* workspace = state_->workspace;
    // Made first because the infrastructure, the alignment sync and the context below all take a
    // pointer to it.
    state_->commandManager = std::make_unique<core::CommandManager>(bus);
    // The workspace opens on a step without announcing it: the history starts at that step,
    // so what is done there stays undoable there once another step has been opened.
    if (workspace::WorkspaceModel* model = workspace->model())
        state_->commandManager->switchStep(model->currentStep());
    if (bus)
        state_->commandManager->dropCategoryOnEvent<mesh::MarkersBeingDeletedEvent>(*bus, "marker");
    state_->markerObject = std::make_unique<workspace::WorkspaceMarker>();
    // The store comes before the loader, which is given a raw pointer to it.
    state_->meshFileStore = std::make_unique<mesh::MeshFileStore>(bus);
    state_->meshFileLoader = std::make_unique<mesh::MeshFileLoader>(bus, state_->meshFileStore.get());
    state_->meshModule = std::make_unique<mesh::MeshModule>(bus);
    // Stays null without a bus, because the handler takes the bus by reference.
    state_->contrastColor.reset();
    if (bus) {
        state_->contrastColor = std::make_unique<tools::headanalysis::ContrastColorHandler>(*bus, *state_->meshModule);
        state_->meshModule->subscribeToEvents();
        // Needed at each build: the release dropped the workspace subscriptions, the patient
        // service's among them.
        if (deps_.patients)
            deps_.patients->subscribeToEvents(bus);
    }
    if (deps_.infrastructure)
        deps_.infrastructure->bindWorkspace(state_->commandManager.get(), state_->meshFileLoader.get());
    if (deps_.alignmentHistorySync) {
        deps_.alignmentHistorySync->attach(state_->commandManager.get(), state_->meshFileLoader.get());
        deps_.alignmentHistorySync->subscribeToEvents();
    }
    // The slot belongs to the caller and outlasts a workspace, so the dispatcher is made once and
    // reused. It must be filled before createGlobalContext reads it.
    if (deps_.dispatcher && !*deps_.dispatcher)
        *deps_.dispatcher = std::make_unique<ui::QtMainThreadDispatcher>();
}

// The context the tools are built with.
workspace::GlobalContext* WorkspaceBackendBootstrap::createGlobalContext(core::EventBus* bus, viewport::VtkWidget* view)
{
    // Holds borrowed pointers only. The tool container, tool manager and marker are filled in by
    // createToolsAndBindHub, as the first two do not exist yet.
    state_->context = std::make_unique<workspace::GlobalContext>();
    workspace::GlobalContext* context = state_->context.get();
    context->eventBus = bus;
    context->vtkWidget = view;
    context->meshFileLoader = state_->meshFileLoader.get();
    context->meshFileStore = state_->meshFileStore.get();
    context->meshModule = state_->meshModule.get();
    context->commandManager = state_->commandManager.get();
    context->updateManager = deps_.updates;
    context->dispatcher = deps_.dispatcher ? deps_.dispatcher->get() : nullptr;
    context->patientsManager = deps_.patients;
    return context;
}

// Quick save through the export gate, asking where to write and whether to replace a file.
void WorkspaceBackendBootstrap::createQuickSave(core::EventBus* bus)
{
    // The service gets its surroundings as callables: one writes, one asks for a path and one
    // shows a warning. Each looks up the active window when called, so its dialog belongs to the
    // window then in front.
    state_->quickSave = std::make_unique<mesh::MeshQuickSaveService>(
        mesh::MeshQuickSaveService::Collaborators{bus, state_->meshFileLoader.get(), state_->meshModule.get(),
                                                  quickSaveThroughTheGate(*state_, bus)},
        []() {
            // The file the name finally names (its extension set by the chosen format) is
            // replaced only when the user agrees.
            QWidget* parent = QApplication::activeWindow();
            const QString path = ui::MeshFileDialog::chooseModelExportPathUnconfirmed(parent);
            // Cancelling the file dialog and refusing to replace a file both return an empty path.
            // The empty test comes first, so a cancelled dialog is not followed by a question
            // about replacing.
            return path.isEmpty() ||
                           tools::meshexport::mayReplaceFile(tools::meshexport::ExportDialogs::standard(), parent, path)
                       ? path
                       : QString();
        },
        [](const QString& title, const QString& text) {
            tools::meshexport::ExportDialogs::standard().warn(QApplication::activeWindow(), title, text);
        });
}

// The tool container and manager, the alignment persistence over them, the tool system's
// workspace and the hub's wiring, whose head clinical controller the tool system then gets.
void WorkspaceBackendBootstrap::createToolsAndBindHub(core::EventBus* bus, workspace::GlobalContext* context,
                                                      workspace::WorkspaceTemplate* workspace,
                                                      viewport::VtkWidget* view)
{
    // The container is built before the context's toolContainer, toolManager and markerObject are
    // set, so a tool must not rely on them while it is being constructed.
    state_->toolContainer =
        std::make_unique<workspace::ToolContainer>(bus, context, state_->flags, programToolRecipes());
    state_->toolContainer->registerAllEvents();
    state_->toolManager = std::make_unique<workspace::ToolManager>(state_->toolContainer.get(), bus);
    state_->toolManager->registerEvents();
    context->toolContainer = state_->toolContainer.get();
    context->toolManager = state_->toolManager.get();
    context->markerObject = state_->markerObject.get();
    if (deps_.alignmentPersistence) {
        // The dependencies are set before the subscription, so no event reaches the service while
        // it still holds the null pointers of the release.
        deps_.alignmentPersistence->setDependencies(state_->commandManager.get(), state_->meshModule.get(), view,
                                                    state_->toolContainer.get(), state_->toolManager.get());
        deps_.alignmentPersistence->subscribeToEvents(bus);
    }

    // Filled once and handed over twice: first without the head clinical controller, and again
    // once the hub is bound and can supply it.
    workspace::ToolSystem::WorkspaceRefs toolSystemRefs;
    toolSystemRefs.tools = state_->toolContainer.get();
    toolSystemRefs.toolManager = state_->toolManager.get();
    toolSystemRefs.view = view;
    toolSystemRefs.meshModule = state_->meshModule.get();
    toolSystemRefs.markerObject = state_->markerObject.get();
    toolSystemRefs.commandManager = state_->commandManager.get();
    toolSystemRefs.workspaceWidget = workspace;
    if (deps_.toolSystem) {
        // The workspace is set before init, so that init already finds the tools and the view.
        deps_.toolSystem->setWorkspace(toolSystemRefs);
        if (bus)
            deps_.toolSystem->init(bus);
    }

    if (deps_.hub) {
        // rebind comes first, as the controller asked for below belongs to the hub's binding to
        // this workspace.
        deps_.hub->rebind(makeWorkspaceWiring(context, workspace, deps_.shell));
        deps_.hub->setWorkspaceName(state_->workspaceName);
        deps_.hub->subscribeToEventBus();
        if (deps_.toolSystem) {
            HeadClinicalController* headClinical = deps_.hub->headClinicalController();
            toolSystemRefs.headClinical = headClinical;
            // Null when there is no controller or when it does not implement slice editing, so
            // users of sliceEditing must allow for null.
            toolSystemRefs.sliceEditing = dynamic_cast<viewport::IHeadSliceEditing*>(headClinical);
            deps_.toolSystem->setWorkspace(toolSystemRefs);
        }
    }
}

// The service that adopts a mesh into the workspace.
void WorkspaceBackendBootstrap::createMeshAdoption(core::EventBus* bus, viewport::VtkWidget* view)
{
    // The lambda captures the state pointer instead of this, so it depends on the state's lifetime
    // and not on this object's. The name is read at each call.
    WorkspaceState* state = state_;
    workspace::MeshAdoptionService::Services adoptionServices;
    adoptionServices.meshModule = state_->meshModule.get();
    adoptionServices.view = view;
    adoptionServices.commandManager = state_->commandManager.get();
    adoptionServices.toolManager = state_->toolManager.get();
    adoptionServices.toolContainer = state_->toolContainer.get();
    adoptionServices.bus = bus;
    state_->meshAdoption =
        std::make_unique<workspace::MeshAdoptionService>(adoptionServices, [state]() { return state->workspaceName; });
}

// The workspace's wiring and, with a shell, the product's connectors.
void WorkspaceBackendBootstrap::wireTheWorkspace(core::EventBus* bus, workspace::GlobalContext* context,
                                                 workspace::WorkspaceTemplate* workspace)
{
    WorkspaceState* state = state_;
    app::WorkspaceWiring wiring;
    wiring.hub = deps_.hub;
    wiring.workspace = workspace;
    wiring.bus = bus;
    wiring.context = context;
    // A getter and not a pointer, so each use gets the adoption service the state holds then, or
    // null after it is released.
    wiring.meshAdoption = [state]() { return state->meshAdoption.get(); };
    wiring.workspaceName = state_->workspaceName;
    // Points at the state's own field, so a path written through the wiring is seen by everyone
    // who reads the state.
    wiring.loadedPathSlot = &state_->loadedPath;
    wiring.alignmentPersistence = deps_.alignmentPersistence;
    wiring.flags = state_->flags;
    wiring.signer = signedInClinician(deps_.infrastructure);
    app::wireWorkspace(wiring);
    // Runs after wireWorkspace with the same wiring; without a shell the product's connectors are
    // left out.
    if (deps_.shell)
        app::wireProductConnectors(wiring);
}

// Dragging the mesh by its axes, as one translate command each.
void WorkspaceBackendBootstrap::registerAxesDrag(core::EventBus* bus, viewport::VtkWidget* view)
{
    if (bus && state_->meshModule->axesHandler()) {
        mesh::AxesDragView dragView;
        // Null when the view has no main rendering handler.
        dragView.renderer = view->mainRenderingHandler() ? view->mainRenderingHandler()->renderer() : nullptr;
        dragView.renderWindow = view->renderWindow();
        mesh::IMeshModule* meshModule = state_->meshModule.get();
        // A QPointer turns null when the view is destroyed, so a command made after that gets null
        // for the scene and the preview instead of dangling pointers. The mesh module is a plain
        // pointer and must outlive the handler's use of this function.
        QPointer<viewport::VtkWidget> guardedView(view);
        dragView.makeTranslateCommand = [meshModule, guardedView](const std::array<double, 3>& offset) {
            viewport::VtkWidget* target = guardedView.data();
            return std::make_unique<mesh::TranslateMeshCommand>(meshModule, target ? target->sceneView() : nullptr,
                                                                target ? &target->bodyPreview() : nullptr, offset[0],
                                                                offset[1], offset[2]);
        };
        // The handler gets the workspace's history along with the factory, so a drag's offset, say
        // {5, 0, -2}, becomes one command that moves the mesh by 5 in x and -2 in z.
        state_->meshModule->axesHandler()->registerEvents(bus, state_->commandManager.get(), meshModule, dragView);
    }
}

} // namespace fendral::app
