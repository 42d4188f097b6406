#include "ui/QmlIntroWindow.h"

#include "core/i18n/Lang.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>

namespace fendral::ui {

namespace {

constexpr int kIntroWidth = 960;
constexpr int kIntroHeight = 600;

} // namespace

QmlIntroWindow::QmlIntroWindow(QObject* parent)
    : QObject(parent)
{ }

QmlIntroWindow::~QmlIntroWindow()
{
    if (view_)
        view_->deleteLater();
}

void QmlIntroWindow::exec()
{
    if (view_)
        view_->deleteLater();
    view_ = new QQuickView();
    view_->setResizeMode(QQuickView::SizeRootObjectToView);
    view_->setFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    view_->setColor(Qt::transparent);
    view_->engine()->addImportPath(QStringLiteral("qrc:/qml_ui"));
    view_->rootContext()->setContextProperty(QStringLiteral("introTagline"), core::Lang::s("intro_tagline"));
    view_->setSource(QUrl(QStringLiteral("qrc:/qml_ui/windows/IntroScreen.qml")));
    if (view_->status() == QQuickView::Error)
        return;

    view_->resize(kIntroWidth, kIntroHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        view_->setPosition((area.width() - kIntroWidth) / 2, (area.height() - kIntroHeight) / 2);
    }
    QQuickItem* root = view_->rootObject();
    if (!root)
        return;
    connect(root, SIGNAL(introFinished()), this, SLOT(onIntroFinished()));

    view_->show();
    loop_ = new QEventLoop(this);
    loop_->exec();

    view_->close();
    view_->deleteLater();
    view_ = nullptr;
    loop_->deleteLater();
    loop_ = nullptr;
}

void QmlIntroWindow::onIntroFinished()
{
    if (loop_ && loop_->isRunning())
        loop_->quit();
}

} // namespace fendral::ui
