/*
 * Loads the user's preferences from QSettings into members when the service is built, then turns a
 * later change into a memory update, a store write and a signal, in that order. The small
 * functions at the top bring texts and numbers into an accepted set or range, and the setters
 * apply them before comparing with the held value. Most setters are a single call to the update
 * template. Language takes its own path because the process locale must follow it, and the applied
 * UI scale bypasses the store. A key's text has to match between the constructor and the setter,
 * or the user's choice is lost at the next start.
 */
#include "ui/QmlSettingsService.h"

#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"

#include <QApplication>
#include <QLocale>
#include <QSettings>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <memory>

namespace fendral::ui {

namespace {

// The process default locale for a language, and that of every open top-level widget (a
// widget takes the default only when it is created).
void applyLanguageLocale(const QString& language)
{
    // The language is normalised here too, so the function does not rely on its caller having done
    // it. One locale object then serves both the default and the open widgets.
    const QLocale locale = core::measure::localeForLanguage(core::Lang::normalizeLanguage(language));
    QLocale::setDefault(locale);
    // topLevelWidgets needs a QApplication, so the cast guards it: with a plain QCoreApplication
    // or QGuiApplication, or with no application object yet, it yields null and only the default
    // locale changes. Child widgets without an explicit locale follow their parent.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        for (QWidget* widget : QApplication::topLevelWidgets())
            widget->setLocale(locale);
    }
}

// The first accepted entry doubles as the fallback, so the order of the list matters and the list
// must not be empty. Matching is exact and case-sensitive: against the accent list "violet" stays,
// while "Violet" becomes "blue".
QString oneOf(const QString& value, const QStringList& accepted)
{
    return accepted.contains(value) ? value : accepted.first();
}

QString normalizeCursor(const QString& v)
{
    return (v == QLatin1String("hand") || v == QLatin1String("crosshair")) ? v : QStringLiteral("arrow");
}

// Only "off" survives as given; an unrecognised mode ends as "fxaa", the same value a missing key
// gets.
QString normalizeAntiAliasing(const QString& v)
{
    return v == QLatin1String("off") ? v : QStringLiteral("fxaa");
}

// Anything but "info" and "debug" becomes "warn", so a text such as "error" also ends there.
QString normalizeLogLevel(const QString& v)
{
    return (v == QLatin1String("info") || v == QLatin1String("debug")) ? v : QStringLiteral("warn");
}

QString normalizeAccent(const QString& v)
{
    return oneOf(v, {QStringLiteral("blue"), QStringLiteral("violet"), QStringLiteral("teal"), QStringLiteral("amber"),
                     QStringLiteral("rose")});
}

QString normalizeDensity(const QString& v)
{
    return oneOf(v, {QStringLiteral("comfy"), QStringLiteral("compact")});
}

QString normalizeInputDevice(const QString& v)
{
    return oneOf(v, {QStringLiteral("mouse"), QStringLiteral("trackpad")});
}

QString normalizeUnit(const QString& v)
{
    return oneOf(v, {QStringLiteral("mm"), QStringLiteral("in")});
}

// "ply-bin" must stay first because it is the fallback: "stl-ascii", which is not in the list,
// turns into "ply-bin" and not into the other STL entry.
QString normalizeExportFormat(const QString& v)
{
    return oneOf(
        v, {QStringLiteral("ply-bin"), QStringLiteral("ply-ascii"), QStringLiteral("stl-bin"), QStringLiteral("obj")});
}

// Both ends are included: 80 becomes 90, 150 becomes 130, and 90 and 130 pass unchanged.
int clampScale(int v)
{
    return std::clamp(v, 90, 130);
}
int clampSensitivity(int v)
{
    return std::clamp(v, 20, 200);
}
int clampCacheLimit(int v)
{
    return std::clamp(v, 1, 20);
}

// The caller owns the returned object; update puts it straight into a unique_ptr. The two names
// must match those the constructor opens for reduceMotion_, or the saved value would not be found
// again.
QSettings* openTutorialStore()
{
    return new QSettings(QStringLiteral("Fendral"), QStringLiteral("Tutorial"));
}

// Lighting values moved from "RenderSettings/<name>" to "render/<name>"; an old value is
// copied forward once and the old key is left alone.
QVariant readRenderSetting(QSettings& store, const QString& name, const QVariant& fallback)
{
    const QString key = QStringLiteral("render/") + name;
    // Once the new key exists it wins, so a value set later by the user is not overwritten by the
    // old key.
    if (store.contains(key))
        return store.value(key);
    const QString oldKey = QStringLiteral("RenderSettings/") + name;
    // With "RenderSettings/warmth" at 60 and no "render/warmth", 60 is written to the new key and
    // returned, and the next start takes the early return above. With neither key present the
    // fallback itself is written, so changing a default in the code later does not reach a profile
    // that has already been started once.
    const QVariant value = store.contains(oldKey) ? store.value(oldKey) : fallback;
    store.setValue(key, value);
    return value;
}

} // namespace

