/*
 * Supplies the parts that a report chart is assembled from: the opening SVG element with its
 * rotated title, the frame with grid and values, and the colour that identifies a scan. The caller
 * appends its own data shapes to these strings and closes the element itself.
 */
#include "reports/cranial/ChartFrame.h"

#include "core/units/MeasurementFormat.h"

#include <QColor>

#include <cmath>

namespace fendral::reports::cranialreport::internal {

QString seriesColour(int index, int count)
{
    static const QColor oldest(0x94, 0xa3, 0xb8);
    static const QColor newest(0x0f, 0x76, 0x6e);
    // A lone scan counts as the newest. Testing this first also keeps count - 1 from being zero in
    // the division below.
    if (count < 2 || index >= count - 1)
        return newest.name();
    if (index < 1)
        return oldest.name();
    const double t = static_cast<double>(index) / (count - 1);
    // Halfway through three scans t is 0.5, so red goes from 148 to 81 (-66.5 rounds to -67) and
    // the colour is #518c93.
    auto channel = [t](int from, int to) { return from + static_cast<int>(std::lround((to - from) * t)); };
    return QColor(channel(oldest.red(), newest.red()), channel(oldest.green(), newest.green()),
                  channel(oldest.blue(), newest.blue()))
        .name();
}

QString chartSvgHeader(const QString& yAxisTitle)
{
    // 132 is the middle of the plot height, 18 + 228 / 2. The title is filled in last, so a
    // percent sign with a digit in it is not taken for a placeholder.
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"chart-svg\" viewBox=\"0 0 %1 %2\">"
                          "<text x=\"16\" y=\"%3\" font-size=\"14\" font-family=\"Arial,sans-serif\" fill=\"#475569\" "
                          "text-anchor=\"middle\" transform=\"rotate(-90 16 %3)\">%4</text>")
        .arg(600)
        .arg(310)
        .arg(132)
        .arg(yAxisTitle);
}

QString chartAxesSvg(double lo, double hi, const QString& xCaption)
{
    QString svg = QStringLiteral("<rect x=\"66\" y=\"18\" width=\"518\" height=\"228\" fill=\"none\" "
                                 "stroke=\"#e2e8f0\" stroke-width=\"1\"/>");
    const int decimals = core::measure::isImperial() && hi - lo < 5.0 ? 2 : 1;
    for (int k = 4; k >= 0; --k) {
        // k = 4 is hi at the top edge and k = 0 is lo at 246, in steps of a quarter of the height.
        // For 0 ... 10 the lines read 10, 7.5, 5, 2.5 and 0.
        const double y = 18.0 + 57.0 * (4 - k);
        svg += QStringLiteral("<line x1=\"66\" y1=\"%1\" x2=\"584\" y2=\"%1\" stroke=\"#eef2f7\" stroke-width=\"1\"/>"
                              "<text x=\"60\" y=\"%2\" font-size=\"13\" font-family=\"Arial,sans-serif\" "
                              "fill=\"#64748b\" text-anchor=\"end\">%3</text>")
                   .arg(QString::number(y), QString::number(y + 4.0),
                        core::measure::number(lo + k * (hi - lo) / 4.0, decimals));
    }
    svg += QStringLiteral("<text x=\"325\" y=\"300\" font-size=\"14\" font-family=\"Arial,sans-serif\" "
                          "fill=\"#475569\" text-anchor=\"middle\">%1</text>")
               .arg(xCaption);
    return svg;
}

} // namespace fendral::reports::cranialreport::internal
