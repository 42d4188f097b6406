#pragma once

#include <array>

namespace fendral::tools::crop {

// The meshes a crop works on, first choice first: the first that holds points is the one cut,
// the one the crop line lies on and the one a generated trim line is laid on.
inline constexpr std::array<const char*, 3> kCropTargetNames{"helmetShellInner", "helmetTarget", "default"};

// A target and the solid built around it, which hides it from every side: while the crop's
// pieces are shown on the target the solid is hidden too, or the user sees neither the kept
// nor the removed part.
struct CropTargetEnclosure {
    const char* target;
    const char* enclosing;
};
inline constexpr std::array<CropTargetEnclosure, 1> kCropTargetEnclosures{{{"helmetShellInner", "helmetShell"}}};

} // namespace fendral::tools::crop
