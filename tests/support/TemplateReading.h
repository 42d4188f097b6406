#pragma once

// Reading a printed cutting template back in tests: the pieces drawn on it, by the pixels of
// their fill, measured at the resolution the image records.

#include <QImage>
#include <QRectF>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace fendral::test {

struct TemplatePiece {
    double areaMm2 = 0.0; // the filled material, openings left out
    QRectF boundsMm; // from the image's top left corner
};

// The pieces of a template, largest first: each edge-connected region of the light fill drawn
// inside the outlines (neither white paper nor dark ink) of at least minAreaMm2. Without a
// recorded resolution nothing is read.
inline std::vector<TemplatePiece> templatePieces(const QImage& picture, double minAreaMm2 = 100.0)
{
    std::vector<TemplatePiece> pieces;
    if (picture.isNull() || picture.dotsPerMeterX() <= 0)
        return pieces;
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const double mmPerPixel = 1000.0 / image.dotsPerMeterX();
    const int w = image.width();
    const int h = image.height();
    const auto isFill = [&image](int x, int y) {
        const QRgb c = reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
        const int r = qRed(c);
        const int g = qGreen(c);
        const int b = qBlue(c);
        // The fill is a pale blue grey; paper is white, ink near black.
        return b - r >= 4 && r > 200 && g > 200 && b > 200;
    };
    std::vector<std::uint8_t> seen(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    std::vector<int> stack;
    for (int y0 = 0; y0 < h; ++y0) {
        for (int x0 = 0; x0 < w; ++x0) {
            const std::size_t start = static_cast<std::size_t>(y0) * w + x0;
            if (seen[start] || !isFill(x0, y0))
                continue;
            seen[start] = 1;
            stack.assign(1, static_cast<int>(start));
            long long count = 0;
            int left = x0, right = x0, top = y0, bottom = y0;
            while (!stack.empty()) {
                const int at = stack.back();
                stack.pop_back();
                const int x = at % w;
                const int y = at / w;
                ++count;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                const int next[4][2] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
                for (const auto& n : next) {
                    if (n[0] < 0 || n[1] < 0 || n[0] >= w || n[1] >= h)
                        continue;
                    const std::size_t id = static_cast<std::size_t>(n[1]) * w + n[0];
                    if (!seen[id] && isFill(n[0], n[1])) {
                        seen[id] = 1;
                        stack.push_back(static_cast<int>(id));
                    }
                }
            }
            TemplatePiece piece;
            piece.areaMm2 = static_cast<double>(count) * mmPerPixel * mmPerPixel;
            piece.boundsMm = QRectF(left * mmPerPixel, top * mmPerPixel, (right - left + 1) * mmPerPixel,
                                    (bottom - top + 1) * mmPerPixel);
            if (piece.areaMm2 >= minAreaMm2)
                pieces.push_back(piece);
        }
    }
    std::sort(pieces.begin(), pieces.end(),
              [](const TemplatePiece& a, const TemplatePiece& b) { return a.areaMm2 > b.areaMm2; });
    return pieces;
}

} // namespace fendral::test
