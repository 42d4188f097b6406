#pragma once

class QQmlEngine;

namespace fendral::ui {

// Registers the QML module "FendralBridge" once per process: the singleton "QmlBridge"
// (QmlBridge::instance(), for the shell page's engine only) and the services it owns,
// "SettingsService", "UpdateService" and "PatientService", which any engine may use.
// "FendralLang" and "FendralTheme" are plain modules under "qrc:/qml_ui".
void registerQmlModules();

// Prepares an engine for the application's QML: the modules, the import path
// "qrc:/qml_ui" and the context properties "translationsData" and "_langBridge".
void installQmlContext(QQmlEngine* engine);

} // namespace fendral::ui
