#pragma once

#include "ui/components/dialogs/AppDialog.h"

#include <QImage>
#include <QQuickImageProvider>
#include <QString>

class QQuickWidget;

namespace fendral::ui {

// Serves one picture to a QML scene, whatever address or size is asked for. The scene's
// engine owns it. Thread-safe: the picture is fixed at construction.
class PreviewImageProvider : public QQuickImageProvider {
public:
    explicit PreviewImageProvider(const QImage& image);

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

private:
    const QImage image_;
};

// A head photo shown large over the dimmed window: the photo under its title in a card, the
// card centred on a backdrop that covers the parent's top-level window. A click on the
// backdrop, the close button, Escape or a press outside closes it (rejected). The dialog
// keeps its own copy of the photo. GUI thread only.
class CranialPhotoPreviewDialog : public AppDialog {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
public:
    CranialPhotoPreviewDialog(const QImage& image, const QString& title, QWidget* parent = nullptr);

    QString title() const { return title_; }

    Q_INVOKABLE void doClose();

    QQuickWidget* view() const { return view_; }

private:
    void coverParentWindow();

    QString title_;
    QQuickWidget* view_ = nullptr;
};

} // namespace fendral::ui
