#include "infrastructure/logging/LogViewerWindow.h"

#include "core/i18n/Lang.h"
#include "infrastructure/logging/ClientLogAdminService.h"
#include "infrastructure/logging/viewer/LogViewerController.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWidget>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

namespace fendral::diagnostics {

LogViewerWindow::LogViewerWindow(diagnostics::ClientLogAdminService* service, std::function<bool()> adminSession,
                                 QObject* languageBridge, const QVariantMap& translations, QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    // An alpha visual: on software OpenGL X servers without a compositor a GL-composited window
    // lying wholly over the program's window is otherwise black on screen. The page is opaque.
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(core::Lang::s("lv_window_title"));
    setMinimumSize(960, 600);
    if (service)
        service->setParent(this);
    controller_ = new viewer::LogViewerController(service, std::move(adminSession), this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new QQuickWidget(this);
    view_->setResizeMode(QQuickWidget::SizeRootObjectToView);
    view_->engine()->addImportPath(QStringLiteral("qrc:/qml_ui"));
    view_->rootContext()->setContextProperty(QStringLiteral("viewer"), controller_);
    view_->rootContext()->setContextProperty(QStringLiteral("translationsData"), translations);
    view_->rootContext()->setContextProperty(QStringLiteral("_langBridge"), languageBridge);
    view_->setSource(QUrl(QStringLiteral("qrc:/qml_ui/dialogs/logviewer/LogViewerWindow.qml")));
    layout->addWidget(view_);

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(placement(screen->availableGeometry()));
    else
        resize(1360, 860);
}

LogViewerWindow::~LogViewerWindow()
{
    delete view_;
    view_ = nullptr;
    controller_->clearAll();
}

QRect LogViewerWindow::placement(const QRect& available)
{
    const int width = std::min(1360, int(std::lround(available.width() * 0.92)));
    const int height = std::min(860, int(std::lround(available.height() * 0.92)));
    QRect rect(0, 0, width, height);
    rect.moveCenter(available.center());
    return rect;
}

void LogViewerWindow::closeEvent(QCloseEvent* event)
{
    controller_->clearAll();
    QWidget::closeEvent(event);
}

} // namespace fendral::diagnostics
