/*
 * Builds the application-wide objects in dependency order, connects them through the event bus and
 * Qt signals, runs the event loop and takes everything down again in a fixed order. The
 * constructor prepares the process, creates QApplication, lets setupEventConnections build and
 * wire the services, and then hands borrowed pointers to them to the workspace bootstrap. During
 * the run, the shell's request for a workspace backend goes to that bootstrap, and the hub's
 * request to leave clears the shared workspace state and shows the welcome screen. Since the
 * objects hold raw pointers to one another, a change in the order of creation or deletion can
 * leave one of them dangling.
 */
#include "app/ApplicationManager.h"

#include "app/AuthFlowGate.h"
#include "app/EventLogAdapter.h"
#include "app/bootstrap/WorkspaceBackendBootstrap.h"
#include "app/controllers/AppSessionController.h"
#include "app/controllers/ControllerHub.h"
#include "app/shell/AppShellWindow.h"
#include "app/startup/StartupEnvironment.h"
#include "app/training/TrainingCaseStarter.h"
#include "app/tutorial/TutorialBootstrap.h"
#include "core/events/EventBus.h"
#include "core/fonts/ProgramFonts.h"
#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "infrastructure/InfrastructureManager.h"
#include "mesh/NeighbourEvents.h"
#include "services/AuthManager.h"
#include "services/BackendConfig.h"
#include "services/BackendTrust.h"
#include "services/PatientsManagerImpl.h"
#include "services/QmlUpdateService.h"
#include "services/ServiceEvents.h"
#include "services/UpdateManager.h"
#include "services/User.h"
#include "services/UserManager.h"
#include "tools/FreedMemory.h"
#include "tools/alignmenthistory/HeadAlignmentHistorySyncService.h"
#include "tools/head/AlignmentPersistenceService.h"
#include "tutorial/SupabaseTutorialMediaStore.h"
#include "tutorial/TrainingCaseRegistry.h"
#include "ui/QmlBridge.h"
#include "ui/QmlSettingsService.h"
#include "ui/QtMainThreadDispatcher.h"
#include "ui/Theme.h"
#include "ui/components/WheelGuard.h"
#include "workspace/ToolSystem.h"
#include "workspace/WorkspaceTemplate.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QNetworkProxyFactory>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QSurfaceFormat>

#include <clocale>

