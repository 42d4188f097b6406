/*
 * Converts between curve coordinates, with x from 0 to 1 and y in value units, and widget pixels,
 * and prepares the sampled path and axis texts for the editor. Both directions share plotRect and
 * valueSpan, so a change to one mapping needs the same change in the other.
 */
#include "ui/components/CurvePlotGeometry.h"

#include "core/units/MeasurementFormat.h"

#include <algorithm>

namespace fendral::ui {

namespace curveplot {

QRectF plotRect(const QSize& widgetSize)
{
    return QRectF(kLeftMargin, kTopMargin, widgetSize.width() - kLeftMargin - kRightMargin,
                  widgetSize.height() - kTopMargin - kBottomMargin);
}

double valueSpan(const BendingCurve& curve)
{
    const double span = curve.maxValue - curve.minValue;
    // The lower bound keeps the division in curveToWidget away from zero.
    return span > 1e-9 ? span : 1e-9;
}

QPointF curveToWidget(const BendingCurve& curve, const QRectF& plot, double x, double y)
{
    // Pixels grow downwards, so y is taken from the bottom edge: with limits 0 to 1, a bottom at
    // 118 and a height of 94, the value 0.25 lands at 94.5.
    return {plot.left() + plot.width() * x, plot.bottom() - plot.height() * (y - curve.minValue) / valueSpan(curve)};
}

std::optional<BendingCurve::Point> widgetToCurve(const BendingCurve& curve, const QRectF& plot, const QPointF& position)
{
    if (plot.width() <= 1.0 || plot.height() <= 1.0)
        return std::nullopt;
    const double x = (position.x() - plot.left()) / plot.width();
    const double y = (plot.bottom() - position.y()) / plot.height() * valueSpan(curve) + curve.minValue;
    return BendingCurve::Point{std::clamp(x, 0.0, 1.0), curve.limit(y)};
}

int sampleCount(double plotWidth)
{
    return plotWidth < 65.0 ? 64 : static_cast<int>(plotWidth);
}

QPolygonF curvePath(const BendingCurve& curve, const QRectF& plot)
{
    const int samples = sampleCount(plot.width());
    QPolygonF path;
    path.reserve(samples + 1);
    // Both ends are included, hence one more point than samples.
    for (int i = 0; i <= samples; ++i) {
        const double x = static_cast<double>(i) / samples;
        path << curveToWidget(curve, plot, x, curve.valueAt(x));
    }
    return path;
}

QStringList valueLabels(double minValue, double maxValue, bool followsUnit)
{
    QStringList labels;
    for (int n = kGridDivisions; n >= 0; --n) {
        // Limits 0 and 20 give 20.0, 15.0, 10.0, 5.0 and 0.0 as plain numbers.
        const double value = minValue + (maxValue - minValue) * n / kGridDivisions;
        labels << (followsUnit ? fendral::core::measure::formatLength(value, 1) : QString::number(value, 'f', 1));
    }
    return labels;
}

QStringList positionLabels()
{
    QStringList labels;
    for (int i = 0; i <= kGridDivisions; ++i)
        labels << QString::number(static_cast<double>(i) / kGridDivisions, 'f', 2);
    return labels;
}

} // namespace curveplot

} // namespace fendral::ui
