/*
 * Finds the bounding box of every pixel with a colour channel below the threshold, then copies
 * that box plus a margin.
 */
#include "ui/ImageBorder.h"

#include <algorithm>

namespace fendral::ui {

QImage trimImageBorder(const QImage& image, int threshold, int margin)
{
    if (image.isNull())
        return image;
    // The conversion gives each pixel the 32-bit layout that the QRgb cast of the scan lines
    // relies on.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    if (rgb.height() == 0)
        return image;
    // The bounds start inside out, so the first matching pixel sets all four, and right stays -1
    // if none matches.
    int left = rgb.width();
    int right = -1;
    int top = rgb.height();
    int bottom = -1;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb pixel = line[x];
            if (qRed(pixel) < threshold || qGreen(pixel) < threshold || qBlue(pixel) < threshold) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0)
        return image;
    const int x0 = std::max(left - margin, 0);
    const int y0 = std::max(top - margin, 0);
    const int x1 = std::min(right + margin, rgb.width() - 1);
    const int y1 = std::min(bottom + margin, rgb.height() - 1);
    // Both corners are inclusive, hence the + 1: columns 0 to 9 are 10 wide.
    return rgb.copy(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

} // namespace fendral::ui
