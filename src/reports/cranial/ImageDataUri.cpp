/*
 * Encodes an image as a base64 JPEG data URI, which HTML can embed without a separate file; a null
 * image or a failed encoding gives an empty string.
 */
#include "reports/cranial/ContourFigures.h"

#include <QBuffer>
#include <QPainter>

namespace fendral::reports::cranialreport::internal {

QString jpegDataUri(const QImage& image, int quality)
{
    if (image.isNull())
        return {};
    QImage opaque = image;
    // JPEG has no alpha channel, so transparency is flattened onto white; the painter ends with
    // this block, before the image is saved.
    if (image.hasAlphaChannel()) {
        opaque = QImage(image.size(), QImage::Format_RGB32);
        opaque.fill(Qt::white);
        QPainter painter(&opaque);
        painter.drawImage(0, 0, image);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!opaque.save(&buffer, "JPEG", quality))
        return {};
    return QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(bytes.toBase64());
}

} // namespace fendral::reports::cranialreport::internal
