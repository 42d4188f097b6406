/*
 * Turns contour lines in mm into SVG text and measures the diameters drawn over one of them.
 * contourFigureSvg first takes one extent over the points of every line, builds a FigureMapping
 * from it and sends all contour geometry through that mapping, so the lines stay comparable. For
 * the measured line, measurementOverlay asks contourDiameters for a centre and the extreme chords,
 * and chordAt builds each chord from two opposite rays. The order in which strings are appended
 * matters, because SVG paints later elements over earlier ones.
 */
#include "reports/cranial/ContourFigures.h"
#include "reports/cranial/SvgFragments.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace fendral::reports::cranialreport::internal {
namespace {

constexpr double kDegree = M_PI / 180.0;

// A ray that misses gives 0, and so does a contour of fewer than three points, so both count as
// not inside and contourDiameters falls back to the centroid.
bool originInside(const Contour2& contour)
{
    const QPointF origin(0.0, 0.0);
    return rayContourDistance(contour, origin, 1.0, 0.0) > 0.0 &&
           rayContourDistance(contour, origin, -1.0, 0.0) > 0.0 &&
           rayContourDistance(contour, origin, 0.0, 1.0) > 0.0 && rayContourDistance(contour, origin, 0.0, -1.0) > 0.0;
}

// Maps mm to viewBox units: (cx, cy), the middle of the drawn extent, lands in the middle of the
// square.
struct FigureMapping {
    double size;
    double scale;
    double cx;
    double cy;
    QPointF operator()(double x, double y) const
    {
        // y is subtracted because SVG y grows downwards while contour y grows to the front. With
        // size 300, scale 2 and centre (0, 0), the point (10, 20) goes to (170, 110).
        return {size / 2.0 + (x - cx) * scale, size / 2.0 - (y - cy) * scale};
    }
};

QString figureLine(const FigureMapping& map, const Diameter& d, const char* colour, double width)
{
    const QPointF a = map(d.from.x(), d.from.y());
    const QPointF b = map(d.to.x(), d.to.y());
    return QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" stroke=\"%5\" stroke-width=\"%6\" "
                          "stroke-linecap=\"round\"/>")
        .arg(svgNum(a.x()), svgNum(a.y()), svgNum(b.x()), svgNum(b.y()), QLatin1String(colour), svgNum(width));
}

QString measurementOverlay(const Contour2& contour, const FigureMapping& map, double unit)
{
    const ContourDiameters diameters = contourDiameters(contour);
    QString svg;
    // The first chord found sets both extremes, so testing the shortest also covers the longest.
    if (diameters.shortest.found) {
        svg += figureLine(map, diameters.shortest, "#00aabe", 1.2 * unit);
        svg += figureLine(map, diameters.longest, "#d400c8", 1.2 * unit);
    }
    struct Axis {
        double angle;
        const char* colour;
        double width;
    };
    // Drawn in list order: the 90 and 0 degree axes come after the diagonals and lie on top where
    // they all cross at the centre.
    for (const Axis& axis :
         {Axis{60, "#ff7a00", 1.5}, Axis{120, "#0074e8", 1.5}, Axis{90, "#00b400", 1.7}, Axis{0, "#f0c000", 1.7}}) {
        const Diameter chord = chordAt(contour, diameters.centre, axis.angle);
        if (chord.found)
            svg += figureLine(map, chord, axis.colour, axis.width * unit);
    }
    const QPointF c = map(diameters.centre.x(), diameters.centre.y());
    // The dot comes last so that it covers the crossing of the lines.
    svg += QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"%3\" fill=\"#0f172a\"/>")
               .arg(svgNum(c.x()), svgNum(c.y()), svgNum(1.8 * unit));
    return svg;
}

} // namespace

double Diameter::length() const
{
    return std::hypot(to.x() - from.x(), to.y() - from.y());
}

Diameter chordAt(const Contour2& contour, QPointF centre, double angleDeg)
{
    Diameter d;
    d.angleDeg = angleDeg;
    const double dx = std::cos(angleDeg * kDegree);
    const double dy = std::sin(angleDeg * kDegree);
    const double ahead = rayContourDistance(contour, centre, dx, dy);
    // The backward distance is also positive; it is measured along the reversed direction, hence
    // the minus sign when from is computed.
    const double back = rayContourDistance(contour, centre, -dx, -dy);
    // A miss on either side leaves found false and both ends at their defaults, so callers must
    // test found before using the points.
    if (ahead <= 0.0 || back <= 0.0 || ahead + back <= 1e-6)
        return d;
    d.found = true;
    // The direction has length 1, so the distances are in mm. At angle 0 from centre (0, 0), back
    // 65 and ahead 70 give (-65, 0) to (70, 0), a length of 135.
    d.from = centre - back * QPointF(dx, dy);
    d.to = centre + ahead * QPointF(dx, dy);
    return d;
}

ContourDiameters contourDiameters(const Contour2& contour)
{
    ContourDiameters result;
    result.centre = originInside(contour) ? QPointF(0.0, 0.0) : polygonCentroid(contour);
    // Half-degree steps stop at 179.5 because 180 degrees would give the chord of 0 degrees again
    // with its ends swapped.
    for (int j = 0; j < 360; ++j) {
        const Diameter d = chordAt(contour, result.centre, j * 0.5);
        if (!d.found)
            continue;
        // The found test lets the first chord in whatever its length; the strict comparison then
        // keeps the earlier angle on an exact tie.
        if (!result.shortest.found || d.length() < result.shortest.length())
            result.shortest = d;
        if (!result.longest.found || d.length() > result.longest.length())
            result.longest = d;
    }
    return result;
}

