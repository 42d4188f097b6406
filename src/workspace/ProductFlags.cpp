/*
 * Maps a product's display name to a flag set and derives product-dependent defaults from flags.
 * makeProductFlags walks a table and sets one flag, and the other functions are plain first-match
 * choices without state.
 */
#include "workspace/ProductFlags.h"

namespace fendral::workspace {

namespace {

// Pairs a display name with a pointer to the flag it turns on, so a further name for an existing
// flag needs only a table row.
struct NamedProduct {
    const char* name;
    bool ProductFlags::*flag;
};

// In the order the names are tried.
constexpr NamedProduct kProducts[] = {
    {"Lower Extremity", &ProductFlags::lowerExtremity},
    {"Upper Extremity", &ProductFlags::upperExtremity},
    {"Selection", &ProductFlags::upperExtremity},
    {"Zazo Duroda Zezezozi", &ProductFlags::headSocketAnalyses},
    {"Vava Vuvavi Rodezi", &ProductFlags::headSocketDesign},
    {"Insoles", &ProductFlags::insoles},
    {"Splint", &ProductFlags::splint},
    {"AFO", &ProductFlags::afo},
    {"Scoliosis", &ProductFlags::scoliosis},
};

} // namespace

const char* scanTypeOf(const ProductFlags& flags)
{
    if (flags.scoliosis)
        return "torso_scan";
    if (flags.insoles || flags.afo)
        return "foot_scan";
    if (flags.splint)
        return "hand_scan";
    if (flags.lowerExtremity || flags.upperExtremity)
        return "limb_scan";
    // Reached by both head products and by generic.
    return "head_scan";
}

ProductFlags makeProductFlags(const QString& productName)
{
    ProductFlags flags;
    flags.productName = productName;
    for (const NamedProduct& product : kProducts) {
        if (productName == QLatin1String(product.name)) {
            // Returning at the first match keeps a second flag from being set. "Selection" turns
            // on upperExtremity, while productName still holds "Selection".
            flags.*product.flag = true;
            return flags;
        }
    }
    // "lower extremity" in small letters ends here too, since the match is case-sensitive.
    flags.generic = true;
    return flags;
}

VolumeWallDefaults volumeWallDefaultsFor(const ProductFlags& flags)
{
    // A helmet's wall starts at 4 mm and is never made thinner than 3 mm.
    if (flags.headSocketDesign)
        return {4.0, 3.0};
    // Both values stay at -1, meaning the page keeps its own.
    return {};
}

// With several answers true the earlier test decides: lowerExtremity and insoles together give
// Leg.
TrimLineKind trimLineKindFor(bool helmetDesign, bool lowerExtremity, bool insoles)
{
    if (helmetDesign)
        return TrimLineKind::Helmet;
    if (lowerExtremity)
        return TrimLineKind::Leg;
    if (insoles)
        return TrimLineKind::Insole;
    return TrimLineKind::None;
}

} // namespace fendral::workspace