// Fills the members directly and emits nothing, since nobody can be connected yet. The lighting
// reads may write to the store; the other reads through the three helpers leave it as it is.
QmlSettingsService::QmlSettingsService(QObject* parent)
    : QObject(parent)
{
    // The default QSettings takes its place from the application and organisation names set on
    // QCoreApplication, so those must be set before this service is built.
    QSettings store;
    // The fallback applies only when the key is missing. INI files give back text, which QVariant
    // converts: "false" and "0" read as false.
    auto readBool = [&store](const char* key, bool fallback) {
        return store.value(QLatin1String(key), fallback).toBool();
    };
    // Text that is no number converts to 0, not to the fallback. A stored "abc" under "ui/scale"
    // therefore becomes 0 and is then clamped to 90, not 100.
    auto readInt = [&store](const char* key, int fallback) {
        return store.value(QLatin1String(key), fallback).toInt();
    };
    auto readText = [&store](const char* key, const QString& fallback) {
        return store.value(QLatin1String(key), fallback).toString();
    };

    darkMode_ = readBool("ui/darkMode", false);
    language_ = core::Lang::storedLanguage(store);
    // Applied during construction so that widgets created afterwards start with the right locale.
    applyLanguageLocale(language_);
    viewportDarkPlane_ = readBool("ui/viewportDarkPlane", true);
    invertOrbitX_ = readBool("ui/invertOrbitX", false);
    invertOrbitY_ = readBool("ui/invertOrbitY", false);
    invertZoom_ = readBool("ui/invertZoom", false);
    showNavCube_ = readBool("ui/showNavCube", true);
    showCornerAxes_ = readBool("ui/showCornerAxes", false);
    viewportCursor_ = readText("ui/viewportCursor", QStringLiteral("arrow"));
    clinicName_ = readText("report/clinicName", QString());
    clinicLogoPath_ = readText("report/clinicLogoPath", QString());
    // The seven lighting numbers and the two ssao values go through the key migration; the
    // anti-aliasing mode below is read from its "render/" key alone.
    lightIntensity_ = readRenderSetting(store, QStringLiteral("lightIntensity"), 75).toInt();
    fillLightRatio_ = readRenderSetting(store, QStringLiteral("fillLightRatio"), 40).toInt();
    warmth_ = readRenderSetting(store, QStringLiteral("warmth"), 50).toInt();
    ambient_ = readRenderSetting(store, QStringLiteral("ambient"), 30).toInt();
    diffuse_ = readRenderSetting(store, QStringLiteral("diffuse"), 70).toInt();
    specular_ = readRenderSetting(store, QStringLiteral("specular"), 15).toInt();
    specularPower_ = readRenderSetting(store, QStringLiteral("specularPower"), 40).toInt();
    ssaoEnabled_ = readRenderSetting(store, QStringLiteral("ssaoEnabled"), false).toBool();
    ssaoRadius_ = readRenderSetting(store, QStringLiteral("ssaoRadius"), 15).toInt();
    antiAliasing_ = normalizeAntiAliasing(readText("render/antialias", QStringLiteral("fxaa")));
    forceSoftwareRender_ = readBool("ui/forceSoftwareSceneGraph", false);
    {
        // This preference lives in the tutorial store, so it needs a second QSettings, closed
        // again at the end of the block.
        QSettings tutorialStore(QStringLiteral("Fendral"), QStringLiteral("Tutorial"));
        reduceMotion_ = tutorialStore.value(QStringLiteral("ui/reduceMotion"), false).toBool();
    }
    updateCheckOnLaunch_ = readBool("update/checkOnLaunch", true);
    logLevel_ = normalizeLogLevel(readText("log/level", QStringLiteral("warn")));
    accentColor_ = normalizeAccent(readText("ui/accentColor", QStringLiteral("blue")));
    uiDensity_ = normalizeDensity(readText("ui/density", QStringLiteral("comfy")));
    // A value edited by hand in the store meets the same limits as one from the setter: a stored
    // 300 loads as 130. The stored number stays 300 until a setter call changes the held value.
    uiScale_ = clampScale(readInt("ui/scale", 100));
    orbitSensitivity_ = clampSensitivity(readInt("input/orbitSensitivity", 100));
    zoomSensitivity_ = clampSensitivity(readInt("input/zoomSensitivity", 100));
    inputDevice_ = normalizeInputDevice(readText("input/device", QStringLiteral("mouse")));
    showPerfHud_ = readBool("ui/showPerfHud", false);
    clinicianName_ = readText("report/clinicianName", QString());
    anonymisePatient_ = readBool("report/anonymise", false);
    measurementUnit_ = normalizeUnit(readText("app/measurementUnit", QStringLiteral("mm")));
    projectRoot_ = readText("paths/projects", QString());
    autosaveMinutes_ = readInt("data/autosaveMinutes", 0);
    exportFormat_ = normalizeExportFormat(readText("data/exportFormat", QStringLiteral("ply-bin")));
    cacheLimitGb_ = clampCacheLimit(readInt("data/cacheLimitGb", 8));
    offlineMode_ = readBool("sync/offline", false);
}

