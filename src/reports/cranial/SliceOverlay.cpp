/*
 * Draws head contours over each other as one SVG string: grid, side labels and frame first, then
 * the contours on top, since SVG paints in document order. One pass over the points finds their
 * common bounds, a second draws the contours with one shared scale and centre, so their sizes and
 * offsets stay comparable. Contours with fewer than three points are left out of both passes.
 */
#include "reports/cranial/ContourFigures.h"
#include "reports/cranial/SvgFragments.h"

#include <algorithm>
#include <limits>

namespace fendral::reports::cranialreport::internal {

QString sliceOverlaySvg(const QList<SliceOverlayContour>& contours, Lang lang)
{
    QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 460 460\">"
                                 "<rect x=\"0\" y=\"0\" width=\"460\" height=\"460\" fill=\"#ffffff\"/>");
    for (int x = 40; x <= 420; x += 38) {
        // The first arg fills both %1 places with x; the pair that follows fills %2 and %3.
        svg += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%1\" y2=\"%3\" stroke=\"#eef2f7\" stroke-width=\"1\"/>")
                   .arg(x)
                   .arg(svgNum(426.0), svgNum(30.0));
    }
    for (int y = 30; y <= 426; y += 36) {
        svg += QStringLiteral("<line x1=\"%2\" y1=\"%1\" x2=\"%3\" y2=\"%1\" stroke=\"#eef2f7\" stroke-width=\"1\"/>")
                   .arg(y)
                   .arg(svgNum(420.0), svgNum(40.0));
    }
    svg += svgMutedLabel(230, 18, QStringLiteral("middle"), reportText(lang, "csr_front"));
    svg += svgMutedLabel(230, 452, QStringLiteral("middle"), reportText(lang, "csr_back"));
    svg += svgMutedLabel(4, 232, QStringLiteral("start"), reportText(lang, "crg_left"));
    svg += svgMutedLabel(456, 232, QStringLiteral("end"), reportText(lang, "crg_right"));
    svg += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"none\" stroke=\"#cbd5e1\" "
                          "stroke-width=\"1.2\"/>")
               .arg(svgNum(40.0), svgNum(30.0), svgNum(380.0), svgNum(396.0));

    // The bounds start inverted, so the first point replaces all four; minX stays infinite when no
    // contour has three points, which the test below relies on.
    double minX = std::numeric_limits<double>::infinity(), maxX = -minX, minY = minX, maxY = -minX;
    for (const SliceOverlayContour& contour : contours) {
        if (contour.points.size() < 3)
            continue;
        for (const QPointF& p : contour.points) {
            minX = std::min(minX, p.x());
            maxX = std::max(maxX, p.x());
            minY = std::min(minY, p.y());
            maxY = std::max(maxY, p.y());
        }
    }
    if (!std::isfinite(minX)) {
        return svg + QStringLiteral("<text x=\"230\" y=\"230\" font-size=\"14\" font-family=\"Arial,sans-serif\" "
                                    "fill=\"#64748b\" text-anchor=\"middle\">%1</text></svg>")
                         .arg(reportText(lang, "crg_slice_could_not_be_generated"));
    }
    const double cx = (minX + maxX) / 2.0, cy = (minY + maxY) / 2.0;
    // The tighter direction sets the scale and 0.92 leaves a margin: 150 wide by 180 deep gives
    // min(2.53, 2.2) x 0.92 = 2.02. Extents under 1 count as 1, which avoids a division by zero.
    const double scale = std::min(380.0 / std::max(maxX - minX, 1.0), 396.0 / std::max(maxY - minY, 1.0)) * 0.92;
    // Puts the centre of the bounds at the centre of the frame, (230, 228), and flips y because
    // SVG's y grows downwards.
    const auto map = [&](double x, double y) { return QPointF(230.0 + (x - cx) * scale, 228.0 - (y - cy) * scale); };
    for (const SliceOverlayContour& contour : contours) {
        if (contour.points.size() < 3)
            continue;
        svg += QStringLiteral("<path d=\"%1\" fill=\"none\" stroke=\"%2\" stroke-width=\"%3\"%4 "
                              "stroke-linejoin=\"round\" stroke-linecap=\"round\"/>")
                   .arg(contourPathData(contour.points, map), contour.colour, svgNum(contour.emphasised ? 2.6 : 1.6),
                        contour.dashed ? QStringLiteral(" stroke-dasharray=\"6 5\"") : QString());
    }
    return svg + QStringLiteral("</svg>");
}

} // namespace fendral::reports::cranialreport::internal
