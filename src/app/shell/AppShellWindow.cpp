/*
 * Keeps the program's main window: a stack with the QML shell page and at most one opened
 * workspace beside it, plus overlays for a window that is too small or closing. The constructor
 * builds the stack, the shortcuts and the first overlay; setupQmlEngine has to follow before a
 * workspace is opened, as it brings the bus, the hub and the shell page. An opening request from
 * the QML bridge either builds the comparison screen here or has the factory build a product
 * workspace, which is passed on by a signal. Closing goes through closeEvent and finishClose, with
 * closing_ and quitCommitted_ marking the stages.
 */
#include "app/shell/AppShellWindow.h"

#include "app/bootstrap/ReportHeadMeasures.h"
#include "app/connections/HeadCompareConnectionBinder.h"
#include "app/controllers/AppSessionController.h"
#include "app/controllers/ControllerHub.h"
#include "app/shell/ShellWorkspaceFactory.h"
#include "app/shell/WindowGeometry.h"
#include "app/shell/WorkspaceOpening.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "core/i18n/ProductNames.h"
#include "geometry/head/HeadMeasurementKernels.h"
#include "mesh/NeighbourEvents.h"
#include "reports/ModelCompareWorkspace.h"
#include "tools/head/HeadAnalysisBackendTools.h"
#include "tutorial/TrainingCaseRegistry.h"
#include "ui/AccentColours.h"
#include "ui/QmlBridge.h"
#include "ui/QmlModules.h"
#include "ui/QmlPatientRegistry.h"
#include "ui/QmlPatientService.h"
#include "ui/QmlSettingsService.h"
#include "ui/Theme.h"
#include "ui/components/dialogs/AppConfirmDialog.h"
#include "workspace/MeshAdoptionService.h"
#include "workspace/WorkspaceTemplate.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QScreen>
#include <QSettings>
#include <QStackedWidget>
#include <QTimer>

#include <memory>

namespace fendral::app {

namespace {

// Moves and resizes restart the single-shot timer, so dragging the window writes the settings
// once, 250 ms after the last event, instead of at each step.
constexpr int kGeometrySaveDelayMs = 250;
constexpr int kQuitFallbackMs = 3000;

const QString kGeometryKey = QStringLiteral("ui/appShellGeometry");

// The follow-up report of Compare Models asks for every scan's asymmetry and head measures; in
// a product its tools answer, here calculators of the screen's own, living as long as it does.
class CompareScreenCalculators : public QObject {
public:
    CompareScreenCalculators(core::EventBus* bus, QObject* screen)
        : QObject(screen)
        , asymmetry_(bus, geometry::head::headMeasurementKernels())
        , anthropometry_(bus, geometry::head::headMeasurementKernels())
    {
        asymmetry_.subscribeToEvents();
        anthropometry_.subscribeToEvents();
    }

private:
    tools::headanalysis::asymmetry::AsymmetryBackendTool asymmetry_;
    tools::headanalysis::basicanthropometry::BasicAnthropometryBackendTool anthropometry_;
};

QQuickWidget* makeOverlayPage(QWidget* parent, const QString& source)
{
    auto* page = new QQuickWidget(parent);
    page->setResizeMode(QQuickWidget::SizeRootObjectToView);
    // The import path has to be in place before setSource, which loads the page and resolves its
    // imports. The pages come from the program's resources, so callers can use rootObject() right
    // after this returns; it is null when the page failed to load.
    page->engine()->addImportPath(QStringLiteral("qrc:/qml_ui"));
    page->setSource(QUrl(source));
    return page;
}

} // namespace

AppShellWindow::AppShellWindow(QWidget* parent)
    : QMainWindow(parent)
    , workspaceFactory_(
          [this](const QString& name, const QString& mode) { return createShellWorkspace(name, mode, bus_); })
{
    // moveEvent and resizeEvent start this timer without a null check, so it is created before
    // anything below changes the geometry.
    geometrySaveTimer_ = new QTimer(this);
    geometrySaveTimer_->setSingleShot(true);
    geometrySaveTimer_->setInterval(kGeometrySaveDelayMs);
    connect(geometrySaveTimer_, &QTimer::timeout, this, &AppShellWindow::saveWindowGeometry);

    updateWindowTitle();
    setMinimumSize(shellgeometry::kMinimumWidth, shellgeometry::kMinimumHeight);
    restoreWindowGeometry();
    setStyleSheet(ui::Theme::mainWindowStyle(darkMode_));

    stack_ = new QStackedWidget(this);
    setCentralWidget(stack_);
    // The shell page counts as "no workspace"; any other page of the stack makes the bridge report
    // an active one. shellView_ is read at the time of the change, so it must be assigned before
    // the shell page is added to the stack.
    connect(stack_, &QStackedWidget::currentChanged, this,
            [this](int) { ui::QmlBridge::instance()->setWorkspaceActive(stack_->currentWidget() != shellView_); });

    createShortcuts();

    tooSmallOverlay_ = makeOverlayPage(this, QStringLiteral("qrc:/qml_ui/shell/WindowTooSmallOverlay.qml"));
    tooSmallOverlay_->hide();
    updateTooSmallOverlay();
}

AppShellWindow::~AppShellWindow() = default;

void AppShellWindow::createShortcuts()
{
    // An action's shortcut works only once the action belongs to a widget, hence addAction. The
    // application-wide context lets the keys work while another window of the program has the
    // focus.
    const auto addShortcut = [this](const QList<QKeySequence>& keys, auto&& onTriggered) {
        auto* action = new QAction(this);
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::ApplicationShortcut);
        connect(action, &QAction::triggered, this, onTriggered);
        addAction(action);
    };
    addShortcut({QKeySequence(QStringLiteral("Ctrl+D"))}, [] {
        // Flips the setting, not the window: the service's darkModeChanged signal then reaches
        // setDarkMode, so the two stay in step.
        ui::QmlSettingsService* settings = ui::QmlBridge::instance()->settingsService();
        settings->setDarkMode(!settings->darkMode());
    });
    addShortcut({QKeySequence(QKeySequence::Preferences), QKeySequence(QStringLiteral("Ctrl+,"))},
                [] { ui::QmlBridge::instance()->requestOpenSettings(); });
    addShortcut({QKeySequence(QStringLiteral("Ctrl+Q"))}, [this] { confirmQuit(); });
    addShortcut({QKeySequence(QStringLiteral("F11"))}, [this] { showMaximized(); });
}

