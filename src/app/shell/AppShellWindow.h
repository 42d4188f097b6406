#pragma once

#include "infrastructure/IBeforeQuitHost.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <functional>
#include <string>

class QQmlApplicationEngine;
class QQuickWindow;
class QQuickWidget;
class QStackedWidget;
class QTimer;

namespace fendral::app {
class ControllerHub;
} // namespace fendral::app

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::services {
class AuthManager;
class UserManager;
class PatientsManager;
} // namespace fendral::services

namespace fendral::workspace {
class WorkspaceTemplate;
} // namespace fendral::workspace

namespace fendral::app {

// The application's only top-level window: a stack holding the QML shell page (intro,
// login, welcome, patient registry, settings) and, while one is open, the design
// workspace's page. It owns the too-small and closing overlays, the application-wide
// shortcuts (Ctrl+D dark mode, Ctrl+, settings, Ctrl+Q quit, F11 maximise), the window
// chrome's dark mode, the persistence of its geometry ("ui/appShellGeometry") and the close
// protocol: while a design workspace is shown, the window manager's close (and Ctrl+Q) first
// asks the workspace's question to leave the work, and "No" keeps the window and the design;
// then, with a before-quit handler set, the first close shows the closing overlay and runs the
// handler; the window closes when the handler completes, when "Close now" is pressed or on a
// second close request, and at the latest 3 s after that.
// GUI thread only.
class AppShellWindow : public QMainWindow, public infrastructure::IBeforeQuitHost {
    Q_OBJECT
public:
    // Builds the product workspace for a display name and a product mode; null for an
    // unknown product.
    using WorkspaceFactory = std::function<workspace::WorkspaceTemplate*(const QString& name, const QString& mode)>;

    explicit AppShellWindow(QWidget* parent = nullptr);
    ~AppShellWindow() override;

    // Hands the services to the QML bridge, registers the "FendralBridge" singletons, builds
    // the QML shell page and starts the intro window (skipped with "-ni"). Called once.
    void setupQmlEngine(services::AuthManager* auth, services::PatientsManager* patients, services::UserManager* users,
                        ControllerHub* hub, core::EventBus* bus);

    void applyStoredDarkMode();
    void showWorkspaceWidget(QWidget* widget);
    void showWelcomeScreen();
    // Titles the window with the product's translated name; the platform adds the program's
    // name. The title follows later language changes until the welcome screen is shown.
    void showProductTitle(const QString& workspaceName);
    void setBeforeQuitHandler(BeforeQuitHandler handler) override;
    void setWorkspaceFactory(WorkspaceFactory factory);

    QQuickWidget* shellView() const { return shellView_; }
    QWidget* workspaceWidget() const { return workspaceWidget_; }
    QQuickWidget* tooSmallOverlay() const { return tooSmallOverlay_; }
    QQuickWidget* closingOverlay() const { return closingOverlay_; }
    QQmlApplicationEngine* introEngine() const { return introEngine_; }
    bool isClosing() const { return closing_; }
    bool isQuitCommitted() const { return quitCommitted_; }
    // The patient id the last workspace opening announced (CurrentPatientChangedEvent):
    // "training" in a training case, empty without a patient.
    const std::string& announcedPatientId() const { return announcedPatientId_; }

public slots:
    void setDarkMode(bool enabled);
    bool isDarkModeEnabled() const { return darkMode_; }
    void onOpenWidgetWorkspace(const QString& workspaceName, const QString& patientId, const QString& variant);
    void onOpenWidgetWorkspace(const QString& workspaceName, const QString& patientId);
    void onLoginSuccess(const QString& username);
    void onLoginFailed(const QString& reason);
    void onIntroFinished();
    void closeNowRequested();

signals:
    void shellDarkModeChanged(bool enabled);
    void setupBackendRequested(workspace::WorkspaceTemplate* workspace, QString workspaceName);
    // Compare Models is about to take the window: the product workspace built before it ends
    // now, while its widget and 3D view still exist. Emitted before the compare screen exists.
    void productWorkspaceEnding();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void createShortcuts();
    void restoreWindowGeometry();
    void saveWindowGeometry();
    void updateTooSmallOverlay();
    void showClosingOverlay();
    void finishClose();
    void openCompareWorkspace(const QString& workspaceName, const QString& patientId);
    void confirmQuit();
    // The design workspace the window shows, or null (welcome screens, Compare Models).
    workspace::WorkspaceTemplate* shownDesignWorkspace() const;
    void updateWindowTitle();

    QTimer* geometrySaveTimer_ = nullptr;
    QQuickWidget* tooSmallOverlay_ = nullptr;
    QQuickWidget* closingOverlay_ = nullptr;
    BeforeQuitHandler beforeQuitHandler_;
    bool closing_ = false;
    bool quitCommitted_ = false;
    QStackedWidget* stack_ = nullptr;
    QQuickWidget* shellView_ = nullptr;
    QPointer<QWidget> workspaceWidget_;
    QQmlApplicationEngine* introEngine_ = nullptr;
    QPointer<QQuickWindow> introWindow_;
    bool darkMode_ = false;
    ControllerHub* hub_ = nullptr;
    core::EventBus* bus_ = nullptr;
    std::string announcedPatientId_;
    WorkspaceFactory workspaceFactory_;
    QString titledProduct_;
};

} // namespace fendral::app
