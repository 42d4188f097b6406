/*
 * Draws a head contour over its own left-right mirror image, once as SVG through contourFigureSvg
 * and once as a painted 900 by 900 image. Both take a finished MirrorAsymmetry and mark its
 * direction, measured from the midline point at the contour's mean y. The two markers differ: the
 * SVG one lies on the contour, the painted one at a fixed share of the figure's size.
 */
#include "core/units/MeasurementFormat.h"
#include "reports/cranial/ContourFigures.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace fendral::reports::cranialreport::internal {
namespace {

Contour2 mirroredContour(const Contour2& contour)
{
    Contour2 mirrored;
    mirrored.reserve(contour.size());
    for (const QPointF& p : contour)
        mirrored.emplace_back(-p.x(), p.y());
    return mirrored;
}

// Must give the same ray origin as mirrorAsymmetry, or the stored angle would point to another
// spot on the contour. An empty contour gives 0 instead of a division by zero.
double meanY(const Contour2& contour)
{
    double sum = 0.0;
    for (const QPointF& p : contour)
        sum += p.y();
    return contour.empty() ? 0.0 : sum / static_cast<double>(contour.size());
}

QFont figureFont(int pointSize, int weight)
{
    QFont font(QStringLiteral("Sans Serif"));
    font.setPointSize(pointSize);
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

// Leaves its pen and font set on the painter, so whatever is drawn next has to set its own.
void drawText(QPainter& painter, const QRect& box, int flags, const QColor& colour, const QFont& font,
              const QString& text)
{
    painter.setPen(colour);
    painter.setFont(font);
    painter.drawText(box, flags, text);
}

} // namespace

QString mirrorContourSvg(const Contour2& contour, const MirrorAsymmetry& asymmetry, Lang lang)
{
    ContourFigure figure;
    figure.lines.append({mirroredContour(contour), QStringLiteral("#94a3b8"), 1.6, true, false});
    figure.lines.append({contour, QStringLiteral("#0f766e"), 2.4, false, false});
    figure.symmetricX = true;
    figure.midline = true;
    figure.sizePx = 300;
    if (asymmetry.valid && contour.size() > 2) {
        const double y0 = meanY(contour);
        const double dx = std::cos(asymmetry.angle), dy = std::sin(asymmetry.angle);
        // The result stores the angle but not the distance, so the ray is cast again. An angle of
        // 210 degrees and t = 80 put the marker at x = -69.3 and 40 below y0; without a hit there
        // is no marker.
        const double t = rayContourDistance(contour, QPointF(0.0, y0), dx, dy);
        if (t > 0.0) {
            figure.showMarker = true;
            figure.markerX = t * dx;
            figure.markerY = y0 + t * dy;
        }
    }
    return contourFigureSvg(figure, lang);
}

QImage mirrorFigureImage(const Contour2& contour, const MirrorAsymmetry& asymmetry, Lang lang)
{
    QImage image(900, 900, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0xff, 0xff, 0xff));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0xee, 0xf2, 0xf7), 1));
    for (int v = 30; v <= 870; v += 30) {
        painter.drawLine(v, 0, v, 900);
        painter.drawLine(0, v, 900, v);
    }
    const int leftMiddle = Qt::AlignLeft | Qt::AlignVCenter;
    drawText(painter, QRect(30, 12, 840, 40), leftMiddle, QColor(0x0f, 0x17, 0x2a), figureFont(19, 700),
             reportText(lang, "crg_symmetry_mirror"));
    const QColor muted(0x94, 0xa3, 0xb8);
    drawText(painter, QRect(16, 58, 36, 24), leftMiddle, muted, figureFont(15, 700), QStringLiteral("L"));
    drawText(painter, QRect(852, 58, 36, 24), Qt::AlignRight | Qt::AlignVCenter, muted, figureFont(15, 700),
             QStringLiteral("R"));
    // The same minimum as in mirrorAsymmetry; it also guarantees that front() below has a point to
    // return.
    if (contour.size() < 8) {
        drawText(painter, QRect(40, 120, 820, 700), Qt::AlignCenter, QColor(0x64, 0x74, 0x8b), figureFont(15, 700),
                 reportText(lang, "crg_contour_could_not_be_generated"));
        return image;
    }
    double minX = contour.front().x(), maxX = minX, minY = contour.front().y(), maxY = minY;
    for (const QPointF& p : contour) {
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    // Twice the larger reach from the midline, so that the mirror image fits too: x from -70 to 78
    // gives 156, not 148. The lower limit of 1 keeps the scale finite for a degenerate contour.
    const double width = std::max(2.0 * std::max(std::abs(minX), std::abs(maxX)), 1.0);
    const double height = std::max(maxY - minY, 1.0);
    // One scale for both axes keeps the head's proportions. A width of 156 and a height of 190
    // give min(3.84, 5.15) * 0.92, about 3.53 pixels per unit, so the contour is some 672 pixels
    // high and stays between title and captions.
    const double scale = std::min(730.0 / height, 804.0 / width) * 0.92;
    const double midY = (minY + maxY) / 2.0;
    // Image y grows downwards, so y is negated to put the front at the top; the midline x = 0
    // lands at pixel 449.
    auto map = [&](double x, double y) { return QPointF(449.0 + x * scale, 452.0 - (y - midY) * scale); };
    auto closedPath = [&](const Contour2& points) {
        QPainterPath path;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const QPointF p = map(points[i].x(), points[i].y());
            i == 0 ? path.moveTo(p) : path.lineTo(p);
        }
        path.closeSubpath();
        return path;
    };
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0xcb, 0xd5, 0xe1), 2, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawLine(map(0.0, minY - 5.0), map(0.0, maxY + 5.0));
    painter.setPen(QPen(muted, 3.5, Qt::DashLine, Qt::RoundCap, Qt::RoundJoin));
    // Drawn before the actual contour, which therefore covers it where the two coincide.
    painter.drawPath(closedPath(mirroredContour(contour)));
    painter.setPen(QPen(QColor(0x0f, 0x76, 0x6e), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(closedPath(contour));
    const QColor red(0xdc, 0x26, 0x26);
    if (asymmetry.valid) {
        // Shows the direction only: with the extents 156 and 190 the dot sits 65.5 units from the
        // centre, whatever the contour's distance there. A valid result below
        // kSmallestFlatteningMm still gets its dot and caption, with sideName supplying the text
        // for no side.
        const double r = std::min(width, height) * 0.42;
        painter.setPen(Qt::NoPen);
        painter.setBrush(red);
        painter.drawEllipse(map(r * std::cos(asymmetry.angle), meanY(contour) + r * std::sin(asymmetry.angle)), 10.0,
                            10.0);
        painter.setBrush(Qt::NoBrush);
        drawText(painter, QRect(28, 826, 844, 30), leftMiddle, red, figureFont(16, 700),
                 reportText(lang, "crg_max_mirror_difference_1_mm_flattening")
                     .arg(core::measure::formatLength(asymmetry.maxDiffMm, 1), sideName(asymmetry, lang)));
    }
    drawText(painter, QRect(28, 856, 844, 30), leftMiddle, QColor(0x47, 0x55, 0x69), figureFont(13, 400),
             reportText(lang, "crg_actual_contour_leftright_mirror_front_is"));
    return image;
}

} // namespace fendral::reports::cranialreport::internal
