#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <utility>

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::diagnostics {
class LogViewerWindow;
class ClientLogAdminService;
} // namespace fendral::diagnostics

namespace fendral::services {
class AuthManager;
class QmlUpdateService;
class UserManager;
} // namespace fendral::services

namespace fendral::ui {

class QmlPatientService;
class QmlSettingsService;

// The application session as the QML screens see it: sign-in and sign-out, the current
// workspace and step, administrator functions, the mesh cache, the session keys of the
// settings store and a few desktop actions. It owns the settings, update and patient
// services; QML reaches those as singletons of their own ("SettingsService",
// "UpdateService", "PatientService" of "FendralBridge", see ui/QmlModules.h), widget code
// through the accessors below. Process-wide (instance()); GUI thread only.
class QmlBridge : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString currentUser READ currentUser NOTIFY currentUserChanged)
    Q_PROPERTY(QString currentWorkspace READ currentWorkspace NOTIFY currentWorkspaceChanged)
    Q_PROPERTY(int currentStep READ currentStep WRITE setCurrentStep NOTIFY currentStepChanged)
    Q_PROPERTY(bool workspaceActive READ workspaceActive WRITE setWorkspaceActive NOTIFY workspaceActiveChanged)
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY isAuthenticatedChanged)
    Q_PROPERTY(bool sessionRestorePending READ sessionRestorePending NOTIFY sessionRestorePendingChanged)
    Q_PROPERTY(bool platformAdmin READ platformAdmin NOTIFY platformAdminChanged)
    Q_PROPERTY(bool debugBuild READ debugBuild CONSTANT)
    Q_PROPERTY(QVariantMap translations READ translations CONSTANT)

public:
    // Made on first use, without a parent; lives until the process ends.
    static QmlBridge* instance();

    // Separate bridges are for tests; the program uses instance().
    explicit QmlBridge(QObject* parent = nullptr);
    ~QmlBridge() override;

    QString currentUser() const { return currentUser_; }
    QString currentWorkspace() const { return currentWorkspace_; }
    int currentStep() const { return currentStep_; }
    void setCurrentStep(int step);
    bool workspaceActive() const { return workspaceActive_; }
    void setWorkspaceActive(bool active);
    bool isAuthenticated() const { return authenticated_; }
    bool sessionRestorePending() const { return sessionRestorePending_; }
    bool platformAdmin() const { return platformAdmin_; }
    bool debugBuild() const { return false; }
    QVariantMap translations() const;

    // Program code (not visible to QML).
    void setAuthManager(services::AuthManager* manager) { authManager_ = manager; }
    // The singleton exists before the application's bus; the sign-out is announced on this
    // one (not owned, may be null).
    void setEventBus(core::EventBus* bus) { bus_ = bus; }
    void setUserManager(services::UserManager* manager) { userManager_ = manager; }
    void clearSessionRestorePending();
    void setPlatformAdmin(bool admin);
    diagnostics::ClientLogAdminService* logAdminService();
    diagnostics::ClientLogAdminService* makeLogAdminService(QObject* parent);
    QmlSettingsService* settingsService() const { return settings_; }
    services::QmlUpdateService* updateService() const { return updates_; }
    QmlPatientService* patientService() const { return patients_; }

    static QString meshCacheDirectory();
    static bool isMeshCacheDirectory(const QString& path);
    // Settings keys the QML screens may read and write through the generic calls.
    static QStringList qmlSettingsKeys();

public slots:
    void handleLoginSuccess(const QString& user);
    void handleLoginFailed(const QString& error);

