/*
 * Declares a QObject whose properties tie a getter, a setter and a change signal to one member, so
 * QML bindings refresh when the signal fires. Getters read members only and never touch the store;
 * the work sits in the setters, nearly all of which go through one private template that compares,
 * stores and announces. Two properties cannot be written from QML: the default language, which is
 * constant, and the applied UI scale, which C++ code sets through a plain method. A new preference
 * needs its property, getter, setter, signal and member here, plus a read in the constructor and a
 * key in the source file.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

namespace fendral::ui {

// The user's preferences: read once from the settings store at construction, kept in
// memory, and on every change normalised, written to their one key at once and announced.
// A setter given the value already held writes nothing and emits nothing. The QML screens
// reach the process's instance as the singleton "SettingsService" of "FendralBridge".
// GUI thread only.
class QmlSettingsService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool darkMode READ darkMode WRITE setDarkMode NOTIFY darkModeChanged)
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
    // The language a profile without a stored choice gets (the system's, Lang::defaultLanguage).
    Q_PROPERTY(QString defaultLanguage READ defaultLanguage CONSTANT)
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
    Q_PROPERTY(bool forceSoftwareRender READ forceSoftwareRender WRITE setForceSoftwareRender NOTIFY
                   forceSoftwareRenderChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(bool updateCheckOnLaunch READ updateCheckOnLaunch WRITE setUpdateCheckOnLaunch NOTIFY
                   updateCheckOnLaunchChanged)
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
    Q_PROPERTY(int uiScaleApplied READ uiScaleApplied NOTIFY uiScaleAppliedChanged)

public:
    // Reads the stores and sets the process's default locale, so building a second instance
    // repeats those effects. A parent, if given, deletes the service under the usual QObject rule.
    explicit QmlSettingsService(QObject* parent = nullptr);

    // The getters return what is held in memory. A change made to the store by other code during
    // the run is therefore not seen until the next construction. Text comes back by value, which
    // is cheap because QString shares its data.
    bool darkMode() const { return darkMode_; }
    QString language() const { return language_; }
    // Static, so C++ code can ask for it without an instance; it passes on what core::Lang reports
    // and does not depend on the language now held.
    static QString defaultLanguage();
    bool viewportDarkPlane() const { return viewportDarkPlane_; }
    bool invertOrbitX() const { return invertOrbitX_; }
    bool invertOrbitY() const { return invertOrbitY_; }
    bool invertZoom() const { return invertZoom_; }
    bool showNavCube() const { return showNavCube_; }
    bool showCornerAxes() const { return showCornerAxes_; }
    QString viewportCursor() const { return viewportCursor_; }
    QString clinicName() const { return clinicName_; }
    QString clinicLogoPath() const { return clinicLogoPath_; }
    int lightIntensity() const { return lightIntensity_; }
    int fillLightRatio() const { return fillLightRatio_; }
    int warmth() const { return warmth_; }
    int ambient() const { return ambient_; }
    int diffuse() const { return diffuse_; }
    int specular() const { return specular_; }
    int specularPower() const { return specularPower_; }
    bool ssaoEnabled() const { return ssaoEnabled_; }
    int ssaoRadius() const { return ssaoRadius_; }
    QString antiAliasing() const { return antiAliasing_; }
    bool forceSoftwareRender() const { return forceSoftwareRender_; }
    bool reduceMotion() const { return reduceMotion_; }
    bool updateCheckOnLaunch() const { return updateCheckOnLaunch_; }
    QString logLevel() const { return logLevel_; }
    QString accentColor() const { return accentColor_; }
    QString uiDensity() const { return uiDensity_; }
    // The user's stored choice in percent steps of one, from 90 to 130; compare uiScaleApplied,
    // which reports this run's value.
    int uiScale() const { return uiScale_; }
    int orbitSensitivity() const { return orbitSensitivity_; }
    int zoomSensitivity() const { return zoomSensitivity_; }
    QString inputDevice() const { return inputDevice_; }
    bool showPerfHud() const { return showPerfHud_; }
    QString clinicianName() const { return clinicianName_; }
    bool anonymisePatient() const { return anonymisePatient_; }
    QString measurementUnit() const { return measurementUnit_; }
    QString projectRoot() const { return projectRoot_; }
    int autosaveMinutes() const { return autosaveMinutes_; }
    QString exportFormat() const { return exportFormat_; }
    int cacheLimitGb() const { return cacheLimitGb_; }
    bool offlineMode() const { return offlineMode_; }
    // Starts at 100 and changes only through setUiScaleApplied, so before that call it says
    // nothing about the stored choice.
    int uiScaleApplied() const { return uiScaleApplied_; }

    // The setters up to setOfflineMode have effect at once: when one returns after a real change,
    // the value has been stored and directly connected slots have already run.
    void setDarkMode(bool v);
    // Besides storing the language it replaces the process's default locale and that of the open
    // top-level widgets, before languageChanged is emitted.
    void setLanguage(const QString& v);
    void setViewportDarkPlane(bool v);
    void setInvertOrbitX(bool v);
    void setInvertOrbitY(bool v);
    void setInvertZoom(bool v);
    void setShowNavCube(bool v);
    void setShowCornerAxes(bool v);
    // Accepts "hand" and "crosshair"; other text selects "arrow".
    void setViewportCursor(const QString& v);
    // Free text, kept exactly as given, without trimming.
    void setClinicName(const QString& v);
    // Keeps the path as text; the file is neither opened nor checked here.
    void setClinicLogoPath(const QString& v);
    // The lighting numbers up to setSsaoRadius are kept as given, so the range is the caller's to
    // choose.
    void setLightIntensity(int v);
    void setFillLightRatio(int v);
    void setWarmth(int v);
    void setAmbient(int v);
    void setDiffuse(int v);
    void setSpecular(int v);
    void setSpecularPower(int v);
    void setSsaoEnabled(bool v);
    void setSsaoRadius(int v);
    // Takes "off" or "fxaa"; other text selects "fxaa".
    void setAntiAliasing(const QString& v);
    void setForceSoftwareRender(bool v);
    // Stored apart from the other preferences, in the tutorial store, so clearing the
    // application's own settings does not reset it.
    void setReduceMotion(bool v);
    void setUpdateCheckOnLaunch(bool v);
    void setLogLevel(const QString& v);
    // Takes "blue", "violet", "teal", "amber" or "rose"; other text selects "blue". A new colour
    // has to be added to the list in normalizeAccent, or it is turned into "blue" on setting and
    // on loading.
    void setAccentColor(const QString& v);
    // Takes "comfy" or "compact", with "comfy" for other text.
    void setUiDensity(const QString& v);
    void setUiScale(int v);
    // Both sensitivities are clamped to 20 to 200, with 100 as the default: 10 is kept as 20 and
    // 250 as 200.
    void setOrbitSensitivity(int v);
    void setZoomSensitivity(int v);
    // Takes "mouse" or "trackpad", with "mouse" for other text.
    void setInputDevice(const QString& v);
    void setShowPerfHud(bool v);
    void setClinicianName(const QString& v);
    void setAnonymisePatient(bool v);
    // Takes "mm" or "in", with "mm" for other text.
    void setMeasurementUnit(const QString& v);
    void setProjectRoot(const QString& v);
    // Values below zero are kept as 0, so -5 and 0 store the same number.
    void setAutosaveMinutes(int v);
    // Takes "ply-bin", "ply-ascii", "stl-bin" or "obj", with "ply-bin" for other text.
    void setExportFormat(const QString& v);
    // Clamped to 1 to 20, so 0 is kept as 1 and cannot stand for "no cache" or "no limit".
    void setCacheLimitGb(int v);
    void setOfflineMode(bool v);

    // Not stored: the UI scale actually in force this run (set at start-up).
    void setUiScaleApplied(int v);

signals:
    // The signals carry the value after normalising, which may differ from what the setter was
    // given: setUiScale(150) from 100 emits 130. Text parameters are passed by value on purpose,
    // because update deduces one T from both the member and the signal; a const reference here
    // would break that deduction.
    void darkModeChanged(bool v);
    void languageChanged(QString v);
    void viewportDarkPlaneChanged(bool v);
    void invertOrbitXChanged(bool v);
    void invertOrbitYChanged(bool v);
    void invertZoomChanged(bool v);
    void showNavCubeChanged(bool v);
    void showCornerAxesChanged(bool v);
    void viewportCursorChanged(QString v);
    void clinicNameChanged(QString v);
    void clinicLogoPathChanged(QString v);
    void lightIntensityChanged(int v);
    void fillLightRatioChanged(int v);
    void warmthChanged(int v);
    void ambientChanged(int v);
    void diffuseChanged(int v);
    void specularChanged(int v);
    void specularPowerChanged(int v);
    void ssaoEnabledChanged(bool v);
    void ssaoRadiusChanged(int v);
    void antiAliasingChanged(QString v);
    void forceSoftwareRenderChanged(bool v);
    void reduceMotionChanged(bool v);
    void updateCheckOnLaunchChanged(bool v);
    void logLevelChanged(QString v);
    void accentColorChanged(QString v);
    void uiDensityChanged(QString v);
    void uiScaleChanged(int v);
    void orbitSensitivityChanged(int v);
    void zoomSensitivityChanged(int v);
    void inputDeviceChanged(QString v);
    void showPerfHudChanged(bool v);
    void clinicianNameChanged(QString v);
    void anonymisePatientChanged(bool v);
    void measurementUnitChanged(QString v);
    void projectRootChanged(QString v);
    void autosaveMinutesChanged(int v);
    void exportFormatChanged(QString v);
    void cacheLimitGbChanged(int v);
    void offlineModeChanged(bool v);
    // Emitted for the scale in force; a change to the stored choice emits uiScaleChanged instead.
    void uiScaleAppliedChanged(int v);

private:
    // Tells update which QSettings to open: the application's default one or the separate tutorial
    // store.
    enum class Store { Application, Tutorial };

    // Defined in the source file, which works because its uses are all there; a call from another
    // source file would have no definition to instantiate. The key must be a Latin-1 literal, and
    // held must be the member that the signal announces.
    template <typename T>
    void update(T& held, const T& value, const char* key, void (QmlSettingsService::*signal)(T),
                Store store = Store::Application);

    // The constructor overwrites the members up to offlineMode_, so these initialisers repeat its
    // fallbacks. To change a default, change the fallback there as well; a new value here alone
    // has no effect once the object is built.
    bool darkMode_ = false;
    // Has no initialiser because its starting value comes from core::Lang::storedLanguage. It
    // holds the normalised form after a change, which lets setLanguage compare directly.
    QString language_;
    bool viewportDarkPlane_ = true;
    bool invertOrbitX_ = false;
    bool invertOrbitY_ = false;
    bool invertZoom_ = false;
    bool showNavCube_ = true;
    bool showCornerAxes_ = false;
    QString viewportCursor_ = QStringLiteral("arrow");
    QString clinicName_;
    QString clinicLogoPath_;
    // These defaults are written to the store at first start by the key migration, unlike the
    // others, which stay in code until the user changes them.
    int lightIntensity_ = 75;
    int fillLightRatio_ = 40;
    int warmth_ = 50;
    int ambient_ = 30;
    int diffuse_ = 70;
    int specular_ = 15;
    int specularPower_ = 40;
    bool ssaoEnabled_ = false;
    int ssaoRadius_ = 15;
    QString antiAliasing_ = QStringLiteral("fxaa");
    bool forceSoftwareRender_ = false;
    bool reduceMotion_ = false;
    bool updateCheckOnLaunch_ = true;
    QString logLevel_ = QStringLiteral("warn");
    QString accentColor_ = QStringLiteral("blue");
    QString uiDensity_ = QStringLiteral("comfy");
    int uiScale_ = 100;
    int orbitSensitivity_ = 100;
    int zoomSensitivity_ = 100;
    QString inputDevice_ = QStringLiteral("mouse");
    bool showPerfHud_ = false;
    QString clinicianName_;
    bool anonymisePatient_ = false;
    QString measurementUnit_ = QStringLiteral("mm");
    QString projectRoot_;
    int autosaveMinutes_ = 0;
    QString exportFormat_ = QStringLiteral("ply-bin");
    int cacheLimitGb_ = 8;
    bool offlineMode_ = false;
    // The only member the constructor does not load, so this initialiser is its real starting
    // value in each run.
    int uiScaleApplied_ = 100;
};

} // namespace fendral::ui
