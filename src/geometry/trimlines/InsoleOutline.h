#pragma once

#include "core/geometry/Vec3.h"
#include "geometry/insoles/FootGeometry.h"
#include "geometry/trimlines/OutlinePolygon.h"
#include "geometry/trimlines/TrimLineStrategy.h"

#include <optional>
#include <vector>

class vtkPolyData;

namespace fendral::geometry::trimlines {

// Per-slice lateral extent of the plantar band; a slice with vMin > vMax is empty.
struct Footprint {
    double uStart = 0.0;
    double sliceWidth = 0.0;
    double floorHeight = 0.0;
    std::vector<double> vMin; // lateral border
    std::vector<double> vMax; // medial border
};

// The line through the first metatarsal head with unit normal pointing forward (u >= 0).
struct MetatarsalLine {
    Point2 point{};
    Point2 normal{};
    bool valid = false;
};

struct ToeShapeSettings {
    double capWindow = 15.0;
    double tipWindow = 6.0;
    double centreMin = 0.2;
    double centreMax = 0.4;
    double medialLengthFactor = 1.6;
    double lateralLengthFactor = 1.0;
    double medialExponent = 2.2;
    double lateralExponent = 1.8;
    double maxExponent = 2.6;
    double cutTolerance = 1.0;
};

struct FootPoint {
    core::Vec3 position{};
    bool present = false;
};

// The insole outline of a foot scan as closed control points on the plantar surface: the
// footprint of the band above the sole, forefoot shaped by superellipse toe curves, cut at
// the chosen length, offset by the allowance, resampled keeping sharp corners and projected
// back onto the scan from below. Without a frame the mesh bounds give the axes (heel
// at minimum y) and the status says so. Fills points, ok and status of out; useStatus is
// left as the caller set it. Pure apart from out; builds one cell locator.
void buildInsoleOutline(TrimLineResult& out, vtkPolyData* mesh, const InsoleOutlineParams& params,
                        const std::optional<geometry::insoles::FootFrame>& frame, const FootPoint& firstMetatarsal,
                        const FootPoint& fifthMetatarsal);

// Points are (u, v, h) in foot coordinates. No slices when fewer than 3 points, cellSize <= 0,
// a band shorter than 3 cells or fewer than 3 non-empty slices.
Footprint buildFootprint(const std::vector<core::Vec3>& points, double bandHeight, double cellSize);
MetatarsalLine metatarsalLine(const Point2& first, const Point2& fifth);
// Narrows the forefoot to superellipse toe curves; false (footprint unchanged) when its
// preconditions fail.
bool shapeForefoot(Footprint& footprint, double firstU, double fifthU, const ToeShapeSettings& settings);
Polygon2 footprintOutline(const Footprint& footprint);
Polygon2 cutAtLength(const Polygon2& polygon, const InsoleOutlineParams& params, const MetatarsalLine& line,
                     bool& estimated);
double superellipse(double t, double exponent);

} // namespace fendral::geometry::trimlines
