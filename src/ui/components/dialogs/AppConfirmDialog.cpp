#include "ui/components/dialogs/AppConfirmDialog.h"

#include "core/i18n/Lang.h"
#include "ui/QmlBridge.h"
#include "ui/QmlModules.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWidget>
#include <QVBoxLayout>

namespace fendral::ui {

AppConfirmDialog::AppConfirmDialog(const QString& title, const QString& message, const QString& confirmText,
                                   const QString& cancelText, QWidget* parent)
    : AppDialog(parent)
    , title_(title)
    , message_(message)
    , confirmText_(confirmText)
    , cancelText_(cancelText)
{
    setModal(true);
    fendral::ui::registerQmlModules();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new QQuickWidget(this);
    view_->setResizeMode(QQuickWidget::SizeRootObjectToView);
    view_->setClearColor(Qt::transparent);
    view_->engine()->addImportPath(QStringLiteral("qrc:/qml_ui"));
    view_->rootContext()->setContextProperty(QStringLiteral("backend"), this);
    view_->rootContext()->setContextProperty(QStringLiteral("_langBridge"), QmlBridge::instance());
    view_->setSource(QUrl(QStringLiteral("qrc:/src/ui/components/dialogs/AppConfirmDialog.qml")));
    layout->addWidget(view_);

    adjustSize();
    centreOnParentOrScreen();
}

bool AppConfirmDialog::ask(QWidget* parent, const QString& title, const QString& message, const QString& confirmText,
                           const QString& cancelText)
{
    AppConfirmDialog dialog(title, message, confirmText.isEmpty() ? core::Lang::s("yes") : confirmText,
                            cancelText.isEmpty() ? core::Lang::s("no") : cancelText, parent);
    return dialog.exec() == QDialog::Accepted;
}

void AppConfirmDialog::confirm()
{
    accept();
}

void AppConfirmDialog::cancel()
{
    reject();
}

} // namespace fendral::ui
