#include "ui/QmlModules.h"

#include "ui/QmlBridge.h"

#include <QQmlContext>
#include <QQmlEngine>

#include <mutex>

namespace fendral::ui {

void registerQmlModules()
{
    static std::once_flag once;
    std::call_once(once, []() {
        qmlRegisterSingletonInstance("FendralBridge", 1, 0, "QmlBridge", QmlBridge::instance());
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

}  // namespace fendral::ui
