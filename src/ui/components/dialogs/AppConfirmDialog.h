#pragma once

#include "ui/components/dialogs/AppDialog.h"

#include <QString>

class QQuickWidget;

namespace fendral::ui {

// The application's one modal yes/no question, with a QML face. GUI thread only.
class AppConfirmDialog : public AppDialog {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString message READ message CONSTANT)
    Q_PROPERTY(QString confirmText READ confirmText CONSTANT)
    Q_PROPERTY(QString cancelText READ cancelText CONSTANT)
public:
    AppConfirmDialog(const QString& title, const QString& message, const QString& confirmText,
                     const QString& cancelText, QWidget* parent = nullptr);

    // Runs the question modally; true only when the user confirmed. Empty button texts
    // become the language's Yes and No.
    static bool ask(QWidget* parent, const QString& title, const QString& message,
                    const QString& confirmText = QString(), const QString& cancelText = QString());

    QString title() const { return title_; }
    QString message() const { return message_; }
    QString confirmText() const { return confirmText_; }
    QString cancelText() const { return cancelText_; }

    Q_INVOKABLE void confirm();
    Q_INVOKABLE void cancel();

    QQuickWidget* view() const { return view_; }

private:
    QString title_;
    QString message_;
    QString confirmText_;
    QString cancelText_;
    QQuickWidget* view_ = nullptr;
};

} // namespace fendral::ui