void AppShellWindow::confirmQuit()
{
    // With a design open its own question is the one asked. The program's own question
    // dialog, styled like every other one and following the dark mode; "No" is what Escape
    // and a click outside it mean.
    if (workspace::WorkspaceTemplate* design = shownDesignWorkspace()) {
        if (design->confirmLeavingWork(workspace::WorkspaceTemplate::Leaving::Quitting))
            QCoreApplication::quit();
        return;
    }
    if (ui::AppConfirmDialog::ask(this, core::Lang::s("confirm_title"),
                                  core::Lang::s("app_uygulamadan_cikmak_istiyor_musunuz")))
        QCoreApplication::quit();
}

// Gives null when the opened widget is not a design workspace, and also when a design still sits
// in the stack behind the welcome screen; in both cases quitting asks no question about a design.
workspace::WorkspaceTemplate* AppShellWindow::shownDesignWorkspace() const
{
    auto* workspace = qobject_cast<workspace::WorkspaceTemplate*>(workspaceWidget_.data());
    return workspace && stack_ && stack_->currentWidget() == workspace ? workspace : nullptr;
}

// The order matters: the bridge, the patient registry and the QML types are filled in before the
// shell page is loaded, because its QML can use them as soon as setSource runs.
void AppShellWindow::setupQmlEngine(services::AuthManager* auth, services::PatientsManager* patients,
                                    services::UserManager* users, ControllerHub* hub, core::EventBus* bus)
{
    hub_ = hub;
    bus_ = bus;

    ui::QmlBridge* bridge = ui::QmlBridge::instance();
    // A restart from the settings leaves the open design the way the back button does.
    bridge->setLeaveWorkCheck([self = QPointer<AppShellWindow>(this)] {
        // The bridge keeps this callback and may call it after the window is gone; a missing
        // window counts as no open work, so leaving is allowed.
        workspace::WorkspaceTemplate* design = self ? self->shownDesignWorkspace() : nullptr;
        return !design || design->confirmLeavingWork(workspace::WorkspaceTemplate::Leaving::Quitting);
    });
    bridge->setAuthManager(auth);
    bridge->setEventBus(bus);
    bridge->patientService()->setPatientsManager(patients);
    bridge->setUserManager(users);

    ui::QmlSettingsService* settings = bridge->settingsService();
    connect(settings, &ui::QmlSettingsService::darkModeChanged, this, [this](bool enabled) { setDarkMode(enabled); });
    connect(settings, &ui::QmlSettingsService::languageChanged, this, [this] { updateWindowTitle(); });
    // The signal reports later changes only, so the accent colour in force now is set by hand
    // first.
    ui::Theme::setAccent(settings->accentColor());
    connect(settings, &ui::QmlSettingsService::accentColorChanged, this,
            [](const QString& accent) { ui::Theme::setAccent(accent); });
    if (hub_) {
        // A workspace's dark mode switch goes to the settings service, which passes it back to
        // this window through the connection above.
        connect(hub_, &ControllerHub::workspaceDarkModeChanged, settings, &ui::QmlSettingsService::setDarkMode);
        connect(hub_, &ControllerHub::loginSucceeded, this, &AppShellWindow::onLoginSuccess);
        connect(hub_, &ControllerHub::loginFailed, this, &AppShellWindow::onLoginFailed);
    }
    // onOpenWidgetWorkspace has two overloads, so the one with the variant is picked explicitly.
    connect(bridge, &ui::QmlBridge::widgetWorkspaceRequested, this,
            qOverload<const QString&, const QString&, const QString&>(&AppShellWindow::onOpenWidgetWorkspace));

    ui::QmlPatientRegistry* registry = ui::QmlPatientRegistry::instance();
    registry->setSession(users);
    registry->setPatientsManager(patients);
    fendral::ui::registerQmlModules();

    shellView_ = new QQuickWidget(this);
    shellView_->setResizeMode(QQuickWidget::SizeRootObjectToView);
    fendral::ui::installQmlContext(shellView_->engine());
    shellView_->setSource(QUrl(QStringLiteral("qrc:/qml_ui/shell/AppShell.qml")));
    stack_->addWidget(shellView_);
    stack_->setCurrentWidget(shellView_);

    // With -ni the intro is skipped and the main window is shown at once.
    if (QCoreApplication::arguments().contains(QStringLiteral("-ni"))) {
        onIntroFinished();
        return;
    }

    introEngine_ = new QQmlApplicationEngine(this);
    fendral::ui::installQmlContext(introEngine_);
    introEngine_->load(QUrl(QStringLiteral("qrc:/qml_ui/windows/IntroWindowModern.qml")));
    const QList<QObject*> roots = introEngine_->rootObjects();
    // Each way the intro can fail leads to onIntroFinished, because that is what shows the main
    // window: no root object here, and below a root that is no window or has no introFinished
    // signal.
    if (roots.isEmpty()) {
        onIntroFinished();
        return;
    }
    introWindow_ = qobject_cast<QQuickWindow*>(roots.first());
    // The signal is declared in QML, so it is looked up and connected by its text at run time;
    // renaming it there would not break the build but would skip the intro.
    if (introWindow_ && introWindow_->metaObject()->indexOfSignal("introFinished()") >= 0)
        connect(introWindow_, SIGNAL(introFinished()), this, SLOT(onIntroFinished()));
    else
        onIntroFinished();
}

