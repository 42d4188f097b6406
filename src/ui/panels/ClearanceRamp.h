#pragma once

// The colours of the helmet's clearance maps and of the legends beside them, from no room
// (dark orange) through light orange and light blue to the most room (deep blue): six stops,
// evenly spaced over the map's range. A map and its legend read alike only when both use them.

#include <array>

namespace fendral::ui {

inline constexpr std::array<std::array<double, 3>, 6> kClearanceRampStops{{{0.702, 0.345, 0.024},
                                                                           {0.878, 0.51, 0.078},
                                                                           {0.992, 0.722, 0.388},
                                                                           {0.573, 0.773, 0.871},
                                                                           {0.263, 0.576, 0.765},
                                                                           {0.129, 0.4, 0.675}}};

// Points a map has no value for (below the growth floor, outside the zoned head): neither
// room nor hold, so neither end of the ramp.
inline constexpr std::array<double, 3> kClearanceNoValueColour{0.8, 0.8, 0.8};

// The ramp's colour at t in [0, 1] (clamped), linear between neighbouring stops.
inline std::array<double, 3> clearanceRampColour(double t)
{
    const double at = (t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t)) * 5.0;
    const int k = at >= 5.0 ? 4 : static_cast<int>(at);
    const double f = at - k;
    std::array<double, 3> colour{};
    for (std::size_t c = 0; c < 3; ++c) {
        colour[c] = kClearanceRampStops[static_cast<std::size_t>(k)][c] * (1.0 - f) +
                    kClearanceRampStops[static_cast<std::size_t>(k + 1)][c] * f;
    }
    return colour;
}

} // namespace fendral::ui
