#pragma once

#include <QString>

#include <cstdint>

namespace fendral::workspace {

// Which product a workspace belongs to, made from the product display name the shell opens
// it with. Exactly one of the nine flags is true; a name that matches no product (or the
// empty name) turns on generic, which selects every tool and every connector.
struct ProductFlags {
    bool generic = false;
    bool lowerExtremity = false;
    bool upperExtremity = false;
    bool headSocketAnalyses = false;
    bool headSocketDesign = false;
    bool splint = false;
    bool afo = false;
    bool insoles = false;
    bool scoliosis = false;
    QString productName;
};

// Whole-name, case-sensitive match against the nine display names. Pure.
ProductFlags makeProductFlags(const QString& productName);

// The scan type a product's imported scans are recorded and uploaded with: "head_scan" for
// the head products and any unknown one, "torso_scan" for the brace, "foot_scan" for the
// insoles and the AFO, "hand_scan" for the splint and "limb_scan" for the limb products. Pure.
const char* scanTypeOf(const ProductFlags& flags);

// The wall the volume page starts from and the thinnest it accepts, in millimetres; both
// negative where the product keeps the page's own (every product but the helmet). Pure.
struct VolumeWallDefaults {
    double startMm = -1.0;
    double minimumMm = -1.0;
};
VolumeWallDefaults volumeWallDefaultsFor(const ProductFlags& flags);

// The trim line a product's crop page works with.
enum class TrimLineKind : std::int32_t {
    None = 0,
    Helmet = 1,
    Leg = 2,
    Insole = 3,
};

// Taken from the workspace's own product answers, first match wins.
TrimLineKind trimLineKindFor(bool helmetDesign, bool lowerExtremity, bool insoles);

} // namespace fendral::workspace