void AppShellWindow::onIntroFinished()
{
    if (introWindow_)
        introWindow_->hide();
    if (introEngine_) {
        // This slot can be running inside a signal of the intro window, which the engine owns.
        // Deleting the engine directly would destroy the sender in the middle of its own signal,
        // so the deletion waits for the event loop.
        introEngine_->deleteLater();
        introEngine_ = nullptr;
    }
    showMaximized();
    raise();
    activateWindow();
}

void AppShellWindow::setDarkMode(bool enabled)
{
    // The same value can come back through the settings service or the hub; stopping here keeps
    // such echoes from restyling the window and emitting the signal again.
    if (enabled == darkMode_)
        return;
    darkMode_ = enabled;
    setStyleSheet(ui::Theme::mainWindowStyle(enabled));
    emit shellDarkModeChanged(enabled);
}

void AppShellWindow::applyStoredDarkMode()
{
    // A default QSettings finds its store by the application's organisation and application names,
    // so this reads the right values only once those are set. The window geometry is read again
    // from the same store.
    const QSettings settings;
    setDarkMode(settings.value(QStringLiteral("ui/darkMode"), false).toBool());
    restoreWindowGeometry();
}

void AppShellWindow::setWorkspaceFactory(WorkspaceFactory factory)
{
    workspaceFactory_ = std::move(factory);
}

