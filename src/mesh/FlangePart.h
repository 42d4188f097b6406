#pragma once

namespace fendral::mesh {

// Cell flags (unsigned char, one per cell) that the flange step leaves on the working surface:
// 1 on the cells of each flange solid merged onto the shell's rim, 0 on the shell's. The volume
// step builds the wall on the cells flagged 0 and unites each flange solid with it.
inline constexpr const char* kFlangePartArray = "FlangePart";

} // namespace fendral::mesh
