#include "ui/QmlIntroWindow.h"

#include "core/i18n/Lang.h"
#include "ui/QmlModules.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>

namespace fendral::ui {

QmlIntroWindow::QmlIntroWindow(QObject* parent)
    : QObject(parent)
{ }

void QmlIntroWindow::exec()
{
    QQuickView view;
    view.setFlags(Qt::Window | Qt::FramelessWindowHint);
    view.resize(960, 600);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    fendral::ui::installQmlContext(view.engine());
    view.rootContext()->setContextProperty(QStringLiteral("introTagline"), core::Lang::s("intro_tagline"));
    view.setSource(QUrl(QStringLiteral("qrc:/qml_ui/windows/IntroScreen.qml")));
    QQuickItem* root = view.rootObject();
    if (view.status() == QQuickView::Error || !root)
        return;
    if (root->metaObject()->indexOfSignal("introFinished()") < 0)
        return;

    if (QScreen* screen = QGuiApplication::primaryScreen())
        view.setPosition(screen->availableGeometry().center() - QPoint(view.width() / 2, view.height() / 2));

    QEventLoop loop;
    QObject::connect(root, SIGNAL(introFinished()), &loop, SLOT(quit()));
    view.show();
    loop.exec();
}

} // namespace fendral::ui