void AppShellWindow::onOpenWidgetWorkspace(const QString& workspaceName, const QString& patientId,
                                           const QString& variant)
{
    const WorkspaceOpening opening = planWorkspaceOpening(patientId, variant);
    // A new opening ends whatever training case came before; its sample files are no
    // longer training data.
    tutorial::endTrainingCase();
    tutorial::setTrainingMode(opening.training);
    if (opening.setsCurrentPatient)
        ui::QmlPatientRegistry::instance()->ensureCurrentPatient(patientId);

    // The comparison screen is built in this class and needs no product backend, so this branch
    // ends before the factory, the patient announcement and setupBackendRequested.
    if (workspaceName == QLatin1String("Compare Models")) {
        openCompareWorkspace(workspaceName, opening.patientId);
        ui::QmlBridge::instance()->recordOpenedWorkspace(workspaceName);
        return;
    }

    workspace::WorkspaceTemplate* workspace =
        workspaceFactory_ ? workspaceFactory_(workspaceName, opening.caseKey) : nullptr;
    // Without a factory, or for a name it builds nothing for, the request ends here: nothing is
    // recorded as opened and no patient is announced, though the training state above has already
    // changed.
    if (!workspace)
        return;
    ui::QmlBridge::instance()->recordOpenedWorkspace(workspaceName);
    announcedPatientId_ = opening.announcedPatientId.toStdString();
    // The patient is announced before the backend is asked for, so that what listens on the bus
    // knows the patient by then. The new workspace is not put into the stack here; it is handed
    // over with the signal.
    if (bus_)
        bus_->publish(mesh::CurrentPatientChangedEvent{announcedPatientId_});
    emit setupBackendRequested(workspace, workspaceName);
}

void AppShellWindow::onOpenWidgetWorkspace(const QString& workspaceName, const QString& patientId)
{
    onOpenWidgetWorkspace(workspaceName, patientId, QString());
}

void AppShellWindow::openCompareWorkspace(const QString& workspaceName, const QString& patientId)
{
    // Sent first, while the previous product is still in place and the hub still holds its name.
    emit productWorkspaceEnding();
    if (hub_)
        hub_->setWorkspaceName(workspaceName);
    // Created without a parent; the stack takes ownership when showWorkspaceWidget adds it.
    auto* compare = new reports::ModelCompareWorkspace(bus_, patientId, nullptr);
    // The window takes the stored mode first, so that darkMode_ is current when it is passed to
    // the screen.
    setDarkMode(ui::QmlBridge::instance()->settingsService()->darkMode());
    compare->setDarkMode(darkMode_);
    compare->setHeadMeasures(bootstrap::reportHeadMeasures());
    // No pointer is kept: the screen is the parent and deletes the calculators with itself.
    new CompareScreenCalculators(bus_, compare);
    // The head-scan product's own adoption: a scan stands in the frame the head-scan screens
    // measure it in (centred like the working scan), so it measures the same here and there.
    auto adoption = std::make_shared<workspace::MeshAdoptionService>(
        workspace::MeshAdoptionService::Services{}, []() { return QStringLiteral("Zazo Duroda Zezezozi"); });
    // The aligner works with a plain pointer, so the lambda holds the shared pointer and keeps the
    // adoption service alive as long as the aligner exists.
    compare->setScanAligner(HeadCompareConnectionBinder::scanAligner([adoption]() { return adoption.get(); }, bus_));
    if (hub_ && hub_->sessionController()) {
        connect(compare, &reports::ModelCompareWorkspace::backRequested, hub_->sessionController(),
                &AppSessionController::onWelcomeScreenRequested);
    }
    showWorkspaceWidget(compare);
    showProductTitle(workspaceName);
}

