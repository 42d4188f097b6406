/*
 * Turns text, numbers and contours into SVG pieces. svgText, svgMutedLabel and contourPathData
 * write their coordinates through svgNum, while fmt1 is for numbers shown as text. The two label
 * functions do not escape, so text that may hold markup characters has to go through xmlEscape
 * first.
 */
#include "reports/cranial/SvgFragments.h"

#include "core/units/MeasurementFormat.h"

namespace fendral::reports::cranialreport::internal {

QString xmlEscape(const QString& text)
{
    QString out = text;
    // The ampersand goes first; replaced later, it would also change the ampersands of the
    // entities made by the other steps.
    out.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    out.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    out.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    out.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    return out;
}

QString fmt1(double value)
{
    return core::measure::number(value, 1);
}

QString svgNum(double value)
{
    return QString::number(value, 'f', 1);
}

QString svgText(double fontSize, double x, double y, const QString& anchor, const QString& text)
{
    return QStringLiteral("<text x=\"%1\" y=\"%2\" font-size=\"%3\" text-anchor=\"%4\" class=\"cd\">%5</text>")
        .arg(svgNum(x), svgNum(y), svgNum(fontSize), anchor, text);
}

QString svgMutedLabel(double x, double y, const QString& anchor, const QString& text)
{
    return QStringLiteral("<text x=\"%1\" y=\"%2\" font-size=\"13\" font-weight=\"bold\" "
                          "font-family=\"Arial,sans-serif\" fill=\"#94a3b8\" text-anchor=\"%3\">%4</text>")
        .arg(svgNum(x), svgNum(y), anchor, text);
}

QString contourPathData(const std::vector<QPointF>& contour, const std::function<QPointF(double, double)>& map)
{
    QString d;
    // Room for 14 characters a point, where "L123.4,123.4 " takes 13, plus the closing Z; longer
    // numbers just make the string grow.
    d.reserve(static_cast<int>(contour.size()) * 14 + 1);
    bool first = true;
    for (const QPointF& p : contour) {
        const QPointF m = map(p.x(), p.y());
        d += first ? QLatin1Char('M') : QLatin1Char('L');
        d += svgNum(m.x());
        d += QLatin1Char(',');
        d += svgNum(m.y());
        d += QLatin1Char(' ');
        first = false;
    }
    d += QLatin1Char('Z');
    return d;
}

} // namespace fendral::reports::cranialreport::internal
