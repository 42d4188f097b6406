#pragma once

#include <QImage>

namespace fendral::ui {

// The image cut to the bounding box of its pixels with a red, green or blue component below
// `threshold`, widened by `margin` pixels on every side within the image, as 32-bit RGB. A
// null image, or one without such a pixel, comes back unchanged.
QImage trimImageBorder(const QImage& image, int threshold, int margin);

} // namespace fendral::ui