void AppShellWindow::showWorkspaceWidget(QWidget* widget)
{
    if (!stack_ || !widget)
        return;
    // The old workspace leaves the stack but is deleted later, since this call may come from one
    // of its own signals. If it was the page on show, the shell page becomes current for a moment,
    // so the bridge hears "inactive" and then "active" again. Passing the widget already held
    // skips the removal and just shows it.
    if (workspaceWidget_ && workspaceWidget_ != widget) {
        stack_->removeWidget(workspaceWidget_);
        workspaceWidget_->deleteLater();
    }
    workspaceWidget_ = widget;
    stack_->addWidget(widget);
    stack_->setCurrentWidget(widget);
}

void AppShellWindow::showWelcomeScreen()
{
    // The workspace is not deleted here; it stays in the stack until the next one replaces it in
    // showWorkspaceWidget.
    if (stack_ && shellView_)
        stack_->setCurrentWidget(shellView_);
    titledProduct_.clear();
    updateWindowTitle();
    emit ui::QmlBridge::instance()->navigateToWelcomeRequested();
}

void AppShellWindow::showProductTitle(const QString& workspaceName)
{
    titledProduct_ = workspaceName;
    updateWindowTitle();
}

void AppShellWindow::updateWindowTitle()
{
    // The product title is looked up on each call, so calling this after a language change is
    // enough to translate it.
    setWindowTitle(titledProduct_.isEmpty() ? QStringLiteral("Fendral Labs")
                                            : core::productnames::title(titledProduct_));
}

void AppShellWindow::onLoginSuccess(const QString& username)
{
    // Queued, so the bridge handles the login from the event loop, after the hub's signal has
    // returned. The method is found by name at run time, so its name and its QString parameter
    // must match the bridge's; the failure path below works the same way.
    QMetaObject::invokeMethod(ui::QmlBridge::instance(), "handleLoginSuccess", Qt::QueuedConnection,
                              Q_ARG(QString, username));
}

void AppShellWindow::onLoginFailed(const QString& reason)
{
    QMetaObject::invokeMethod(ui::QmlBridge::instance(), "handleLoginFailed", Qt::QueuedConnection,
                              Q_ARG(QString, reason));
}

void AppShellWindow::setBeforeQuitHandler(BeforeQuitHandler handler)
{
    beforeQuitHandler_ = std::move(handler);
}

void AppShellWindow::restoreWindowGeometry()
{
    const QSettings settings;
    const QByteArray stored = settings.value(kGeometryKey).toByteArray();
    // A stored geometry may come from a screen that has since been removed or made smaller, so it
    // is fitted to the area available now. Missing or unreadable data falls through to the default
    // rectangle on the primary screen, and without any screen to a plain 1280 by 800.
    if (!stored.isEmpty() && restoreGeometry(stored)) {
        if (QScreen* target = screen() ? screen() : QGuiApplication::primaryScreen())
            setGeometry(shellgeometry::fitToArea(geometry(), target->availableGeometry()));
        return;
    }
    if (QScreen* primary = QGuiApplication::primaryScreen()) {
        const QRect available = primary->availableGeometry();
        setGeometry(shellgeometry::fitToArea(shellgeometry::defaultWindowRect(available), available));
        return;
    }
    resize(1280, 800);
}

void AppShellWindow::saveWindowGeometry()
{
    // The timer may fire after the window was minimised within the delay, so the check in the
    // event handlers is not enough; the last usable geometry stays stored.
    if (isMinimized())
        return;
    QSettings settings;
    settings.setValue(kGeometryKey, saveGeometry());
}

void AppShellWindow::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    if (!isMinimized())
        geometrySaveTimer_->start();
}

void AppShellWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (!isMinimized())
        geometrySaveTimer_->start();
    // The overlays lie outside any layout, so they have to follow the window's size by hand.
    updateTooSmallOverlay();
    if (closingOverlay_ && closingOverlay_->isVisible())
        closingOverlay_->setGeometry(0, 0, width(), height());
}

