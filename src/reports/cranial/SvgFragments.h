#pragma once

#include <QPointF>
#include <QString>

#include <functional>
#include <vector>

// The small text pieces every report figure and chart is made of. Numbers written into SVG
// markup always carry a decimal point, whatever the report language; numbers shown as text
// take the thread's decimal separator (core::measure). Pure, any thread.

namespace fendral::reports::cranialreport::internal {

// "&" "<" ">" and the double quote as entities, in that order; apostrophes stay.
QString xmlEscape(const QString& text);
// One decimal with the thread's decimal separator (shown text).
QString fmt1(double value);
// One decimal with a decimal point (SVG attributes).
QString svgNum(double value);
// <text x y font-size text-anchor class="cd">text</text>; the text is inserted unchanged.
QString svgText(double fontSize, double x, double y, const QString& anchor, const QString& text);
// A bold 13-unit label in #94a3b8 (Arial,sans-serif); the text is inserted unchanged.
QString svgMutedLabel(double x, double y, const QString& anchor, const QString& text);
// "Mx,y Lx,y ... Z" of the mapped points, one decimal each; "Z" alone for no points.
QString contourPathData(const std::vector<QPointF>& contour, const std::function<QPointF(double, double)>& map);

} // namespace fendral::reports::cranialreport::internal
