#pragma once

// Openings cut through a surface in one pass: ventilation holes of a helmet, the cut-out
// pattern of a splint, the hole rows of a hinge. Each opening is a prism (a regular polygon,
// a circle as a polygon of many sides, or an ellipse) around an axis through a point of the
// surface, extruded both ways along the axis (by the larger radius, or the opening's own half
// depth: enough to pass through a wall thicker than the opening is wide).

#include <vtkSmartPointer.h>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

class vtkPolyData;

namespace fendral::tools {

struct PatternPoint {
    double position[3] = {0.0, 0.0, 0.0}; // opening centre on the surface (mm)
    double normal[3] = {0.0, 0.0, 1.0}; // axis of the opening; a vector under 1e-9 counts as +z
    double radius = 0.0; // when positive, both radii of this opening
    double halfDepth = 0.0; // when positive, half the prism's length along the axis;
                            // otherwise the larger radius
};

// 1: a circle within 0.15 mm; 3 or more: a polygon of that many sides; anything else: 128 sides.
using PatternShape = int;

class PatternCuttingService {
public:
    // The surface with every opening cut away, triangulated, coincident points merged, without attribute
    // arrays; the input itself when it is null or there are no points; null when cancelled.
    // Radii are along the opening's in-plane axes; targetEdgeLength 0 or less means half the
    // smallest radius in use. progress (may be empty) gets 5, 20, 40, 70, 85 and 95 as the
    // stages finish; cancel (may be null) ends the call early. Stateless: any thread.
    static vtkSmartPointer<vtkPolyData> cut(const vtkSmartPointer<vtkPolyData>& mesh,
                                            const std::vector<PatternPoint>& points, double radiusU, double radiusV,
                                            double targetEdgeLength, PatternShape shape,
                                            const std::function<void(int)>& progress, const std::atomic<bool>* cancel);

    // The sides points centre + cos(2 pi i / sides) radiusU u + sin(2 pi i / sides) radiusV v,
    // (u, v) the plane basis of the unit normal; empty for 0 sides.
    static std::vector<std::array<double, 3>> shapeOutline(const double centre[3], const double normal[3],
                                                           double radiusU, double radiusV, int sides);

    // The side count of an opening whose larger radius is largerRadius.
    static int sidesFor(PatternShape shape, double largerRadius);
};

} // namespace fendral::tools
