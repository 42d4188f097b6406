#pragma once

#include <array>

namespace fendral::tools::crop {

// The meshes a crop works on, first choice first: the first that holds points is the one cut,
// the one the crop line lies on and the one a generated trim line is laid on.
inline constexpr std::array<const char*, 3> kCropTargetNames{"helmetShellInner", "helmetTarget", "default"};

} // namespace fendral::tools::crop
