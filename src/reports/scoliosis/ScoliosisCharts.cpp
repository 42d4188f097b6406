/*
 * Draws the scoliosis report's graphics as strings ready to embed in HTML: SVG charts for the
 * spine, the apex section and the follow-up, an image for the pressure map, and cells for the
 * captured views. Each SVG chart first finds the extent of its data, derives a scale from it, and
 * then appends elements in painting order, so later ones lie on top. The spine, section and map
 * functions return an empty string when their data is too small or not valid, while the view cell
 * and the follow-up chart return markup in every case. Nothing is kept between calls.
 */
#include "reports/clinical/ReportFragments.h"
#include "reports/clinical/ReportPdf.h"
#include "reports/scoliosis/ScoliosisReport.h"

#include <QDateTime>
#include <QImage>

#include <algorithm>
#include <cmath>

namespace fendral::reports::scoliosisreport {

namespace {

// SVG numbers: one decimal and a point, whatever the report language.
QString n(double value)
{
    return QString::number(value, 'f', 1);
}

QString ctext(Lang lang, const char* key)
{
    return cranialreport::reportText(lang, key);
}

// Sets only a viewBox and no width or height, so the drawing's size on the page comes from the
// surrounding style and all coordinates are in viewBox units.
QString svgOpen(double width, double height)
{
    return QStringLiteral("<svg class=\"chart-svg\" viewBox=\"0 0 %1 %2\" xmlns=\"http://www.w3.org/2000/svg\">")
        .arg(n(width), n(height));
}

// One landmark reduced to the chart's plane: h is the landmark's first coordinate, z its third,
// and the second is dropped.
struct ChartPoint {
    double h = 0.0;
    double z = 0.0;
    QString label;
    int level = -1; // the vertebra level the point stands for, -1 when it stands for none
};

// Lists the landmarks from C7 down to S1. Callers rely on C7 being first and S1 last, and on the
// level numbers matching vertebraLevelName: T1 to T12 are 1 to 12, L1 to L5 are 13 to 17, and S1
// is 18.
std::vector<ChartPoint> chartPoints(const TorsoLandmarks& landmarks)
{
    std::vector<ChartPoint> points;
    points.push_back({landmarks.c7[0], landmarks.c7[2], QStringLiteral("C7"), 0});
    // Points past T12 keep their place in the line but get level -1, so they cannot take a number
    // that belongs to a lumbar vertebra. The lumbar loop does the same past L5.
    for (std::size_t i = 0; i < landmarks.thoracic.size(); ++i)
        points.push_back({landmarks.thoracic[i][0], landmarks.thoracic[i][2], QStringLiteral("T%1").arg(i + 1),
                          i < 12 ? int(i) + 1 : -1});
    for (std::size_t i = 0; i < landmarks.lumbar.size(); ++i)
        points.push_back({landmarks.lumbar[i][0], landmarks.lumbar[i][2], QStringLiteral("L%1").arg(i + 1),
                          i < 5 ? int(i) + 13 : -1});
    points.push_back({landmarks.sacrum[0], landmarks.sacrum[2], QStringLiteral("S1"), 18});
    return points;
}

// Builds an open path: a move to the first point, then a line to each later one. The points (0, 0)
// and (10, 5) give "M0.0 0.0 L10.0 5.0", and an empty list gives an empty string.
QString pathData(const std::vector<std::pair<double, double>>& xy)
{
    QString d;
    for (std::size_t i = 0; i < xy.size(); ++i)
        d += QStringLiteral("%1%2 %3 ")
                 .arg(i == 0 ? QStringLiteral("M") : QStringLiteral("L"), n(xy[i].first), n(xy[i].second));
    return d.trimmed();
}

} // namespace

QString coronalSpineChart(const TorsoLandmarks& landmarks, const CurveAnalysis& analysis, Lang lang)
{
    const std::vector<ChartPoint> points = chartPoints(landmarks);
    // C7 and S1 are in the list in any case, so this asks for at least two thoracic or lumbar
    // points between them.
    if (points.size() < 4)
        return {};
    double minH = points[0].h, maxH = points[0].h, minZ = points[0].z, maxZ = points[0].z;
    for (const ChartPoint& p : points) {
        minH = std::min(minH, p.h);
        maxH = std::max(maxH, p.h);
        minZ = std::min(minZ, p.z);
        maxZ = std::max(maxZ, p.z);
    }
    // Written as a negated comparison so that a NaN span is turned away together with a flat one.
    // The scale below divides by this span.
    if (!(maxZ - minZ >= 0.000001))
        return {};
    // One scale serves both axes, so angles in the curve are not distorted. The floor of 60 on the
    // width keeps a nearly straight spine from being blown up sideways. A spine 40 wide and 450
    // high gives min(158 / 60, 288 / 450) = 0.64, so the height decides.
    const double s = std::min(158.0 / std::max(maxH - minH, 60.0), 288.0 / (maxZ - minZ));
    const double midH = (minH + maxH) / 2.0;
    // Centres the spine's horizontal extent on 125, the middle of the 250-wide viewBox.
    const auto X = [&](const ChartPoint& p) { return (p.h - midH) * s + 125.0; };
    // SVG's y axis points down, so the highest landmark lands at 24 and lower ones get larger
    // values, down to 312 at most.
    const auto Y = [&](const ChartPoint& p) { return (maxZ - p.z) * s + 24.0; };
    const ChartPoint& c7 = points.front();
    const ChartPoint& s1 = points.back();

    QString svg = svgOpen(250, 330);
    svg += QStringLiteral("<rect x=\"0\" y=\"0\" width=\"%1\" height=\"%2\" fill=\"#ffffff\"/>").arg(n(250), n(330));
    // Two vertical guides, one through S1 and one through C7; the gap between them shows how far
    // C7 sits to the side of S1.
    svg += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%1\" y2=\"%3\" stroke=\"#94a3b8\" stroke-width=\"1\" "
                          "stroke-dasharray=\"4 3\"/>")
               .arg(n(X(s1)), n(16), n(318));
    svg += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%1\" y2=\"%3\" stroke=\"#0f766e\" stroke-width=\"1\" "
                          "stroke-dasharray=\"2 3\"/>")
               .arg(n(X(c7)), n(16), n(318));
    svg += QStringLiteral("<text x=\"%1\" y=\"%2\" font-size=\"7\" fill=\"#94a3b8\" text-anchor=\"middle\">CSVL</text>")
               .arg(n(X(s1)), n(326));
    // The curve is painted after the guides and before the dots, so the dots stay visible on top
    // of it.
    std::vector<std::pair<double, double>> xy;
    for (const ChartPoint& p : points)
        xy.emplace_back(X(p), Y(p));
    svg += QStringLiteral("<path d=\"%1\" fill=\"none\" stroke=\"#1e293b\" stroke-width=\"2\" "
                          "stroke-linejoin=\"round\"/>")
               .arg(pathData(xy));
    // Only these levels are named, which keeps the text readable; the other points get a dot
    // alone.
    static const QStringList labelled = {"C7", "T4", "T8", "T12", "L3", "S1"};
    for (const ChartPoint& p : points) {
        svg += QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"2.4\" fill=\"#1e293b\"/>").arg(n(X(p)), n(Y(p)));
        if (labelled.contains(p.label))
            svg += QStringLiteral("<text x=\"%1\" y=\"%2\" font-size=\"7.5\" fill=\"#64748b\" "
                                  "text-anchor=\"end\">%3</text>")
                       .arg(n(X(p) - 7), n(Y(p) + 2.6), p.label);
    }
    // A marker sits on the point that stands for the apex vertebra, or nowhere.
    const auto marker = [&](const SpinalCurve& curve, const QString& colour, const char* key) {
        if (curve.source == 0)
            return;
        // Matches by level number, not by list position, because the list can lack vertebrae: apex
        // 14 looks for L2 and draws nothing if L2 was not placed.
        const auto at =
            std::find_if(points.begin(), points.end(), [&](const ChartPoint& p) { return p.level == curve.apex; });
        if (at == points.end())
            return;
        // A missing Cobb angle does not hide the marker: the ring is still drawn, with a dash in
        // place of the number.
        const QString cobb = std::isnan(curve.cobb) ? dash() : report::formatNumber1(curve.cobb);
        svg += QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"5.5\" fill=\"none\" stroke=\"%3\" "
                              "stroke-width=\"1.6\"/>")
                   .arg(n(X(*at)), n(Y(*at)), colour);
        svg +=
            QStringLiteral("<text x=\"%1\" y=\"%2\" font-size=\"7.5\" font-weight=\"700\" fill=\"%3\">%4</text>")
                .arg(n(X(*at) + 9), n(Y(*at) + 2.6), colour, ctext(lang, key).arg(vertebraLevelName(curve.apex), cobb));
    };
    marker(analysis.mt, QStringLiteral("#dc2626"), "sco_chart_apex_mt");
    marker(analysis.tl, QStringLiteral("#c2410c"), "sco_chart_apex_tl");
    // A template filled twice. The two positions, 20.7 and 229.3, lie equally far from the centre
    // line at 125.
    const QString side = QStringLiteral("<text x=\"%1\" y=\"%2\" font-size=\"7.5\" font-weight=\"700\" "
                                        "fill=\"#64748b\" text-anchor=\"middle\">%3</text>");
    svg += side.arg(n(20.7), n(326), ctext(lang, "sco_chart_side_left"));
    svg += side.arg(n(229.3), n(326), ctext(lang, "sco_chart_side_right"));
    svg += QStringLiteral("</svg>");
    return svg;
}

