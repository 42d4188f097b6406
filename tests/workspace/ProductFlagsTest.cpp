/*
 * Checks three choices: a product name becomes a set of flags, the flags become wall defaults, and
 * three yes/no answers become a trim line kind. The wall test goes through makeProductFlags, so it
 * depends on the name matching that the first test covers. No widget or application object is
 * needed.
 */
#include "workspace/ProductFlags.h"

#include <gtest/gtest.h>

using namespace fendral;
using namespace fendral::workspace;

namespace {

// Adds the nine flags as 0 or 1, so a sum of 1 together with a flag known to be true proves the
// other eight false. A flag missing from this sum would go unnoticed.
int trueFlagCount(const ProductFlags& f)
{
    return int(f.generic) + int(f.lowerExtremity) + int(f.upperExtremity) + int(f.headSocketAnalyses) +
           int(f.headSocketDesign) + int(f.splint) + int(f.afo) + int(f.insoles) + int(f.scoliosis);
}

TEST(ProductFlags, EachNameSetsExactlyItsOwnFlagAndUnknownNamesAreGeneric)
{
    // Pointers to members let one loop check a different flag for each name. Case and a trailing
    // space count, so "afo" and "AFO " both end up generic.
    const std::pair<const char*, bool ProductFlags::*> cases[] = {
        {"Lower Extremity", &ProductFlags::lowerExtremity},
        {"Upper Extremity", &ProductFlags::upperExtremity},
        {"Selection", &ProductFlags::upperExtremity},
        {"Zazo Duroda Zezezozi", &ProductFlags::headSocketAnalyses},
        {"Vava Vuvavi Rodezi", &ProductFlags::headSocketDesign},
        {"Insoles", &ProductFlags::insoles},
        {"Splint", &ProductFlags::splint},
        {"AFO", &ProductFlags::afo},
        {"Scoliosis", &ProductFlags::scoliosis},
        {"", &ProductFlags::generic},
        {"lower extremity", &ProductFlags::generic},
        {"AFO ", &ProductFlags::generic},
        {"afo", &ProductFlags::generic},
        {"Compare Models", &ProductFlags::generic},
    };
    for (const auto& [name, flag] : cases) {
        const ProductFlags flags = makeProductFlags(QString::fromUtf8(name));
        EXPECT_TRUE(flags.*flag) << name;
        EXPECT_EQ(trueFlagCount(flags), 1) << name;
        EXPECT_EQ(flags.productName, QString::fromUtf8(name));
    }
}

TEST(ProductFlags, SelectionAndUpperExtremityDifferOnlyInTheName)
{
    ProductFlags selection = makeProductFlags("Selection");
    const ProductFlags upper = makeProductFlags("Upper Extremity");
    EXPECT_NE(selection.productName, upper.productName);
    selection.productName = upper.productName;
    EXPECT_EQ(trueFlagCount(selection), 1);
    EXPECT_TRUE(selection.upperExtremity && upper.upperExtremity);
}

TEST(VolumeWallDefaults, OnlyTheHelmetStartsThickerAndHasAFloor)
{
    // The last name is the helmet's in lower case and must not get the helmet's values. Zero would
    // fail too, as the comparison is strict.
    for (const char* name : {"Lower Extremity", "Upper Extremity", "Selection", "Zazo Duroda Zezezozi", "Insoles",
                             "Splint", "AFO", "Scoliosis", "", "vava vuvavi rodezi"}) {
        const VolumeWallDefaults wall = volumeWallDefaultsFor(makeProductFlags(QString::fromUtf8(name)));
        EXPECT_LT(wall.startMm, 0.0) << name;
        EXPECT_LT(wall.minimumMm, 0.0) << name;
    }
    const VolumeWallDefaults helmet = volumeWallDefaultsFor(makeProductFlags("Vava Vuvavi Rodezi"));
    EXPECT_EQ(helmet.startMm, 4.0);
    EXPECT_EQ(helmet.minimumMm, 3.0);
}

TEST(TrimLineKind, FirstMatchingWorkspaceAnswerWins)
{
    // Each call turns off one more answer from the left, which shows the precedence.
    EXPECT_EQ(trimLineKindFor(true, true, true), TrimLineKind::Helmet);
    EXPECT_EQ(trimLineKindFor(false, true, true), TrimLineKind::Leg);
    EXPECT_EQ(trimLineKindFor(false, false, true), TrimLineKind::Insole);
    // The AFO workspace answers no to all three, so its crop page gets no trim line.
    EXPECT_EQ(trimLineKindFor(false, false, false), TrimLineKind::None);
}

} // namespace
