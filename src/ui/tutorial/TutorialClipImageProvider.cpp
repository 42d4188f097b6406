/*
 * Cuts single frames out of a clip's sprite sheet. requestImage splits the id into frame size,
 * index and path, keeps the last decoded sheet under a mutex, and lets frameRect find the frame; a
 * malformed id or a frame outside the sheet gives a null image.
 */
#include "ui/tutorial/TutorialClipImageProvider.h"

#include <QMutexLocker>
#include <QUrl>

namespace fendral::tutorial {

TutorialClipImageProvider::TutorialClipImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{ }

TutorialClipImageProvider::~TutorialClipImageProvider() = default;

QRect TutorialClipImageProvider::frameRect(const QSize& sheet, int frameWidth, int frameHeight, int index)
{
    // The width check keeps columns at 1 or more, so the divisions below never divide by zero; a
    // sheet that failed to load has width 0 and stops here too.
    if (frameWidth <= 0 || frameHeight <= 0 || sheet.width() < frameWidth || index < 0)
        return {};
    const int columns = sheet.width() / frameWidth;
    // Frames run left to right, then down: in a 400x200 sheet of 100x100 frames, index 5 is column
    // 1, row 1, so it starts at (100, 100).
    const QRect frame((index % columns) * frameWidth, (index / columns) * frameHeight, frameWidth, frameHeight);
    return QRect(QPoint(0, 0), sheet).contains(frame) ? frame : QRect();
}

QImage TutorialClipImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    const qsizetype first = id.indexOf(QLatin1Char('/'));
    const qsizetype second = first >= 0 ? id.indexOf(QLatin1Char('/'), first + 1) : -1;
    if (first < 0 || second < 0)
        return {};
    const QStringList dimensions = id.left(first).split(QLatin1Char('x'), Qt::KeepEmptyParts);
    if (dimensions.size() != 2)
        return {};
    const int frameWidth = dimensions[0].toInt();
    const int frameHeight = dimensions[1].toInt();
    bool indexValid = false;
    const int index = id.mid(first + 1, second - first - 1).toInt(&indexValid);
    const QString path = QUrl::fromPercentEncoding(id.mid(second + 1).toUtf8());

    QMutexLocker lock(&mutex_);
    if (path != sheetPath_) {
        sheetPath_ = path;
        sheet_ = QImage(path).convertToFormat(QImage::Format_RGB888);
    }
    // An unreadable index becomes -1, which frameRect rejects; the 0 that toInt returns on failure
    // would show the first frame instead.
    const QRect frame = frameRect(sheet_.size(), frameWidth, frameHeight, indexValid ? index : -1);
    if (frame.isEmpty())
        return {};
    QImage image = sheet_.copy(frame);
    if (requestedSize.isValid() && requestedSize != image.size())
        image = image.scaled(requestedSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (size)
        *size = image.size();
    return image;
}

} // namespace fendral::tutorial
