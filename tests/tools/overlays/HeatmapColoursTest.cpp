/*
 * Checks the colour, range and fade arithmetic of the heatmaps as plain function calls, with no
 * renderer or overlay object involved. Table cases reach the three colour functions through one
 * function pointer type, and whole RGBA results are compared by one shared helper. Expected values
 * are written out as numbers or short formulas, so a changed constant in the tested functions
 * shows up here as a mismatch.
 */
#include "tools/overlays/HeatmapColours.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace fendral;
using namespace fendral::tools;

using namespace tools::overlays;

namespace {

struct ColourCase {
    const char* name;
    OverlayRgba (*colour)(int);
    int entry;
    OverlayRgba expected;
};

void expectRgba(const OverlayRgba& actual, const OverlayRgba& expected, const std::string& label)
{
    // The tolerance leaves room for expected values rounded to five decimals. EXPECT rather than
    // ASSERT lets one failure report every channel that is off.
    EXPECT_NEAR(actual.red, expected.red, 1e-3) << label;
    EXPECT_NEAR(actual.green, expected.green, 1e-3) << label;
    EXPECT_NEAR(actual.blue, expected.blue, 1e-3) << label;
    EXPECT_NEAR(actual.alpha, expected.alpha, 1e-3) << label;
}

} // namespace

TEST(HeatmapColours, TableEntriesAtTheirThresholds)
{
    // The remesh alphas fit 0.25 + 0.75 * sqrt(entry / 255): entry 191 gives 0.8991, while entry
    // 192 would give 0.9008 and is held at 0.9.
    const ColourCase cases[] = {
        // Entry 0 is transparent, however strong its colour.
        {"inflate", &inflateHeatColour, 0, {1.0, 0.42, 0.08, 0.0}},
        {"inflate", &inflateHeatColour, 1, {1.0, 0.42, 0.08, 0.95 * std::sqrt(1.0 / 255.0)}},
        {"inflate", &inflateHeatColour, 64, {1.0, 0.42, 0.08, 0.95 * std::sqrt(64.0 / 255.0)}},
        {"inflate", &inflateHeatColour, 255, {1.0, 0.42, 0.08, 0.95}},
        {"remesh", &remeshHeatColour, 0, {1.0, 0.85, 0.85, 0.0}},
        {"remesh", &remeshHeatColour, 1, {0.97495, 0.79680, 0.79680, 0.29697}},
        // The alpha reaches its 0.9 cap between entries 191 and 192.
        {"remesh", &remeshHeatColour, 191, {0.65381, 0.11435, 0.11435, 0.89910}},
        {"remesh", &remeshHeatColour, 192, {0.65291, 0.11244, 0.11244, 0.9}},
        {"remesh", &remeshHeatColour, 255, {0.6, 0.0, 0.0, 0.9}},
        {"smooth", &smoothHeatColour, 0, {0.25, 0.7, 1.0, 0.0}},
        {"smooth", &smoothHeatColour, 128, {0.25, 0.7, 1.0, 0.28 * 128.0 / 255.0}},
        {"smooth", &smoothHeatColour, 255, {0.25, 0.7, 1.0, 0.28}},
    };
    for (const ColourCase& c : cases) {
        expectRgba(c.colour(c.entry), c.expected, std::string(c.name) + " entry " + std::to_string(c.entry));
    }
}

TEST(HeatmapColours, RangeMaximumNeverFallsBelowTheMinimum)
{
    // NaN is listed because ordered comparisons with it are false, so a maximum taken with its
    // operands swapped could let it through.
    const struct {
        double requested;
        double expected;
    } cases[] = {
        {0.0, 1e-6},  {-3.0, 1e-6}, {1e-6, 1e-6}, {5e-7, 1e-6}, {std::numeric_limits<double>::quiet_NaN(), 1e-6},
        {2e-6, 2e-6}, {2.5, 2.5},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(heatmapRangeMax(c.requested), c.expected) << c.requested;
    }
}

TEST(HeatmapColours, FadeReachesZeroAfterSeventyFiveStepsForEveryBaseOpacity)
{
    for (const double base : {0.9, 0.85, 0.55, 1.0, 0.3}) {
        double opacity = base;
        int steps = 0;
        // The limit of 1000 ends the loop even if the opacity never reaches zero.
        while (opacity > 0.0 && steps < 1000) {
            const double before = opacity;
            opacity = fadedOpacity(opacity, base, 40.0, 3000.0);
            ++steps;
            // The last step is exempt, as it may be cut short at zero.
            if (opacity > 0.0) {
                EXPECT_NEAR(before - opacity, base * 40.0 / 3000.0, 1e-12);
            }
        }
        // 3000 / 40 is 75 steps. Repeated subtraction can leave a tiny remainder, which must not
        // cost a 76th step.
        EXPECT_EQ(steps, 75) << "base opacity " << base;
    }
    EXPECT_NEAR(fadedOpacity(0.9, 0.9, 40.0, 3000.0), 0.888, 1e-12);
}

TEST(HeatmapColours, CleanupMaskTintsTheModelColourFromHalfUp)
{
    const OverlayRgb base{0.2, 0.6, 0.4};
    // Two fifths of the base plus three fifths of a fixed tint: red is 0.08 + 0.42 = 0.5.
    const OverlayRgb mask = cleanupMaskColour(base);
    EXPECT_NEAR(mask[0], 0.4 * 0.2 + 0.6 * 0.7, 1e-12);
    EXPECT_NEAR(mask[1], 0.4 * 0.6 + 0.6 * 0.2, 1e-12);
    EXPECT_NEAR(mask[2], 0.4 * 0.4 + 0.6 * 0.9, 1e-12);

    // Entries 127 and 128 pin the switch; both halves are opaque.
    const struct {
        int entry;
        OverlayRgb expected;
    } cases[] = {{0, base}, {127, base}, {128, mask}, {255, mask}};
    for (const auto& c : cases) {
        expectRgba(cleanupMaskEntry(c.entry, base), {c.expected[0], c.expected[1], c.expected[2], 1.0},
                   "entry " + std::to_string(c.entry));
    }
}
