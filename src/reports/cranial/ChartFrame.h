#pragma once

#include <QList>
#include <QString>

// The shared vocabulary of the 600 x 310 report charts (plot left 66, top 18, width 518,
// height 228: right 584, bottom 246) and the colour ramp that tells scans apart. SVG numbers
// carry a decimal point; shown values take the thread's decimal separator. Pure, any thread.

namespace fendral::reports::cranialreport::internal {

// One line or one bar group series: legend name (inserted unchanged), "#rrggbb" colour, one
// value per x position or category; a value that is not finite is a gap.
struct ChartSeries {
    QString name;
    QString colour;
    QList<double> values;
};

// Scan index of count, oldest #94a3b8 to newest #0f766e, channels rounded half away from zero.
QString seriesColour(int index, int count);

// The open root <svg class="chart-svg" viewBox="0 0 600 310"> with the rotated y title
// (inserted unchanged); the caller closes it.
QString chartSvgHeader(const QString& yAxisTitle);

// Frame, five grid lines with their values lo ... hi (one decimal, two in inches when the
// span is below 5) and the x caption.
QString chartAxesSvg(double lo, double hi, const QString& xCaption);

} // namespace fendral::reports::cranialreport::internal
