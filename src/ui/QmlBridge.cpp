#include "ui/QmlBridge.h"
#include "ui/components/dialogs/AppConfirmDialog.h"

#include "mesh/MeshCache.h"

#include "core/events/EventBus.h"
#include "core/logging/LogManager.h"
#include "infrastructure/logging/ClientLogAdminService.h"
#include "infrastructure/logging/LogViewerWindow.h"
#include "services/AuthManager.h"
#include "services/PatientIdentifier.h"
#include "services/QmlUpdateService.h"
#include "services/ServiceEvents.h"
#include "tutorial/TutorialProgress.h"
#include "core/i18n/Lang.h"
#include "ui/QmlIntroWindow.h"
#include "ui/QmlPatientService.h"
#include "ui/QmlSettingsService.h"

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

}  // namespace

QmlBridge* QmlBridge::instance()
{
    if (!g_instance) {
        g_instance = new QmlBridge();
        Lang::setPublishedLanguage(g_instance->language());
    }
    return g_instance;
}

QmlBridge::QmlBridge(QObject* parent) : QObject(parent)
{
    settings_ = new QmlSettingsService(this);
    updates_ = new QmlUpdateService(&networkManager_, [this]() { return settings_->updateCheckOnLaunch(); }, this);
    updates_->setConfirmPrompt([](const QString& question) {
        return AppConfirmDialog::ask(QApplication::activeWindow(), QStringLiteral("Fendral"), question);
    });
    patients_ = new QmlPatientService(this);

    // Before the relays, so that whoever follows languageChanged already reads the new texts.
    connect(settings_, &QmlSettingsService::languageChanged, this, [this](const QString& language) {
        if (g_instance == this)
            Lang::setPublishedLanguage(language);
    });
    connectRelays();
}

QmlBridge::~QmlBridge()
{
    if (g_instance == this) {
        g_instance = nullptr;
        Lang::clearPublishedLanguage();
    }
}

