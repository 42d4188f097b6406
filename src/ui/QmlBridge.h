#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

class AuthManager;
class LogViewerWindow;
class QmlPatientService;
class QmlSettingsService;
class QmlUpdateService;
class UserManager;

namespace domain {
class PatientsManager;
}
namespace infrastructure::logging {
class ClientLogAdminService;
}

// The one object through which the QML screens reach the application: preferences (kept
// by its settings service), update state and version gate, sign-in and sign-out, patient
// calls, the current workspace and step, administrator functions, the mesh cache and a few
// desktop actions. Widget code uses the same object for preferences and the translation
// table. Process-wide (instance()); GUI thread only.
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
    Q_PROPERTY(bool updateAvailable READ updateAvailable NOTIFY updateAvailableChanged)
    Q_PROPERTY(QString latestVersion READ latestVersion NOTIFY latestVersionChanged)
    Q_PROPERTY(bool updateMandatory READ updateMandatory NOTIFY updateMandatoryChanged)
    Q_PROPERTY(bool versionGateBlocked READ versionGateBlocked NOTIFY versionGateBlockedChanged)
    Q_PROPERTY(int uiScaleApplied READ uiScaleApplied NOTIFY uiScaleAppliedChanged)
    Q_PROPERTY(bool darkMode READ darkMode WRITE setDarkMode NOTIFY darkModeChanged)
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(bool viewportDarkPlane READ viewportDarkPlane WRITE setViewportDarkPlane NOTIFY viewportDarkPlaneChanged)
    Q_PROPERTY(bool invertOrbitX READ invertOrbitX WRITE setInvertOrbitX NOTIFY invertOrbitXChanged)
    Q_PROPERTY(bool invertOrbitY READ invertOrbitY WRITE setInvertOrbitY NOTIFY invertOrbitYChanged)
    Q_PROPERTY(bool invertZoom READ invertZoom WRITE setInvertZoom NOTIFY invertZoomChanged)
    Q_PROPERTY(bool showNavCube READ showNavCube WRITE setShowNavCube NOTIFY showNavCubeChanged)
    Q_PROPERTY(bool showCornerAxes READ showCornerAxes WRITE setShowCornerAxes NOTIFY showCornerAxesChanged)
    Q_PROPERTY(QString viewportCursor READ viewportCursor WRITE setViewportCursor NOTIFY viewportCursorChanged)
    Q_PROPERTY(QString clinicName READ clinicName WRITE setClinicName NOTIFY clinicNameChanged)
    Q_PROPERTY(QString clinicLogoPath READ clinicLogoPath WRITE setClinicLogoPath NOTIFY clinicLogoPathChanged)
    Q_PROPERTY(int lightIntensity READ lightIntensity WRITE setLightIntensity NOTIFY lightIntensityChanged)
    Q_PROPERTY(int fillLightRatio READ fillLightRatio WRITE setFillLightRatio NOTIFY fillLightRatioChanged)
    Q_PROPERTY(int warmth READ warmth WRITE setWarmth NOTIFY warmthChanged)
    Q_PROPERTY(int ambient READ ambient WRITE setAmbient NOTIFY ambientChanged)
    Q_PROPERTY(int diffuse READ diffuse WRITE setDiffuse NOTIFY diffuseChanged)
    Q_PROPERTY(int specular READ specular WRITE setSpecular NOTIFY specularChanged)
    Q_PROPERTY(int specularPower READ specularPower WRITE setSpecularPower NOTIFY specularPowerChanged)
    Q_PROPERTY(bool ssaoEnabled READ ssaoEnabled WRITE setSsaoEnabled NOTIFY ssaoEnabledChanged)
    Q_PROPERTY(int ssaoRadius READ ssaoRadius WRITE setSsaoRadius NOTIFY ssaoRadiusChanged)
    Q_PROPERTY(QString antiAliasing READ antiAliasing WRITE setAntiAliasing NOTIFY antiAliasingChanged)
    Q_PROPERTY(bool forceSoftwareRender READ forceSoftwareRender WRITE setForceSoftwareRender NOTIFY forceSoftwareRenderChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(bool updateCheckOnLaunch READ updateCheckOnLaunch WRITE setUpdateCheckOnLaunch NOTIFY updateCheckOnLaunchChanged)
    Q_PROPERTY(QString logLevel READ logLevel WRITE setLogLevel NOTIFY logLevelChanged)
    Q_PROPERTY(QString accentColor READ accentColor WRITE setAccentColor NOTIFY accentColorChanged)
    Q_PROPERTY(QString uiDensity READ uiDensity WRITE setUiDensity NOTIFY uiDensityChanged)
    Q_PROPERTY(int uiScale READ uiScale WRITE setUiScale NOTIFY uiScaleChanged)
    Q_PROPERTY(int orbitSensitivity READ orbitSensitivity WRITE setOrbitSensitivity NOTIFY orbitSensitivityChanged)
    Q_PROPERTY(int zoomSensitivity READ zoomSensitivity WRITE setZoomSensitivity NOTIFY zoomSensitivityChanged)
    Q_PROPERTY(QString inputDevice READ inputDevice WRITE setInputDevice NOTIFY inputDeviceChanged)
    Q_PROPERTY(bool showPerfHud READ showPerfHud WRITE setShowPerfHud NOTIFY showPerfHudChanged)
    Q_PROPERTY(QString clinicianName READ clinicianName WRITE setClinicianName NOTIFY clinicianNameChanged)
    Q_PROPERTY(bool anonymisePatient READ anonymisePatient WRITE setAnonymisePatient NOTIFY anonymisePatientChanged)
    Q_PROPERTY(QString measurementUnit READ measurementUnit WRITE setMeasurementUnit NOTIFY measurementUnitChanged)
    Q_PROPERTY(QString projectRoot READ projectRoot WRITE setProjectRoot NOTIFY projectRootChanged)
    Q_PROPERTY(int autosaveMinutes READ autosaveMinutes WRITE setAutosaveMinutes NOTIFY autosaveMinutesChanged)
    Q_PROPERTY(QString exportFormat READ exportFormat WRITE setExportFormat NOTIFY exportFormatChanged)
    Q_PROPERTY(int cacheLimitGb READ cacheLimitGb WRITE setCacheLimitGb NOTIFY cacheLimitGbChanged)
    Q_PROPERTY(bool offlineMode READ offlineMode WRITE setOfflineMode NOTIFY offlineModeChanged)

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
    bool updateAvailable() const;
    QString latestVersion() const;
    bool updateMandatory() const;
    bool versionGateBlocked() const;
    int uiScaleApplied() const;

    bool darkMode() const;
    void setDarkMode(bool enabled);
    QString language() const;
    void setLanguage(const QString& lang);
    bool viewportDarkPlane() const;
    void setViewportDarkPlane(bool dark);
    bool invertOrbitX() const;
    void setInvertOrbitX(bool invert);
    bool invertOrbitY() const;
    void setInvertOrbitY(bool invert);
    bool invertZoom() const;
    void setInvertZoom(bool invert);
    bool showNavCube() const;
    void setShowNavCube(bool show);
    bool showCornerAxes() const;
    void setShowCornerAxes(bool show);
    QString viewportCursor() const;
    void setViewportCursor(const QString& cursor);
    QString clinicName() const;
    void setClinicName(const QString& name);
    QString clinicLogoPath() const;
    void setClinicLogoPath(const QString& path);
    int lightIntensity() const;
    void setLightIntensity(int v);
    int fillLightRatio() const;
    void setFillLightRatio(int v);
    int warmth() const;
    void setWarmth(int v);
    int ambient() const;
    void setAmbient(int v);
    int diffuse() const;
    void setDiffuse(int v);
    int specular() const;
    void setSpecular(int v);
    int specularPower() const;
    void setSpecularPower(int v);
    bool ssaoEnabled() const;
    void setSsaoEnabled(bool enabled);
    int ssaoRadius() const;
    void setSsaoRadius(int v);
    QString antiAliasing() const;
    void setAntiAliasing(const QString& mode);
    bool forceSoftwareRender() const;
    void setForceSoftwareRender(bool force);
    bool reduceMotion() const;
    void setReduceMotion(bool reduce);
    bool updateCheckOnLaunch() const;
    void setUpdateCheckOnLaunch(bool enabled);
    QString logLevel() const;
    void setLogLevel(const QString& level);
    QString accentColor() const;
    void setAccentColor(const QString& colour);
    QString uiDensity() const;
    void setUiDensity(const QString& density);
    int uiScale() const;
    void setUiScale(int v);
    int orbitSensitivity() const;
    void setOrbitSensitivity(int v);
    int zoomSensitivity() const;
    void setZoomSensitivity(int v);
    QString inputDevice() const;
    void setInputDevice(const QString& device);
    bool showPerfHud() const;
    void setShowPerfHud(bool show);
    QString clinicianName() const;
    void setClinicianName(const QString& name);
    bool anonymisePatient() const;
    void setAnonymisePatient(bool on);
    QString measurementUnit() const;
    void setMeasurementUnit(const QString& unit);
    QString projectRoot() const;
    void setProjectRoot(const QString& path);
    int autosaveMinutes() const;
    void setAutosaveMinutes(int minutes);
    QString exportFormat() const;
    void setExportFormat(const QString& format);
    int cacheLimitGb() const;
    void setCacheLimitGb(int gb);
    bool offlineMode() const;
    void setOfflineMode(bool offline);

    // Program code (not visible to QML).
    void setAuthManager(AuthManager* manager) { authManager_ = manager; }
    void setUserManager(UserManager* manager) { userManager_ = manager; }
    void setPatientsManager(domain::PatientsManager* manager);
    void setUiScaleApplied(int scale);
    void clearSessionRestorePending();
    void checkVersionGate();
    void setPlatformAdmin(bool admin);
    infrastructure::logging::ClientLogAdminService* logAdminService();
    infrastructure::logging::ClientLogAdminService* makeLogAdminService(QObject* parent);
    QmlSettingsService* settingsService() const { return settings_; }
    QmlUpdateService* updateService() const { return updates_; }
    QmlPatientService* patientService() const { return patients_; }

    static QString meshCacheDirectory();
    static bool isMeshCacheDirectory(const QString& path);
    // Settings keys the QML screens may read and write through the generic calls.
    static QStringList qmlSettingsKeys();

public slots:
    void handleLoginSuccess(const QString& user);
    void handleLoginFailed(const QString& error);

public:
    Q_INVOKABLE void restartApplication();
    Q_INVOKABLE void login(const QString& username, const QString& password);
    Q_INVOKABLE void logout();
    Q_INVOKABLE void bypassLogin() {}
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
    Q_INVOKABLE void clearClinicLogo();
    Q_INVOKABLE QString pickDirectory(const QString& title, const QString& startDir);
    Q_INVOKABLE void openExternalUrl(const QString& url);
    Q_INVOKABLE void openFolder(const QString& path);
    Q_INVOKABLE void openLogFolder();
    Q_INVOKABLE void resetGuidedTours();
    Q_INVOKABLE double meshCacheGb();
    Q_INVOKABLE void clearMeshCache();
    Q_INVOKABLE void downloadClientLogs(const QString& deviceFilter, int days);
    Q_INVOKABLE void openLogViewer();
    Q_INVOKABLE void checkForUpdate();
    Q_INVOKABLE void checkForUpdateNow();
    Q_INVOKABLE void startUpdate(bool repair);
    Q_INVOKABLE void startUpdate();
    Q_INVOKABLE bool updaterAvailable();
    Q_INVOKABLE QString downloadPageUrl();
    Q_INVOKABLE QString getVersion();
    Q_INVOKABLE void showIntroAnimation();
    Q_INVOKABLE void getRecentPatients(int limit);
    Q_INVOKABLE void getRecentPatients();
    Q_INVOKABLE void searchPatients(const QString& query);
    Q_INVOKABLE void searchPatientsFiltered(const QString& query, const QString& diseaseCode);
    Q_INVOKABLE void selectPatient(const QString& patientId);
    Q_INVOKABLE void getPatientInfo(const QString& patientId);
    Q_INVOKABLE void createPatient(const QString& name, const QString& tcNo);
    Q_INVOKABLE void updatePatient(const QString& patientId, const QString& name, const QString& tcNo);
    Q_INVOKABLE void deletePatient(const QString& patientId);
    Q_INVOKABLE void getAvailableDiseases();
    Q_INVOKABLE void getPatientDiseases(const QString& patientId);
    Q_INVOKABLE void addPatientDisease(const QString& patientId, const QString& diseaseId);
    Q_INVOKABLE void removePatientDisease(const QString& patientId, const QString& diseaseId);
    Q_INVOKABLE void getPatientNotes(const QString& patientId);
    Q_INVOKABLE void updatePatientNotes(const QString& patientId, const QString& notes);
    Q_INVOKABLE bool isValidPatientId(const QString& language, const QString& value);
    Q_INVOKABLE QString normalizePatientId(const QString& language, const QString& value);

signals:
    void darkModeChanged(bool enabled);
    void languageChanged(QString lang);
    void viewportDarkPlaneChanged(bool dark);
    void invertOrbitXChanged(bool invert);
    void invertOrbitYChanged(bool invert);
    void invertZoomChanged(bool invert);
    void showNavCubeChanged(bool show);
    void showCornerAxesChanged(bool show);
    void viewportCursorChanged(QString cursor);
    void clinicNameChanged(QString name);
    void clinicLogoPathChanged(QString path);
    void lightIntensityChanged(int v);
    void fillLightRatioChanged(int v);
    void warmthChanged(int v);
    void ambientChanged(int v);
    void diffuseChanged(int v);
    void specularChanged(int v);
    void specularPowerChanged(int v);
    void ssaoEnabledChanged(bool enabled);
    void ssaoRadiusChanged(int v);
    void antiAliasingChanged(QString mode);
    void forceSoftwareRenderChanged(bool force);
    void reduceMotionChanged(bool reduce);
    void updateCheckOnLaunchChanged(bool enabled);
    void logLevelChanged(QString level);
    void accentColorChanged(QString colour);
    void uiDensityChanged(QString density);
    void uiScaleChanged(int v);
    void orbitSensitivityChanged(int v);
    void zoomSensitivityChanged(int v);
    void inputDeviceChanged(QString device);
    void showPerfHudChanged(bool show);
    void clinicianNameChanged(QString name);
    void anonymisePatientChanged(bool on);
    void measurementUnitChanged(QString unit);
    void projectRootChanged(QString path);
    void autosaveMinutesChanged(int minutes);
    void exportFormatChanged(QString format);
    void cacheLimitGbChanged(int gb);
    void offlineModeChanged(bool offline);
    void uiScaleAppliedChanged(int v);

    void updateAvailableChanged();
    void latestVersionChanged();
    void updateMandatoryChanged();
    void versionGateBlockedChanged();
    void updateCheckFinished(bool hasUpdate, QString reason);
    void errorOccurred(QString error);

    void recentPatientsLoaded(QVariantList patients);
    void recentPatientsError(QString error);
    void patientSearchResults(QVariantList patients);
    void patientSelected(QString patientId, QString patientName, QVariantList diseases);
    void patientDiseaseNamesLoaded(QString patientId, QString diseaseNames);
    void patientInfoLoaded(QString patientId, QString name, QString tcNo);
    void patientCreated(QString patientId);
    void patientCreateFailed(QString error);
    void patientUpdated();
    void patientUpdateFailed(QString error);
    void patientDeleted();
    void patientDeleteFailed(QString error);
    void availableDiseasesLoaded(QVariantList diseases);
    void patientDiseasesLoaded(QString patientId, QVariantList diseases);
    void patientDiseaseAdded();
    void patientDiseaseRemoved();
    void patientNotesLoaded(QString patientId, QString notes);
    void patientNotesUpdated();
    void patientNotesUpdateFailed(QString error);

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
    void connectRelays();
    void closeLogViewer();
    void openLocalFolder(const QString& path);

    QString currentUser_;
    QString currentWorkspace_;
    int currentStep_ = 0;
    bool workspaceActive_ = false;
    bool authenticated_ = false;
    bool sessionRestorePending_ = true;
    bool platformAdmin_ = false;
    QPointer<LogViewerWindow> logViewer_;
    infrastructure::logging::ClientLogAdminService* logAdminService_ = nullptr;
    AuthManager* authManager_ = nullptr;
    UserManager* userManager_ = nullptr;
    QNetworkAccessManager networkManager_;
    QmlSettingsService* settings_ = nullptr;
    QmlUpdateService* updates_ = nullptr;
    QmlPatientService* patients_ = nullptr;
};