QString contourFigureSvg(const ContourFigure& figure, Lang lang)
{
    const double size = figure.sizePx;
    // Everything scales with the side: size 300 gives margin 25.5, inner 249, unit 1 and font
    // 12.6.
    const double margin = 0.085 * size;
    const double inner = size - 2.0 * margin;
    const double unit = size / 300.0;
    const double font = 0.042 * size;
    QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %1 %1\" class=\"cfig\">")
                      .arg(figure.sizePx);
    // Seven lines each way cut the inner square into eight parts. %1 is the moving coordinate,
    // used as x by the vertical line and as y by the horizontal one; at size 300 the first lies at
    // 25.5 + 31.125 = 56.625.
    for (int i = 1; i <= 7; ++i) {
        svg += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%1\" y2=\"%3\" class=\"cg\"/>"
                              "<line x1=\"%2\" y1=\"%1\" x2=\"%3\" y2=\"%1\" class=\"cg\"/>")
                   .arg(svgNum(margin + i * inner / 8.0), svgNum(margin), svgNum(margin + inner));
    }
    svg += svgText(font, size / 2.0, 0.72 * margin, QStringLiteral("middle"), reportText(lang, "csr_front"));
    svg += svgText(font, size / 2.0, size - 0.28 * margin, QStringLiteral("middle"), reportText(lang, "csr_back"));
    svg += svgText(font, 0.12 * margin, size / 2.0 + 0.35 * font, QStringLiteral("start"), reportText(lang, "crg_l"));
    svg +=
        svgText(font, size - 0.12 * margin, size / 2.0 + 0.35 * font, QStringLiteral("end"), reportText(lang, "crg_r"));

    // Starting from infinities lets the first point replace all four bounds, and minX stays
    // infinite when there are no points, which the test below relies on.
    double minX = std::numeric_limits<double>::infinity(), maxX = -minX, minY = minX, maxY = -minX;
    for (const ContourFigureLine& line : figure.lines) {
        for (const QPointF& p : line.points) {
            minX = std::min(minX, p.x());
            maxX = std::max(maxX, p.x());
            minY = std::min(minY, p.y());
            maxY = std::max(maxY, p.y());
        }
    }
    // The grid and side labels are already in the string, so the message appears over them; this
    // early return has to close the svg element itself.
    if (!std::isfinite(minX)) {
        return svg + QStringLiteral("<text x=\"%1\" y=\"%1\" font-size=\"%2\" text-anchor=\"middle\" class=\"cd\">%3"
                                    "</text></svg>")
                         .arg(svgNum(size / 2.0), svgNum(font), reportText(lang, "crg_slice_not_available"));
    }
    // Widening to the larger side puts x = 0 in the middle of the figure: an extent of -60 to 72
    // becomes -72 to 72.
    if (figure.symmetricX) {
        const double r = std::max(std::abs(maxX), std::abs(minX));
        minX = -r;
        maxX = r;
    }
    // The smaller of the two scales serves both axes, so shapes keep their proportions and fit. An
    // extent below 1 mm counts as 1, which avoids dividing by zero for a single point. At size
    // 300, extents of 150 across and 190 in y give 0.94 * 249 / 190, about 1.23.
    const FigureMapping map{size,
                            0.94 * std::min(inner / std::max(maxY - minY, 1.0), inner / std::max(maxX - minX, 1.0)),
                            (minX + maxX) / 2.0, (minY + maxY) / 2.0};
    // Runs 4 mm past the extent at both ends. It is drawn before the contours, so a filled one
    // hides the part beneath it.
    if (figure.midline) {
        const QPointF top = map(0.0, maxY + 4.0);
        const QPointF bottom = map(0.0, minY - 4.0);
        svg += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" stroke=\"#cbd5e1\" stroke-width=\"%5\" "
                              "stroke-dasharray=\"4 3\"/>")
                   .arg(svgNum(top.x()), svgNum(top.y()), svgNum(bottom.x()), svgNum(bottom.y()), svgNum(unit));
    }
    for (int i = 0; i < figure.lines.size(); ++i) {
        const ContourFigureLine& line = figure.lines[i];
        // Skipping here also skips the overlay when the measured line is this short.
        if (line.points.size() < 3)
            continue;
        // %5 is either a whole dash attribute with its leading space or nothing.
        svg +=
            QStringLiteral("<path d=\"%1\" fill=\"%2\" stroke=\"%3\" stroke-width=\"%4\"%5 stroke-linejoin=\"round\"/>")
                .arg(contourPathData(line.points, map),
                     line.filled ? QStringLiteral("#f8fafc") : QStringLiteral("none"), line.colour,
                     svgNum(unit * line.width),
                     line.dashed ? QStringLiteral(" stroke-dasharray=\"%1 %2\"").arg(svgNum(4 * unit), svgNum(5 * unit))
                                 : QString());
        // The overlay follows its own line at once, so lines later in the list are painted over
        // it.
        if (i == figure.measuredIndex)
            svg += measurementOverlay(line.points, map, unit);
    }
    // The marker did not count for the extent, so a position far outside the contours can fall
    // beyond the viewBox.
    if (figure.showMarker) {
        const QPointF m = map(figure.markerX, figure.markerY);
        svg += QStringLiteral(
                   "<circle cx=\"%1\" cy=\"%2\" r=\"%3\" fill=\"#dc2626\" stroke=\"#fff\" stroke-width=\"%4\"/>")
                   .arg(svgNum(m.x()), svgNum(m.y()), svgNum(4.2 * unit), svgNum(1.2 * unit));
    }
    return svg + QStringLiteral("</svg>");
}

} // namespace fendral::reports::cranialreport::internal
