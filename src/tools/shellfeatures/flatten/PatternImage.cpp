/*
 * Turns flat loops in millimetres into a page image at true scale. Loops become polygons, may be
 * smoothed, and are then drawn by renderPatternImage, which derives the page from their common
 * bounds. One factor, pixels per millimetre, converts every length on the page, so the outline and
 * the scale bar cannot drift apart. A footer strip below the lower margin holds the bar and the
 * texts.
 */
#include "tools/shellfeatures/flatten/PatternImage.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <limits>

namespace fendral::tools::shellfeatures {

namespace shellfeatures = geometry::shellfeatures;

namespace {

constexpr double kPatternMmPerInch = 25.4;
constexpr double kPatternFooterMm = 22.0; // below the outline: scale bar and texts

// Needs a non-empty polygon and a positive maxShift, which smoothContours ensures. Neighbours wrap
// around, so point 0 is averaged with the last point and the closing edge is smoothed like the
// others.
QPolygonF patternSmoothOne(const QPolygonF& original, double maxShift)
{
    const int count = static_cast<int>(original.size());
    QPolygonF current = original;
    QPolygonF next(count);
    for (int pass = 0; pass < 8; ++pass) {
        for (int i = 0; i < count; ++i) {
            const QPointF& before = current[(i + count - 1) % count];
            const QPointF& after = current[(i + 1) % count];
            QPointF smoothed = 0.25 * before + 0.5 * current[i] + 0.25 * after;
            const QPointF shift = smoothed - original[i];
            const double distance = std::hypot(shift.x(), shift.y());
            // The shift is measured from the original point and not from the previous pass, so the
            // limit holds for all passes together. With maxShift 0.5, a shift of (0.6, 0.8) has
            // length 1.0 and is cut to (0.3, 0.4).
            if (distance > maxShift)
                smoothed = original[i] + shift * (maxShift / distance);
            next[i] = smoothed;
        }
        // Each pass reads only the values of the pass before, so the result does not depend on
        // where the loop starts.
        std::swap(current, next);
    }
    return current;
}

} // namespace

QPolygonF loopToPolygon(const std::vector<int>& loop, const std::vector<shellfeatures::FlatPoint>& layout)
{
    QPolygonF polygon;
    polygon.reserve(static_cast<qsizetype>(loop.size()));
    for (int v : loop)
        if (v >= 0 && static_cast<std::size_t>(v) < layout.size())
            polygon.append(QPointF(layout[v][0], layout[v][1]));
    return polygon;
}

QRectF polygonsBounds(const QList<QPolygonF>& polygons)
{
    double left = std::numeric_limits<double>::infinity();
    double top = left;
    double right = -left;
    double bottom = -left;
    for (const QPolygonF& polygon : polygons) {
        for (const QPointF& p : polygon) {
            left = std::min(left, p.x());
            right = std::max(right, p.x());
            top = std::min(top, p.y());
            bottom = std::max(bottom, p.y());
        }
    }
    // With no points left is still plus infinity and right minus infinity, so this catches empty
    // input.
    if (left > right)
        return QRectF();
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

QList<QPolygonF> smoothContours(const QList<QPolygonF>& polygons, double maxShiftMm)
{
    QList<QPolygonF> result;
    result.reserve(polygons.size());
    for (const QPolygonF& polygon : polygons)
        result.append(polygon.size() < 8 || maxShiftMm <= 0.0 ? polygon : patternSmoothOne(polygon, maxShiftMm));
    return result;
}

PatternRenderResult renderPatternImage(const QList<QPolygonF>& polygons, const PatternRenderOptions& options)
{
    PatternRenderResult result;
    if (polygons.isEmpty() || polygons.front().size() <= 2) {
        result.error = QStringLiteral("empty");
        return result;
    }
    const QRectF bounds = polygonsBounds(polygons);
    if (bounds.width() <= 0.0 || bounds.height() <= 0.0) {
        result.error = QStringLiteral("degenerate");
        return result;
    }

    const double margin = options.marginMm;
    const double pageWidth = bounds.width() + 2.0 * margin;
    const double pageHeight = bounds.height() + 2.0 * margin + kPatternFooterMm;
    const double k = options.dpi / kPatternMmPerInch;
    // Rounded up so that no part of the page is lost. At 300 DPI k is about 11.81; a 200 x 100 mm
    // outline with 10 mm margins gives a page of 220 x 142 mm, or 2599 x 1678 pixels.
    const double pixelWidth = std::ceil(k * pageWidth);
    const double pixelHeight = std::ceil(k * pageHeight);
    // Written as a negated range test so that NaN, which fails every comparison, is refused too,
    // before the casts to int.
    if (!(pixelWidth >= 1.0 && pixelWidth <= kPatternMaxPixels && pixelHeight >= 1.0 &&
          pixelHeight <= kPatternMaxPixels)) {
        result.error = QStringLiteral("too_large");
        return result;
    }
    QImage image(static_cast<int>(pixelWidth), static_cast<int>(pixelHeight), QImage::Format_RGB32);
    if (image.isNull()) {
        result.error = QStringLiteral("alloc");
        return result;
    }
    image.fill(Qt::white);
    // Programs that honour the recorded resolution print at 1:1; 300 DPI becomes 11811 dots per
    // metre. It is set before the painter opens because the painter sizes point-based fonts from
    // it.
    const int dotsPerMetre = static_cast<int>(std::lround(options.dpi / 0.0254));
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);

    const double left = bounds.left();
    const double top = bounds.bottom(); // largest y: the layout's y points up, the image's down
    QPainterPath outline;
    // Odd-even filling leaves a loop inside the outline unfilled whichever way it winds, so hole
    // loops need no particular direction.
    outline.setFillRule(Qt::OddEvenFill);
    for (const QPolygonF& polygon : polygons) {
        if (polygon.size() <= 2)
            continue;
        QPolygonF pixels;
        pixels.reserve(polygon.size());
        for (const QPointF& p : polygon)
            pixels.append(QPointF((p.x() - left + margin) * k, (top - p.y() + margin) * k));
        outline.addPolygon(pixels);
        // addPolygon leaves the path open; without this the stroke would miss the edge from the
        // last point to the first.
        outline.closeSubpath();
    }
    const QColor ink(17, 17, 17);
    painter.fillPath(outline, QColor(239, 242, 246));
    QPen contourPen(ink, std::max(k * options.lineWidthMm, 1.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(contourPen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);

    painter.setPen(QPen(ink, std::max(0.3 * k, 1.0)));
    const double x0 = margin * k;
    // The bar lies 8 mm below the lower margin, inside the footer. Its ticks point up and its
    // label sits below it.
    const double baseY = (bounds.height() + 2.0 * margin + 8.0) * k;
    const double barLength = options.inchScaleBar ? kPatternMmPerInch * k : 50.0 * k;
    const int steps = options.inchScaleBar ? 4 : 5;
    painter.drawLine(QPointF(x0, baseY), QPointF(x0 + barLength, baseY));
    for (int i = 0; i <= steps; ++i) {
        const double x = x0 + i * barLength / steps;
        const double tick = (i == 0 || i == steps) ? 2.5 * k : 1.5 * k;
        painter.drawLine(QPointF(x, baseY), QPointF(x, baseY - tick));
    }

    QFont font = painter.font();
    // Three millimetres expressed in points, about 8.5, because the painter scales points by the
    // image's resolution.
    font.setPointSizeF(std::max(3.0 * 72.0 * k / options.dpi, 6.0));
    painter.setFont(font);
    painter.setPen(QColor(51, 58, 69));
    const QString scaleText = options.inchScaleBar ? QStringLiteral("1 in") : QStringLiteral("50 mm");
    painter.drawText(QPointF(x0, baseY + 4.5 * k),
                     QStringLiteral("%1  |  %2 DPI  |  1:1").arg(scaleText, QString::number(options.dpi, 'f', 0)));
    if (!options.caption.isEmpty())
        painter.drawText(QPointF(x0 + barLength + 8.0 * k, baseY + k), options.caption);
    // Ended before the image is copied, so that the copy can share the pixels instead of
    // duplicating them.
    painter.end();

    result.image = image;
    return result;
}

} // namespace fendral::tools::shellfeatures