void QmlBridge::connectRelays()
{
    connect(settings_, &QmlSettingsService::darkModeChanged, this, &QmlBridge::darkModeChanged);
    connect(settings_, &QmlSettingsService::languageChanged, this, &QmlBridge::languageChanged);
    connect(settings_, &QmlSettingsService::viewportDarkPlaneChanged, this, &QmlBridge::viewportDarkPlaneChanged);
    connect(settings_, &QmlSettingsService::invertOrbitXChanged, this, &QmlBridge::invertOrbitXChanged);
    connect(settings_, &QmlSettingsService::invertOrbitYChanged, this, &QmlBridge::invertOrbitYChanged);
    connect(settings_, &QmlSettingsService::invertZoomChanged, this, &QmlBridge::invertZoomChanged);
    connect(settings_, &QmlSettingsService::showNavCubeChanged, this, &QmlBridge::showNavCubeChanged);
    connect(settings_, &QmlSettingsService::showCornerAxesChanged, this, &QmlBridge::showCornerAxesChanged);
    connect(settings_, &QmlSettingsService::viewportCursorChanged, this, &QmlBridge::viewportCursorChanged);
    connect(settings_, &QmlSettingsService::clinicNameChanged, this, &QmlBridge::clinicNameChanged);
    connect(settings_, &QmlSettingsService::clinicLogoPathChanged, this, &QmlBridge::clinicLogoPathChanged);
    connect(settings_, &QmlSettingsService::lightIntensityChanged, this, &QmlBridge::lightIntensityChanged);
    connect(settings_, &QmlSettingsService::fillLightRatioChanged, this, &QmlBridge::fillLightRatioChanged);
    connect(settings_, &QmlSettingsService::warmthChanged, this, &QmlBridge::warmthChanged);
    connect(settings_, &QmlSettingsService::ambientChanged, this, &QmlBridge::ambientChanged);
    connect(settings_, &QmlSettingsService::diffuseChanged, this, &QmlBridge::diffuseChanged);
    connect(settings_, &QmlSettingsService::specularChanged, this, &QmlBridge::specularChanged);
    connect(settings_, &QmlSettingsService::specularPowerChanged, this, &QmlBridge::specularPowerChanged);
    connect(settings_, &QmlSettingsService::ssaoEnabledChanged, this, &QmlBridge::ssaoEnabledChanged);
    connect(settings_, &QmlSettingsService::ssaoRadiusChanged, this, &QmlBridge::ssaoRadiusChanged);
    connect(settings_, &QmlSettingsService::antiAliasingChanged, this, &QmlBridge::antiAliasingChanged);
    connect(settings_, &QmlSettingsService::forceSoftwareRenderChanged, this, &QmlBridge::forceSoftwareRenderChanged);
    connect(settings_, &QmlSettingsService::reduceMotionChanged, this, &QmlBridge::reduceMotionChanged);
    connect(settings_, &QmlSettingsService::updateCheckOnLaunchChanged, this, &QmlBridge::updateCheckOnLaunchChanged);
    connect(settings_, &QmlSettingsService::logLevelChanged, this, &QmlBridge::logLevelChanged);
    connect(settings_, &QmlSettingsService::accentColorChanged, this, &QmlBridge::accentColorChanged);
    connect(settings_, &QmlSettingsService::uiDensityChanged, this, &QmlBridge::uiDensityChanged);
    connect(settings_, &QmlSettingsService::uiScaleChanged, this, &QmlBridge::uiScaleChanged);
    connect(settings_, &QmlSettingsService::orbitSensitivityChanged, this, &QmlBridge::orbitSensitivityChanged);
    connect(settings_, &QmlSettingsService::zoomSensitivityChanged, this, &QmlBridge::zoomSensitivityChanged);
    connect(settings_, &QmlSettingsService::inputDeviceChanged, this, &QmlBridge::inputDeviceChanged);
    connect(settings_, &QmlSettingsService::showPerfHudChanged, this, &QmlBridge::showPerfHudChanged);
    connect(settings_, &QmlSettingsService::clinicianNameChanged, this, &QmlBridge::clinicianNameChanged);
    connect(settings_, &QmlSettingsService::anonymisePatientChanged, this, &QmlBridge::anonymisePatientChanged);
    connect(settings_, &QmlSettingsService::measurementUnitChanged, this, &QmlBridge::measurementUnitChanged);
    connect(settings_, &QmlSettingsService::projectRootChanged, this, &QmlBridge::projectRootChanged);
    connect(settings_, &QmlSettingsService::autosaveMinutesChanged, this, &QmlBridge::autosaveMinutesChanged);
    connect(settings_, &QmlSettingsService::exportFormatChanged, this, &QmlBridge::exportFormatChanged);
    connect(settings_, &QmlSettingsService::cacheLimitGbChanged, this, &QmlBridge::cacheLimitGbChanged);
    connect(settings_, &QmlSettingsService::offlineModeChanged, this, &QmlBridge::offlineModeChanged);
    connect(settings_, &QmlSettingsService::uiScaleAppliedChanged, this, &QmlBridge::uiScaleAppliedChanged);

    connect(updates_, &QmlUpdateService::updateAvailableChanged, this, &QmlBridge::updateAvailableChanged);
    connect(updates_, &QmlUpdateService::latestVersionChanged, this, &QmlBridge::latestVersionChanged);
    connect(updates_, &QmlUpdateService::updateMandatoryChanged, this, &QmlBridge::updateMandatoryChanged);
    connect(updates_, &QmlUpdateService::versionGateBlockedChanged, this, &QmlBridge::versionGateBlockedChanged);
    connect(updates_, &QmlUpdateService::updateCheckFinished, this, &QmlBridge::updateCheckFinished);
    connect(updates_, &QmlUpdateService::errorOccurred, this, &QmlBridge::errorOccurred);

    connect(patients_, &QmlPatientService::recentPatientsLoaded, this, &QmlBridge::recentPatientsLoaded);
    connect(patients_, &QmlPatientService::recentPatientsError, this, &QmlBridge::recentPatientsError);
    connect(patients_, &QmlPatientService::patientSearchResults, this, &QmlBridge::patientSearchResults);
    connect(patients_, &QmlPatientService::patientSelected, this, &QmlBridge::patientSelected);
    connect(patients_, &QmlPatientService::patientDiseaseNamesLoaded, this, &QmlBridge::patientDiseaseNamesLoaded);
    connect(patients_, &QmlPatientService::patientInfoLoaded, this, &QmlBridge::patientInfoLoaded);
    connect(patients_, &QmlPatientService::patientCreated, this, &QmlBridge::patientCreated);
    connect(patients_, &QmlPatientService::patientCreateFailed, this, &QmlBridge::patientCreateFailed);
    connect(patients_, &QmlPatientService::patientUpdated, this, &QmlBridge::patientUpdated);
    connect(patients_, &QmlPatientService::patientUpdateFailed, this, &QmlBridge::patientUpdateFailed);
    connect(patients_, &QmlPatientService::patientDeleted, this, &QmlBridge::patientDeleted);
    connect(patients_, &QmlPatientService::patientDeleteFailed, this, &QmlBridge::patientDeleteFailed);
    connect(patients_, &QmlPatientService::availableDiseasesLoaded, this, &QmlBridge::availableDiseasesLoaded);
    connect(patients_, &QmlPatientService::patientDiseasesLoaded, this, &QmlBridge::patientDiseasesLoaded);
    connect(patients_, &QmlPatientService::patientDiseaseAdded, this, &QmlBridge::patientDiseaseAdded);
    connect(patients_, &QmlPatientService::patientDiseaseRemoved, this, &QmlBridge::patientDiseaseRemoved);
    connect(patients_, &QmlPatientService::patientNotesLoaded, this, &QmlBridge::patientNotesLoaded);
    connect(patients_, &QmlPatientService::patientNotesUpdated, this, &QmlBridge::patientNotesUpdated);
    connect(patients_, &QmlPatientService::patientNotesUpdateFailed, this, &QmlBridge::patientNotesUpdateFailed);
}

