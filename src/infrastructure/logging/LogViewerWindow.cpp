#include "infrastructure/logging/LogViewerWindow.h"

#include "core/i18n/Lang.h"
#include "infrastructure/logging/ClientLogAdminService.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWidget>
#include <QVBoxLayout>

namespace fendral::diagnostics {

LogViewerWindow::LogViewerWindow(diagnostics::ClientLogAdminService* service, std::function<bool()> accessAllowed,
                                 QObject* languageObject, const QVariantMap& translations, QWidget* parent)
    : QWidget(parent)
    , service_(service)
    , accessAllowed_(std::move(accessAllowed))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(core::Lang::s("lv_window_title"));
    setMinimumSize(960, 600);
    if (service_)
        service_->setParent(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new QQuickWidget(this);
    view_->setResizeMode(QQuickWidget::SizeRootObjectToView);
    view_->engine()->addImportPath(QStringLiteral("qrc:/qml_ui"));
    view_->rootContext()->setContextProperty(QStringLiteral("viewer"), this);
    view_->rootContext()->setContextProperty(QStringLiteral("translationsData"), translations);
    view_->rootContext()->setContextProperty(QStringLiteral("_langBridge"), languageObject);
    view_->setSource(QUrl(QStringLiteral("qrc:/qml_ui/dialogs/logviewer/LogViewerWindow.qml")));
    layout->addWidget(view_);
}

} // namespace fendral::diagnostics
