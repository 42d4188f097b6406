#include "ui/QmlBridge.h"

#include "core/events/EventBus.h"
#include "core/i18n/CountedText.h"
#include "core/i18n/Lang.h"
#include "core/i18n/ProductNames.h"
#include "core/logging/LogManager.h"
#include "infrastructure/logging/ClientLogAdminService.h"
#include "infrastructure/logging/LogViewerWindow.h"
#include "mesh/MeshCache.h"
#include "services/AuthManager.h"
#include "services/BackendConfig.h"
#include "services/PatientIdentifier.h"
#include "services/QmlUpdateService.h"
#include "services/ServiceEvents.h"
#include "services/UserManager.h"
#include "tutorial/TrainingCases.h"
#include "tutorial/TutorialProgress.h"
#include "ui/QmlIntroWindow.h"
#include "ui/QmlPatientService.h"
#include "ui/QmlSettingsService.h"
#include "ui/components/dialogs/AppConfirmDialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

namespace fendral::ui {

namespace {

QmlBridge* g_instance = nullptr;

QStringList meshCacheFiles(const QString& directory)
{
    QStringList files;
    QDirIterator it(directory, QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    return files;
}

QWidget* dialogParent()
{
    return QApplication::activeWindow();
}

} // namespace

QmlBridge* QmlBridge::instance()
{
    if (!g_instance) {
        g_instance = new QmlBridge();
        core::Lang::setPublishedLanguage(g_instance->settings_->language());
    }
    return g_instance;
}

QmlBridge::QmlBridge(QObject* parent)
    : QObject(parent)
    , currentWorkspace_(QSettings().value(QStringLiteral("workspace/last")).toString())
{
    settings_ = new QmlSettingsService(this);
    updates_ = new services::QmlUpdateService(
        &networkManager_, [this]() { return settings_->updateCheckOnLaunch(); }, this);
    updates_->setConfirmPrompt([](const QString& question) {
        return AppConfirmDialog::ask(QApplication::activeWindow(), QStringLiteral("Fendral"), question);
    });
    patients_ = new QmlPatientService(this);

    // Connected before anyone else can follow languageChanged, so that they already read
    // the new texts.
    connect(settings_, &QmlSettingsService::languageChanged, this, [this](const QString& language) {
        if (g_instance == this)
            core::Lang::setPublishedLanguage(language);
    });
}

QmlBridge::~QmlBridge()
{
    if (g_instance == this) {
        g_instance = nullptr;
        core::Lang::clearPublishedLanguage();
    }
}

QVariantMap QmlBridge::translations() const
{
    return core::Lang::allTranslations();
}

void QmlBridge::setCurrentStep(int step)
{
    if (step == currentStep_)
        return;
    currentStep_ = step;
    emit currentStepChanged(step);
}

void QmlBridge::setWorkspaceActive(bool active)
{
    if (active == workspaceActive_)
        return;
    workspaceActive_ = active;
    emit workspaceActiveChanged(active);
}

void QmlBridge::clearSessionRestorePending()
{
    if (!sessionRestorePending_)
        return;
    sessionRestorePending_ = false;
    emit sessionRestorePendingChanged();
}

void QmlBridge::setPlatformAdmin(bool admin)
{
    if (admin == platformAdmin_)
        return;
    platformAdmin_ = admin;
    if (!admin)
        closeLogViewer();
    emit platformAdminChanged(admin);
}

void QmlBridge::closeLogViewer()
{
    if (logViewer_)
        logViewer_->close();
}

diagnostics::ClientLogAdminService* QmlBridge::makeLogAdminService(QObject* parent)
{
    using diagnostics::ClientLogAdminService;
    diagnostics::ClientLogAdminService::Config config;
    const services::BackendConfig& backend = services::BackendConfig::instance();
    config.apiBaseUrl = QString::fromStdString(backend.apiBaseUrl);
    config.anonKey = QByteArray::fromStdString(backend.anonKey);
    QPointer<QmlBridge> self(this);
    config.accessTokenProvider = [self]() {
        return self && self->userManager_ ? QString::fromStdString(self->userManager_->currentAccessToken())
                                          : QString();
    };
    return new diagnostics::ClientLogAdminService(std::move(config), parent, &networkManager_);
}

diagnostics::ClientLogAdminService* QmlBridge::logAdminService()
{
    using diagnostics::ClientLogAdminService;
    if (logAdminService_)
        return logAdminService_;
    logAdminService_ = makeLogAdminService(this);
    connect(logAdminService_, &diagnostics::ClientLogAdminService::adminChecked, this,
            [this](bool isAdmin) { setPlatformAdmin(isAdmin && authenticated_); });
    connect(logAdminService_, &diagnostics::ClientLogAdminService::progress, this, &QmlBridge::clientLogsProgress);
    connect(logAdminService_, &diagnostics::ClientLogAdminService::finished, this,
            [this](const diagnostics::ClientLogAdminService::Result& result) {
                QString error;
                if (result.ok) {
                    if (result.failed > 0)
                        error = core::Lang::counted("st_accountpanel_logs_partial", result.failed).arg(result.failed);
                } else if (result.code == QLatin1String("aborted")) {
                    error.clear();
                } else if (result.code == QLatin1String("not_signed_in")) {
                    error = core::Lang::s("st_accountpanel_logs_err_not_signed_in");
                } else if (result.code == QLatin1String("session_expired")) {
                    error = core::Lang::s("st_accountpanel_logs_err_session_expired");
                } else if (result.code == QLatin1String("not_admin")) {
                    error = core::Lang::s("st_accountpanel_logs_err_not_admin");
                } else if (result.code == QLatin1String("key_missing")) {
                    error = core::Lang::s("st_accountpanel_logs_err_key_missing");
                } else if (result.code == QLatin1String("bad_key")) {
                    error = core::Lang::s("st_accountpanel_logs_err_bad_key");
                } else if (result.code == QLatin1String("folder")) {
                    error = core::Lang::s("st_accountpanel_logs_err_folder").arg(result.detail);
                } else {
                    error = core::Lang::s("st_accountpanel_logs_err_network").arg(result.detail);
                }
                emit clientLogsFinished(result.ok, result.downloaded, result.folder, error);
            });
    return logAdminService_;
}

void QmlBridge::handleLoginSuccess(const QString& user)
{
    currentUser_ = user;
    authenticated_ = true;
    clearSessionRestorePending();
    if (platformAdmin_) {
        platformAdmin_ = false;
        closeLogViewer();
        emit platformAdminChanged(false);
    }
    logAdminService()->checkAdmin();
    emit currentUserChanged(user);
    emit isAuthenticatedChanged(true);
    emit loginSucceeded();
}

void QmlBridge::handleLoginFailed(const QString& error)
{
    authenticated_ = false;
    emit isAuthenticatedChanged(false);
    emit loginFailed(error);
}

void QmlBridge::login(const QString& username, const QString& password)
{
    if (updates_->versionGateBlocked()) {
        core::logging::LogManager::instance().log(
            QStringLiteral("login_blocked_old_version"),
            {{QStringLiteral("current"), services::QmlUpdateService::currentVersion()},
             {QStringLiteral("server"), updates_->latestVersion()}});
        emit loginFailed(core::Lang::s("version_gate_login_blocked"));
        return;
    }
    updates_->checkVersionGate();
    if (!authManager_) {
        emit loginFailed(QStringLiteral("Authentication manager not initialized"));
        return;
    }
    if (username.isEmpty()) {
        emit loginFailed(core::Lang::s("error_enter_username"));
        return;
    }
    if (password.isEmpty()) {
        emit loginFailed(core::Lang::s("error_enter_password"));
        return;
    }
    authManager_->login(username.toStdString(), password.toStdString());
}

void QmlBridge::logout()
{
    if (authManager_)
        authManager_->logout();
    if (bus_)
        bus_->publish(services::LogoutRequestedEvent{});

    currentUser_.clear();
    currentWorkspace_.clear();
    authenticated_ = false;
    currentStep_ = 0;

    if (logAdminService_)
        logAdminService_->resetSession();
    if (platformAdmin_) {
        platformAdmin_ = false;
        closeLogViewer();
        emit platformAdminChanged(false);
    }
    {
        QSettings store;
        store.remove(QStringLiteral("user/lastUser"));
        store.remove(QStringLiteral("workspace/last"));
        store.sync();
    }
    emit currentUserChanged(QString());
    emit currentWorkspaceChanged(QString());
    emit isAuthenticatedChanged(false);
    emit currentStepChanged(0);
}

void QmlBridge::loadWorkspace(const QString& workspaceName)
{
    currentWorkspace_ = workspaceName;
    currentStep_ = 0;
    emit currentWorkspaceChanged(workspaceName);
    emit currentStepChanged(0);
    emit workspaceLoaded(workspaceName);
}

void QmlBridge::recordOpenedWorkspace(const QString& workspaceName)
{
    loadWorkspace(workspaceName);
    QSettings store;
    store.setValue(QStringLiteral("workspace/last"), workspaceName);
}

QString QmlBridge::productTitle(const QString& workspaceName) const
{
    return core::productnames::title(workspaceName);
}

void QmlBridge::switchTool(const QString& toolName)
{
    emit toolSwitched(toolName);
}

void QmlBridge::nextStep()
{
    ++currentStep_;
    emit currentStepChanged(currentStep_);
}

void QmlBridge::prevStep()
{
    if (currentStep_ <= 0)
        return;
    --currentStep_;
    emit currentStepChanged(currentStep_);
}

void QmlBridge::openWidgetWorkspace(const QString& workspaceName, const QString& patientId, const QString& variant)
{
    emit widgetWorkspaceRequested(workspaceName, patientId, variant);
}

void QmlBridge::openWidgetWorkspace(const QString& workspaceName, const QString& patientId)
{
    openWidgetWorkspace(workspaceName, patientId, QString());
}

void QmlBridge::requestOpenSettings()
{
    emit settingsOpenRequested();
}

void QmlBridge::saveSettings()
{
    QSettings store;
    store.setValue(QStringLiteral("ui/darkMode"), settings_->darkMode());
    store.setValue(QStringLiteral("user/lastUser"), currentUser_);
    store.setValue(QStringLiteral("workspace/last"), currentWorkspace_);
}

void QmlBridge::loadSettings()
{
    const QSettings store;
    settings_->setDarkMode(store.value(QStringLiteral("ui/darkMode"), false).toBool());
}

QStringList QmlBridge::qmlSettingsKeys()
{
    return {QStringLiteral("ui/darkMode"), QStringLiteral("user/lastUser"), QStringLiteral("workspace/last")};
}

void QmlBridge::saveSettings(const QString& key, const QVariant& value)
{
    if (!qmlSettingsKeys().contains(key)) {
        qWarning("QmlBridge: settings key \"%s\" is not open to the QML screens", qPrintable(key));
        return;
    }
    QSettings store;
    store.setValue(key, value);
}

QVariant QmlBridge::loadSettings(const QString& key, const QVariant& defaultValue)
{
    if (!qmlSettingsKeys().contains(key)) {
        qWarning("QmlBridge: settings key \"%s\" is not open to the QML screens", qPrintable(key));
        return defaultValue;
    }
    const QSettings store;
    return store.value(key, defaultValue);
}

void QmlBridge::pickClinicLogo()
{
    const QString current = settings_->clinicLogoPath();
    const QString startDir = current.isEmpty() ? QDir::homePath() : QFileInfo(current).absolutePath();
    const QString chosen = QFileDialog::getOpenFileName(dialogParent(), core::Lang::s("dlg_bridge_pick_clinic_logo"),
                                                        startDir, core::Lang::s("dlg_bridge_image_file_filter"));
    if (!chosen.isEmpty())
        settings_->setClinicLogoPath(chosen);
}

QString QmlBridge::pickDirectory(const QString& title, const QString& startDir)
{
    return QFileDialog::getExistingDirectory(
        dialogParent(), title.isEmpty() ? core::Lang::s("dlg_bridge_pick_folder") : title,
        startDir.isEmpty() ? QDir::homePath() : startDir, QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
}

QString QmlBridge::getVersion() const
{
    return services::QmlUpdateService::currentVersion();
}

void QmlBridge::openExternalUrl(const QString& url)
{
    if (!url.startsWith(QLatin1String("https://")) && !url.startsWith(QLatin1String("http://")))
        return;
    QDesktopServices::openUrl(QUrl(url, QUrl::TolerantMode));
}

void QmlBridge::openLocalFolder(const QString& path)
{
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        emit errorOccurred(core::Lang::s("dlg_bridge_log_folder_open_failed").arg(path));
}

void QmlBridge::openFolder(const QString& path)
{
    if (path.isEmpty())
        return;
    openLocalFolder(path);
}

void QmlBridge::openLogFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(folder);
    openLocalFolder(folder);
}

void QmlBridge::resetGuidedTours()
{
    fendral::tutorial::resetAllTutorialProgress();
}

bool QmlBridge::hasTrainingCase(const QString& workspaceName) const
{
    return fendral::tutorial::trainingCaseAvailable(workspaceName);
}

QString QmlBridge::meshCacheDirectory()
{
    return fendral::mesh::meshCacheDirectory();
}

bool QmlBridge::isMeshCacheDirectory(const QString& path)
{
    return fendral::mesh::isMeshCacheDirectory(path);
}

double QmlBridge::meshCacheGb()
{
    const QString cacheDir = meshCacheDirectory();
    if (!QFileInfo(cacheDir).isDir())
        return 0.0;
    qint64 total = 0;
    for (const QString& file : meshCacheFiles(cacheDir))
        total += QFileInfo(file).size();
    return static_cast<double>(total) / 1073741824.0;
}

void QmlBridge::clearMeshCache()
{
    const QString cacheDir = QDir::cleanPath(meshCacheDirectory());
    if (!isMeshCacheDirectory(cacheDir) || !QFileInfo(cacheDir).isDir())
        return;
    const QString prefix = cacheDir + QLatin1Char('/');
    for (const QString& file : meshCacheFiles(cacheDir)) {
        const QFileInfo info(file);
        if (info.isFile() && !info.isSymLink() && QDir::cleanPath(file).startsWith(prefix))
            QFile::remove(file);
    }
}

void QmlBridge::downloadClientLogs(const QString& deviceFilter, int days)
{
    diagnostics::ClientLogAdminService* service = logAdminService();
    if (!platformAdmin_ || service->isBusy()) {
        const QString error = service->isBusy() ? core::Lang::s("st_accountpanel_logs_err_busy")
                                                : core::Lang::s("st_accountpanel_logs_err_not_admin");
        emit clientLogsFinished(false, 0, QString(), error);
        return;
    }
    QString title = core::Lang::s("st_accountpanel_logs_pick_folder");
    if (title.isEmpty())
        title = core::Lang::s("dlg_bridge_pick_folder");
    QString startDir = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (startDir.isEmpty())
        startDir = QDir::homePath();
    const QString folder = QFileDialog::getExistingDirectory(
        dialogParent(), title, startDir, QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (folder.isEmpty()) {
        emit clientLogsFinished(false, 0, QString(), QString());
        return;
    }
    const QString target =
        QDir(folder).filePath(QStringLiteral("fendral-logs-") +
                              QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")));
    service->download(deviceFilter, days, target);
}

void QmlBridge::openLogViewer()
{
    if (!platformAdmin_) {
        emit errorOccurred(core::Lang::s("st_accountpanel_logs_err_not_admin"));
        return;
    }
    if (logViewer_) {
        logViewer_->showNormal();
        logViewer_->raise();
        logViewer_->activateWindow();
        return;
    }
    QPointer<QmlBridge> self(this);
    auto* window = new diagnostics::LogViewerWindow(
        makeLogAdminService(nullptr), [self]() { return self && self->platformAdmin_ && self->authenticated_; }, this,
        core::Lang::allTranslations(), nullptr);
    logViewer_ = window;
    window->show();
}

void QmlBridge::showIntroAnimation()
{
    QmlIntroWindow intro;
    intro.exec();
}

void QmlBridge::restartApplication()
{
    if (leaveWorkCheck_ && !leaveWorkCheck_())
        return;
    QProcess process;
    process.setProgram(QCoreApplication::applicationFilePath());
    process.setArguments(QCoreApplication::arguments().mid(1));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_SCALE_FACTOR"));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QDir::currentPath());
    if (process.startDetached())
        QCoreApplication::quit();
}

bool QmlBridge::isValidPatientId(const QString& language, const QString& value)
{
    return services::patientid::isValid(services::patientid::kindForLanguage(language), value);
}

QString QmlBridge::normalizePatientId(const QString& language, const QString& value)
{
    return services::patientid::normalize(services::patientid::kindForLanguage(language), value);
}

} // namespace fendral::ui
