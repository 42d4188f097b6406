/*
 * Asks a modal question through a QML face and turns the dialog's result into a bool. ask() blocks
 * in exec() until confirm(), cancel() or another way of closing ends it.
 */
#include "ui/components/dialogs/AppConfirmDialog.h"

#include "core/i18n/Lang.h"

#include <QQuickWidget>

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
    // Loaded after the members are set, because the constant properties never announce a change.
    view_ = addQmlFace(QStringLiteral("qrc:/src/ui/components/dialogs/AppConfirmDialog.qml"));

    adjustSize();
    centreOnParentOrScreen();
}

bool AppConfirmDialog::ask(QWidget* parent, const QString& title, const QString& message, const QString& confirmText,
                           const QString& cancelText)
{
    AppConfirmDialog dialog(title, message, confirmText.isEmpty() ? core::Lang::s("yes") : confirmText,
                            cancelText.isEmpty() ? core::Lang::s("no") : cancelText, parent);
    // A press outside the dialog rejects it, so that counts as no, just like cancel().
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