QString apexSectionChart(const ScoliosisReportData& data, Lang lang)
{
    using Point2 = std::array<double, 2>;
    const std::vector<Point2>& scan = data.scanContour;
    // Also guards the read of the first scan point just below, which seeds the bounds.
    if (scan.size() < 3)
        return {};
    double minX = scan[0][0], maxX = minX, minY = scan[0][1], maxY = minY;
    // Grows the shared bounds by one contour. The scan and the brace pieces all pass through it
    // before the scale is taken, so both are drawn in one frame and a brace wider than the scan
    // still fits.
    const auto widen = [&](const std::vector<Point2>& contour) {
        for (const Point2& p : contour) {
            minX = std::min(minX, p[0]);
            maxX = std::max(maxX, p[0]);
            minY = std::min(minY, p[1]);
            maxY = std::max(maxY, p[1]);
        }
    };
    widen(scan);
    for (const std::vector<Point2>& piece : data.braceContours)
        widen(piece);
    // Fits the box into 214 by 164, with a floor of 1 on each side against division by zero. A box
    // of 300 by 200 gives min(0.713, 0.82) = 0.713. It is then 214 wide and 142.7 high, and the
    // offsets that centre it are 18 and about 28.7.
    const double s = std::min(214.0 / std::max(maxX - minX, 1.0), 164.0 / std::max(maxY - minY, 1.0));
    const double tx = (250.0 - (maxX - minX) * s) / 2.0;
    const double ty = (200.0 - (maxY - minY) * s) / 2.0;
    // Maps a contour into the viewBox, flipping y so that larger values are drawn higher up.
    const auto path = [&](const std::vector<Point2>& contour) {
        std::vector<std::pair<double, double>> xy;
        for (const Point2& p : contour)
            xy.emplace_back((p[0] - minX) * s + tx, (maxY - p[1]) * s + ty);
        return pathData(xy);
    };
    QString svg = svgOpen(250, 200);
    svg += QStringLiteral("<rect width=\"%1\" height=\"%2\" fill=\"#ffffff\"/>").arg(n(250), n(200));
    svg += QStringLiteral("<path d=\"%1\" fill=\"none\" stroke=\"#94a3b8\" stroke-width=\"1.6\" "
                          "stroke-dasharray=\"4 3\"/>")
               .arg(path(scan));
    // Each piece gets a path of its own, so no line is drawn across the gaps between pieces. A
    // single point makes no line and is skipped.
    for (const std::vector<Point2>& piece : data.braceContours)
        if (piece.size() >= 2)
            svg +=
                QStringLiteral("<path d=\"%1\" fill=\"none\" stroke=\"#2563eb\" stroke-width=\"2\"/>").arg(path(piece));
    svg += QStringLiteral("<text x=\"%1\" y=\"10\" font-size=\"7.5\" fill=\"#64748b\" text-anchor=\"middle\">%2</text>")
               .arg(n(125), ctext(lang, "sco_chart_side_front"));
    svg += QStringLiteral("<text x=\"%1\" y=\"%2\" font-size=\"7.5\" fill=\"#64748b\" "
                          "text-anchor=\"middle\">%3</text>")
               .arg(n(125), n(197), ctext(lang, "sco_chart_side_back"));
    svg += QStringLiteral("<text x=\"4\" y=\"%1\" font-size=\"7.5\" fill=\"#64748b\">%2</text>")
               .arg(n(100), ctext(lang, "sco_chart_side_left"));
    svg += QStringLiteral("<text x=\"%1\" y=\"%2\" font-size=\"7.5\" fill=\"#64748b\" text-anchor=\"end\">%3</text>")
               .arg(n(246), n(100), ctext(lang, "sco_chart_side_right"));
    svg += QStringLiteral("</svg>");
    return svg;
}

