/*
 * Turns typed text into a bounded angle, finds the place of the input box over its anchor, and
 * makes the colour string for the axis label. The three functions share no state and call none of
 * each other, so they can be used in any order. Positions come out in the parent's logical pixels
 * with the origin at the top left.
 */
#include "viewport/GizmoAngleInputRules.h"

#include <QColor>

#include <algorithm>
#include <cmath>

namespace fendral::viewport {

std::optional<double> parseAngleText(const QString& text, double minimum, double maximum)
{
    QString cleaned = text.trimmed();
    cleaned.replace(QLatin1Char(','), QLatin1Char('.'));
    if (cleaned.isEmpty() || cleaned == QLatin1String("-") || cleaned == QLatin1String(".")) {
        return std::nullopt;
    }
    bool ok = false;
    const double value = cleaned.toDouble(&ok);
    // Qt also reads words such as "nan" and "inf" as numbers, and a NaN would pass through the
    // clamp unchanged.
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    return std::clamp(value, minimum, maximum);
}

QPoint angleBoxPosition(int anchorX, int anchorY, double devicePixelRatio, int parentWidth, int parentHeight,
                        int boxWidth, int boxHeight)
{
    const double ratio = devicePixelRatio > 0.0 ? devicePixelRatio : 1.0;
    // The floor of 8 keeps the upper bound from falling below the lower one when the parent is
    // smaller than the box, because std::clamp needs ordered bounds.
    const int maxX = std::max(parentWidth - boxWidth - 8, 8);
    const int maxY = std::max(parentHeight - boxHeight - 8, 8);
    int x = int(anchorX / ratio) - boxWidth / 2;
    x = std::clamp(x, 8, maxX);
    // Flips the upward display y. With parent height 600, anchor y 200, ratio 2 and box height 30,
    // the top is 600 - (100 + 30 + 18) = 452.
    int y = parentHeight - (int(anchorY / ratio) + boxHeight + 18);
    y = std::clamp(y, 8, maxY);
    return {x, y};
}

QString angleLabelColour(const std::array<double, 3>& colour, bool dark)
{
    const double factor = dark ? 1.0 : 0.62;
    const auto channel = [factor](double value) {
        return int(std::lround(std::clamp(value * factor, 0.0, 1.0) * 255.0));
    };
    return QColor(channel(colour[0]), channel(colour[1]), channel(colour[2])).name();
}

} // namespace fendral::viewport
