#include "ui/components/dialogs/AppAlertDialog.h"

#include "ui/QmlBridge.h"
#include "ui/QmlModules.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWidget>
#include <QVBoxLayout>

namespace fendral::ui {

AppAlertDialog::AppAlertDialog(const QString& title, const QString& message, const QString& type, QWidget* parent)
    : AppDialog(parent)
    , title_(title)
    , message_(message)
    , type_(type)
{
    setModal(true);
    fendral::ui::registerQmlModules();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new QQuickWidget(this);
    view_->setResizeMode(QQuickWidget::SizeRootObjectToView);
    view_->setClearColor(Qt::transparent);
    view_->engine()->addImportPath(QStringLiteral("qrc:/qml_ui"));
    QmlBridge* bridge = QmlBridge::instance();
    view_->rootContext()->setContextProperty(QStringLiteral("backend"), this);
    view_->rootContext()->setContextProperty(QStringLiteral("translationsData"), bridge->translations());
    view_->rootContext()->setContextProperty(QStringLiteral("_langBridge"), bridge);
    view_->setSource(QUrl(QStringLiteral("qrc:/src/ui/components/dialogs/AppAlertDialog.qml")));
    layout->addWidget(view_);

    adjustSize();
    centreOnParentOrScreen();
}

QString AppAlertDialog::typeForKind(int kind)
{
    switch (kind) {
    case 0:
        return QStringLiteral("info");
    case 2:
        return QStringLiteral("error");
    default:
        return QStringLiteral("warning");
    }
}

void AppAlertDialog::showAlert(QWidget* parent, const QString& title, const QString& message, int kind)
{
    AppAlertDialog dialog(title, message, typeForKind(kind), parent);
    dialog.exec();
}

void AppAlertDialog::requestClose()
{
    accept();
}

} // namespace fendral::ui