bool QmlBridge::darkMode() const { return settings_->darkMode(); }
void QmlBridge::setDarkMode(bool enabled) { settings_->setDarkMode(enabled); }
QString QmlBridge::language() const { return settings_->language(); }
void QmlBridge::setLanguage(const QString& lang) { settings_->setLanguage(lang); }
bool QmlBridge::viewportDarkPlane() const { return settings_->viewportDarkPlane(); }
void QmlBridge::setViewportDarkPlane(bool dark) { settings_->setViewportDarkPlane(dark); }
bool QmlBridge::invertOrbitX() const { return settings_->invertOrbitX(); }
void QmlBridge::setInvertOrbitX(bool invert) { settings_->setInvertOrbitX(invert); }
bool QmlBridge::invertOrbitY() const { return settings_->invertOrbitY(); }
void QmlBridge::setInvertOrbitY(bool invert) { settings_->setInvertOrbitY(invert); }
bool QmlBridge::invertZoom() const { return settings_->invertZoom(); }
void QmlBridge::setInvertZoom(bool invert) { settings_->setInvertZoom(invert); }
bool QmlBridge::showNavCube() const { return settings_->showNavCube(); }
void QmlBridge::setShowNavCube(bool show) { settings_->setShowNavCube(show); }
bool QmlBridge::showCornerAxes() const { return settings_->showCornerAxes(); }
void QmlBridge::setShowCornerAxes(bool show) { settings_->setShowCornerAxes(show); }
QString QmlBridge::viewportCursor() const { return settings_->viewportCursor(); }
void QmlBridge::setViewportCursor(const QString& cursor) { settings_->setViewportCursor(cursor); }
QString QmlBridge::clinicName() const { return settings_->clinicName(); }
void QmlBridge::setClinicName(const QString& name) { settings_->setClinicName(name); }
QString QmlBridge::clinicLogoPath() const { return settings_->clinicLogoPath(); }
void QmlBridge::setClinicLogoPath(const QString& path) { settings_->setClinicLogoPath(path); }
int QmlBridge::lightIntensity() const { return settings_->lightIntensity(); }
void QmlBridge::setLightIntensity(int v) { settings_->setLightIntensity(v); }
int QmlBridge::fillLightRatio() const { return settings_->fillLightRatio(); }
void QmlBridge::setFillLightRatio(int v) { settings_->setFillLightRatio(v); }
int QmlBridge::warmth() const { return settings_->warmth(); }
void QmlBridge::setWarmth(int v) { settings_->setWarmth(v); }
int QmlBridge::ambient() const { return settings_->ambient(); }
void QmlBridge::setAmbient(int v) { settings_->setAmbient(v); }
int QmlBridge::diffuse() const { return settings_->diffuse(); }
void QmlBridge::setDiffuse(int v) { settings_->setDiffuse(v); }
int QmlBridge::specular() const { return settings_->specular(); }
void QmlBridge::setSpecular(int v) { settings_->setSpecular(v); }
int QmlBridge::specularPower() const { return settings_->specularPower(); }
void QmlBridge::setSpecularPower(int v) { settings_->setSpecularPower(v); }
bool QmlBridge::ssaoEnabled() const { return settings_->ssaoEnabled(); }
void QmlBridge::setSsaoEnabled(bool enabled) { settings_->setSsaoEnabled(enabled); }
int QmlBridge::ssaoRadius() const { return settings_->ssaoRadius(); }
void QmlBridge::setSsaoRadius(int v) { settings_->setSsaoRadius(v); }
QString QmlBridge::antiAliasing() const { return settings_->antiAliasing(); }
void QmlBridge::setAntiAliasing(const QString& mode) { settings_->setAntiAliasing(mode); }
bool QmlBridge::forceSoftwareRender() const { return settings_->forceSoftwareRender(); }
void QmlBridge::setForceSoftwareRender(bool force) { settings_->setForceSoftwareRender(force); }
bool QmlBridge::reduceMotion() const { return settings_->reduceMotion(); }
void QmlBridge::setReduceMotion(bool reduce) { settings_->setReduceMotion(reduce); }
bool QmlBridge::updateCheckOnLaunch() const { return settings_->updateCheckOnLaunch(); }
void QmlBridge::setUpdateCheckOnLaunch(bool enabled) { settings_->setUpdateCheckOnLaunch(enabled); }
QString QmlBridge::logLevel() const { return settings_->logLevel(); }
void QmlBridge::setLogLevel(const QString& level) { settings_->setLogLevel(level); }
QString QmlBridge::accentColor() const { return settings_->accentColor(); }
void QmlBridge::setAccentColor(const QString& colour) { settings_->setAccentColor(colour); }
QString QmlBridge::uiDensity() const { return settings_->uiDensity(); }
void QmlBridge::setUiDensity(const QString& density) { settings_->setUiDensity(density); }
int QmlBridge::uiScale() const { return settings_->uiScale(); }
void QmlBridge::setUiScale(int v) { settings_->setUiScale(v); }
int QmlBridge::orbitSensitivity() const { return settings_->orbitSensitivity(); }
void QmlBridge::setOrbitSensitivity(int v) { settings_->setOrbitSensitivity(v); }
int QmlBridge::zoomSensitivity() const { return settings_->zoomSensitivity(); }
void QmlBridge::setZoomSensitivity(int v) { settings_->setZoomSensitivity(v); }
QString QmlBridge::inputDevice() const { return settings_->inputDevice(); }
void QmlBridge::setInputDevice(const QString& device) { settings_->setInputDevice(device); }
bool QmlBridge::showPerfHud() const { return settings_->showPerfHud(); }
void QmlBridge::setShowPerfHud(bool show) { settings_->setShowPerfHud(show); }
QString QmlBridge::clinicianName() const { return settings_->clinicianName(); }
void QmlBridge::setClinicianName(const QString& name) { settings_->setClinicianName(name); }
bool QmlBridge::anonymisePatient() const { return settings_->anonymisePatient(); }
void QmlBridge::setAnonymisePatient(bool on) { settings_->setAnonymisePatient(on); }
QString QmlBridge::measurementUnit() const { return settings_->measurementUnit(); }
void QmlBridge::setMeasurementUnit(const QString& unit) { settings_->setMeasurementUnit(unit); }
QString QmlBridge::projectRoot() const { return settings_->projectRoot(); }
void QmlBridge::setProjectRoot(const QString& path) { settings_->setProjectRoot(path); }
int QmlBridge::autosaveMinutes() const { return settings_->autosaveMinutes(); }
void QmlBridge::setAutosaveMinutes(int minutes) { settings_->setAutosaveMinutes(minutes); }
QString QmlBridge::exportFormat() const { return settings_->exportFormat(); }
void QmlBridge::setExportFormat(const QString& format) { settings_->setExportFormat(format); }
int QmlBridge::cacheLimitGb() const { return settings_->cacheLimitGb(); }
void QmlBridge::setCacheLimitGb(int gb) { settings_->setCacheLimitGb(gb); }
bool QmlBridge::offlineMode() const { return settings_->offlineMode(); }
void QmlBridge::setOfflineMode(bool offline) { settings_->setOfflineMode(offline); }

