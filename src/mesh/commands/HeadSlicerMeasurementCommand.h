#pragma once

#include "core/commands/ICommand.h"
#include "mesh/commands/IHeadSlicer.h"

#include <array>
#include <cstdint>

namespace fendral::mesh {

// Records a change of one measurement line of one head slice. The slicer is looked up
// through the slot at every run, so a run uses whatever slicer the workspace holds then.
// GUI thread only.
class HeadSlicerMeasurementCommand : public core::ICommand {
public:
    // measurementType: 0 AP, 1 ML, 2 diagonal 1, 3 diagonal 2, 4 Rmin, 5 Rmax.
    HeadSlicerMeasurementCommand(HeadSlicerSlot slicerSlot, std::int32_t sliceId, std::int32_t measurementType,
                                 const double oldPoint1[3], const double oldPoint2[3], const double newPoint1[3],
                                 const double newPoint2[3]);

    void execute() override;
    void undo() override;
    void redo() override;
    // False when no slicer, no such slice or no such line took the change.
    bool succeeded() const override { return changed_; }

private:
    bool setLine(const std::array<double, 3>& p1, const std::array<double, 3>& p2);

    HeadSlicerSlot slicerSlot_;
    std::int32_t sliceId_;
    std::int32_t measurementType_;
    std::array<double, 3> oldPoint1_;
    std::array<double, 3> oldPoint2_;
    std::array<double, 3> newPoint1_;
    std::array<double, 3> newPoint2_;
    bool changed_ = false;
};

} // namespace fendral::mesh
