/*
 * Reads one cell of an unrolled grid, answering NaN instead of reaching outside its storage.
 */
#include "torso/design/BraceMapData.h"

#include <limits>

namespace fendral::scoliosis {

float UnrolledGrid::at(int row, int column) const
{
    if (row < 0 || column < 0 || row >= rows || column >= columns)
        return std::numeric_limits<float>::quiet_NaN();
    const auto index = static_cast<std::size_t>(row) * static_cast<std::size_t>(columns)
                       + static_cast<std::size_t>(column);
    // values may hold fewer than rows * columns entries, so the index is checked too.
    if (index >= values.size())
        return std::numeric_limits<float>::quiet_NaN();
    return values[index];
}

} // namespace fendral::scoliosis