// Paints the deviation grid as an image with 4 by 4 pixels per cell, turned by a quarter so that
// -90 degrees falls in the middle, and with grid row 0 at the bottom.
QString pressureMapImage(const ScoliosisReportData& data)
{
    const std::vector<float>& values = data.map.deviation.values;
    const int columns = data.map.deviation.columns;
    const int rows = data.map.deviation.rows;
    if (!data.map.valid || columns <= 0 || rows <= 0)
        return {};
    // A grid shorter than rows x columns is not a map.
    if (values.size() < std::size_t(columns) * std::size_t(rows))
        return {};
    QImage image(4 * columns, 4 * rows, QImage::Format_RGB32);
    const auto colour = [](float v) {
        // Cells without a value get their own grey. The test has to come first, because clamping
        // leaves a NaN as it is and it could not be rounded to a colour.
        if (std::isnan(v))
            return qRgb(200, 200, 205);
        // The colour range ends at 15 either way. From neutral at 0, negative values blend towards
        // red and positive ones towards blue, so -30 looks the same as -15.
        const double m = std::clamp(double(v) / 15.0, -1.0, 1.0);
        const double target[2][3] = {{209, 54, 48}, {46, 115, 224}};
        const double neutral[3] = {219, 222, 227};
        const double* to = m < 0 ? target[0] : target[1];
        const double k = std::abs(m);
        int c[3];
        for (int i = 0; i < 3; ++i) {
            const double from = neutral[i] / 255.0;
            c[i] = int(std::lround((from + (to[i] / 255.0 - from) * k) * 255.0));
        }
        return qRgb(c[0], c[1], c[2]);
    };
    for (int d = 0; d < columns; ++d) {
        // The angle at the middle of image column d, wrapped into the range above -180 up to 180.
        // With 4 columns, d = 0 gives 45 - 270 = -225, which becomes 135.
        double a = (d + 0.5) * 360.0 / columns - 270.0;
        if (a <= -180.0)
            a += 360.0;
        // Finds the grid column that holds the angle, with column 0 starting at -180. With 4
        // columns, 135 gives int(3.5) = 3, so the image shows grid columns 3, 0, 1, 2 from left to
        // right.
        const int g = std::clamp(int((a + 180.0) / 360.0 * columns), 0, columns - 1);
        for (int r = 0; r < rows; ++r) {
            // The grid is stored row by row; counting rows from the end turns it upside down for
            // an image whose first line is the top.
            const QRgb rgb = colour(values[std::size_t(rows - 1 - r) * std::size_t(columns) + std::size_t(g)]);
            for (int py = 0; py < 4; ++py) {
                // Format_RGB32 stores one QRgb per pixel, which is what makes this cast and the
                // indexing below valid.
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(4 * r + py));
                for (int px = 0; px < 4; ++px)
                    line[4 * d + px] = rgb;
            }
        }
    }
    return report::imageDataUri(image);
}