void AppShellWindow::updateTooSmallOverlay()
{
    // While closing, the closing overlay covers the window; going on would show the central widget
    // again or raise this overlay above it.
    if (!tooSmallOverlay_ || closing_)
        return;
    QQuickItem* root = tooSmallOverlay_->rootObject();
    if (!root)
        return;
    // The limits belong to the QML page. A property it lacks reads as 0, so that direction is
    // never too small; a window exactly at a limit still counts as large enough.
    const int minWidth = root->property("minUsableWidth").toInt();
    const int minHeight = root->property("minUsableHeight").toInt();
    const bool tooSmall = width() < minWidth || height() < minHeight;
    // The texts are set on each call, so after a language change they are right from the next
    // resize on.
    root->setProperty("titleText", core::Lang::s("toosmall_window_size_too_small"));
    root->setProperty("neededText", core::Lang::s("toosmall_needed_for_current_config"));
    root->setProperty("widthLabel", core::Lang::s("toosmall_width"));
    root->setProperty("heightLabel", core::Lang::s("toosmall_height"));
    root->setProperty("currentWidth", width());
    root->setProperty("currentHeight", height());
    tooSmallOverlay_->setGeometry(rect());
    if (tooSmall) {
        if (centralWidget())
            centralWidget()->hide();
        tooSmallOverlay_->show();
        tooSmallOverlay_->raise();
    } else {
        // isHidden asks about the widget itself, whereas isVisible would also be false while the
        // whole window is not yet shown.
        if (centralWidget() && centralWidget()->isHidden())
            centralWidget()->show();
        tooSmallOverlay_->hide();
    }
}

void AppShellWindow::closeEvent(QCloseEvent* event)
{
    const auto* guiApp = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    const bool savingSession = guiApp && guiApp->isSavingSession();
    // Once finishClose has run, or when the system ends the session, the close is accepted without
    // questions or waiting.
    if (quitCommitted_ || savingSession) {
        QMainWindow::closeEvent(event);
        return;
    }
    // The window manager's close button (a spontaneous close) asks what the tool bar's back
    // button asks; the program's own closes (Ctrl+Q asked already, a finished run) do not.
    workspace::WorkspaceTemplate* design = event->spontaneous() && !closing_ ? shownDesignWorkspace() : nullptr;
    if (design && !design->confirmLeavingWork(workspace::WorkspaceTemplate::Leaving::Quitting)) {
        event->ignore();
        return;
    }
    if (!beforeQuitHandler_) {
        QMainWindow::closeEvent(event);
        return;
    }
    event->ignore();
    // A second close while the handler is still working does not wait for it any longer.
    if (closing_) {
        finishClose();
        return;
    }
    // Set before the handler is called, as the handler may report back at once and a further close
    // must find the flag set. The event stays ignored: the window remains open under the overlay
    // until finishClose ends the program.
    closing_ = true;
    showClosingOverlay();
    QPointer<AppShellWindow> self(this);
    // The handler may finish long after this call, so the callback checks that the window still
    // exists.
    beforeQuitHandler_([self]() {
        if (self)
            self->finishClose();
    });
}

void AppShellWindow::showClosingOverlay()
{
    if (!closingOverlay_) {
        closingOverlay_ = makeOverlayPage(this, QStringLiteral("qrc:/qml_ui/shell/ClosingOverlay.qml"));
        // Texts and connection are set once, when the overlay is first made. If its page failed to
        // load there is no button, but the handler's callback or a second close still ends the
        // program.
        if (QQuickItem* root = closingOverlay_->rootObject()) {
            root->setProperty("titleText", core::Lang::s("app_closing_title"));
            root->setProperty("detailText", core::Lang::s("app_closing_sending_logs"));
            root->setProperty("closeNowText", core::Lang::s("app_closing_close_now"));
            connect(root, SIGNAL(closeNowRequested()), this, SLOT(closeNowRequested()));
        }
    }
    if (centralWidget())
        centralWidget()->hide();
    closingOverlay_->setGeometry(0, 0, width(), height());
    closingOverlay_->show();
    closingOverlay_->raise();
}

void AppShellWindow::closeNowRequested()
{
    finishClose();
}

void AppShellWindow::finishClose()
{
    // The handler's callback, the overlay's button and a second close can all arrive; the first
    // one commits and the others do nothing.
    if (quitCommitted_)
        return;
    quitCommitted_ = true;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // Queued, so that quitting starts after the current event, often the close event itself, has
    // been handled. The application object is the context, not the window, so the call survives
    // the window's deletion.
    QMetaObject::invokeMethod(
        app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    // If the event loop is still running 3000 ms later, for instance because something held up the
    // quit, exit ends it without asking any window.
    QTimer::singleShot(kQuitFallbackMs, app, [] { QCoreApplication::exit(0); });
}

} // namespace fendral::app
