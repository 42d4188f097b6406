/*
 * Copies a positional list of numbers into the helmet, leg and insole parameter records. The three
 * functions share one loop that passes index and value to a switch, where each case stores, limits
 * or rounds its own field. List positions are therefore a contract with whoever fills the list,
 * and moving a case changes what an existing list means.
 */
#include "geometry/trimlines/TrimLineStrategy.h"

#include <algorithm>
#include <cmath>

namespace fendral::geometry::trimlines {

namespace {

// Stopping at the shorter of the two counts leaves fields without a value as they were.
template <typename Apply> void forEachValue(const std::vector<double>& values, std::size_t fieldCount, Apply apply)
{
    for (std::size_t i = 0; i < std::min(values.size(), fieldCount); ++i) {
        apply(i, values[i]);
    }
}

int truncated(double value)
{
    // The fraction is dropped toward zero: 8.9 becomes 8 and -1.7 becomes -1.
    return static_cast<int>(std::trunc(value));
}

} // namespace

void applyTrimParams(TrimParams& p, const std::vector<double>& values)
{
    forEachValue(values, 10, [&p](std::size_t i, double v) {
        // Cases follow the list and not the record: frontTab is declared fourth but read from
        // index 8.
        switch (i) {
        case 0:
            p.earDip = std::clamp(v, 26.0, 60.0);
            break;
        case 1:
            p.earNotchWidth = std::clamp(v, 18.0, 40.0);
            break;
        case 2:
            p.wallSteepness = v;
            break;
        case 3:
            p.foreheadRise = std::clamp(v, 12.0, 45.0);
            break;
        case 4:
            p.foreheadWidth = v;
            break;
        case 5:
            p.napeRise = std::clamp(v, -20.0, 35.0);
            break;
        case 6:
            p.smoothing = truncated(v);
            break;
        case 7:
            p.roundness = v;
            break;
        case 8:
            p.frontTab = v;
            break;
        case 9:
            p.frontTabWidth = v;
            break;
        default:
            break;
        }
    });
    // This runs after the loop, so even an empty list turns it on.
    p.snapToSurface = true;
}

void applyLegTrimParams(LegTrimParams& p, const std::vector<double>& values)
{
    forEachValue(values, 6, [&p](std::size_t i, double v) {
        switch (i) {
        case 0:
            p.upOffset = v;
            break;
        case 1:
            p.front = v;
            break;
        case 2:
            p.side = v;
            break;
        case 3:
            p.back = v;
            break;
        case 4:
            p.backDip = v;
            break;
        case 5:
            p.smoothing = truncated(v);
            break;
        default:
            break;
        }
    });
}

void applyInsoleOutlineParams(InsoleOutlineParams& p, const std::vector<double>& values)
{
    forEachValue(values, 6, [&p](std::size_t i, double v) {
        switch (i) {
        case 0:
            // Rounding comes before clamping: 1.5 becomes 2, and 2.7 becomes 3 and then 2. The
            // cast sees only values already in range.
            p.lengthMode = static_cast<int>(std::clamp(std::round(v), 0.0, 2.0));
            break;
        case 1:
            p.allowance = v;
            break;
        case 2:
            p.setback = v;
            break;
        case 3:
            p.sulcusForward = v;
            break;
        case 4:
            p.controlPoints = static_cast<int>(std::clamp(std::round(v), 8.0, 96.0));
            break;
        case 5:
            p.footprintHeight = v <= 1.0 ? 1.0 : v;
            break;
        default:
            break;
        }
    });
}

} // namespace fendral::geometry::trimlines