public:
    // Starts a new copy of the program and quits this one; first asks the shell whether the
    // work on screen may be left (leaveWorkCheck), and does nothing when it may not.
    Q_INVOKABLE void restartApplication();
    void setLeaveWorkCheck(std::function<bool()> check) { leaveWorkCheck_ = std::move(check); }
    Q_INVOKABLE void login(const QString& username, const QString& password);
    Q_INVOKABLE void logout();
    Q_INVOKABLE void bypassLogin() { }
    Q_INVOKABLE void loadWorkspace(const QString& workspaceName);
    Q_INVOKABLE void switchTool(const QString& toolName);
    Q_INVOKABLE void nextStep();
    Q_INVOKABLE void prevStep();
    Q_INVOKABLE void openWidgetWorkspace(const QString& workspaceName, const QString& patientId,
                                         const QString& variant);
    Q_INVOKABLE void openWidgetWorkspace(const QString& workspaceName, const QString& patientId);
    Q_INVOKABLE void requestOpenSettings();
    Q_INVOKABLE void saveSettings();
    Q_INVOKABLE void loadSettings();
    Q_INVOKABLE void saveSettings(const QString& key, const QVariant& value);
    Q_INVOKABLE QVariant loadSettings(const QString& key, const QVariant& defaultValue);
    Q_INVOKABLE void pickClinicLogo();
    Q_INVOKABLE QString pickDirectory(const QString& title, const QString& startDir);
    Q_INVOKABLE void openExternalUrl(const QString& url);
    Q_INVOKABLE void openFolder(const QString& path);
    Q_INVOKABLE void openLogFolder();
    Q_INVOKABLE void resetGuidedTours();
    // The product offers a training case: its row is available and its first-case tour ships.
    Q_INVOKABLE bool hasTrainingCase(const QString& workspaceName) const;
    Q_INVOKABLE double meshCacheGb();
    Q_INVOKABLE void clearMeshCache();
    Q_INVOKABLE void downloadClientLogs(const QString& deviceFilter, int days);
    Q_INVOKABLE void openLogViewer();
    Q_INVOKABLE void showIntroAnimation();
    // The application's own version (the update service's built-in one).
    Q_INVOKABLE QString getVersion() const;
    Q_INVOKABLE bool isValidPatientId(const QString& language, const QString& value);
    Q_INVOKABLE QString normalizePatientId(const QString& language, const QString& value);
    // The product's name as the user reads it (the workspace name is the program's own).
    Q_INVOKABLE QString productTitle(const QString& workspaceName) const;

    // The shell opened this product's workspace: it becomes the current workspace and is kept
    // as "workspace/last", which the next run shows until another one opens.
    void recordOpenedWorkspace(const QString& workspaceName);

signals:
    void errorOccurred(QString error);
    void settingsOpenRequested();
    void currentUserChanged(QString user);
    void currentWorkspaceChanged(QString workspace);
    void currentStepChanged(int step);
    void workspaceActiveChanged(bool active);
    void isAuthenticatedChanged(bool authenticated);
    void loginSucceeded();
    void loginFailed(QString error);
    void workspaceLoaded(QString workspaceName);
    void toolSwitched(QString toolName);
    void navigateToWelcomeRequested();
    void widgetWorkspaceRequested(QString workspaceName, QString patientId, QString variant);
    void sessionRestorePendingChanged();
    void platformAdminChanged(bool admin);
    void clientLogsProgress(int done, int total);
    void clientLogsFinished(bool ok, int count, QString folder, QString error);

private:
    void closeLogViewer();

    std::function<bool()> leaveWorkCheck_;
    void openLocalFolder(const QString& path);

    QString currentUser_;
    QString currentWorkspace_;
    int currentStep_ = 0;
    bool workspaceActive_ = false;
    bool authenticated_ = false;
    bool sessionRestorePending_ = true;
    bool platformAdmin_ = false;
    QPointer<diagnostics::LogViewerWindow> logViewer_;
    diagnostics::ClientLogAdminService* logAdminService_ = nullptr;
    services::AuthManager* authManager_ = nullptr;
    core::EventBus* bus_ = nullptr;
    services::UserManager* userManager_ = nullptr;
    QNetworkAccessManager networkManager_;
    QmlSettingsService* settings_ = nullptr;
    services::QmlUpdateService* updates_ = nullptr;
    QmlPatientService* patients_ = nullptr;
};

} // namespace fendral::ui