QVariantMap QmlBridge::translations() const
{
    return Lang::allTranslations();
}

bool QmlBridge::updateAvailable() const { return updates_->updateAvailable(); }
QString QmlBridge::latestVersion() const { return updates_->latestVersion(); }
bool QmlBridge::updateMandatory() const { return updates_->updateMandatory(); }
bool QmlBridge::versionGateBlocked() const { return updates_->versionGateBlocked(); }
int QmlBridge::uiScaleApplied() const { return settings_->uiScaleApplied(); }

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

void QmlBridge::setPatientsManager(domain::PatientsManager* manager)
{
    patients_->setPatientsManager(manager);
}

void QmlBridge::setUiScaleApplied(int scale)
{
    settings_->setUiScaleApplied(scale);
}

void QmlBridge::clearSessionRestorePending()
{
    if (!sessionRestorePending_)
        return;
    sessionRestorePending_ = false;
    emit sessionRestorePendingChanged();
}

void QmlBridge::checkVersionGate()
{
    updates_->checkVersionGate();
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

infrastructure::logging::ClientLogAdminService* QmlBridge::makeLogAdminService(QObject* parent)
{
    using infrastructure::logging::ClientLogAdminService;
    ClientLogAdminService::Config config;
    config.accessTokenProvider = []() { return QString(); };
    return new ClientLogAdminService(std::move(config), parent, &networkManager_);
}

infrastructure::logging::ClientLogAdminService* QmlBridge::logAdminService()
{
    using infrastructure::logging::ClientLogAdminService;
    if (logAdminService_)
        return logAdminService_;
    logAdminService_ = makeLogAdminService(this);
    connect(logAdminService_, &ClientLogAdminService::adminChecked, this,
            [this](bool isAdmin) { setPlatformAdmin(isAdmin && authenticated_); });
    connect(logAdminService_, &ClientLogAdminService::progress, this, &QmlBridge::clientLogsProgress);
    connect(logAdminService_, &ClientLogAdminService::finished, this,
            [this](const ClientLogAdminService::Result& result) {
                QString error;
                if (result.ok) {
                    if (result.failed > 0)
                        error = Lang::s("st_accountpanel_logs_partial").arg(result.failed);
                } else if (result.error == QLatin1String("aborted")) {
                    error.clear();
                } else if (result.error == QLatin1String("not_signed_in")) {
                    error = Lang::s("st_accountpanel_logs_err_not_signed_in");
                } else if (result.error == QLatin1String("session_expired")) {
                    error = Lang::s("st_accountpanel_logs_err_session_expired");
                } else if (result.error == QLatin1String("not_admin")) {
                    error = Lang::s("st_accountpanel_logs_err_not_admin");
                } else if (result.error == QLatin1String("key_missing")) {
                    error = Lang::s("st_accountpanel_logs_err_key_missing");
                } else if (result.error == QLatin1String("bad_key")) {
                    error = Lang::s("st_accountpanel_logs_err_bad_key");
                } else if (result.error == QLatin1String("folder")) {
                    error = Lang::s("st_accountpanel_logs_err_folder").arg(result.detail);
                } else {
                    error = Lang::s("st_accountpanel_logs_err_network").arg(result.detail);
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
            {{QStringLiteral("current"), QmlUpdateService::currentVersion()},
             {QStringLiteral("server"), updates_->latestVersion()}});
        emit loginFailed(Lang::s("version_gate_login_blocked"));
        return;
    }
    updates_->checkVersionGate();
    if (!authManager_) {
        emit loginFailed(QStringLiteral("Authentication manager not initialized"));
        return;
    }
    if (username.isEmpty()) {
        emit loginFailed(Lang::s("error_enter_username"));
        return;
    }
    if (password.isEmpty()) {
        emit loginFailed(Lang::s("error_enter_password"));
        return;
    }
    authManager_->login(username.toStdString(), password.toStdString());
}

void QmlBridge::logout()
{
    if (authManager_)
        authManager_->logout();
    if (const std::shared_ptr<EventBus> bus = globalEventBus())
        bus->publish(LogoutRequestedEvent{});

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
    store.setValue(QStringLiteral("ui/darkMode"), darkMode());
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
    const QString chosen = QFileDialog::getOpenFileName(dialogParent(), Lang::s("dlg_bridge_pick_clinic_logo"),
                                                        startDir, Lang::s("dlg_bridge_image_file_filter"));
    if (!chosen.isEmpty())
        settings_->setClinicLogoPath(chosen);
}

void QmlBridge::clearClinicLogo()
{
    settings_->setClinicLogoPath(QString());
}

QString QmlBridge::pickDirectory(const QString& title, const QString& startDir)
{
    return QFileDialog::getExistingDirectory(dialogParent(), title.isEmpty() ? Lang::s("dlg_bridge_pick_folder") : title,
                                             startDir.isEmpty() ? QDir::homePath() : startDir,
                                             QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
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
        emit errorOccurred(Lang::s("dlg_bridge_log_folder_open_failed").arg(path));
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

QString QmlBridge::meshCacheDirectory()
{
    return ::meshCacheDirectory();
}

bool QmlBridge::isMeshCacheDirectory(const QString& path)
{
    return ::isMeshCacheDirectory(path);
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
    infrastructure::logging::ClientLogAdminService* service = logAdminService();
    if (!platformAdmin_ || service->isBusy()) {
        const QString error = service->isBusy() ? Lang::s("st_accountpanel_logs_err_busy")
                                                : Lang::s("st_accountpanel_logs_err_not_admin");
        emit clientLogsFinished(false, 0, QString(), error);
        return;
    }
    QString title = Lang::s("st_accountpanel_logs_pick_folder");
    if (title.isEmpty())
        title = Lang::s("dlg_bridge_pick_folder");
    QString startDir = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (startDir.isEmpty())
        startDir = QDir::homePath();
    const QString folder = QFileDialog::getExistingDirectory(dialogParent(), title, startDir,
                                                             QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (folder.isEmpty()) {
        emit clientLogsFinished(false, 0, QString(), QString());
        return;
    }
    const QString target = QDir(folder).filePath(
        QStringLiteral("fendral-logs-") + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")));
    service->download(deviceFilter, days, target);
}

void QmlBridge::openLogViewer()
{
    if (!platformAdmin_) {
        emit errorOccurred(Lang::s("st_accountpanel_logs_err_not_admin"));
        return;
    }
    if (logViewer_) {
        logViewer_->showNormal();
        logViewer_->raise();
        logViewer_->activateWindow();
        return;
    }
    QPointer<QmlBridge> self(this);
    auto* window = new LogViewerWindow(
        makeLogAdminService(nullptr), [self]() { return self && self->platformAdmin_ && self->authenticated_; }, this,
        Lang::allTranslations(), nullptr);
    logViewer_ = window;
    window->show();
}

void QmlBridge::checkForUpdate()
{
    updates_->checkForUpdate();
}

void QmlBridge::checkForUpdateNow()
{
    updates_->forceNextCheck();
    updates_->checkForUpdate();
}

void QmlBridge::startUpdate(bool repair)
{
    updates_->startUpdate(repair);
}

void QmlBridge::startUpdate()
{
    startUpdate(false);
}

bool QmlBridge::updaterAvailable()
{
    return QmlUpdateService::updaterAvailable();
}

QString QmlBridge::downloadPageUrl()
{
    return updates_->downloadPageUrl();
}

QString QmlBridge::getVersion()
{
    return QmlUpdateService::currentVersion();
}

void QmlBridge::showIntroAnimation()
{
    QmlIntroWindow intro;
    intro.exec();
}

void QmlBridge::restartApplication()
{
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

void QmlBridge::getRecentPatients(int limit) { patients_->getRecentPatients(limit); }
void QmlBridge::getRecentPatients() { patients_->getRecentPatients(5); }
void QmlBridge::searchPatients(const QString& query) { patients_->searchPatients(query); }
void QmlBridge::searchPatientsFiltered(const QString& query, const QString& diseaseCode) { patients_->searchPatientsFiltered(query, diseaseCode); }
void QmlBridge::selectPatient(const QString& patientId) { patients_->selectPatient(patientId); }
void QmlBridge::getPatientInfo(const QString& patientId) { patients_->getPatientInfo(patientId); }
void QmlBridge::createPatient(const QString& name, const QString& tcNo) { patients_->createPatient(name, tcNo); }
void QmlBridge::updatePatient(const QString& patientId, const QString& name, const QString& tcNo) { patients_->updatePatient(patientId, name, tcNo); }
void QmlBridge::deletePatient(const QString& patientId) { patients_->deletePatient(patientId); }
void QmlBridge::getAvailableDiseases() { patients_->getAvailableDiseases(); }
void QmlBridge::getPatientDiseases(const QString& patientId) { patients_->getPatientDiseases(patientId); }
void QmlBridge::addPatientDisease(const QString& patientId, const QString& diseaseId) { patients_->addPatientDisease(patientId, diseaseId); }
void QmlBridge::removePatientDisease(const QString& patientId, const QString& diseaseId) { patients_->removePatientDisease(patientId, diseaseId); }
void QmlBridge::getPatientNotes(const QString& patientId) { patients_->getPatientNotes(patientId); }
void QmlBridge::updatePatientNotes(const QString& patientId, const QString& notes) { patients_->updatePatientNotes(patientId, notes); }

bool QmlBridge::isValidPatientId(const QString& language, const QString& value)
{
    return patientid::isValid(patientid::kindForLanguage(language), value);
}

QString QmlBridge::normalizePatientId(const QString& language, const QString& value)
{
    return patientid::normalize(patientid::kindForLanguage(language), value);
}
