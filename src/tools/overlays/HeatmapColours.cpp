/*
 * Each colour function turns a table entry into a fraction from 0 to 1 and derives colour and
 * opacity from that, while the range and fade helpers keep the overlay's numbers valid. Nothing is
 * stored between calls.
 */
#include "tools/overlays/HeatmapColours.h"

#include <algorithm>
#include <cmath>

namespace fendral::tools::overlays {

namespace {

// Entries outside the table are clamped to its ends. Dividing by 255 rather than 256 makes the
// last entry exactly 1.
double entryValue(int entry)
{
    return double(std::clamp(entry, 0, kOverlayTableSize - 1)) / double(kOverlayTableSize - 1);
}

} // namespace

OverlayRgba inflateHeatColour(int entry)
{
    const double v = entryValue(entry);
    // The square root lifts small changes: entry 64 (v about 0.25) already has an opacity of about
    // 0.48.
    return {1.0, 0.42, 0.08, v == 0.0 ? 0.0 : 0.95 * std::sqrt(v)};
}

OverlayRgba remeshHeatColour(int entry)
{
    const double v = entryValue(entry);
    const double c = std::sqrt(v);
    // Opacity jumps from 0 to about 0.3 at entry 1 and is capped at 0.9 from v of about 0.75,
    // while the colour goes on darkening to (0.6, 0, 0).
    return {1.0 - 0.4 * c, 0.85 * (1.0 - c), 0.85 * (1.0 - c), v == 0.0 ? 0.0 : std::min(0.75 * c + 0.25, 0.9)};
}

OverlayRgba smoothHeatColour(int entry)
{
    const double v = entryValue(entry);
    return {0.25, 0.7, 1.0, v == 0.0 ? 0.0 : 0.28 * v};
}

double heatmapRangeMax(double requested)
{
    // NaN compares false, so it also falls back to the minimum.
    return requested > kMinimumRangeMax ? requested : kMinimumRangeMax;
}

double fadedOpacity(double currentOpacity, double baseOpacity, double intervalMs, double durationMs)
{
    // Steps are equal: 50 ms of 500 ms from 0.8 takes off 0.08 each time. The duration must not be
    // zero.
    const double step = intervalMs / durationMs * baseOpacity;
    const double next = currentOpacity - step;
    return next > step * 1e-6 ? next : 0.0;
}

OverlayRgb cleanupMaskColour(const OverlayRgb& baseColour)
{
    constexpr OverlayRgb violet{0.7, 0.2, 0.9};
    OverlayRgb mask{};
    for (std::size_t k = 0; k < mask.size(); ++k) {
        mask[k] = 0.4 * baseColour[k] + 0.6 * violet[k];
    }
    return mask;
}

OverlayRgba cleanupMaskEntry(int entry, const OverlayRgb& baseColour)
{
    // 127 / 255 is just below 0.5, so entry 128 is the first with the mask colour.
    const OverlayRgb colour = entryValue(entry) >= 0.5 ? cleanupMaskColour(baseColour) : baseColour;
    return {colour[0], colour[1], colour[2], 1.0};
}

} // namespace fendral::tools::overlays
