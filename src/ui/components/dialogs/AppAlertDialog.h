#pragma once

#include "ui/components/dialogs/AppDialog.h"

#include <QString>

class QQuickWidget;

namespace fendral::ui {

// The application's message box: title, message, kind ("info", "warning", "error") and one
// OK button, with a QML face. GUI thread only.
class AppAlertDialog : public AppDialog {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString message READ message CONSTANT)
    Q_PROPERTY(QString type READ type CONSTANT)
public:
    AppAlertDialog(const QString& title, const QString& message, const QString& type, QWidget* parent = nullptr);

    // kind 0 information, 2 error, anything else warning; runs modally.
    static void showAlert(QWidget* parent, const QString& title, const QString& message, int kind);
    static QString typeForKind(int kind);

    QString title() const { return title_; }
    QString message() const { return message_; }
    QString type() const { return type_; }

    Q_INVOKABLE void requestClose();

    QQuickWidget* view() const { return view_; }

private:
    QString title_;
    QString message_;
    QString type_;
    QQuickWidget* view_ = nullptr;
};

} // namespace fendral::ui