QString QmlSettingsService::defaultLanguage()
{
    return core::Lang::defaultLanguage();
}

// The shared body of the stored setters. T is deduced from the member, the value and the signal's
// parameter together, so all three must agree on one type. The caller passes an already normalised
// value.
template <typename T>
void QmlSettingsService::update(T& held, const T& value, const char* key, void (QmlSettingsService::*signal)(T),
                                Store store)
{
    if (held == value)
        return;
    // The member changes before the signal goes out, so a slot that reads the getter sees the new
    // value, and a slot that sets the same value again stops at the comparison above.
    held = value;
    {
        // The inner block destroys the QSettings before the signal is emitted; its destructor
        // flushes pending changes, so the write is handed to storage before any slot runs.
        std::unique_ptr<QSettings> handle(store == Store::Tutorial ? openTutorialStore() : new QSettings());
        handle->setValue(QLatin1String(key), value);
    }
    emit(this->*signal)(value);
}

void QmlSettingsService::setDarkMode(bool v)
{
    update(darkMode_, v, "ui/darkMode", &QmlSettingsService::darkModeChanged);
}

// Does not use update, because the locale has to change between the write and the signal.
void QmlSettingsService::setLanguage(const QString& v)
{
    const QString language = core::Lang::normalizeLanguage(v);
    // Compared after normalising, so two spellings that normalise to the held language cause no
    // write and no signal.
    if (language == language_)
        return;
    language_ = language;
    {
        QSettings store;
        store.setValue(QStringLiteral("ui/language"), language);
    }
    // Must come before the signal: slots that format numbers or dates while answering it would
    // otherwise still use the previous locale.
    applyLanguageLocale(language);
    emit languageChanged(language);
}

