#pragma once

#include <QDialog>
#include <QPointer>
#include <QQuickWidget>
#include <QString>

class QQuickImageProvider;

namespace fendral::ui {

// What a dialog's QML scene gets besides "backend" and "_langBridge".
struct QmlFaceExtras {
    // Registered with the scene's engine, which takes ownership, before the scene loads.
    QString imageProviderId;
    QQuickImageProvider* imageProvider = nullptr;
    // The merged translation table as "translationsData".
    bool translationTable = true;
};

// Base of the small dialogs whose face is a QML scene: frameless, translucent, painted
// through the style so style sheets apply, and rejected (queued) when the user presses a
// mouse button outside it. Watches the whole application's events while it exists.
// GUI thread only.
class AppDialog : public QDialog {
    Q_OBJECT
public:
    explicit AppDialog(QWidget* parent = nullptr);
    ~AppDialog() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    // Subclasses answer false while they must stay open (an upload running, say).
    virtual bool closesOnOutsideClick() const;

protected:
    void paintEvent(QPaintEvent* event) override;

    // Centres the dialog on the parent's top-level window, else on the primary screen.
    void centreOnParentOrScreen();

    // Fills the dialog with a transparent QML view of `source` (a "qrc:" URL), sized by
    // `mode`; the scene sees the dialog as "backend", the translation table as
    // "translationsData" and the QML bridge as "_langBridge", and imports the screens'
    // modules. The view goes before the dialog, so the scene never sees "backend" vanish.
    QQuickWidget* addQmlFace(const QString& source, QQuickWidget::ResizeMode mode = QQuickWidget::SizeRootObjectToView,
                             const QmlFaceExtras& extras = {});

private:
    QPointer<QQuickWidget> face_;
};

} // namespace fendral::ui
