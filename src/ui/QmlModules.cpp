#include "ui/QmlModules.h"

#include "services/QmlUpdateService.h"
#include "ui/QmlBridge.h"
#include "ui/QmlPatientRegistry.h"
#include "ui/QmlPatientService.h"
#include "ui/QmlSettingsService.h"

#include <QJSEngine>
#include <QQmlContext>
#include <QQmlEngine>

#include <mutex>

namespace fendral::ui {

namespace {

// A singleton type rather than a registered instance: every engine of the program (shell,
// intro, dialogs, view chrome) asks for the same service, and a registered instance may be
// handed to one engine only. The engines never own the service.
template <typename Service> void registerServiceSingleton(const char* name, Service* (QmlBridge::*service)() const)
{
    qmlRegisterSingletonType<Service>("FendralBridge", 1, 0, name, [service](QQmlEngine*, QJSEngine*) -> QObject* {
        Service* object = (QmlBridge::instance()->*service)();
        QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
        return object;
    });
}

} // namespace

void registerQmlModules()
{
    static std::once_flag once;
    std::call_once(once, []() {
        qmlRegisterSingletonInstance("FendralBridge", 1, 0, "QmlBridge", QmlBridge::instance());
        registerServiceSingleton("SettingsService", &QmlBridge::settingsService);
        registerServiceSingleton("UpdateService", &QmlBridge::updateService);
        registerServiceSingleton("PatientService", &QmlBridge::patientService);
        // The shell and the workspace's bars show the same current patient, each from its own engine.
        qmlRegisterSingletonType<QmlPatientRegistry>(
            "FendralBridge", 1, 0, "PatientRegistry", [](QQmlEngine*, QJSEngine*) -> QObject* {
                QmlPatientRegistry* registry = QmlPatientRegistry::instance();
                QJSEngine::setObjectOwnership(registry, QJSEngine::CppOwnership);
                return registry;
            });
    });
}

void installQmlContext(QQmlEngine* engine)
{
    if (!engine)
        return;
    registerQmlModules();
    engine->addImportPath(QStringLiteral("qrc:/qml_ui"));
    QmlBridge* bridge = QmlBridge::instance();
    engine->rootContext()->setContextProperty(QStringLiteral("translationsData"), bridge->translations());
    engine->rootContext()->setContextProperty(QStringLiteral("_langBridge"), bridge);
}

} // namespace fendral::ui