namespace fendral::app {

ApplicationManager::ApplicationManager(int& argc, char** argv, EventLoopHook beforeEventLoop,
                                       QList<QByteArray> updateKeys)
    : argc_(argc)
{
    // Before any thread allocates: the surfaces a step lets go leave the process at once.
    tools::returnLargeBuffersOnFree();
    // QSettings finds its store by these names, so they must be set before the first QSettings
    // below, or the scene graph and scale choices would be read from elsewhere.
    QCoreApplication::setOrganizationName(QStringLiteral("FendralLabs"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("fendrallabs.local"));
    QCoreApplication::setApplicationName(QStringLiteral("Fendral"));

    // An OpenGL context takes the default format as it stands when it is created, so this must
    // come before any window exists.
    QSurfaceFormat::setDefaultFormat(startup::applicationSurfaceFormat(startup::isWaylandSession()));
    startup::applySceneGraphChoice(QSettings());
    startup::applyRenderLoopDefault();
    startup::applyQuickControlsStyle();

    bus_ = std::make_shared<core::EventBus>();
    core::setGlobalEventBus(bus_);
    // Qt honours this attribute only if it is set before the application object is constructed.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Keeps the scale this process started with. The stored setting may change during the run, and
    // later font sizes are worked out against this value.
    appliedUiScale_ = startup::applyUiScaleSetting(QSettings());

    // QApplication keeps a reference to the argument count, so it gets the member, which outlives
    // it, and not the constructor's parameter.
    app_ = std::make_unique<QApplication>(argc_, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/src/resources/logo.png")));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Fendral Labs"));
    app_->setStyleSheet(ui::Theme::spinBoxStyle(false));
    // Must follow QApplication, which on Unix adopts the user's locale for the C library. Under a
    // locale with a decimal comma, C functions such as strtod would read "1.5" as 1.
    std::setlocale(LC_NUMERIC, "C");
    core::Lang::installStandardTranslator(app_.get());
    ui::WheelGuard::installOn(app_.get());
    // A font that fails to install is logged, and start-up goes on without it.
    const core::Result<QString> fonts = core::installProgramFonts();
    if (!fonts.ok())
        qCritical("%s", qPrintable(core::Lang::s(fonts.errorKey.c_str())));
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    // Before the first request: the clinic server's certificate authority, when configured.
    const core::Result<int> trusted = services::trustBackendCertificateAuthorities(
        QString::fromStdString(services::BackendConfig::instance().caCertificateFile));
    // A certificate authority that can't be loaded doesn't stop start-up either; the warning names
    // the configured file.
    if (!trusted.ok()) {
        qWarning("%s: %s", qPrintable(core::Lang::s(trusted.errorKey.c_str())),
                 services::BackendConfig::instance().caCertificateFile.c_str());
    }

    // Creates the shell, the infrastructure, the hub and the services that the rest of this
    // constructor dereferences, so nothing below may move above it.
    setupEventConnections();

    ui::QmlSettingsService* settings = ui::QmlBridge::instance()->settingsService();
    settings->setUiScaleApplied(appliedUiScale_);
    // Each new scale is computed from the start-up font and start-up scale, never from the current
    // font. Going from 100 to 125 and then to 150 therefore scales the original by 150 against
    // 100, instead of enlarging the 125 font again.
    const QFont startupFont = QApplication::font();
    const int appliedScale = appliedUiScale_;
    QObject::connect(settings, &ui::QmlSettingsService::uiScaleChanged, app_.get(),
                     [startupFont, appliedScale](int newScale) {
                         QApplication::setFont(startup::rescaledFont(startupFont, newScale, appliedScale));
                     });
    QObject::connect(settings, &ui::QmlSettingsService::measurementUnitChanged,
                     fendral::core::measure::UnitNotifier::instance(),
                     [](const QString&) { fendral::core::measure::notifyUnitChanged(); });

    shell_->applyStoredDarkMode();
    // Held as a raw pointer and deleted by hand in the destructor, ahead of the shell it is given
    // here.
    updates_ = new services::UpdateManager(shell_.get());

    // The bootstrap borrows these pointers; ownership stays with this class, so all of them must
    // be created by now.
    WorkspaceBackendBootstrap::Dependencies deps;
    deps.bus = bus_;
    deps.shell = shell_.get();
    deps.hub = hub_.get();
    deps.infrastructure = infrastructure_.get();
    deps.patients = patients_.get();
    deps.updates = updates_;
    deps.toolSystem = toolSystem_.get();
    deps.alignmentPersistence = alignmentPersistence_.get();
    deps.alignmentHistorySync = alignmentHistorySync_.get();
    // The address of the owning pointer is passed, not the object, because nothing has been
    // created in it yet. The bootstrap can fill it, and the destructor here still decides when it
    // goes.
    deps.dispatcher = &dispatcher_;
    bootstrap_ = std::make_unique<WorkspaceBackendBootstrap>(&workspace_, std::move(deps));

    updates_->holdApplicationLock();
    updates_->recordInstalledVersion();
    updates_->registerUpdateTask();
    updates_->repairShortcuts();
    // The keys are set before the version check, so whatever the check starts already has them.
    // updateKeys is moved from and must not be used afterwards.
    ui::QmlBridge::instance()->updateService()->setTrustedKeys(std::move(updateKeys));
    ui::QmlBridge::instance()->updateService()->checkVersionGate();

    // The subscription that clears the pending flag was made in setupEventConnections, so it can't
    // miss the end of the restore. Without an auth manager no such event would come, and the flag
    // is cleared directly.
    if (infrastructure_ && infrastructure_->authManager())
        infrastructure_->authManager()->restoreSession();
    else
        ui::QmlBridge::instance()->clearSessionRestorePending();

    if (beforeEventLoop)
        beforeEventLoop(*this);
    // A close handled while start-up still ran (a blocking D-Bus call of the credential
    // store processes events) queued a quit that Qt ignores outside the main loop: entering
    // the loop now would never end it.
    if (shell_->isQuitCommitted())
        return;
    // Blocks until the application quits. When the return above is taken instead, the result stays
    // 0.
    eventLoopResult_ = QApplication::exec();
}

// The store gets a callback for the access token rather than a copy, so a sign-in or sign-out
// takes effect without building a new store. With nobody signed in, the callback gives an empty
// string.
void ApplicationManager::installTutorialMediaStore(services::UserManager* users)
{
    const services::BackendConfig& backend = services::BackendConfig::instance();
    tutorial::SupabaseTutorialMediaStore::Config config;
    config.apiBase = QString::fromStdString(backend.apiBaseUrl);
    config.anonKey = QString::fromStdString(backend.anonKey);
    config.bucket = QStringLiteral("tutorial-media");
    config.cacheDir =
        QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/tutorial-media");
    config.overrideDir = qEnvironmentVariable("FENDRAL_TUTORIAL_MEDIA_DIR");
    tutorialMedia_ = std::make_unique<tutorial::SupabaseTutorialMediaStore>(
        config,
        [users]() {
            const std::shared_ptr<services::User> user = users ? users->currentUser() : nullptr;
            return user ? QString::fromStdString(user->accessToken()) : QString();
        },
        nullptr);
    tutorialMedia_->setLogCallback(&tutorial::logTutorialEvent);
    // Shares a plain pointer and no ownership, so the destructor must set it back to null before
    // deleting the store. The log callback is set first, so the store already logs when others can
    // reach it.
    tutorial::setSharedTutorialMediaStore(tutorialMedia_.get());
}

// Runs once, after QApplication and the bus exist. Each object is created after those whose
// pointers it takes, and the QML engine is set up last because it receives the finished services.
void ApplicationManager::setupEventConnections()
{
    shell_ = std::make_unique<AppShellWindow>();
    infrastructure::InfrastructureManager::Options infrastructureOptions;
    infrastructureOptions.subscribeEventLog = &subscribeEventLog;
    infrastructure_ =
        std::make_unique<infrastructure::InfrastructureManager>(bus_.get(), std::move(infrastructureOptions));
    infrastructure_->initialize(
        shell_.get(), services::StorageTrainingGuard{&tutorial::isTrainingContext, &tutorial::isTrainingMode});
    // Asked for only after initialize. The same pointer then goes to the patients manager, the
    // media store, the sign-in gate and the shell.
    services::UserManager* users = infrastructure_->userManager();
    const services::BackendConfig& backend = services::BackendConfig::instance();
    core::EventBus* bus = bus_.get();
    // The last argument lets the manager report a change of patient, which goes out on the bus as
    // CurrentPatientChangedEvent.
    patients_ = std::make_unique<services::PatientsManagerImpl>(
        bus, users,
        services::BackendConnection{QString::fromStdString(backend.apiBaseUrl),
                                    QString::fromStdString(backend.anonKey)},
        [bus](const std::string& patientId) {
            if (bus)
                bus->publish(mesh::CurrentPatientChangedEvent{patientId});
        });
    toolSystem_ = std::make_unique<workspace::ToolSystem>(bus_.get());
    hub_ = std::make_unique<ControllerHub>(bus_.get());
    alignmentPersistence_ = std::make_unique<tools::headanalysis::AlignmentPersistenceService>();
    alignmentHistorySync_ = std::make_unique<tools::alignmenthistory::HeadAlignmentHistorySyncService>(bus_.get());
    installTutorialMediaStore(users);
    tutorial::installTutorialBootstrapFactory();
    trainingCases_ = std::make_unique<TrainingCaseStarter>(&workspace_, shell_.get());

    if (bus_) {
        // The guarded pointer turns null when the hub is deleted, so a late sign-in result is
        // dropped instead of reaching a dead object.
        QPointer<ControllerHub> hub(hub_.get());
        // Must be created after the infrastructure is initialized: the user manager has to handle
        // the sign-in event first, or the gate would still find nobody signed in and report no
        // success.
        authGate_ = std::make_unique<AuthFlowGate>(
            bus_.get(), users,
            [hub](const std::string& email) {
                if (hub)
                    emit hub->loginSucceeded(QString::fromStdString(email));
            },
            [hub](const std::string& reason) {
                if (hub)
                    emit hub->loginFailed(QString::fromStdString(reason));
            });
        bus_->subscribe<services::SessionRestoreFinishedEvent>(
            [](services::SessionRestoreFinishedEvent&) {
                ui::QmlBridge* bridge = ui::QmlBridge::instance();
                // Queued, so the flag is cleared from the event loop. A restore that finishes
                // while the constructor still runs takes effect once events are processed.
                QMetaObject::invokeMethod(
                    bridge, [bridge]() { bridge->clearSessionRestorePending(); }, Qt::QueuedConnection);
            },
            core::SubscriptionLifetime::Application);
        QPointer<AppShellWindow> shell(shell_.get());
        // The welcome screen is shown by a queued call, after this handler has returned, so the
        // view isn't changed in the middle of the event's delivery. The window is tested again
        // there because it may go in between.
        bus_->subscribe<services::LogoutRequestedEvent>(
            [shell](services::LogoutRequestedEvent&) {
                if (shell)
                    QMetaObject::invokeMethod(
                        shell,
                        [shell]() {
                            if (shell)
                                shell->showWelcomeScreen();
                        },
                        Qt::QueuedConnection);
            },
            core::SubscriptionLifetime::Application);
    }

    AppShellWindow* shell = shell_.get();
    ControllerHub* hub = hub_.get();
    QObject::connect(hub, &ControllerHub::navigateToWelcomeRequested, shell, [this]() { returnToWelcome(); });
    QObject::connect(
        shell, &AppShellWindow::setupBackendRequested, shell,
        [this](workspace::WorkspaceTemplate* workspace, const QString& name) { onWorkspaceReady(workspace, name); });
    // These connections exist before the bootstrap does, and in the destructor the shell outlives
    // it, so the pointer can be null here.
    QObject::connect(shell, &AppShellWindow::productWorkspaceEnding, shell, [this]() {
        if (bootstrap_)
            bootstrap_->endWorkspace();
    });
    // Dark mode travels both ways: a change in the shell goes to the session controller, and a
    // change in the workspace comes back through the hub to the shell.
    QObject::connect(shell, &AppShellWindow::shellDarkModeChanged, shell, [this](bool enabled) {
        if (hub_ && hub_->sessionController())
            hub_->sessionController()->onShellDarkModeChanged(enabled);
    });
    QObject::connect(hub, &ControllerHub::workspaceDarkModeChanged, shell, &AppShellWindow::setDarkMode);

    shell_->setupQmlEngine(infrastructure_->authManager(), patients_.get(), users, hub, bus_.get());
}

void ApplicationManager::returnToWelcome()
{
    // The state lets go of the workspace and its widget, and the tool system is detached from it,
    // before the welcome screen appears, so no tool goes on working with the workspace just left.
    workspace_.workspace.clear();
    workspace_.vtkWidget.clear();
    detachToolSystemContext(&workspace_, toolSystem_.get());
    // Leaving the workspace ends its training case, if it was one.
    tutorial::endTrainingCase();
    shell_->showWelcomeScreen();
}

// The bootstrap comes first, because a training case is started in a workspace that is already
// wired to its backend.
void ApplicationManager::onWorkspaceReady(workspace::WorkspaceTemplate* workspace, const QString& name)
{
    bootstrap_->run(workspace, name);
    if (tutorial::isTrainingMode())
        startTrainingCase(name);
}

void ApplicationManager::startTrainingCase(const QString& workspaceName)
{
    if (trainingCases_)
        trainingCases_->startTrainingCase(workspaceName);
}

void ApplicationManager::prepareTrainingCompareSample()
{
    if (trainingCases_)
        trainingCases_->prepareTrainingCompareSample();
}

// Users go before what they use. After the workspace subscriptions, the sign-in gate and the
// training starter go first, as they point at the bus, the user manager, the workspace state and
// the shell.
ApplicationManager::~ApplicationManager()
{
    // No workspace handler may run while the objects it points at are being deleted.
    if (bus_)
        bus_->clearWorkspaceSubscriptions();
    authGate_.reset();
    trainingCases_.reset();
    delete updates_;
    updates_ = nullptr;
    // Before the infrastructure, which supplied the user manager it works with.
    patients_.reset();
    // Before the history client it sends to and the bus it unsubscribes from.
    alignmentHistorySync_.reset();
    infrastructure_.reset();
    hub_.reset();
    bootstrap_.reset();
    workspace_.releaseOwnedObjects();
    shell_.reset();
    // After the workspaces: a tool whose background job still runs waits for it as it goes, and
    // that job posts its progress here until it ends.
    dispatcher_.reset();
    // After the workspaces: their tours unregister from the media store as they go.
    tutorial::setSharedTutorialMediaStore(nullptr);
    tutorialMedia_.reset();
    bus_.reset();
    // Qt requires the widgets to be gone before QApplication, so it follows the shell and the
    // workspaces. The tool system isn't reset here; it goes with the members, after this body.
    app_.reset();
}

} // namespace fendral::app
