#pragma once

#include <QPoint>
#include <QString>

#include <array>
#include <optional>

// Pure rules of the gizmo angle box: reading the typed text, placing the box over its
// anchor and colouring the axis label.

namespace fendral::viewport {

// Trimmed, "," read as "."; empty, "-", ".", unreadable or non-finite text is no value;
// otherwise the number clamped to [minimum, maximum].
std::optional<double> parseAngleText(const QString& text, double minimum, double maximum);

// Top-left corner of a box of size (boxWidth, boxHeight) centred above an anchor at VTK
// display (x, y) (device pixels, origin bottom left) in a parent of logical size (W, H):
// the box's lower edge sits 18 pixels above the anchor, kept 8 pixels inside the parent.
QPoint angleBoxPosition(int anchorX, int anchorY, double devicePixelRatio, int parentWidth, int parentHeight,
                        int boxWidth, int boxHeight);

// The axis colour, darkened to 62 % in the light scheme, as "#rrggbb".
QString angleLabelColour(const std::array<double, 3>& colour, bool dark);

} // namespace fendral::viewport
