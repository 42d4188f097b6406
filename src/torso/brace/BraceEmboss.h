#pragma once

#include "torso/analysis/TorsoAxis.h"

#include <vtkSmartPointer.h>

#include <array>
#include <string>
#include <vector>

class vtkPolyData;

namespace fendral::geometry::scoliosis {

// A line of raised text on the brace shell: the letters' outlines laid flat (x along the text,
// 0 at its middle; y up, 0 at the middle of the capital height; tools/scoliosis/BraceTextOutlines
// takes them from the system font), extruded and wrapped around the torso axis onto the shell,
// sunk 0.6 mm into it and standing the relief out of it, both along the ray from the axis. Pure
// VTK. Cost: one ray per letter point against a cell locator of the shell.

using TextPolygon = std::vector<std::array<double, 2>>;
using TextOutlines = std::vector<TextPolygon>;

inline constexpr double kLetterSink = 0.6; // mm the letters reach into the shell
inline constexpr double kMinLetterRelief = 0.2;
inline constexpr double kMinWrapRadius = 20.0;

// Outer contours (inside an even number of others) counter-clockwise, holes clockwise.
TextOutlines orientTextContours(const TextOutlines& outlines);
// The largest absolute x of all outline points.
double outlineHalfWidth(const TextOutlines& outlines);
// Shoelace area, positive counter-clockwise.
double polygonSignedArea(const TextPolygon& polygon);
// Even-odd rule; an empty polygon contains nothing.
bool pointInPolygon(const std::array<double, 2>& point, const TextPolygon& polygon);

// The letters placed on the shell at the angle (degrees about the axis) and height, each point
// sunk into the shell and raised out of it along its ray from the axis, or null with the reason
// in errorOut (may be null): "input" (no outlines, no shell cells, no axis samples),
// "triangulate", "miss" (a letter point's ray finds no shell, as over the opening) or
// "far-side". The shell is only read.
vtkSmartPointer<vtkPolyData> embossText(const TextOutlines& outlines, vtkPolyData* shell,
                                        const fendral::scoliosis::TorsoAxis& axis, double angleDeg, double height,
                                        double relief, std::string* errorOut);

} // namespace fendral::geometry::scoliosis
