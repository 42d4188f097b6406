/*
 * Shows one picture in a modal QML dialog laid over the parent's top-level window. The constructor
 * gives the scene an image provider registered as "preview", then sizes the dialog; doClose ends
 * it as rejected.
 */
#include "ui/components/dialogs/CranialPhotoPreviewDialog.h"

#include <QGuiApplication>
#include <QQuickWidget>
#include <QScreen>

namespace fendral::ui {

PreviewImageProvider::PreviewImageProvider(const QImage& image)
    : QQuickImageProvider(QQuickImageProvider::Image)
    , image_(image)
{ }

QImage PreviewImageProvider::requestImage(const QString& /*id*/, QSize* /*size*/, const QSize& /*requestedSize*/)
{
    return image_.copy();
}

CranialPhotoPreviewDialog::CranialPhotoPreviewDialog(const QImage& image, const QString& title, QWidget* parent)
    : AppDialog(parent)
    , title_(title)
{
    setModal(true);
    QmlFaceExtras extras;
    extras.imageProviderId = QStringLiteral("preview");
    // copy() is a deep copy, so the provider shares no pixel data with the caller's image.
    extras.imageProvider = new PreviewImageProvider(image.copy());
    extras.translationTable = false;
    view_ = addQmlFace(QStringLiteral("qrc:/src/ui/components/dialogs/CranialPhotoPreviewDialog.qml"),
                       QQuickWidget::SizeRootObjectToView, extras);
    // The scene takes the keys as the dialog opens, so Escape reaches it.
    view_->setFocus();
    coverParentWindow();
}

void CranialPhotoPreviewDialog::coverParentWindow()
{
    // window() climbs to the top-level window, so a nested widget passed as parent still has its
    // whole window covered. Without a parent the primary screen's available area is used.
    if (QWidget* owner = parentWidget()) {
        setGeometry(owner->window()->geometry());
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        setGeometry(screen->availableGeometry());
    }
}

void CranialPhotoPreviewDialog::doClose()
{
    reject();
}

} // namespace fendral::ui
