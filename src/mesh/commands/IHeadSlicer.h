#pragma once

#include <cstdint>
#include <functional>

namespace fendral::mesh {

// The measurement lines of the head slicer's slices, as the line-editing command sets
// them. Each setter stores the line of the slice (Rmin and Rmax also their angle), moves
// the drawn line to the two points and returns false when the slice does not exist.
class IHeadSlicer {
public:
    virtual ~IHeadSlicer() = default;

    virtual bool setApLine(std::int32_t sliceId, const double p1[3], const double p2[3]) = 0;
    virtual bool setMlLine(std::int32_t sliceId, const double p1[3], const double p2[3]) = 0;
    virtual bool setDiagonal1Line(std::int32_t sliceId, const double p1[3], const double p2[3]) = 0;
    virtual bool setDiagonal2Line(std::int32_t sliceId, const double p1[3], const double p2[3]) = 0;
    virtual bool setRminLine(std::int32_t sliceId, const double p1[3], const double p2[3]) = 0;
    virtual bool setRmaxLine(std::int32_t sliceId, const double p1[3], const double p2[3]) = 0;
};

// The tool container's head-slicer slot: yields whatever slicer the workspace holds at
// the moment of the call (null when none was created).
using HeadSlicerSlot = std::function<IHeadSlicer*()>;

} // namespace fendral::mesh
