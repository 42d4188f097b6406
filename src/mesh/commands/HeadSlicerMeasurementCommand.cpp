/*
 * Hands one pair of end points to the slicer as a measurement line of a head slice. The
 * constructor keeps the old and the new pair; execute and redo pass on the new one and undo the
 * old one, all through setLine, which finds the slicer and picks its setter. Only the result of
 * execute is kept for succeeded.
 */
#include "mesh/commands/HeadSlicerMeasurementCommand.h"

#include <utility>

namespace fendral::mesh {

namespace {

// Copies the coordinates, so the command does not depend on the caller's arrays after
// construction.
std::array<double, 3> pointOf(const double p[3])
{
    return {p[0], p[1], p[2]};
}

} // namespace

HeadSlicerMeasurementCommand::HeadSlicerMeasurementCommand(HeadSlicerSlot slicerSlot, std::int32_t sliceId,
                                                           std::int32_t measurementType, const double oldPoint1[3],
                                                           const double oldPoint2[3], const double newPoint1[3],
                                                           const double newPoint2[3])
    : slicerSlot_(std::move(slicerSlot))
    , sliceId_(sliceId)
    , measurementType_(measurementType)
    , oldPoint1_(pointOf(oldPoint1))
    , oldPoint2_(pointOf(oldPoint2))
    , newPoint1_(pointOf(newPoint1))
    , newPoint2_(pointOf(newPoint2))
{ }

void HeadSlicerMeasurementCommand::execute()
{
    changed_ = setLine(newPoint1_, newPoint2_);
}

void HeadSlicerMeasurementCommand::undo()
{
    setLine(oldPoint1_, oldPoint2_);
}

void HeadSlicerMeasurementCommand::redo()
{
    setLine(newPoint1_, newPoint2_);
}

bool HeadSlicerMeasurementCommand::setLine(const std::array<double, 3>& p1, const std::array<double, 3>& p2)
{
    // Calling an empty std::function throws, so the slot is tested before it is called.
    IHeadSlicer* slicer = slicerSlot_ ? slicerSlot_() : nullptr;
    if (!slicer) {
        return false;
    }
    // Type 4 on slice 7 becomes setRminLine(7, p1, p2); a type outside 0 to 5 returns false
    // without touching the slicer.
    switch (measurementType_) {
    case 0:
        return slicer->setApLine(sliceId_, p1.data(), p2.data());
    case 1:
        return slicer->setMlLine(sliceId_, p1.data(), p2.data());
    case 2:
        return slicer->setDiagonal1Line(sliceId_, p1.data(), p2.data());
    case 3:
        return slicer->setDiagonal2Line(sliceId_, p1.data(), p2.data());
    case 4:
        return slicer->setRminLine(sliceId_, p1.data(), p2.data());
    case 5:
        return slicer->setRmaxLine(sliceId_, p1.data(), p2.data());
    default:
        return false;
    }
}

} // namespace fendral::mesh