void QmlSettingsService::setViewportDarkPlane(bool v)
{
    update(viewportDarkPlane_, v, "ui/viewportDarkPlane", &QmlSettingsService::viewportDarkPlaneChanged);
}
void QmlSettingsService::setInvertOrbitX(bool v)
{
    update(invertOrbitX_, v, "ui/invertOrbitX", &QmlSettingsService::invertOrbitXChanged);
}
void QmlSettingsService::setInvertOrbitY(bool v)
{
    update(invertOrbitY_, v, "ui/invertOrbitY", &QmlSettingsService::invertOrbitYChanged);
}
void QmlSettingsService::setInvertZoom(bool v)
{
    update(invertZoom_, v, "ui/invertZoom", &QmlSettingsService::invertZoomChanged);
}
void QmlSettingsService::setShowNavCube(bool v)
{
    update(showNavCube_, v, "ui/showNavCube", &QmlSettingsService::showNavCubeChanged);
}
void QmlSettingsService::setShowCornerAxes(bool v)
{
    update(showCornerAxes_, v, "ui/showCornerAxes", &QmlSettingsService::showCornerAxesChanged);
}
// The normalised text is what gets compared. With "arrow" held, an unknown name also becomes
// "arrow", so nothing is written or announced.
void QmlSettingsService::setViewportCursor(const QString& v)
{
    update(viewportCursor_, normalizeCursor(v), "ui/viewportCursor", &QmlSettingsService::viewportCursorChanged);
}
void QmlSettingsService::setClinicName(const QString& v)
{
    update(clinicName_, v, "report/clinicName", &QmlSettingsService::clinicNameChanged);
}
void QmlSettingsService::setClinicLogoPath(const QString& v)
{
    update(clinicLogoPath_, v, "report/clinicLogoPath", &QmlSettingsService::clinicLogoPathChanged);
}
// Writes the "render/" key that readRenderSetting checks first, so the new value takes precedence
// over an old "RenderSettings/" one at the next start.
void QmlSettingsService::setLightIntensity(int v)
{
    update(lightIntensity_, v, "render/lightIntensity", &QmlSettingsService::lightIntensityChanged);
}
void QmlSettingsService::setFillLightRatio(int v)
{
    update(fillLightRatio_, v, "render/fillLightRatio", &QmlSettingsService::fillLightRatioChanged);
}
void QmlSettingsService::setWarmth(int v)
{
    update(warmth_, v, "render/warmth", &QmlSettingsService::warmthChanged);
}
void QmlSettingsService::setAmbient(int v)
{
    update(ambient_, v, "render/ambient", &QmlSettingsService::ambientChanged);
}
void QmlSettingsService::setDiffuse(int v)
{
    update(diffuse_, v, "render/diffuse", &QmlSettingsService::diffuseChanged);
}
void QmlSettingsService::setSpecular(int v)
{
    update(specular_, v, "render/specular", &QmlSettingsService::specularChanged);
}
void QmlSettingsService::setSpecularPower(int v)
{
    update(specularPower_, v, "render/specularPower", &QmlSettingsService::specularPowerChanged);
}
void QmlSettingsService::setSsaoEnabled(bool v)
{
    update(ssaoEnabled_, v, "render/ssaoEnabled", &QmlSettingsService::ssaoEnabledChanged);
}
void QmlSettingsService::setSsaoRadius(int v)
{
    update(ssaoRadius_, v, "render/ssaoRadius", &QmlSettingsService::ssaoRadiusChanged);
}
void QmlSettingsService::setAntiAliasing(const QString& v)
{
    update(antiAliasing_, normalizeAntiAliasing(v), "render/antialias", &QmlSettingsService::antiAliasingChanged);
}
// The key's name differs from the property's; it has to stay as the constructor reads it.
void QmlSettingsService::setForceSoftwareRender(bool v)
{
    update(forceSoftwareRender_, v, "ui/forceSoftwareSceneGraph", &QmlSettingsService::forceSoftwareRenderChanged);
}
// The one setter that passes Store::Tutorial, matching where the constructor reads the value.
void QmlSettingsService::setReduceMotion(bool v)
{
    update(reduceMotion_, v, "ui/reduceMotion", &QmlSettingsService::reduceMotionChanged, Store::Tutorial);
}
void QmlSettingsService::setUpdateCheckOnLaunch(bool v)
{
    update(updateCheckOnLaunch_, v, "update/checkOnLaunch", &QmlSettingsService::updateCheckOnLaunchChanged);
}
void QmlSettingsService::setLogLevel(const QString& v)
{
    update(logLevel_, normalizeLogLevel(v), "log/level", &QmlSettingsService::logLevelChanged);
}
void QmlSettingsService::setAccentColor(const QString& v)
{
    update(accentColor_, normalizeAccent(v), "ui/accentColor", &QmlSettingsService::accentColorChanged);
}
void QmlSettingsService::setUiDensity(const QString& v)
{
    update(uiDensity_, normalizeDensity(v), "ui/density", &QmlSettingsService::uiDensityChanged);
}
// Leaves uiScaleApplied_ alone: after a change from 100 to 120 the stored choice is 120 while the
// applied scale still reads 100.
void QmlSettingsService::setUiScale(int v)
{
    update(uiScale_, clampScale(v), "ui/scale", &QmlSettingsService::uiScaleChanged);
}
void QmlSettingsService::setOrbitSensitivity(int v)
{
    update(orbitSensitivity_, clampSensitivity(v), "input/orbitSensitivity",
           &QmlSettingsService::orbitSensitivityChanged);
}
void QmlSettingsService::setZoomSensitivity(int v)
{
    update(zoomSensitivity_, clampSensitivity(v), "input/zoomSensitivity", &QmlSettingsService::zoomSensitivityChanged);
}
void QmlSettingsService::setInputDevice(const QString& v)
{
    update(inputDevice_, normalizeInputDevice(v), "input/device", &QmlSettingsService::inputDeviceChanged);
}
void QmlSettingsService::setShowPerfHud(bool v)
{
    update(showPerfHud_, v, "ui/showPerfHud", &QmlSettingsService::showPerfHudChanged);
}
void QmlSettingsService::setClinicianName(const QString& v)
{
    update(clinicianName_, v, "report/clinicianName", &QmlSettingsService::clinicianNameChanged);
}
void QmlSettingsService::setAnonymisePatient(bool v)
{
    update(anonymisePatient_, v, "report/anonymise", &QmlSettingsService::anonymisePatientChanged);
}
void QmlSettingsService::setMeasurementUnit(const QString& v)
{
    update(measurementUnit_, normalizeUnit(v), "app/measurementUnit", &QmlSettingsService::measurementUnitChanged);
}
void QmlSettingsService::setProjectRoot(const QString& v)
{
    update(projectRoot_, v, "paths/projects", &QmlSettingsService::projectRootChanged);
}
// Negative input becomes 0, which is also the value used when the key is missing; there is no
// upper limit.
void QmlSettingsService::setAutosaveMinutes(int v)
{
    update(autosaveMinutes_, std::max(0, v), "data/autosaveMinutes", &QmlSettingsService::autosaveMinutesChanged);
}
void QmlSettingsService::setExportFormat(const QString& v)
{
    update(exportFormat_, normalizeExportFormat(v), "data/exportFormat", &QmlSettingsService::exportFormatChanged);
}
void QmlSettingsService::setCacheLimitGb(int v)
{
    update(cacheLimitGb_, clampCacheLimit(v), "data/cacheLimitGb", &QmlSettingsService::cacheLimitGbChanged);
}
void QmlSettingsService::setOfflineMode(bool v)
{
    update(offlineMode_, v, "sync/offline", &QmlSettingsService::offlineModeChanged);
}

// Has its own comparison because update would write to a store. No clamp applies, as the caller
// reports a fact and not a wish.
void QmlSettingsService::setUiScaleApplied(int v)
{
    if (v == uiScaleApplied_)
        return;
    uiScaleApplied_ = v;
    emit uiScaleAppliedChanged(v);
}

} // namespace fendral::ui