// Finds a view by id and wraps it in a captioned cell. A view that is not in the list still yields
// a cell, with a placeholder text, so the layout keeps its place.
QString viewCell(const std::vector<ScoliosisReportView>& views, const char* id, const char* labelKey, Lang lang)
{
    const auto view =
        std::find_if(views.begin(), views.end(), [&](const ScoliosisReportView& v) { return v.id == id; });
    const QString image = view == views.end() ? QString() : report::imageDataUri(view->image);
    // The view's own label wins and is escaped, since it goes into both the alt attribute and the
    // caption. Without one, the translated label is used.
    const QString label =
        view != views.end() && !view->label.empty() ? report::escapeStdText(view->label) : ctext(lang, labelKey);
    QString html = QStringLiteral("<div class=\"mi\">");
    html += image.isEmpty()
                ? QStringLiteral("<div class=\"mi-placeholder\">%1</div>").arg(ctext(lang, "sco_view_unavailable"))
                : QStringLiteral("<img src=\"%1\" alt=\"%2\"/>").arg(image, label);
    html += QStringLiteral("<div class=\"mi-lbl\">%1</div></div>").arg(label);
    return html;
}

QString followUpChart(const ScoliosisReportData& data, Lang lang)
{
    const std::vector<VisitRecord>& visits = data.visits;
    // Starts at 10 so that the axis never collapses, even without visits or with only small
    // values. A NaN fails the comparison and does not affect the scale.
    double scale = 10.0;
    for (const VisitRecord& v : visits)
        for (const double value : {v.mtCobb, v.tlCobb, v.atr})
            if (value > scale)
                scale = value;
    // Rounds up to the next full ten: a largest value of 43 gives an axis up to 50.
    const double top = 10.0 * std::ceil(scale / 10.0);
    const std::size_t count = visits.size();
    const auto x = [&](std::size_t i) {
        // Visits are spaced evenly by their order, not by the time between them: three visits land
        // at 34, 332 and 630. A single visit goes to the middle, which also avoids dividing by
        // zero.
        return count == 1 ? 34.0 + 298.0 : 34.0 + double(i) * 596.0 / double(count - 1);
    };
    // Maps 0 to the bottom of the frame at 124 and the top value to 10; with a top of 50, a value
    // of 25 lands at 67.
    const auto y = [&](double v) { return 10.0 + 114.0 * (1.0 - v / top); };
    QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" "
                                 "viewBox=\"0 0 %1 %2\" style=\"max-width:100%;height:auto\">")
                      .arg(640)
                      .arg(150);
    svg += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"none\" stroke=\"#cbd5e1\"/>")
               .arg(n(34), n(10), n(596), n(114));
    svg += QStringLiteral("<text x=\"%1\" y=\"%2\" font-size=\"9\" text-anchor=\"end\">%3°</text>")
               .arg(n(31), n(18), report::formatNumber(top, 0));
    svg += QStringLiteral("<text x=\"%1\" y=\"%2\" font-size=\"9\" text-anchor=\"end\">0°</text>").arg(n(31), n(124));
    // Names the record field to plot through a member pointer, so one loop draws every line.
    struct Series {
        double VisitRecord::*value;
        const char* colour;
        const char* label;
    };
    static const Series series[] = {{&VisitRecord::mtCobb, "#dc2626", "MT Cobb"},
                                    {&VisitRecord::tlCobb, "#2563eb", "TL Cobb"},
                                    {&VisitRecord::atr, "#d97706", "ATR"}};
    for (int s = 0; s < 3; ++s) {
        const Series& line = series[s];
        QString points;
        for (std::size_t i = 0; i < count; ++i)
            points += QStringLiteral("%1,%2 ").arg(n(x(i)), n(y(visits[i].*line.value)));
        svg += QStringLiteral("<polyline points=\"%1\" fill=\"none\" stroke=\"%2\" stroke-width=\"2\"/>")
                   .arg(points, QLatin1String(line.colour));
        for (std::size_t i = 0; i < count; ++i)
            svg += QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"2.6\" fill=\"%3\"/>")
                       .arg(n(x(i)), n(y(visits[i].*line.value)), QLatin1String(line.colour));
        svg += QStringLiteral("<text x=\"%1\" y=\"%2\" font-size=\"9\" fill=\"%3\">%4</text>")
                   .arg(n(40 + 62 * s), n(20), QLatin1String(line.colour), QLatin1String(line.label));
    }
    // Shortens the year to two digits, keeping the language's order of day and month, so
    // neighbouring labels need less room.
    QString shortFormat = cranialreport::dateFormat(lang);
    shortFormat.replace(QStringLiteral("yyyy"), QStringLiteral("yy"));
    for (std::size_t i = 0; i < count; ++i) {
        // A date that cannot be read leaves its label empty, while the visit keeps its points and
        // its place on the axis.
        const QDateTime when = QDateTime::fromString(QString::fromStdString(visits[i].date), Qt::ISODate);
        svg += QStringLiteral("<text x=\"%1\" y=\"%2\" font-size=\"8\" text-anchor=\"middle\">%3</text>")
                   .arg(n(x(i)), n(142), when.isValid() ? when.toString(shortFormat) : QString());
    }
    svg += QStringLiteral("</svg>");
    return svg;
}

} // namespace fendral::reports::scoliosisreport
