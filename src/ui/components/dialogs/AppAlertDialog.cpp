/*
 * Shows a modal message whose texts the QML face reads through properties of the dialog.
 */
#include "ui/components/dialogs/AppAlertDialog.h"

#include <QQuickWidget>

namespace fendral::ui {

AppAlertDialog::AppAlertDialog(const QString& title, const QString& message, const QString& type, QWidget* parent)
    : AppDialog(parent)
    , title_(title)
    , message_(message)
    , type_(type)
{
    setModal(true);
    // The texts are constant properties without change signals, so they are set before the scene
    // loads.
    view_ = addQmlFace(QStringLiteral("qrc:/src/ui/components/dialogs/AppAlertDialog.qml"));

    adjustSize();
    // Centring uses the dialog's current size, so it follows adjustSize().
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
    // exec() blocks until the dialog closes, so it can live on the stack.
    AppAlertDialog dialog(title, message, typeForKind(kind), parent);
    dialog.exec();
}

void AppAlertDialog::requestClose()
{
    accept();
}

} // namespace fendral::ui
