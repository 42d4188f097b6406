#pragma once

#include <QImage>
#include <QMutex>
#include <QQuickImageProvider>
#include <QString>

namespace fendral::tutorial {

// Serves one frame of a clip's sprite sheet to QML as "image://tutorialclip/<W>x<H>/<frame>/
// <percent-encoded sheet path>". The sheet is decoded once per path; each request copies one
// frame. Called from the QML engine's image thread.
class TutorialClipImageProvider : public QQuickImageProvider {
public:
    TutorialClipImageProvider();
    ~TutorialClipImageProvider() override;

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

    // The frame's rectangle in a sheet of that size; empty when the frame is not wholly inside.
    static QRect frameRect(const QSize& sheet, int frameWidth, int frameHeight, int index);

private:
    QMutex mutex_;
    QString sheetPath_;
    QImage sheet_;
};

} // namespace fendral::tutorial
