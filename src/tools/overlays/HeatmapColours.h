#pragma once

#include <array>

// Colour tables of the brush overlays: pure functions from a lookup-table entry (0..255 over
// the range 0..1) to its colour, plus the few numbers the overlays derive from their inputs.
// Free of VTK and Qt so they are checked alone.

namespace fendral::tools::overlays {

struct OverlayRgba {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    double alpha = 0.0;
};

using OverlayRgb = std::array<double, 3>;

constexpr int kOverlayTableSize = 256;

// Smallest range maximum a heat map is drawn with, so a stroke that changed nothing still has
// a valid scalar range.
constexpr double kMinimumRangeMax = 1e-6;

// Entry i of each heat map's table (v = i / 255); entry 0 is fully transparent.
OverlayRgba inflateHeatColour(int entry);
OverlayRgba remeshHeatColour(int entry);
OverlayRgba smoothHeatColour(int entry);

// The heat map's scalar range maximum for a requested one.
double heatmapRangeMax(double requested);

// Opacity after one fade step of intervalMs out of a fade of durationMs from baseOpacity.
// Returns 0 once the fade is over, also where repeated subtraction would leave a rounding
// residue just above 0.
double fadedOpacity(double currentOpacity, double baseOpacity, double intervalMs, double durationMs);

// The clean-up mask's colour over a model of the base colour: 40 % model, 60 % violet.
OverlayRgb cleanupMaskColour(const OverlayRgb& baseColour);

// Entry i of the clean-up mask's table: the mask colour from i / 255 >= 0.5, else the base.
OverlayRgba cleanupMaskEntry(int entry, const OverlayRgb& baseColour);

} // namespace fendral::tools::overlays
